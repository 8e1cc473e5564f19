#pragma once

#include <QtGlobal>

#include <array>

// When a listed card counts as gone quiet. Pure functions, so that the rule is
// checked as a table.
namespace CardStaleness {

// Per search (index 0 raw, 1 UDP): the number of search cycles it has
// completed, or at which count it last reported a card (-1: never).
using CycleCounts = std::array<qint64, 2>;
constexpr int MissedCyclesLimit = 3;

int sourceIndex(int source);   // a ReportSource; -1 for none

// Quiet: every search that has seen the card has since completed at least
// three cycles in which the card did not answer. A report that arrives while
// a cycle is still being answered counts for that cycle, so the card last
// seen at count c has missed (now - c - 1) cycles.
bool isStale(const CycleCounts &lastSeen, const CycleCounts &completed);

// UDP silent: the raw search has seen the card (first at UDP count
// rawFirstSeen, -1: never), and the UDP search has since completed three
// cycles without a reply from it, counted from its last UDP reply when that
// came later (udpLastSeen, -1: none), as isStale counts.
bool missesUdp(qint64 rawFirstSeen, qint64 udpLastSeen, qint64 udpCompleted);

} // namespace CardStaleness
