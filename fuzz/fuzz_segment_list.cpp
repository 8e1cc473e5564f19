// Search segments as the configuration file holds them, one "begin#end" item
// per line: parsed, swept, and every text tried as a destination.

#include "fuzzinput.h"
#include "core/search_settings.h"
#include "discovery/udp/search_udp.h"

#include <QHostAddress>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const QStringList items = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    const NetworkSegmentList segments = Search_Settings::parseSegmentItems(items);

    // At most the 256 last octets of each segment.
    const QList<QHostAddress> addresses = Search_Udp::sweepAddresses(segments);
    if (addresses.size() > 256 * segments.size())
        __builtin_trap();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            __builtin_trap();
    }

    for (const NetworkSegment &segment : segments) {
        for (const QString &part : {segment.first, segment.second}) {
            if (auto address = Search_Udp::destinationAddress(part)) {
                // A destination is always its own strict dotted text.
                if (address->toString() != part
                    && Search_Udp::destinationAddress(address->toString()) != address)
                    __builtin_trap();
            }
        }
    }
    for (const QString &item : items)
        (void)Search_Udp::destinationAddress(item);
    return 0;
}
