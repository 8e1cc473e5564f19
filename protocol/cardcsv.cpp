#include "protocol/cardcsv.h"

namespace CardCsv {

QStringList columnNames()
{
    return {QStringLiteral("Serial Number"), QStringLiteral("MAC Address"), QStringLiteral("IP Address"),
            QStringLiteral("Hardware Version"), QStringLiteral("Soft Version"), QStringLiteral("Mask"),
            QStringLiteral("Gateway"), QStringLiteral("DHCP"), QStringLiteral("Web Port"),
            QStringLiteral("Seen via"), QStringLiteral("Last seen")};
}

QByteArray field(const QString &text)
{
    QString value = text;
    // A spreadsheet runs a cell that starts with one of these as a formula;
    // serial numbers and versions are whatever the card sent.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // A lone sign such as "-" is left as it is, while "-5" becomes "'-5". This comes before the
    // quoting so that the apostrophe ends up inside the quotes.
    if (value.size() > 1 && formulaStarts.contains(value.at(0)))
        value.prepend(QLatin1Char('\''));
    const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
        || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    if (!quote)
        return value.toUtf8();
    // Inner quotes are doubled before the outer pair is added: a"b becomes "a""b".
    value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + value.toUtf8() + '"';
}

QByteArray joinedLine(const QStringList &fields)
{
    QByteArray out;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += field(fields.at(i));
    }
    return out + "\r\n";
}

QByteArray headerLine()
{
    return joinedLine(columnNames());
}

QByteArray line(const Row &row)
{
    return joinedLine(fields(row));
}

QStringList fields(const Row &row)
{
    const recARP &r = row.record;
    return {r.serialText(), r.macText(), r.ipText(), r.hardwareVersionText(), r.softVersionText(),
            r.maskText(), r.gatewayText(), r.isFixedAddress() ? QStringLiteral("no") : QStringLiteral("yes"),
            QString::number(r.webPortValue()), row.seenVia.join(QStringLiteral("; ")),
            row.lastSeen.isValid() ? row.lastSeen.toString(Qt::ISODate) : QString()};
}

QByteArray document(const QList<Row> &rows)
{
    // Without rows the document is the header line alone.
    QByteArray out = headerLine();
    for (const Row &row : rows)
        out += line(row);
    return out;
}

} // namespace CardCsv
