#include "session/cardvalues.h"

#include "session/card.h"
#include "session/cardrequest.h"

#include <QCoreApplication>

#include <algorithm>

namespace CardValues {

namespace {

constexpr quint64 SixOctets = Q_UINT64_C(0xffffffffffff);
// The lowest bit of the first octet on the wire.
constexpr quint64 GroupBit = Q_UINT64_C(0x010000000000);

// Latin-1 without the C0 and C1 controls and DEL.
bool isPrintableLatin1(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u <= 0xff);
}

QString translated(const char *text)
{
    return QCoreApplication::translate("CardValues", text);
}

} // namespace

int serialCapacity(quint8 serialKind)
{
    return serialKind == 1 ? LongSerialSize : ShortSerialSize;
}

Fault checkSerial(const QString &serial, int capacity)
{
    if (serial.isEmpty())
        return Fault::SerialEmpty;
    if (!std::all_of(serial.cbegin(), serial.cend(), isPrintableLatin1))
        return Fault::SerialNotLatin1;
    if (serial.size() > capacity)
        return Fault::SerialTooLong;
    return Fault::None;
}

Fault checkNewMac(quint64 newMac, quint64 cardMac)
{
    if (newMac > SixOctets)
        return Fault::MacNotSixOctets;
    if ((newMac & GroupBit) != 0)
        return Fault::MacNotUnicast;
    if (newMac == 0)
        return Fault::MacZero;
    if (newMac == cardMac)
        return Fault::MacUnchanged;
    return Fault::None;
}

Fault checkCloudSerial(const QString &serial)
{
    if (serial.isEmpty())
        return Fault::CloudSerialEmpty;
    if (serial.toUtf8().size() > CloudSerialCapacity)
        return Fault::CloudSerialTooLong;
    return Fault::None;
}

Fault checkRequest(const CardRequest &request, const Card &card)
{
    switch (request.kind) {
    case CardRequest::Kind::SetSerial:
        return checkSerial(request.serial, serialCapacity(card.serialKind));
    case CardRequest::Kind::SetMac:
        return checkNewMac(request.newMac, card.mac);
    case CardRequest::Kind::SetNetwork:
    case CardRequest::Kind::Restore:
        break;
    }
    return Fault::None;
}

QString sentence(Fault fault, int capacity, quint64 newMac)
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::SerialEmpty:
        return translated(QT_TRANSLATE_NOOP("CardValues",
                                            "invalid serial number: it is empty; expected 1 to %1 printable Latin-1 "
                                            "characters"))
            .arg(capacity);
    case Fault::SerialNotLatin1:
        return translated(QT_TRANSLATE_NOOP("CardValues",
                                            "invalid serial number: expected 1 to %1 printable Latin-1 characters; "
                                            "the card cannot store the others"))
            .arg(capacity);
    case Fault::SerialTooLong:
        return translated(QT_TRANSLATE_NOOP("CardValues", "invalid serial number: the card keeps at most %1 characters"))
            .arg(capacity);
    case Fault::MacNotSixOctets:
        return translated(QT_TRANSLATE_NOOP("CardValues",
                                            "invalid new MAC: expected six hex pairs, e.g. 02-4e-4b-00-00-01"));
    case Fault::MacNotUnicast:
    case Fault::MacZero:
        return translated(QT_TRANSLATE_NOOP("CardValues",
                                            "new MAC %1 is not a card's address: it must be unicast and not all zero"))
            .arg(Card::macText(newMac));
    case Fault::MacUnchanged:
        return translated(QT_TRANSLATE_NOOP("CardValues", "new MAC %1 is the card's MAC already"))
            .arg(Card::macText(newMac));
    case Fault::CloudSerialEmpty:
        return translated(QT_TRANSLATE_NOOP("CardValues", "invalid cloud platform serial number: it is empty"));
    case Fault::CloudSerialTooLong:
        return translated(QT_TRANSLATE_NOOP("CardValues",
                                            "invalid cloud platform serial number: the card keeps at most %1 bytes "
                                            "of it as UTF-8"))
            .arg(CloudSerialCapacity);
    }
    return {};
}

} // namespace CardValues
