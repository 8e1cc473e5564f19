/*
 * Matches a card against the operator's filter text and passes address conversion on to
 * AddressText.
 */
#include "ui/cardpresence.h"

#include "protocol/addresstext.h"
#include "protocol/deviceinfo.h"

namespace CardPresence {

namespace {

QString macDigits(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char('.') && c != QLatin1Char(' '))
            digits.append(c);
    }
    return digits;
}

} // namespace

bool matchesFilter(const QString &filter, const QString &serial, const QString &mac, const QString &ip)
{
    const QString wanted = filter.trimmed();
    if (wanted.isEmpty())
        return true;
    if (serial.contains(wanted, Qt::CaseInsensitive) || mac.contains(wanted, Qt::CaseInsensitive)
        || ip.contains(wanted, Qt::CaseInsensitive))
        return true;
    // The second try ignores separators on both sides: "a4:5e" becomes "a45e" and finds a MAC
    // written A4-5E.
    const QString digits = macDigits(wanted);
    // A filter of separators alone leaves no digits, and an empty text is contained in every MAC,
    // so it must not count as a match.
    return !digits.isEmpty() && macDigits(mac).contains(digits, Qt::CaseInsensitive);
}

QString addressText(std::uint32_t address)
{
    return AddressText::ipv4Text(quint32(address));
}

std::uint32_t addressValue(const QString &text)
{
    return AddressText::ipv4OrZero(text);
}

} // namespace CardPresence
