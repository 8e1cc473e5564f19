/*
 * Limits how many on-link datagrams go out within a sliding time window. The caller supplies the
 * clock reading, asks waitBefore, and after sending calls recordOnLinkSend, which checks no limit
 * itself. Readings must not run backwards, since expiry looks only at the oldest entry.
 */
#include "discovery/udp/sendpacer.h"

#include "platform/neighbourtable.h"

#include <QNetworkInterface>

#include <algorithm>

// With a capacity of 0, waitBefore would read the front of an empty deque.
SendPacer::SendPacer(int capacity, qint64 holdMs)
    : limit(std::max(capacity, 1))
    , hold(std::max<qint64>(holdMs, 0))
{
}

QList<SendPacer::Network> SendPacer::localNetworks()
{
    QList<Network> networks;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            // A prefix length of 0 would make every IPv4 address count as on-link.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.prefixLength() > 0)
                networks.append({entry.ip(), entry.prefixLength()});
        }
    }
    return networks;
}

int SendPacer::systemCapacity()
{
    return capacityFor(NeighbourTable::hardLimit());
}

int SendPacer::capacityFor(std::optional<int> hardLimit)
{
    const int limit = hardLimit.value_or(1024);   // 1024: Linux's default gc_thresh3
    // 1024 gives 512; 100 gives 64, not 50.
    return std::max(limit / 2, 64);
}

bool SendPacer::isOnLink(const QHostAddress &address) const
{
    return std::any_of(onLink.cbegin(), onLink.cend(),
                       [&](const Network &network) { return address.isInSubnet(network.first, network.second); });
}

void SendPacer::forget(qint64 nowMs)
{
    while (!sentAt.empty() && nowMs - sentAt.front() >= hold)
        sentAt.pop_front();
}

qint64 SendPacer::waitBefore(qint64 nowMs)
{
    forget(nowMs);
    if (int(sentAt.size()) < limit)
        return 0;
    // With limit 2, hold 3500 and sends at 0 and 1000, a call at 1200 returns 2300.
    return std::max<qint64>(sentAt.front() + hold - nowMs, 1);
}

void SendPacer::recordOnLinkSend(qint64 nowMs)
{
    forget(nowMs);
    sentAt.push_back(nowMs);
}
