#include "session/addressallocator.h"

#include "session/ipv4network.h"

AddressAllocator::Allocation AddressAllocator::allocate(const Request &request)
{
    Allocation out;
    const Range &range = request.range;
    if (!Ipv4Network::isContiguousMask(request.mask)) {
        out.refusal = Refusal::MaskNotContiguous;
        return out;
    }
    if (range.last < qint64(range.first)) {
        out.refusal = Refusal::RangeEmpty;
        return out;
    }
    const Ipv4Network network{range.first, request.mask};
    if (range.last > qint64(0xffffffffu) || !network.contains(quint32(range.last))) {
        out.refusal = Refusal::RangeAcrossNetworks;
        return out;
    }
    if (!network.isHost(request.gateway)) {
        out.refusal = Refusal::GatewayOutside;
        return out;
    }

    QSet<quint32> reserved = request.own;
    reserved.insert(network.network());
    reserved.insert(network.broadcast());
    reserved.insert(request.gateway);
    // A card answers on its current address until its command is done: the
    // address is free for that card only.
    QSet<quint32> held = request.held;
    for (const Card &card : request.cards) {
        if (card.ip != 0)
            held.insert(card.ip);
    }

    // Every address skipped is reserved or held, so the walk ends after at
    // most cards + reserved + held steps, whatever the size of the range.
    qint64 next = range.first;
    for (const Card &card : request.cards) {
        while (next <= range.last) {
            const quint32 candidate = quint32(next++);
            if (reserved.contains(candidate) || (held.contains(candidate) && candidate != card.ip))
                continue;
            const bool unchanged = !card.dhcp && card.ip == candidate && card.mask == request.mask
                && card.gateway == request.gateway;
            out.allotments.append({card.mac, candidate, unchanged});
            break;
        }
    }
    if (out.allotments.size() < request.cards.size()) {
        out.refusal = Refusal::TooFewAddresses;
        out.missing = int(request.cards.size() - out.allotments.size());
        out.allotments.clear();
    }
    return out;
}

QString AddressAllocator::Allocation::text() const
{
    switch (refusal) {
    case Refusal::None:
        break;
    case Refusal::MaskNotContiguous:
        return QStringLiteral("The mask is not a network mask: its one-bits must be one block from the left.");
    case Refusal::RangeEmpty:
        return QStringLiteral("The range holds no address: its last address lies before its first.");
    case Refusal::RangeAcrossNetworks:
        return QStringLiteral("The range does not lie within one network under the mask.");
    case Refusal::GatewayOutside:
        return QStringLiteral("The gateway is not a host of the range's network.");
    case Refusal::TooFewAddresses:
        return QStringLiteral("The range has too few free addresses: %1 more needed.").arg(missing);
    }
    return {};
}
