#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>

#include <optional>

// An address and a MAC that answers ARP for it.
struct ArpHolder
{
    quint32 ip = 0;    // host order
    quint64 mac = 0;   // the six bytes, the first one highest

    bool operator==(const ArpHolder &other) const { return ip == other.ip && mac == other.mac; }
};

size_t qHash(const ArpHolder &holder, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(ArpHolder)

// What one adapter's wire tells of who answers ARP for which address, and the
// address of which card to probe next. Bookkeeping only, on the clock it is
// given: the raw worker hands it the senders of the ARP frames it captures
// and the cards it reports, sends the probes it asks for, and reports its
// news.
//
// Hosts only: the PC's own MACs and the MACs of the cards reported on the
// adapter are never holders, nor is a sender without an address (a probe).
// Each card's address is probed once when the card is first reported or
// reports another address, and again after ReprobeAfterMs; an address just
// probed for another card is not asked again. Probes go out at most one per
// ProbeIntervalMs: two broadcast frames of 42 bytes a second per adapter.
class ArpWatch
{
public:
    static constexpr qint64 ProbeIntervalMs = 500;
    static constexpr qint64 ReprobeAfterMs = 10 * 60 * 1000;
    // A holder unheard this long has left; a card unreported this long is
    // forgotten with its probe.
    static constexpr qint64 ForgetAfterMs = 10 * 60 * 1000;
    static constexpr int MaxHolders = 512;
    static constexpr int MaxCards = 1024;

    // Holders since the last takeNews(): new ones, and those forgotten.
    struct News
    {
        QList<ArpHolder> seen;
        QList<ArpHolder> gone;

        bool isEmpty() const { return seen.isEmpty() && gone.isEmpty(); }
    };

    // An address a device may hold on a wire: first octet 1 to 223, not 127.
    static bool isHolderAddress(quint32 ip);

    // The PC's own MACs: never holders.
    void setOwnMacs(const QSet<quint64> &macs);
    // The sender of a captured ARP request or reply.
    void senderSeen(quint32 ip, quint64 mac, qint64 now);
    // A card reported on this adapter, at ip (0: it has none).
    void cardReported(quint64 mac, quint32 ip, qint64 now);
    // The address to probe now, if one is due and the pace allows; it counts
    // as probed from now.
    std::optional<quint32> takeProbe(qint64 now);
    // Forgets holders and cards unheard for long; cards probed long ago are
    // due again.
    void expire(qint64 now);
    // Forgets everything (the adapter closed): every holder is gone.
    void clear();
    News takeNews();

    QList<ArpHolder> holders() const;
    int cardCount() const { return int(cards.size()); }

private:
    struct CardEntry
    {
        quint32 ip = 0;
        qint64 lastSeen = 0;
        quint32 probedIp = 0;     // the address its last probe asked for
        qint64 probedAt = -1;     // -1: never probed
        bool queued = false;
    };

    void queue(quint64 mac, CardEntry &card);
    void noteSeen(const ArpHolder &holder);
    void noteGone(const ArpHolder &holder);
    // Drops a holder, which goes into the news as gone; the one after it.
    QHash<ArpHolder, qint64>::iterator forget(QHash<ArpHolder, qint64>::iterator holder);

    QSet<quint64> ownMacs;
    QHash<ArpHolder, qint64> holderSeen;   // when each was last heard
    QHash<quint64, int> holdersOfMac;      // how many addresses each holder's MAC answers for
    QHash<quint64, CardEntry> cards;
    QList<quint64> due;                    // cards whose probe is due, oldest first
    QHash<quint32, qint64> probedAddresses;   // when each address was last probed
    qint64 lastProbeAt = -1;
    News news;
};
