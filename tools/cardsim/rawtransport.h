#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class CardPlant;
class QSocketNotifier;
class TrafficLog;
struct pcap;

// All cards on the wire of one Ethernet interface, through libpcap directly
// (not the program's packet-driver layer, so that the peer shares no code with
// what it is used to test). The interface is captured promiscuously, since the
// cards' MACs are not its own; a broadcast search reaches every card, any other
// request the card(s) with its destination MAC. Replies are sent on the same
// interface, from the card's MAC to the requester's.
class RawTransport : public QObject
{
    Q_OBJECT

public:
    RawTransport(CardPlant &plant, TrafficLog *log, QObject *parent = nullptr);
    ~RawTransport() override;
    RawTransport(const RawTransport &) = delete;
    RawTransport &operator=(const RawTransport &) = delete;

    bool open(const QString &interfaceName, QString *error);

    // Answer only the first `count` broadcast searches; later ones are still
    // logged. Negative: every search (the default).
    void setSearchesToAnswer(int count) { searchesLeft = count; }

    // The filter the capture runs with: the card protocol's frames only.
    static const char *captureFilter();

Q_SIGNALS:
    // The capture broke down (for instance the interface went away); the
    // cards are silent on the wire from now on.
    void failed(const QString &message);

private:
    void readPendingFrames();
    void handleFrame(const QByteArray &frame);
    void close();

    CardPlant &plant;
    TrafficLog *log;
    QString interfaceName;
    pcap *handle = nullptr;
    QSocketNotifier *notifier = nullptr;
    int sendFailures = 0;
    int searchesLeft = -1;
};
