#pragma once

#include "protocol/framelayout.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Every reading of address, MAC and field text into frame bytes. The rules
// differ on purpose: the UDP requests have always been built from whatever the
// operator typed, the raw ones refuse a text without enough parts.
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

} // namespace AddressText
