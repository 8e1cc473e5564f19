#include "session/cardlist.h"

#include <QDateTime>
#include <QTimer>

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

void CardList::report(const recARP &reply, const ReportPath &path)
{
    const quint64 key = Card::macKey(reply.mac);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const int carrierIndex = CardStaleness::sourceIndex(path.source());
    const QString via = path.name();
    auto found = indexByMac.constFind(key);
    if (found == indexByMac.constEnd()) {
        Card card;
        card.setRecord(reply);
        card.paths = {via};
        card.lastReporter = path;
        card.lastSeenMs = now;
        found = indexByMac.insert(key, int(entries.size()));
        entries.append(card);
        presence.append(Presence());
        presence.last().lastSeenCycle[std::size_t(carrierIndex)] = completedCycles[std::size_t(carrierIndex)];
        if (path.isRaw())
            presence.last().rawFirstUdpCycle = completedCycles[1];
        mark(*found, Pending::Added);
        return;
    }
    const int index = *found;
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
    if (card.lastReporter.carrier != path.carrier
        || std::memcmp(card.record.bytes(), reply.bytes(), recARP::Size) != 0) {
        card.setRecord(reply);
        change = true;
    }
    card.lastReporter = path;
    if (change)
        mark(index, Pending::Changed);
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
            pending.gone.append(entries.at(i).mac);
    }
    pending.added.clear();
    pending.changed.clear();
    entries.clear();
    presence.clear();
    indexByMac.clear();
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

QList<quint64> CardList::holdersOf(quint32 ip, quint64 exceptMac) const
{
    QList<quint64> holders;
    for (const Card &card : entries) {
        if (card.ip == ip && card.mac != exceptMac)
            holders.append(card.mac);
    }
    return holders;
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
    (kind == Pending::Added ? pending.added : pending.changed).append(entries.at(index).mac);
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
