/*
 * Formats change log entries for the command line, either as aligned text or as one JSON object
 * per line. Both forms keep the order of the entries and return an empty result for an empty list;
 * the caller does the printing.
 */
#include "tools/scan/scanlog.h"

#include "session/card.h"
#include "tools/scan/scanlisting.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>

namespace ScanLog {

QString valueText(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject network = value.toObject();
        if (network.value(QStringLiteral("dhcp")).toBool())
            return QStringLiteral("DHCP");
        return QStringLiteral("%1/%2 via %3")
            .arg(network.value(QStringLiteral("ip")).toString(), network.value(QStringLiteral("mask")).toString(),
                 network.value(QStringLiteral("gateway")).toString());
    }
    if (value.isString())
        return ScanListing::printable(value.toString());
    return QStringLiteral("-");
}

// No header line is printed. The first pass builds the rows and measures the columns, the second
// pads them.
QString table(const QList<ChangeLogEntry> &entries)
{
    constexpr int Columns = 4;
    QList<std::array<QString, Columns>> rows;
    std::array<qsizetype, Columns> widths{};
    for (const ChangeLogEntry &entry : entries) {
        const std::array<QString, Columns> row{
            ChangeLogEntry::timeText(entry.time), Card::macText(entry.mac), ChangeLogEntry::whatName(entry.what),
            QStringLiteral("%1 -> %2").arg(valueText(entry.before), valueText(entry.after))};
        for (int column = 0; column < Columns; ++column)
            widths[column] = std::max(widths[column], row[column].size());
        rows.append(row);
    }
    QString text;
    // One row was appended per entry, so the same index serves both lists.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QStringList fields;
        for (int column = 0; column < Columns; ++column)
            fields.append(rows[i][column].leftJustified(widths[column]));
        // The result is added after the padded columns and stays unpadded, so it needs no width of
        // its own.
        fields.append(ChangeLogEntry::resultName(entries[i].result));
        text += fields.join(QStringLiteral("  ")) + QLatin1Char('\n');
    }
    return text;
}

QByteArray json(const QList<ChangeLogEntry> &entries)
{
    QByteArray lines;
    for (const ChangeLogEntry &entry : entries) {
        // Starts from the line as logged when sent and merges the outcome into it, so one object
        // tells the whole change.
        QJsonObject line = entry.sentLine();
        line.remove(QStringLiteral("event"));
        line.insert(QStringLiteral("result"), ChangeLogEntry::resultName(entry.result));
        // An entry without a valid result time gets null; the key is there either way.
        line.insert(QStringLiteral("resultTime"), entry.resultTime.isValid()
                                                       ? QJsonValue(ChangeLogEntry::timeText(entry.resultTime))
                                                       : QJsonValue(QJsonValue::Null));
        line.insert(QStringLiteral("detail"), entry.resultDetail);
        lines += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    return lines;
}

} // namespace ScanLog
