#pragma once

#include <QByteArray>

#include <optional>

// The system's table of neighbours (the IPv4 address resolution cache), as far
// as the pacing of datagrams to the PC's own links needs it.
namespace NeighbourTable {

// The hard limit on entries: on Linux gc_thresh3 of the default neighbour
// settings; nothing where the system does not tell (Windows) or the reading
// failed.
std::optional<int> hardLimit();

// The limit from the text of the setting: a positive decimal number,
// whitespace around it allowed.
std::optional<int> parseLimit(const QByteArray &text);

} // namespace NeighbourTable
