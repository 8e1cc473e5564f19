#include "protocol/addresstext.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace AddressText {

QByteArray macHexPairs(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char('-'));
    // Digits pair up from the start of the text. (QByteArray::fromHex pairs
    // them from the end, which shifts every byte when one digit is missing.)
    QByteArray bytes;
    // Holds the first digit of a pair until its partner arrives; -1 means none is waiting.
    int high = -1;
    // The cut to 12 comes before the skipping, so other separators use up places:
    // "00:11:22:33:44:55" gives only 00 11 22 33.
    for (QChar c : digits.left(12)) {
        const char16_t u = c.unicode();
        const int value = (u >= u'0' && u <= u'9')   ? int(u - u'0')
                        : (u >= u'a' && u <= u'f') ? int(u - u'a') + 10
                        : (u >= u'A' && u <= u'F') ? int(u - u'A') + 10
                                                   : -1;
        if (value < 0)
            continue;   // not a hexadecimal digit: skipped
        if (high < 0) {
            high = value;
        } else {
            // "A" then "B" gives 10 << 4 | 11 = 0xAB.
            bytes.append(char(high << 4 | value));
            high = -1;
        }
    }
    return bytes;   // a lone last digit makes no byte
}

MacBytes macHexPairsField(const QString &text)
{
    const QByteArray bytes = macHexPairs(text);
    MacBytes field{};
    std::copy_n(bytes.cbegin(), std::min(bytes.size(), qsizetype(field.size())), field.begin());
    return field;
}

Ipv4Bytes ipv4Lenient(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    Ipv4Bytes octets{};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok, 10);
        octets[std::size_t(i)] = ok ? std::uint8_t(value & 0xff) : 0;
    }
    return octets;
}

std::optional<MacBytes> macSixParts(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() < 6)
        return std::nullopt;
    MacBytes mac{};
    // A part that is not a hex number reads as 0, and "1FF" keeps its low byte 0xFF. Parts after
    // the sixth are ignored.
    for (int i = 0; i < 6; ++i)
        mac[std::size_t(i)] = std::uint8_t(parts.at(i).toUInt(nullptr, 16) & 0xff);
    return mac;
}

std::optional<Ipv4Bytes> ipv4FourParts(const QString &text)
{
    // Three dots make four parts, empty ones included: "1..2.3" passes and becomes 1.0.2.3.
    if (text.count(QLatin1Char('.')) < 3)
        return std::nullopt;
    return ipv4Lenient(text);
}

QByteArray latin1Field(const QString &text, int size)
{
    // Latin-1 has one byte per character, so cutting the text also bounds the bytes.
    QByteArray field = text.left(size).toLatin1();
    field.resize(size, '\0');
    return field;
}

QByteArray latin1OrZero(const QString &text, int maxLength)
{
    const QString kept = text.left(maxLength);
    QByteArray bytes(kept.size(), '\0');
    for (int i = 0; i < kept.size(); ++i) {
        const char16_t c = kept.at(i).unicode();
        bytes[i] = c > 0xff ? '\0' : char(c);
    }
    return bytes;
}

QString macText(const std::uint8_t *mac)
{
    return QString::asprintf("%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

QString ipv4Text(const std::uint8_t *octets)
{
    return QString::asprintf("%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
}

QString ipv4Text(quint32 address)
{
    const std::uint8_t octets[4]{std::uint8_t(address >> 24), std::uint8_t(address >> 16), std::uint8_t(address >> 8),
                                 std::uint8_t(address)};
    return ipv4Text(octets);
}

std::optional<quint32> ipv4Strict(const QString &text)
{
    // The looser forms the system resolver accepts ("10.1", "0x7f.1") are
    // not card addresses.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const uint octet = part.toUInt();
        if (octet > 255)
            return std::nullopt;
        value = value << 8 | octet;
    }
    return value;
}

quint32 ipv4OrZero(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    quint32 value = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        if (!ok || octet > 255)
            return 0;
        value = value << 8 | octet;
    }
    return value;
}

quint32 ipv4Masked(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | (parts.value(i).toUInt(nullptr, 10) & 0xffu);
    return value;
}

std::optional<quint64> macKey(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 6)
        return std::nullopt;
    quint64 key = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        if (!ok || byte > 0xff)
            return std::nullopt;
        key = key << 8 | byte;
    }
    return key;
}

std::optional<QString> macCanonical(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2}){5}|[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}")));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return text.toLower().replace(QLatin1Char(':'), QLatin1Char('-'));
}

bool macGroupsFilled(const QString &text)
{
    const QStringList groups = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    return std::none_of(groups.cbegin(), groups.cend(), [](const QString &group) { return group.isEmpty(); });
}

bool sameMac(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace AddressText
