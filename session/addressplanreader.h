#pragma once

#include "session/addressplan.h"

#include <QByteArray>
#include <QString>

// Reads an address plan: a CSV file of one row per card, with its network
// settings by MAC. The window's card export (protocol/cardcsv) is a plan as
// it is.
//
// - A header line names the columns; "MAC Address", "IP Address", "Mask",
//   "Gateway" and "DHCP" are found by name (case and surrounding blanks
//   aside) wherever they stand, every other column is ignored. "MAC Address"
//   is needed, and either "DHCP" or all three of the address columns.
// - UTF-8, with or without a byte-order mark (the columns read are ASCII, so
//   a file saved in a local code page reads the same). Lines end in CRLF or
//   LF. Fields are separated by commas or by semicolons, as spreadsheets of
//   many locales save them: whichever of the two the header line holds more
//   of, outside quotes. A field in double quotes may hold separators, line
//   breaks and doubled quotes; an apostrophe before = + - @ is the export's
//   guard against formulas and is dropped.
// - MAC: six hex pairs joined all by "-" or all by ":". DHCP: "yes" (the
//   address columns are then ignored: the export writes the card's lease
//   there) or "no"/empty (a fixed address). A fixed address, mask and gateway
//   are four decimal octets each; the mask is contiguous, the address a host
//   of its network (not the network's own or broadcast address), the gateway
//   another host of the same network.
// - Blank rows (every field empty) are skipped. A MAC on two rows, or a fixed
//   address on two rows, is an error on the later row naming the earlier one.
// Every error is returned, each with the line its row starts on.
class AddressPlanReader
{
public:
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

    static AddressPlan read(const QByteArray &document);
    static AddressPlan readFile(const QString &path);
};
