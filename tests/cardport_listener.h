#pragma once

// A receive-only stand-in for the cards in the UDP tests: one socket on the
// card port 30376 of every local IPv4 address, which records where each
// datagram was addressed. The tests only ever address 127.0.0.0/8.

#include "protocol/framecodec.h"
#include "discovery/udp/search_udp.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QString>
#include <QTest>
#include <QUdpSocket>
#include <QVariant>

#include <functional>

struct CardPortDatagram
{
    QHostAddress destination;
    QHostAddress sender;
    quint16 senderPort = 0;
    QByteArray data;
};

class CardPortListener
{
public:
    // Binds exclusively, so that no other socket on this machine can take
    // datagrams meant for the test. Another test run may hold the port for a
    // while; binding is retried a bounded number of times.
    bool bind()
    {
        for (int attempt = 0; attempt < 240; ++attempt) {
            if (socket.bind(QHostAddress(QHostAddress::AnyIPv4), FrameCodec::CardUdpPort,
                            QUdpSocket::DontShareAddress)) {
                // A full sweep (up to 256 datagrams) must fit into the queue
                // while the engine sends it without returning to the loop.
                socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 21);
                return true;
            }
            QTest::qWait(250);
        }
        return false;
    }

    QString errorString() const { return socket.errorString(); }
    bool hasPendingDatagrams() { return socket.hasPendingDatagrams(); }
    QUdpSocket &udpSocket() { return socket; }

    // Everything that is queued now, oldest first.
    QList<CardPortDatagram> takePending()
    {
        QList<CardPortDatagram> taken;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            taken.append({datagram.destinationAddress(), datagram.senderAddress(),
                          quint16(datagram.senderPort()), datagram.data()});
        }
        return taken;
    }

    // Reads until a datagram matching isLast has arrived. On success, returns
    // true and leaves in `before` what arrived ahead of it (the last one not
    // included); waiting is bounded.
    bool readUntil(const std::function<bool(const CardPortDatagram &)> &isLast, QList<CardPortDatagram> *before)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram();
                const CardPortDatagram received{datagram.destinationAddress(), datagram.senderAddress(),
                                                quint16(datagram.senderPort()), datagram.data()};
                if (isLast(received))
                    return true;
                if (before)
                    before->append(received);
            }
            socket.waitForReadyRead(100);
        }
        return false;
    }

    // Everything the engine has sent so far, in order: a restore request to a
    // sentinel MAC goes after it, and the engine's datagrams up to that one
    // are appended to `sent`. False when the sentinel never arrived.
    bool collectUntilSentinel(Search_Udp &engine, QList<CardPortDatagram> *sent)
    {
        // A command goes ahead of what is left of a sweep, and a slow system
        // may leave most of one for the event loop: the sentinel is queued
        // once the engine has handed over everything else (bounded).
        QDeadlineTimer handedOver(10000);
        while (engine.pendingDatagrams() > 0 && !handedOver.hasExpired())
            QTest::qWait(5);
        engine.cmd_restore(QStringLiteral("127.0.0.1"), SentinelMac);
        const QByteArray sentinel = FrameCodec::buildRestoreRequest(SentinelMac);
        const quint16 enginePort = engine.localPort();
        QList<CardPortDatagram> all;
        const bool found =
            readUntil([&](const CardPortDatagram &d) { return d.senderPort == enginePort && d.data == sentinel; }, &all);
        for (const CardPortDatagram &d : std::as_const(all)) {
            if (d.senderPort == enginePort)
                sent->append(d);
        }
        return found;
    }

    // No card of any test has it.
    inline static const QString SentinelMac = QStringLiteral("0e-0e-0e-0e-0e-0e");

private:
    QUdpSocket socket;
};

// Whether every address is inside 127.0.0.0/8.
inline bool allLoopback(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || (address.toIPv4Address() >> 24) != 127)
            return false;
    }
    return true;
}
