#pragma once

#include "protocol/deviceinfo.h"
#include "protocol/recarp.h"
#include "core/search_settings.h"
#include "discovery/udp/sendpacer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
class QUdpSocket;

// The program's UDP socket: sends the card protocol's requests to port 30376
// and turns the replies that come back into records.
class Search_Udp : public QObject
{
    Q_OBJECT

public:
    explicit Search_Udp(QObject *parent = nullptr);
    ~Search_Udp() override;

    // What one sweep did: the addresses it covered, the datagrams the system
    // accepted, the sends it refused and that were tried again, the
    // datagrams given up, and how long the sweep and its longest slice on
    // this thread took.
    struct SweepStats
    {
        int addresses = 0;
        int accepted = 0;
        int retries = 0;
        int dropped = 0;
        qint64 durationMs = 0;
        qint64 longestSliceMs = 0;
    };

    void setSegments(const NetworkSegmentList &list) { segments = list; }
    const NetworkSegmentList &segmentList() const { return segments; }
    quint16 localPort() const;
    bool sweepInProgress() const { return sweeping; }
    const SweepStats &lastSweep() const { return finished; }
    // Datagrams still waiting for the system to take them.
    int pendingDatagrams() const;
    // For tests: the pacing of on-link datagrams, and where each sweep learns
    // the PC's own networks (SendPacer::localNetworks by default).
    SendPacer &pacer() { return onLinkPacer; }
    void setLocalNetworkSource(std::function<QList<SendPacer::Network>()> source) { localNetworks = std::move(source); }
    // For tests: what hands a datagram to the system in place of the socket.
    // Like the socket call it returns the bytes taken, or -1 with errno
    // saying why. And how long the refusals of one datagram are borne.
    using DatagramSend = std::function<qint64(const QByteArray &frame, const QHostAddress &to)>;
    void setDatagramSend(DatagramSend send) { datagramSend = std::move(send); }
    void setGiveUpTime(int milliseconds) { giveUpMs = milliseconds; }
    // For tests: the pacer's clock in ms; by default it runs from construction.
    void setPacerClock(std::function<qint64()> source) { pacerClock = std::move(source); }

    // The addresses one sweep reaches, in sending order. Only strict dotted
    // IPv4 texts count; anything else is never a destination.
    static QList<QHostAddress> sweepAddresses(const NetworkSegmentList &segments);
    static std::optional<QHostAddress> destinationAddress(const QString &text);

Q_SIGNALS:
    void sigarp(recARP arp);
    // Every frame sent and every reply recognised, by its name: the session
    // writes them to the frame log ("netkite.udp.frames").
    void sigDebugLog(QString description, QByteArray data);
    // A sweep has handed its last datagram to the system (or given it up).
    void sigSweepFinished();

public Q_SLOTS:
    void readPendingDatagrams();
    void processTheDatagram(QByteArray data);
    void cmd_searchDevice();
    void cmd_checkOnline(QString desip, QString desmac);
    void cmd_restore(QString desip, QString desmac);
    void cmd_setDeviceIp(QString desip, DeviceInfo info);
    void cmd_setDeviceMac(QString desip, QString desmac, QString newmac);
    void cmd_setSerialNo(QString desip, QString desmac, QString serialNo);

private:
    enum class SendResult { Accepted, Refused, Failed };
    struct Outgoing
    {
        QHostAddress to;
        QByteArray frame;
    };

    void setSocketBuffers();
    void sendTo(const QString &desip, const QByteArray &frame);
    void startSweep();
    // Hands waiting datagrams to the system for at most one slice: commands
    // first, then the sweep in order. Continues later from the event loop.
    void pump();
    SendResult trySend(const QHostAddress &to, const QByteArray &frame);
    void finishSweep();

    // Receive buffer asked of the system; see the constructor.
    static constexpr int ReceiveBufferBytes = 8 * 1024 * 1024;
    // Send buffer: each datagram waiting for address resolution holds about
    // 1 KB of it; 4 MB (doubled by Linux) holds thousands.
    static constexpr int SendBufferBytes = 4 * 1024 * 1024;
    // One slice of sending on this thread, so the window stays responsive.
    static constexpr qint64 SliceMs = 8;
    // A refused send is tried again after this pause.
    static constexpr int RetryDelayMs = 5;
    // A datagram the system keeps refusing for this long is given up.
    static constexpr int GiveUpMs = 15000;
    // How long an on-link datagram to an absent address waits for resolution.
    static constexpr qint64 ResolutionHoldMs = 3500;
    // Search requests sent between two reads of the replies during a sweep:
    // their replies (about 1.3 KB of buffer each) would fit even the system's
    // default receive buffer several times over.
    static constexpr int SendsBetweenReads = 32;

    QUdpSocket *socket;
    QTimer *pumpTimer;
    NetworkSegmentList segments;

    QList<Outgoing> commands;          // before the sweep's next datagram
    QList<QHostAddress> sweepTargets;
    qsizetype sweepNext = 0;
    QByteArray sweepFrame;
    bool sweeping = false;
    bool pumping = false;
    bool sweepRequested = false;       // a search came while sweeping
    SweepStats current;
    SweepStats finished;
    QElapsedTimer sweepClock;
    std::function<qint64()> pacerClock;
    bool refusing = false;             // the system refused the last send
    QDeadlineTimer giveUpAt;           // end of the refusals it is granted
    SendPacer onLinkPacer;
    std::function<QList<SendPacer::Network>()> localNetworks = &SendPacer::localNetworks;
    DatagramSend datagramSend;         // empty: the socket
    int giveUpMs = GiveUpMs;
};
