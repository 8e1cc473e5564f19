/*
 * Turns typed address and field text into bytes for frames. The lenient readers fill in zeros for
 * what they cannot read, while macSixParts() and ipv4FourParts() first check the number of parts
 * and return nothing when there are too few. Passing that check says nothing about the parts being
 * valid numbers.
 */
#include "protocol/addresstext.h"

#include <QStringList>

#include <algorithm>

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

} // namespace AddressText
