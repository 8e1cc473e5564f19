#include "platform/neighbourtable.h"

namespace NeighbourTable {

// Windows sets no such limit a program could read.
std::optional<int> hardLimit()
{
    return std::nullopt;
}

} // namespace NeighbourTable
