#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>

#include <deque>
#include <optional>

// Paces datagrams to addresses on the PC's own links. Each such datagram to
// an absent address waits in the kernel for address resolution (about three
// seconds) and holds an entry of the system's neighbour table meanwhile; a
// full table refuses every new destination, the operator's other programs'
// too. The pacer keeps the number of on-link datagrams sent within the last
// hold time below its capacity. Datagrams through a gateway are not paced.
class SendPacer
{
public:
    using Network = QPair<QHostAddress, int>;   // address and prefix length

    SendPacer(int capacity, qint64 holdMs);

    // The networks of the PC's adapters that are up (loopback left out).
    static QList<Network> localNetworks();
    // Half of the system's hard limit on neighbour entries, at least 64.
    static int systemCapacity();
    // The same for a given hard limit; none counts as Linux's default, 1024.
    static int capacityFor(std::optional<int> hardLimit);

    void setNetworks(const QList<Network> &networks) { onLink = networks; }
    bool isOnLink(const QHostAddress &address) const;

    // How long to wait, from nowMs, before the next on-link datagram may go:
    // 0 when it may go now.
    qint64 waitBefore(qint64 nowMs);
    void recordOnLinkSend(qint64 nowMs);

    int capacity() const { return limit; }
    qint64 holdTime() const { return hold; }

private:
    void forget(qint64 nowMs);

    int limit;
    qint64 hold;
    QList<Network> onLink;
    std::deque<qint64> sentAt;   // on-link sends within the hold time, oldest first
};
