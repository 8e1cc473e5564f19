#pragma once

#include "deviceinfo.h"
#include "recarp.h"
#include "search_settings.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <optional>

class QUdpSocket;

// The program's UDP socket: sends the card protocol's requests to port 30376
// and turns the replies that come back into records.
class Search_Udp : public QObject
{
    Q_OBJECT

public:
    explicit Search_Udp(QObject *parent = nullptr);
    ~Search_Udp() override;

    void setSegments(const NetworkSegmentList &list) { segments = list; }
    const NetworkSegmentList &segmentList() const { return segments; }
    quint16 localPort() const;

    // The addresses one sweep reaches, in sending order. Only strict dotted
    // IPv4 texts count; anything else is never a destination.
    static QList<QHostAddress> sweepAddresses(const NetworkSegmentList &segments);
    static std::optional<QHostAddress> destinationAddress(const QString &text);

Q_SIGNALS:
    void sigarp(recARP arp);
    void sigSearchFinished(bool isSuccess);
    void sigDebugLog(QString description, QByteArray data);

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
    void setReceiveBuffer();
    void sendTo(const QString &desip, const QByteArray &frame);
    void sendTo(const QHostAddress &address, const QByteArray &frame);

    // Receive buffer asked of the system; see the constructor.
    static constexpr int ReceiveBufferBytes = 8 * 1024 * 1024;
    // Search requests sent between two reads of the replies during a sweep:
    // their replies (about 1.3 KB of buffer each) would fit even the system's
    // default receive buffer several times over.
    static constexpr int SendsBetweenReads = 32;

    QUdpSocket *socket;
    NetworkSegmentList segments;
};
