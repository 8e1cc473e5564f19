#include "session/cardstaleness.h"

#include "protocol/deviceinfo.h"

#include <algorithm>

namespace CardStaleness {

int sourceIndex(int source)
{
    switch (source) {
    case SourceRaw:
        return 0;
    case SourceUdp:
        return 1;
    default:
        return -1;
    }
}

bool isStale(const CycleCounts &lastSeen, const CycleCounts &completed)
{
    bool seen = false;
    for (std::size_t i = 0; i < lastSeen.size(); ++i) {
        if (lastSeen[i] < 0)
            continue;
        seen = true;
        if (completed[i] - lastSeen[i] - 1 < MissedCyclesLimit)
            return false;
    }
    return seen;
}

bool missesUdp(qint64 rawFirstSeen, qint64 udpLastSeen, qint64 udpCompleted)
{
    if (rawFirstSeen < 0)
        return false;
    return udpCompleted - std::max(rawFirstSeen, udpLastSeen) - 1 >= MissedCyclesLimit;
}

} // namespace CardStaleness
