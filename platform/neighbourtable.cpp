#include "platform/neighbourtable.h"

namespace NeighbourTable {

std::optional<int> parseLimit(const QByteArray &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace NeighbourTable
