#include "ui/searchhints.h"

#include "protocol/addresstext.h"
#include "protocol/framecodec.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace SearchHints {

namespace {

using Range = AddressRange;

bool hasNetwork(const AdapterSubnet &subnet)
{
    return subnet.address != 0 && subnet.mask != 0;
}

Range networkOf(const AdapterSubnet &subnet)
{
    const quint32 network = subnet.address & subnet.mask;
    return {network, network | ~subnet.mask};
}

bool overlaps(const Range &a, const Range &b)
{
    return a.first <= b.last && b.first <= a.last;
}

bool inside(quint32 address, const Range &range)
{
    return range.first <= address && address <= range.last;
}

} // namespace

NetworkSegmentList adapterSegments(const QList<AdapterInfo> &adapters)
{
    constexpr quint32 Slash24 = 0xffffff00u;
    NetworkSegmentList segments;
    for (const AdapterInfo &adapter : adapters) {
        for (const AdapterSubnet &subnet : adapter.subnets) {
            if (!hasNetwork(subnet))
                continue;
            // A segment stays within one /24: the sweep changes the last number only.
            const Range block = networkOf({subnet.address, subnet.mask | Slash24});
            if (block.last - block.first < 2)
                continue;
            const NetworkSegment segment{AddressText::ipv4Text(block.first + 1), AddressText::ipv4Text(block.last - 1)};
            if (!segments.contains(segment))
                segments.append(segment);
        }
    }
    return segments;
}

NetworkSegmentList missingSegments(const NetworkSegmentList &segments, const QList<AdapterInfo> &adapters)
{
    const QList<Range> ranges = addressRanges(segments);
    for (const AdapterInfo &adapter : adapters) {
        for (const AdapterSubnet &subnet : adapter.subnets) {
            if (!hasNetwork(subnet))
                continue;
            for (const Range &range : ranges) {
                if (overlaps(range, networkOf(subnet)))
                    return {};
            }
        }
    }
    return adapterSegments(adapters);
}

// The segments as the UDP search reads them; one it cannot sweep is left out.
QList<AddressRange> addressRanges(const NetworkSegmentList &segments)
{
    QList<AddressRange> ranges;
    for (const NetworkSegment &segment : segments) {
        const std::optional<quint32> first = AddressText::ipv4Strict(segment.first.trimmed());
        const std::optional<quint32> last = AddressText::ipv4Strict(segment.second.trimmed());
        if (first && last && *first <= *last)
            ranges.append({*first, *last});
    }
    return ranges;
}

bool udpBlocked(const Card &card, const CardList &list, const QList<AdapterInfo> &adapters,
                const QList<AddressRange> &ranges)
{
    // The other cards are looked up only for a card silent over UDP.
    return card.udpSilent
        && udpBlocked(card, !list.udpAnswerersAt(card.ip, card.mac).isEmpty(), adapters, ranges);
}

bool udpBlocked(const Card &card, bool otherAnswersThere, const QList<AdapterInfo> &adapters,
                const QList<AddressRange> &ranges)
{
    if (!card.udpSilent || card.quiet || card.ip == 0 || otherAnswersThere)
        return false;
    if (std::none_of(ranges.cbegin(), ranges.cend(), [&card](const Range &range) { return inside(card.ip, range); }))
        return false;
    for (const AdapterInfo &adapter : adapters) {
        if (!card.paths.contains(adapter.shownName()))
            continue;
        for (const AdapterSubnet &subnet : adapter.subnets) {
            if (hasNetwork(subnet) && inside(card.ip, networkOf(subnet)))
                return true;
        }
    }
    return false;
}

QString addSegmentsLink()
{
    return QStringLiteral("add-segments");
}

QString rangesNotice(const NetworkSegmentList &missing)
{
    QStringList spans;
    for (const NetworkSegment &segment : missing)
        spans.append(QStringLiteral("%1 – %2").arg(segment.first, segment.second));
    const QString said = QCoreApplication::translate(
        "SearchHints", "The search ranges reach none of this PC's networks, so the UDP search finds no card there.");
    const QString fix = QCoreApplication::translate("SearchHints", "Add %1 to the search ranges")
                            .arg(spans.join(QStringLiteral(", ")));
    return said.toHtmlEscaped()
        + QStringLiteral(" <a href=\"%1\">%2</a>").arg(addSegmentsLink(), fix.toHtmlEscaped());
}

namespace {

QString firewallAdvice(FirewallHint::Firewall firewall)
{
    if (firewall == FirewallHint::Firewall::WindowsDefender)
        return QCoreApplication::translate("SearchHints", "Allow Netkite in Windows Defender Firewall.");
    return QCoreApplication::translate("SearchHints", "Allow UDP from port %1 in the firewall (e.g. nftables or ufw).")
        .arg(FrameCodec::CardUdpPort);
}

} // namespace

QString udpBlockedTip(FirewallHint::Firewall firewall)
{
    return QCoreApplication::translate(
               "SearchHints", "Answers on the wire but not over UDP: a firewall on this PC may block UDP port %1.")
               .arg(FrameCodec::CardUdpPort)
        + QLatin1Char(' ') + firewallAdvice(firewall);
}

QString udpBlockedNotice(int cards, FirewallHint::Firewall firewall)
{
    return QCoreApplication::translate(
               "SearchHints",
               "%1 cards answer on the wire but not over UDP: a firewall on this PC may block UDP port %2.")
               .arg(cards)
               .arg(FrameCodec::CardUdpPort)
        + QLatin1Char(' ') + firewallAdvice(firewall);
}

} // namespace SearchHints
