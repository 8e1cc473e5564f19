#include "platform/neighbourtable.h"

#include <QFile>

namespace NeighbourTable {

std::optional<int> hardLimit()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/neigh/default/gc_thresh3"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseLimit(file.readAll());
}

} // namespace NeighbourTable
