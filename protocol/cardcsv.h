#pragma once

#include "protocol/recarp.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

// The card list as CSV, the same columns wherever it is written (the window's
// export and netkite-scan --csv): UTF-8, a header row, CRLF line ends.
namespace CardCsv {

struct Row
{
    recARP record;
    QStringList seenVia;   // "UDP" and/or adapter names
    QDateTime lastSeen;
};

QStringList columnNames();
QByteArray headerLine();
QByteArray line(const Row &row);
// The row's fields as line() writes them, in the columns' order.
QStringList fields(const Row &row);
// One CSV line of fields, each through field(), ending in CRLF.
QByteArray joinedLine(const QStringList &fields);
// The UTF-8 byte-order mark a file written for spreadsheets starts with.
inline QByteArray byteOrderMark() { return QByteArrayLiteral("\xef\xbb\xbf"); }
QByteArray document(const QList<Row> &rows);

// One field as a spreadsheet reads it safely: quoted when it holds a comma,
// quote or line break, and a text a card sent that starts like a formula is
// kept as text.
QByteArray field(const QString &text);

} // namespace CardCsv
