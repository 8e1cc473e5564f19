#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

// Hands out fixed addresses from a range to cards in a stated order. Pure:
// the caller says what is held and what the cards have now.
//
// Addresses go out in ascending order from the range's first; skipped are
// the network's own and broadcast address, the gateway, the PC's own
// addresses, addresses known to be held (listed cards, hosts that answered
// the ARP probe) and the cards' current addresses: a card keeps answering on
// its old address until its command is done, so only the card itself may be
// given the address it has. A card that has its address, mask and gateway
// already, fixed, is "unchanged" (the caller sends it nothing).
//
// Refused, with nothing handed out: a mask that is not contiguous, a range
// whose last address lies before its first or whose ends lie in different
// networks under the mask, a gateway outside that network, and a range with
// fewer usable addresses than cards (saying how many are missing).
class AddressAllocator
{
public:
    // A card as it is now, in the order the addresses go out.
    struct Card
    {
        quint64 mac = 0;
        bool dhcp = false;
        quint32 ip = 0;           // host order; 0: none known
        quint32 mask = 0;
        quint32 gateway = 0;
    };

    // The addresses first to last, both included. last is wider than an
    // address so that a count running past 255.255.255.255 stays what it is
    // (refused as a range across networks) and a count of 0 is empty.
    struct Range
    {
        quint32 first = 0;
        qint64 last = -1;

        static Range fromLast(quint32 first, quint32 last) { return {first, qint64(last)}; }
        static Range fromCount(quint32 first, quint32 count) { return {first, qint64(first) + count - 1}; }
    };

    struct Request
    {
        QList<Card> cards;
        Range range;
        quint32 mask = 0;
        quint32 gateway = 0;
        QSet<quint32> held;       // listed cards' and ARP-answering hosts' addresses
        QSet<quint32> own;        // the PC's addresses
    };

    struct Allotment
    {
        quint64 mac = 0;
        quint32 ip = 0;
        bool unchanged = false;

        bool operator==(const Allotment &other) const
        {
            return mac == other.mac && ip == other.ip && unchanged == other.unchanged;
        }
    };

    enum class Refusal { None, MaskNotContiguous, RangeEmpty, RangeAcrossNetworks, GatewayOutside, TooFewAddresses };

    struct Allocation
    {
        Refusal refusal = Refusal::None;
        int missing = 0;                 // TooFewAddresses: cards left without an address
        QList<Allotment> allotments;     // one per card, in the cards' order; empty when refused

        bool isRefused() const { return refusal != Refusal::None; }
        // An English sentence for the command line and the log; the window
        // words the refusal itself, translated.
        QString text() const;
    };

    static Allocation allocate(const Request &request);
};
