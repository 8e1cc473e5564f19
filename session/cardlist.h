#pragma once

#include "protocol/recarp.h"
#include "session/card.h"
#include "session/cardstaleness.h"
#include "session/reportpath.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <array>
#include <optional>

class QTimer;

// The cards found, one per MAC in first-seen order, merged from the reports of
// both searches. Lives on one thread (its owner's): the searches' reports are
// delivered into it there. Its users learn what changed in batches, at most
// one per batch interval however many reports arrive.
class CardList : public QObject
{
    Q_OBJECT

public:
    // What changed since the last batch, by key (Card::key: the MAC, but for
    // a further device with the same MAC). A card added and changed
    // in the same batch is only added; one added and cleared is in neither.
    struct Changes
    {
        QList<quint64> added;
        QList<quint64> changed;
        QList<quint64> gone;

        bool isEmpty() const { return added.isEmpty() && changed.isEmpty() && gone.isEmpty(); }
    };

    // Reports within this many ms make one batch: a reply storm costs the
    // users a handful of batches a second, not one per datagram.
    static constexpr int DefaultBatchMs = 100;

    explicit CardList(QObject *parent = nullptr);
    ~CardList() override;

    // Merges one report by MAC: the card takes the reply's values and the
    // path as its last reporter; the path joins the card's paths. A report
    // that repeats what the list holds changes only the time last seen.
    // A report on an adapter where no device of its MAC was heard yet, with
    // values none of them has, while one was heard on another adapter, is
    // another device: it is listed apart, and each of them is marked. Two
    // devices taking turns behind one adapter share one row, which keeps the
    // values of one of them.
    void report(const recARP &reply, const ReportPath &path);
    // A search finished a cycle: cards it and the other search have missed
    // long enough turn quiet.
    void cycleCompleted(ReportPath::Carrier carrier);
    // Forgets every card (they are gone in the next batch). The hosts stay:
    // the raw search tells when they go.
    void clear();

    // A host answers ARP for ip behind adapter (the raw search heard it), or
    // no longer does. While one whose MAC is no listed card's does, the cards
    // at ip carry Card::addressHeldByHost.
    void hostSeen(quint32 ip, quint64 mac, const QString &adapter);
    void hostGone(quint32 ip, quint64 mac, const QString &adapter);
    // The MACs of the hosts that answer ARP for ip, first heard first; never
    // a listed card's MAC.
    QList<quint64> hostsAt(quint32 ip) const;
    // Every address a host answers ARP for.
    QList<quint32> hostAddresses() const;

    int count() const { return int(entries.size()); }
    // First-seen order.
    const QList<Card> &cards() const { return entries; }
    // By key (Card::key): a MAC finds the first device with it.
    const Card *find(quint64 mac) const;
    // The device a report comes from: the one it merges into; none for a
    // report that would be listed anew.
    const Card *find(const recARP &reply, const ReportPath &path) const;
    const Card *find(const QString &macText) const;
    // The listed cards other than exceptMac at address ip, in first-seen order.
    QList<quint64> holdersOf(quint32 ip, quint64 exceptMac) const;
    // The listed cards other than exceptMac that answered the UDP search at
    // ip and still report it.
    QList<quint64> udpAnswerersAt(quint32 ip, quint64 exceptMac) const;

    void setBatchInterval(int milliseconds);
    // Sends the pending batch now, if any.
    void flush();

Q_SIGNALS:
    void changed(const CardList::Changes &changes);

private:
    enum class Pending : quint8 { None, Added, Changed };
    struct Presence
    {
        CardStaleness::CycleCounts lastSeenCycle{-1, -1};
        Pending pending = Pending::None;
        bool announced = false;   // its addition went out in a batch
        qint64 rawFirstUdpCycle = -1;   // the UDP count when the raw search first reported it
        // The other cards at its address, linked through their entries.
        int previousAtIp = -1;
        int nextAtIp = -1;
        // The sets of values it had before, by hash (the last one first), and
        // how often in a row one came back on the same adapter, each soon
        // after the change before.
        std::array<size_t, 3> earlierValues{};
        qint64 lastChangeMs = 0;
        int returns = 0;
    };
    // Values that come back this often, each within TurnMs of the change
    // before, are two devices taking turns, not one reconfigured.
    static constexpr int TurnsOfTwoDevices = 2;
    static constexpr qint64 TurnMs = 30000;
    // The cards at one address (never 0.0.0.0, which is no address).
    struct AddressGroup
    {
        int first = -1;
        int count = 0;
    };

    void mark(int index, Pending kind);
    // On a change of the card's values from before to reply: counts earlier
    // values coming back on the adapter that reported it last; returns
    // whether two devices now show behind it.
    static bool takingTurns(Presence &seen, const recARP &before, const recARP &reply, bool sameAdapter, qint64 now);
    // For a card whose MAC two devices share behind one adapter, taking
    // turns: whether reply is the other device's set of values, which the
    // row passes over, so that it neither flips between the two nor jumps in
    // a sorted list. A set not seen before is taken, and the one it replaces
    // is passed over from then on: after a change of either the row settles
    // again within a turn.
    static bool passedOver(Presence &seen, const recARP &shown, const recARP &reply);
    // Keep each card's addressShared in step as it comes to an address or
    // leaves one; a card whose mark changes with it is marked changed. Each
    // costs the same however many cards share the address.
    void joinAddress(int index);
    void leaveAddress(int index, quint32 ip);
    // The entries at ip, in first-seen order.
    QList<int> indicesAt(quint32 ip) const;
    // Whether a host other than a listed card answers ARP for ip.
    bool hostHolds(quint32 ip) const;
    // Keeps Card::addressHeldByHost of the cards at ip in step.
    void judgeHostsAt(quint32 ip);
    // The entry the report merges into, or -1; device: the number a new
    // device of that MAC would take.
    int deviceOf(const recARP &reply, const ReportPath &path, quint64 *device) const;

    QList<Card> entries;
    QList<Presence> presence;     // beside entries
    QHash<quint64, int> indexByMac;   // by Card::key
    QHash<quint32, AddressGroup> groupByIp;
    // The hosts heard answering ARP, by address, first heard first; and how
    // often each MAC is among them, so that a card listed with such a MAC
    // clears the marks it made.
    struct HostSighting
    {
        quint64 mac = 0;
        QString adapter;
        bool operator==(const HostSighting &other) const { return mac == other.mac && adapter == other.adapter; }
    };
    QHash<quint32, QList<HostSighting>> hostsByIp;
    QHash<quint64, int> sightingsOfMac;
    CardStaleness::CycleCounts completedCycles{0, 0};
    Changes pending;
    QTimer *batchTimer;
};

Q_DECLARE_METATYPE(CardList::Changes)
