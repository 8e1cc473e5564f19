#pragma once

#include "protocol/framelayout.h"

#include <QString>
#include <QtGlobal>

struct Card;
struct CardRequest;

// What a card may be given as a new serial number, MAC or cloud-platform
// serial number: one set of rules for the window's factory dialog,
// netkite-scan's arguments and, as the last guard, the commander. Pure
// functions over typed values. The sentences are translated in the context
// "CardValues"; where no catalogue is installed (netkite-scan) they read in
// English.
namespace CardValues {

enum class Fault {
    None,
    SerialEmpty,
    SerialNotLatin1,      // a character outside printable Latin-1
    SerialTooLong,        // longer than the card's field
    MacNotSixOctets,      // bits above the six octets
    MacNotUnicast,        // the group bit: multicast, broadcast included
    MacZero,
    MacUnchanged,         // the card's own MAC
    CloudSerialEmpty,
    CloudSerialTooLong,   // more UTF-8 bytes than the card keeps
};

// The serial-number field of a card that reports serial kind 1, and of
// every other card.
constexpr int LongSerialSize = FrameLayout::SearchRecord::LongSerialNo.size;
constexpr int ShortSerialSize = FrameLayout::SearchRecord::SerialNo.size;
static_assert(LongSerialSize <= FrameLayout::SerialText.size, "the command carries the whole long field");
// The card keeps its cloud-platform serial number in a 100-byte field with
// its terminator.
constexpr int CloudSerialCapacity = 99;

// The characters the card's serial-number field holds.
int serialCapacity(quint8 serialKind);

// Non-empty, printable Latin-1 (the field is one byte a character), at most
// capacity characters.
Fault checkSerial(const QString &serial, int capacity);
// Six octets, unicast, not all zero, not the card's own.
Fault checkNewMac(quint64 newMac, quint64 cardMac);
// Non-empty, at most CloudSerialCapacity bytes as UTF-8 (as it is sent).
Fault checkCloudSerial(const QString &serial);
// The value a serial-number or MAC command asks of the card as listed;
// None for the other commands.
Fault checkRequest(const CardRequest &request, const Card &card);

// The operator's sentence for a fault, empty for None: capacity is the
// serial-number field's the value was checked against, newMac the MAC asked
// for. Never the serial number itself: netkite-scan's argument could be the
// access code typed in the wrong place.
QString sentence(Fault fault, int capacity = LongSerialSize, quint64 newMac = 0);

} // namespace CardValues
