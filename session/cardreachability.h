#pragma once

#include "platform/adapterenumerator.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

struct Card;

// Whether the PC can reach a card: the one rule of the window's table and of
// netkite-scan's "assign --unreachable". Pure functions over plain values.
namespace CardReachability {

struct Reachability
{
    bool reachable = true;
    bool noAddress = false;   // the card reports 0.0.0.0
    QString adapter;          // where it was seen on the wire, if known
    std::uint32_t suggestion = 0;   // a free address in that adapter's network; 0: none
};

// A card the UDP search reached is reachable whatever its address; otherwise
// it is when its address lies in a network of one of the PC's adapters.
Reachability reachability(std::uint32_t cardIp, bool seenViaUdp, const QStringList &seenOnAdapters,
                          const QList<AdapterInfo> &adapters, const QSet<std::uint32_t> &taken);
// The same for a listed card, by its paths.
Reachability of(const Card &card, const QList<AdapterInfo> &adapters, const QSet<std::uint32_t> &taken = {});

// A host address of subnet that is neither the adapter's own nor taken,
// counting up from the adapter's address and wrapping; 0 when there is none.
std::uint32_t suggestAddress(const AdapterSubnet &subnet, const QSet<std::uint32_t> &taken);

} // namespace CardReachability
