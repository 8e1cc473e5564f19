#pragma once

#include "protocol/framelayout.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Every reading and writing of IPv4 and MAC text, and of the text fields of
// the frames. The rules differ on purpose, one per caller: the UDP requests
// have always been built from whatever the operator typed, the raw ones refuse
// a text without enough parts, the dialogs and netkite-scan check what the
// operator typed each in their own way.
namespace AddressText {

using MacBytes = FrameLayout::MacBytes;
using Ipv4Bytes = FrameLayout::Ipv4Bytes;

// UDP: "-" removed, the first 12 characters read as hex pairs from the start, other characters skipped; may give fewer than six bytes.
QByteArray macHexPairs(const QString &text);
// UDP: macHexPairs fitted into six bytes, the missing ones zero.
MacBytes macHexPairsField(const QString &text);
// UDP: "." parts in decimal, 0 when missing or not a number, low 8 bits ("300" gives 44, "-1" gives 0xFF).
Ipv4Bytes ipv4Lenient(const QString &text);
// Raw: the first six "-" parts as hex numbers, their low bytes; none with fewer than six parts.
std::optional<MacBytes> macSixParts(const QString &text);
// Raw: ipv4Lenient's octets, but none with fewer than four "." parts.
std::optional<Ipv4Bytes> ipv4FourParts(const QString &text);
// UDP: exactly size bytes, the text cut or NUL padded, as Latin-1 (a character above 255 gives "?").
QByteArray latin1Field(const QString &text, int size);
// Raw: at most maxLength bytes, one per character, a character above 255 gives 0; no padding.
QByteArray latin1OrZero(const QString &text, int maxLength);

// Records and frames: six lowercase hex pairs joined by "-".
QString macText(const std::uint8_t *mac);
// Records and frames: four decimal octets joined by ".".
QString ipv4Text(const std::uint8_t *octets);
// Card presence: an address number (first octet highest) as ipv4Text writes it.
QString ipv4Text(quint32 address);

// UDP destinations and netkite-scan's options: exactly four "." parts of one to three decimal digits, each 0..255.
std::optional<quint32> ipv4Strict(const QString &text);
// Card presence: exactly four "." parts, each a number 0..255 as QString::toUInt reads it; 0 otherwise.
quint32 ipv4OrZero(const QString &text);
// Network dialog: the first four "." parts as unsigned decimal, low 8 bits, 0 when missing or not a number.
quint32 ipv4Masked(const QString &text);
// Card table: the key of a MAC as the table writes it, exactly six "-" parts, each hex 0..ff as QString::toUInt reads it.
std::optional<quint64> macKey(const QString &text);
// netkite-scan: six hex pairs joined all by "-" or all by ":", written lowercase and joined by "-".
std::optional<QString> macCanonical(const QString &text);
// Factory dialog: no "-" group of the MAC text is empty.
bool macGroupsFilled(const QString &text);
// Following a card: the same MAC text, case aside.
bool sameMac(const QString &a, const QString &b);

} // namespace AddressText
