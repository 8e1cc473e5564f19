#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class CardPlant;
class QHostAddress;
class QNetworkDatagram;
class QUdpSocket;
class TrafficLog;

// All cards on one UDP socket bound to 0.0.0.0:port on one interface. The
// address a datagram was sent to picks the card(s); each reply leaves from
// that address, so the requester sees the card answer from its own IP.
class UdpTransport : public QObject
{
    Q_OBJECT

public:
    UdpTransport(CardPlant &plant, TrafficLog *log, QObject *parent = nullptr);
    ~UdpTransport() override;

    // Port 0 lets the system choose (tests).
    bool open(const QString &interfaceName, quint16 port, QString *error);
    quint16 localPort() const;

private:
    void readPendingDatagrams();
    void handleDatagram(const QNetworkDatagram &datagram);
    // One datagram whose source address is sourceIp, which must be local.
    bool sendFrom(quint32 sourceIp, const QHostAddress &destination, quint16 port, const QByteArray &data);

    CardPlant &plant;
    TrafficLog *log;
    QUdpSocket *socket;
};
