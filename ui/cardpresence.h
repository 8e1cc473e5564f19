#pragma once

#include "platform/adapterenumerator.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// What the list tells the operator about a card beyond its record: whether it
// still answers, whether the PC can reach it, whether it matches the filter.
// Pure functions, so that each rule is checked as a table.
namespace CardPresence {

// Case-insensitive substring of serial number, MAC or IP address; a MAC also
// matches when typed with ':' or without separators.
bool matchesFilter(const QString &filter, const QString &serial, const QString &mac, const QString &ip);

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

// A host address of subnet that is neither the adapter's own nor taken,
// counting up from the adapter's address and wrapping; 0 when there is none.
std::uint32_t suggestAddress(const AdapterSubnet &subnet, const QSet<std::uint32_t> &taken);

// Dotted text of a host-order address, and back (0 for anything else).
QString addressText(std::uint32_t address);
std::uint32_t addressValue(const QString &text);

} // namespace CardPresence
