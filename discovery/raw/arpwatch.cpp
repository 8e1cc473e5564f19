#include "discovery/raw/arpwatch.h"

#include "core/logcategories.h"

#include <QHashFunctions>

#include <algorithm>
#include <iterator>
#include <utility>

size_t qHash(const ArpHolder &holder, size_t seed) noexcept
{
    return qHashMulti(seed, holder.ip, holder.mac);
}

namespace {

// A unicast MAC that is not all zero: a sender that can hold an address.
bool isDeviceMac(quint64 mac)
{
    constexpr quint64 GroupBit = quint64(1) << 40;
    return mac != 0 && (mac & GroupBit) == 0;
}

} // namespace

bool ArpWatch::isHolderAddress(quint32 ip)
{
    const quint32 first = ip >> 24;
    return first >= 1 && first <= 223 && first != 127;
}

void ArpWatch::setOwnMacs(const QSet<quint64> &macs)
{
    ownMacs = macs;
}

void ArpWatch::senderSeen(quint32 ip, quint64 mac, qint64 now)
{
    if (!isHolderAddress(ip) || !isDeviceMac(mac) || ownMacs.contains(mac) || cards.contains(mac))
        return;
    const ArpHolder holder{ip, mac};
    const auto known = holderSeen.find(holder);
    if (known != holderSeen.end()) {
        *known = now;
        return;
    }
    if (holderSeen.size() >= MaxHolders) {
        // The one unheard longest makes room: a burst of senders cannot
        // keep the table from learning.
        const auto oldest = std::min_element(holderSeen.begin(), holderSeen.end());
        qCDebug(lcRaw) << "ARP holders: the table is full at" << MaxHolders << "- the one unheard longest goes";
        forget(oldest);
    }
    holderSeen.insert(holder, now);
    ++holdersOfMac[mac];
    noteSeen(holder);
}

void ArpWatch::cardReported(quint64 mac, quint32 ip, qint64 now)
{
    auto found = cards.find(mac);
    if (found == cards.end()) {
        if (cards.size() >= MaxCards)
            return;
        found = cards.insert(mac, CardEntry{});
        // A card is no host: what its MAC answered for before goes.
        if (holdersOfMac.contains(mac)) {
            for (auto it = holderSeen.begin(); it != holderSeen.end();)
                it = it.key().mac == mac ? forget(it) : std::next(it);
        }
    }
    CardEntry &card = *found;
    card.lastSeen = now;
    if (card.ip == ip && card.probedAt >= 0)
        return;
    card.ip = ip;
    if (isHolderAddress(ip) && card.probedIp != ip)
        queue(mac, card);
}

void ArpWatch::queue(quint64 mac, CardEntry &card)
{
    if (card.queued)
        return;
    card.queued = true;
    due.append(mac);
}

std::optional<quint32> ArpWatch::takeProbe(qint64 now)
{
    if (lastProbeAt >= 0 && now - lastProbeAt < ProbeIntervalMs)
        return std::nullopt;
    while (!due.isEmpty()) {
        const auto found = cards.find(due.takeFirst());
        if (found == cards.end())
            continue;
        CardEntry &card = *found;
        card.queued = false;
        if (!isHolderAddress(card.ip) || (card.probedIp == card.ip && now - card.probedAt < ReprobeAfterMs))
            continue;
        // Cards fresh from the factory share one address by the hundred: it
        // is asked once for all of them.
        const auto asked = probedAddresses.constFind(card.ip);
        if (asked != probedAddresses.constEnd() && now - *asked < ReprobeAfterMs) {
            card.probedIp = card.ip;
            card.probedAt = *asked;
            continue;
        }
        card.probedIp = card.ip;
        card.probedAt = now;
        probedAddresses.insert(card.ip, now);
        lastProbeAt = now;
        return card.ip;
    }
    return std::nullopt;
}

void ArpWatch::expire(qint64 now)
{
    for (auto it = holderSeen.begin(); it != holderSeen.end();)
        it = now - *it > ForgetAfterMs ? forget(it) : std::next(it);
    for (auto it = cards.begin(); it != cards.end();) {
        if (now - it->lastSeen > ForgetAfterMs) {
            it = cards.erase(it);
            continue;
        }
        if (it->probedAt >= 0 && now - it->probedAt >= ReprobeAfterMs)
            queue(it.key(), *it);
        ++it;
    }
    probedAddresses.removeIf([now](const auto &asked) { return now - asked.value() >= ReprobeAfterMs; });
}

void ArpWatch::clear()
{
    while (!holderSeen.isEmpty())
        forget(holderSeen.begin());
    cards.clear();
    due.clear();
    probedAddresses.clear();
    lastProbeAt = -1;
}

ArpWatch::News ArpWatch::takeNews()
{
    return std::exchange(news, News());
}

QList<ArpHolder> ArpWatch::holders() const
{
    return holderSeen.keys();
}

QHash<ArpHolder, qint64>::iterator ArpWatch::forget(QHash<ArpHolder, qint64>::iterator holder)
{
    const ArpHolder gone = holder.key();
    const auto next = holderSeen.erase(holder);
    if (--holdersOfMac[gone.mac] <= 0)
        holdersOfMac.remove(gone.mac);
    noteGone(gone);
    return next;
}

void ArpWatch::noteSeen(const ArpHolder &holder)
{
    // Gone and back before the news went out: the receiver still has it.
    if (!news.gone.removeOne(holder))
        news.seen.append(holder);
}

void ArpWatch::noteGone(const ArpHolder &holder)
{
    // Seen and gone before the news went out: the receiver never had it.
    if (!news.seen.removeOne(holder))
        news.gone.append(holder);
}
