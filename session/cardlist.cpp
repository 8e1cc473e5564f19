#include "session/cardlist.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cstring>

CardList::CardList(QObject *parent)
    : QObject(parent)
    , batchTimer(new QTimer(this))
{
    qRegisterMetaType<CardList::Changes>();
    batchTimer->setSingleShot(true);
    batchTimer->setInterval(DefaultBatchMs);
    connect(batchTimer, &QTimer::timeout, this, &CardList::flush);
}

CardList::~CardList() = default;

namespace {

// The same values, whichever adapter asked: the requester's MAC aside.
bool sameValues(const recARP &a, const recARP &b)
{
    constexpr std::size_t Requester = sizeof a.dstMac;
    return std::memcmp(a.bytes() + Requester, b.bytes() + Requester, recARP::Size - Requester) == 0;
}

size_t valuesHash(const recARP &reply)
{
    constexpr std::size_t Requester = sizeof reply.dstMac;
    return qHashBits(reply.bytes() + Requester, recARP::Size - Requester);
}

} // namespace

bool CardList::takingTurns(Presence &seen, const recARP &before, const recARP &reply, bool sameAdapter, qint64 now)
{
    std::array<size_t, 3> &earlier = seen.earlierValues;
    const size_t hash = valuesHash(reply);
    const auto found = std::find(earlier.begin(), earlier.end(), hash);
    const bool back = sameAdapter && found != earlier.end() && now - seen.lastChangeMs <= TurnMs;
    seen.returns = back ? seen.returns + 1 : 0;
    // The set left now goes first; one that came back leaves its place, or
    // else the oldest goes.
    const auto freed = found != earlier.end() ? found : earlier.end() - 1;
    std::rotate(earlier.begin(), freed, freed + 1);
    earlier.front() = valuesHash(before);
    seen.lastChangeMs = now;
    return seen.returns >= TurnsOfTwoDevices;
}

bool CardList::passedOver(Presence &seen, const recARP &shown, const recARP &reply)
{
    // When two devices take turns, the set the row gave up last is the
    // other device's (takingTurns() leaves it first).
    size_t &other = seen.earlierValues.front();
    const size_t hash = valuesHash(reply);
    if (hash == other)
        return true;
    other = valuesHash(shown);
    return false;
}

int CardList::deviceOf(const recARP &reply, const ReportPath &path, quint64 *device) const
{
    // One pass over the MAC's devices, nearly always one, without a list.
    const quint64 mac = Card::macKey(reply.mac);
    const quint32 ip = Card::addressValue(reply.ip);
    const QString via = path.name();
    int first = -1;
    int match = -1;
    bool heardOnWire = false;
    quint64 n = 0;
    for (auto found = indexByMac.constFind(mac); found != indexByMac.constEnd();
         found = indexByMac.constFind(mac | ++n << Card::DeviceShift)) {
        const Card &card = entries.at(*found);
        if (first < 0)
            first = *found;
        // UDP names no adapter: the device that answers at that address.
        if (match < 0 && (path.isRaw() ? card.paths.contains(via) : card.ip == ip))
            match = *found;
        heardOnWire = heardOnWire || card.seenOnRaw();
    }
    *device = n;
    if (match >= 0 || first < 0)
        return match;
    // Only a device heard behind another adapter tells another device
    // apart; one seen by UDP alone may just have moved.
    if (!path.isRaw() || !heardOnWire)
        return first;
    for (quint64 k = 0; k < n; ++k) {
        const int index = indexByMac.value(mac | k << Card::DeviceShift);
        if (sameValues(entries.at(index).record, reply))
            return index;
    }
    return -1;
}

const Card *CardList::find(const recARP &reply, const ReportPath &path) const
{
    quint64 device = 0;
    const int index = deviceOf(reply, path, &device);
    return index < 0 ? nullptr : &entries.at(index);
}

void CardList::report(const recARP &reply, const ReportPath &path)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const int carrierIndex = CardStaleness::sourceIndex(path.source());
    const QString via = path.name();
    quint64 device = 0;
    const int existing = deviceOf(reply, path, &device);
    if (existing < 0) {
        Card card;
        card.key = Card::macKey(reply.mac) | device << Card::DeviceShift;
        card.setRecord(reply);
        card.macShared = device > 0;
        card.paths = {via};
        card.lastReporter = path;
        card.lastSeenMs = now;
        if (!path.isRaw())
            card.udpAnswerIp = card.ip;
        const int index = int(entries.size());
        indexByMac.insert(card.key, index);
        entries.append(card);
        presence.append(Presence());
        presence.last().lastSeenCycle[std::size_t(carrierIndex)] = completedCycles[std::size_t(carrierIndex)];
        if (path.isRaw())
            presence.last().rawFirstUdpCycle = completedCycles[1];
        mark(index, Pending::Added);
        joinAddress(index);
        if (device == 0 && sightingsOfMac.contains(card.mac)) {
            // A card after all: the addresses its MAC answered ARP for hold
            // no host on its account.
            const quint64 mac = card.mac;
            QList<quint32> answered;
            for (auto it = hostsByIp.cbegin(); it != hostsByIp.cend(); ++it) {
                if (std::any_of(it->cbegin(), it->cend(), [mac](const HostSighting &s) { return s.mac == mac; }))
                    answered.append(it.key());
            }
            for (const quint32 ip : std::as_const(answered))
                judgeHostsAt(ip);
        }
        if (device == 1) {
            // The first device of the MAC has a twin from now on.
            const int first = indexByMac.value(card.mac);
            entries[first].macShared = true;
            mark(first, Pending::Changed);
        }
        return;
    }
    const int index = existing;
    Card &card = entries[index];
    Presence &seen = presence[index];
    bool change = false;
    card.lastSeenMs = now;
    seen.lastSeenCycle[std::size_t(carrierIndex)] = completedCycles[std::size_t(carrierIndex)];
    if (card.quiet) {
        card.quiet = false;
        change = true;
    }
    if (path.isRaw() && seen.rawFirstUdpCycle < 0)
        seen.rawFirstUdpCycle = completedCycles[1];
    if (!path.isRaw() && card.udpSilent) {
        card.udpSilent = false;
        change = true;
    }
    if (!card.paths.contains(via)) {
        // UDP first, whichever search answered first: the same card on the
        // same paths reads the same.
        if (path.isRaw())
            card.paths.append(via);
        else
            card.paths.prepend(via);
        change = true;
    }
    const quint32 oldIp = card.ip;
    if (!sameValues(card.record, reply)) {
        if (card.macSharedOnAdapter && passedOver(seen, card.record, reply)) {
            if (change)
                mark(index, Pending::Changed);
            return;
        }
        if (path.isRaw() && !card.macSharedOnAdapter
            && takingTurns(seen, card.record, reply, card.lastReporter == path, now)) {
            card.macSharedOnAdapter = true;
            change = true;
        }
    }
    if (card.lastReporter.carrier != path.carrier
        || std::memcmp(card.record.bytes(), reply.bytes(), recARP::Size) != 0) {
        card.setRecord(reply);
        change = true;
    }
    card.lastReporter = path;
    // A card that reports another address on the wire has moved: where it
    // answered UDP before now belongs to whoever holds it.
    if (!path.isRaw())
        card.udpAnswerIp = card.ip;
    else if (card.udpAnswerIp != card.ip)
        card.udpAnswerIp = 0;
    if (change)
        mark(index, Pending::Changed);
    if (card.ip != oldIp) {
        leaveAddress(index, oldIp);
        joinAddress(index);
    }
}

void CardList::cycleCompleted(ReportPath::Carrier carrier)
{
    const int carrierIndex = carrier == ReportPath::Carrier::Raw ? 0 : 1;
    ++completedCycles[std::size_t(carrierIndex)];
    for (int i = 0; i < entries.size(); ++i) {
        const Presence &seen = presence.at(i);
        const bool quiet = CardStaleness::isStale(seen.lastSeenCycle, completedCycles);
        const bool udpSilent
            = CardStaleness::missesUdp(seen.rawFirstUdpCycle, seen.lastSeenCycle[1], completedCycles[1]);
        if (quiet != entries.at(i).quiet || udpSilent != entries.at(i).udpSilent) {
            entries[i].quiet = quiet;
            entries[i].udpSilent = udpSilent;
            mark(i, Pending::Changed);
        }
    }
}

void CardList::clear()
{
    for (int i = 0; i < entries.size(); ++i) {
        if (presence.at(i).announced)
            pending.gone.append(entries.at(i).key);
    }
    pending.added.clear();
    pending.changed.clear();
    entries.clear();
    presence.clear();
    indexByMac.clear();
    groupByIp.clear();
    if (!pending.gone.isEmpty() && !batchTimer->isActive())
        batchTimer->start();
}

const Card *CardList::find(quint64 mac) const
{
    const auto found = indexByMac.constFind(mac);
    return found == indexByMac.constEnd() ? nullptr : &entries.at(*found);
}

const Card *CardList::find(const QString &macText) const
{
    const std::optional<quint64> key = Card::macKey(macText);
    return key ? find(*key) : nullptr;
}

void CardList::hostSeen(quint32 ip, quint64 mac, const QString &adapter)
{
    if (ip == 0)
        return;
    QList<HostSighting> &sightings = hostsByIp[ip];
    const HostSighting sighting{mac, adapter};
    if (sightings.contains(sighting))
        return;
    sightings.append(sighting);
    ++sightingsOfMac[mac];
    judgeHostsAt(ip);
}

void CardList::hostGone(quint32 ip, quint64 mac, const QString &adapter)
{
    const auto found = hostsByIp.find(ip);
    if (found == hostsByIp.end() || !found->removeOne(HostSighting{mac, adapter}))
        return;
    if (found->isEmpty())
        hostsByIp.erase(found);
    if (--sightingsOfMac[mac] <= 0)
        sightingsOfMac.remove(mac);
    judgeHostsAt(ip);
}

QList<quint64> CardList::hostsAt(quint32 ip) const
{
    QList<quint64> hosts;
    const auto found = hostsByIp.constFind(ip);
    if (found == hostsByIp.constEnd())
        return hosts;
    for (const HostSighting &sighting : *found) {
        // A MAC key is its first device's: a listed card with that MAC.
        if (!indexByMac.contains(sighting.mac) && !hosts.contains(sighting.mac))
            hosts.append(sighting.mac);
    }
    return hosts;
}

QList<quint32> CardList::hostAddresses() const
{
    QList<quint32> addresses;
    for (auto it = hostsByIp.cbegin(); it != hostsByIp.cend(); ++it) {
        if (hostHolds(it.key()))
            addresses.append(it.key());
    }
    return addresses;
}

bool CardList::hostHolds(quint32 ip) const
{
    const auto found = hostsByIp.constFind(ip);
    return found != hostsByIp.constEnd()
        && std::any_of(found->cbegin(), found->cend(),
                       [this](const HostSighting &sighting) { return !indexByMac.contains(sighting.mac); });
}

void CardList::judgeHostsAt(quint32 ip)
{
    const bool held = hostHolds(ip);
    for (const int index : indicesAt(ip)) {
        if (entries.at(index).addressHeldByHost == held)
            continue;
        entries[index].addressHeldByHost = held;
        mark(index, Pending::Changed);
    }
}

QList<quint64> CardList::holdersOf(quint32 ip, quint64 exceptMac) const
{
    QList<quint64> holders;
    for (const int index : indicesAt(ip)) {
        if (entries.at(index).mac != exceptMac)
            holders.append(entries.at(index).mac);
    }
    return holders;
}

QList<quint64> CardList::udpAnswerersAt(quint32 ip, quint64 exceptMac) const
{
    QList<quint64> answerers;
    for (const int index : indicesAt(ip)) {
        const Card &card = entries.at(index);
        if (card.mac != exceptMac && card.udpAnswerIp == ip)
            answerers.append(card.mac);
    }
    return answerers;
}

QList<int> CardList::indicesAt(quint32 ip) const
{
    QList<int> found;
    if (ip == 0) {
        // Not grouped: the cards without an address are looked for one by one.
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i).ip == 0)
                found.append(i);
        }
        return found;
    }
    const auto group = groupByIp.constFind(ip);
    if (group == groupByIp.constEnd())
        return found;
    found.reserve(group->count);
    for (int i = group->first; i >= 0; i = presence.at(i).nextAtIp)
        found.append(i);
    std::sort(found.begin(), found.end());
    return found;
}

void CardList::joinAddress(int index)
{
    Card &card = entries[index];
    Presence &seen = presence[index];
    seen.previousAtIp = seen.nextAtIp = -1;
    const bool wasShared = card.addressShared;
    const bool wasHeld = card.addressHeldByHost;
    card.addressShared = false;
    card.addressHeldByHost = card.ip != 0 && hostHolds(card.ip);
    if (card.ip != 0) {
        AddressGroup &group = groupByIp[card.ip];
        if (group.count == 1) {
            // The card alone there until now shares it from now on.
            entries[group.first].addressShared = true;
            mark(group.first, Pending::Changed);
        }
        if (group.first >= 0)
            presence[group.first].previousAtIp = index;
        seen.nextAtIp = group.first;
        group.first = index;
        card.addressShared = ++group.count > 1;
    }
    if (card.addressShared != wasShared || card.addressHeldByHost != wasHeld)
        mark(index, Pending::Changed);
}

void CardList::leaveAddress(int index, quint32 ip)
{
    if (ip == 0)
        return;
    const auto found = groupByIp.find(ip);
    if (found == groupByIp.end())
        return;
    AddressGroup &group = *found;
    const Presence &seen = presence.at(index);
    if (seen.previousAtIp >= 0)
        presence[seen.previousAtIp].nextAtIp = seen.nextAtIp;
    else
        group.first = seen.nextAtIp;
    if (seen.nextAtIp >= 0)
        presence[seen.nextAtIp].previousAtIp = seen.previousAtIp;
    if (--group.count == 0) {
        groupByIp.erase(found);
    } else if (group.count == 1) {
        // The card left behind has the address to itself again.
        entries[group.first].addressShared = false;
        mark(group.first, Pending::Changed);
    }
}

void CardList::setBatchInterval(int milliseconds)
{
    batchTimer->setInterval(milliseconds);
}

void CardList::mark(int index, Pending kind)
{
    Presence &seen = presence[index];
    if (seen.pending != Pending::None)
        return;
    seen.pending = kind;
    (kind == Pending::Added ? pending.added : pending.changed).append(entries.at(index).key);
    if (!batchTimer->isActive())
        batchTimer->start();
}

void CardList::flush()
{
    batchTimer->stop();
    if (pending.isEmpty())
        return;
    for (const quint64 mac : std::as_const(pending.added)) {
        Presence &seen = presence[indexByMac.value(mac)];
        seen.pending = Pending::None;
        seen.announced = true;
    }
    for (const quint64 mac : std::as_const(pending.changed))
        presence[indexByMac.value(mac)].pending = Pending::None;
    Changes batch;
    std::swap(batch, pending);
    Q_EMIT changed(batch);
}
