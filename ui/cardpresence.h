#pragma once

#include "platform/adapterenumerator.h"
#include "session/cardreachability.h"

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

// Whether the PC can reach a card: the session's rule, shared with
// netkite-scan.
using Reachability = CardReachability::Reachability;
using CardReachability::reachability;
using CardReachability::suggestAddress;

// Dotted text of a host-order address, and back (0 for anything else).
QString addressText(std::uint32_t address);
std::uint32_t addressValue(const QString &text);

} // namespace CardPresence
