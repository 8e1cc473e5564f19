#include "session/cardreachability.h"

#include "session/card.h"

namespace CardReachability {

namespace {

bool inSubnet(std::uint32_t address, const AdapterSubnet &subnet)
{
    return subnet.mask != 0 && subnet.address != 0 && (address & subnet.mask) == (subnet.address & subnet.mask);
}

} // namespace

Reachability reachability(std::uint32_t cardIp, bool seenViaUdp, const QStringList &seenOnAdapters,
                          const QList<AdapterInfo> &adapters, const QSet<std::uint32_t> &taken)
{
    Reachability result;
    if (cardIp == 0) {
        result.reachable = false;
        result.noAddress = true;
    } else if (seenViaUdp) {
        return result;
    } else {
        for (const AdapterInfo &adapter : adapters) {
            for (const AdapterSubnet &subnet : adapter.subnets) {
                if (inSubnet(cardIp, subnet))
                    return result;
            }
        }
        result.reachable = false;
    }
    for (const AdapterInfo &adapter : adapters) {
        const QString name = adapter.shownName();
        if (!seenOnAdapters.contains(name))
            continue;
        for (const AdapterSubnet &subnet : adapter.subnets) {
            const std::uint32_t free = suggestAddress(subnet, taken);
            if (free != 0) {
                result.adapter = name;
                result.suggestion = free;
                return result;
            }
        }
        if (result.adapter.isEmpty())
            result.adapter = name;
    }
    return result;
}

std::uint32_t suggestAddress(const AdapterSubnet &subnet, const QSet<std::uint32_t> &taken)
{
    // /31 and /32 networks have no address to spare.
    if (subnet.address == 0 || subnet.mask == 0 || (~subnet.mask) < 3)
        return 0;
    const std::uint32_t network = subnet.address & subnet.mask;
    const std::uint32_t broadcast = network | ~subnet.mask;
    const std::uint64_t hosts = std::uint64_t(broadcast) - network - 1;
    // Only taken addresses are skipped, so the walk ends after at most
    // taken.size() + 2 steps.
    std::uint32_t candidate = subnet.address;
    for (std::uint64_t step = 0; step < hosts; ++step) {
        candidate = (candidate < network || candidate >= broadcast - 1) ? network + 1 : candidate + 1;
        if (candidate != subnet.address && !taken.contains(candidate))
            return candidate;
    }
    return 0;
}

Reachability of(const Card &card, const QList<AdapterInfo> &adapters, const QSet<std::uint32_t> &taken)
{
    const bool seenViaUdp = card.paths.contains(ReportPath::udpName());
    QStringList rawAdapters = card.paths;
    if (seenViaUdp)
        rawAdapters.removeAll(ReportPath::udpName());
    return reachability(card.ip, seenViaUdp, rawAdapters, adapters, taken);
}

} // namespace CardReachability
