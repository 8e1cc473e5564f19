#pragma once

#include <QtGlobal>

// An IPv4 network as one of its addresses and a mask, host order: the rules
// the address plan and the range allocator share.
struct Ipv4Network
{
    quint32 address = 0;
    quint32 mask = 0;

    // One block of one-bits from the top bit down, at least one of them.
    static bool isContiguousMask(quint32 mask)
    {
        const quint32 inverted = ~mask;
        return mask != 0 && (inverted & (inverted + 1u)) == 0;
    }

    quint32 network() const { return address & mask; }
    quint32 broadcast() const { return network() | ~mask; }
    bool contains(quint32 other) const { return (other & mask) == network(); }
    // In the network and neither its own nor its broadcast address.
    bool isHost(quint32 other) const { return contains(other) && other != network() && other != broadcast(); }
};
