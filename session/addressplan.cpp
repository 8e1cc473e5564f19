#include "session/addressplan.h"

QString AddressPlanError::text() const
{
    using P = Problem;
    QString what;
    switch (problem) {
    case P::Unreadable:
        return QStringLiteral("The plan file could not be read: %1.").arg(value);
    case P::TooLarge:
        return QStringLiteral("The plan file is too large (%1 bytes); a plan is a CSV file of one row per card.")
            .arg(value);
    case P::NoHeader:
        what = QStringLiteral("no header line; the first line names the columns");
        break;
    case P::MissingColumn:
        what = QStringLiteral("the header has no column \"%1\"").arg(column);
        break;
    case P::UnclosedQuote:
        what = QStringLiteral("a quoted field is not closed");
        break;
    case P::MissingField:
        what = QStringLiteral("no value in column \"%1\"").arg(column);
        break;
    case P::BadMac:
        what = QStringLiteral("\"%1\" is not a MAC address (six hex pairs joined by \"-\" or \":\")").arg(value);
        break;
    case P::BadDhcp:
        what = QStringLiteral("DHCP \"%1\" is neither \"yes\" nor \"no\"").arg(value);
        break;
    case P::BadAddress:
        what = QStringLiteral("%1 \"%2\" is not an IPv4 address").arg(column, value);
        break;
    case P::MaskNotContiguous:
        what = QStringLiteral("mask %1 is not a network mask (its one-bits must be one block from the left)")
                   .arg(value);
        break;
    case P::AddressNotHost:
        what = QStringLiteral("%1 is the network's own or its broadcast address").arg(value);
        break;
    case P::GatewayOutside:
        what = QStringLiteral("gateway %1 is not a host of the address's network").arg(value);
        break;
    case P::GatewayIsAddress:
        what = QStringLiteral("gateway %1 is the card's own address").arg(value);
        break;
    case P::DuplicateMac:
        what = QStringLiteral("MAC %1 is on line %2 too").arg(value).arg(otherLine);
        break;
    case P::DuplicateAddress:
        what = QStringLiteral("address %1 is on line %2 too").arg(value).arg(otherLine);
        break;
    }
    return QStringLiteral("Line %1: %2.").arg(line).arg(what);
}

bool AddressPlanError::operator==(const AddressPlanError &other) const
{
    return line == other.line && problem == other.problem && column == other.column && value == other.value
        && otherLine == other.otherLine;
}
