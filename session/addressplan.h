#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The network settings a plan file gives its cards, one row per card, as
// typed values (AddressPlanReader reads the file). A plan with any error is
// used for nothing: its callers send nothing at all while errors is not
// empty.
struct AddressPlanRow
{
    int line = 0;             // where the row starts in the file, the header being line 1
    quint64 mac = 0;          // the six bytes, the first one highest
    bool dhcp = false;
    quint32 ip = 0;           // fixed address only, host order
    quint32 mask = 0;
    quint32 gateway = 0;
};

// One reason a plan is refused, with the line it is on.
struct AddressPlanError
{
    enum class Problem {
        Unreadable,           // the file could not be opened or read (line 0)
        TooLarge,             // larger than any plan (line 0)
        NoHeader,             // the file holds no header line
        MissingColumn,        // the header lacks a column the plan needs (column)
        UnclosedQuote,        // a quoted field runs to the end of the file
        MissingField,         // a row lacks a value it needs (column)
        BadMac,               // not six hex pairs joined by "-" or ":" (value)
        BadDhcp,              // neither "yes" nor "no" (value)
        BadAddress,           // not four decimal octets (column, value)
        MaskNotContiguous,    // the mask's one-bits are not one block from the top (value)
        AddressNotHost,       // the network's own or its broadcast address (value)
        GatewayOutside,       // the gateway is not a host of the address's network (value)
        GatewayIsAddress,     // the gateway is the card's own address (value)
        DuplicateMac,         // the MAC is on an earlier row too (otherLine)
        DuplicateAddress,     // the fixed address is on an earlier row too (otherLine)
    };

    int line = 0;
    Problem problem = Problem::Unreadable;
    QString column;           // the header name concerned, when there is one
    QString value;            // the text as the file has it
    int otherLine = 0;        // the duplicates: the earlier row

    // An English sentence with the line number, for the command line and the
    // log; the window words the problem itself, translated.
    QString text() const;
    bool operator==(const AddressPlanError &other) const;
};

struct AddressPlan
{
    QList<AddressPlanRow> rows;        // the well-formed rows, in file order
    QList<AddressPlanError> errors;    // all of them, in line order

    bool isUsable() const { return errors.isEmpty(); }
};
