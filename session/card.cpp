#include "session/card.h"

#include "protocol/addresstext.h"

#include <algorithm>

void Card::setRecord(const recARP &reply)
{
    record = reply;
    const quint64 device = key >> DeviceShift;
    mac = macKey(reply.mac);
    key = mac | device << DeviceShift;
    ip = addressValue(reply.ip);
    mask = addressValue(reply.mask);
    gateway = addressValue(reply.gateway);
    dhcp = !reply.isFixedAddress();
    webPort = reply.webPortValue();
    serial = reply.serialText();
    hardwareVersion = reply.hardwareVersionText();
    softVersion = reply.softVersionText();
    serialKind = reply.serialKind;
}

bool Card::seenOnRaw() const
{
    return std::any_of(paths.cbegin(), paths.cend(), [](const QString &path) { return path != ReportPath::udpName(); });
}

QStringList Card::rawAdapters() const
{
    QStringList adapters = paths;
    adapters.removeAll(ReportPath::udpName());
    return adapters;
}

quint64 Card::macKey(const std::uint8_t *mac)
{
    quint64 key = 0;
    for (int i = 0; i < 6; ++i)
        key = key << 8 | mac[i];
    return key;
}

std::optional<quint64> Card::macKey(const QString &text)
{
    const std::optional<AddressText::MacBytes> bytes = AddressText::macSixParts(text);
    if (!bytes)
        return std::nullopt;
    return macKey(bytes->data());
}

QString Card::macText(quint64 key)
{
    std::uint8_t bytes[6];
    for (int i = 5; i >= 0; --i, key >>= 8)
        bytes[i] = std::uint8_t(key);
    return macBytesToText(bytes);
}

quint32 Card::addressValue(const std::uint8_t *octets)
{
    return quint32(octets[0]) << 24 | quint32(octets[1]) << 16 | quint32(octets[2]) << 8 | octets[3];
}

QString Card::addressText(quint32 address)
{
    const std::uint8_t octets[4] = {std::uint8_t(address >> 24), std::uint8_t(address >> 16),
                                    std::uint8_t(address >> 8), std::uint8_t(address)};
    return ipv4BytesToText(octets);
}
