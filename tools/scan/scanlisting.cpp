/*
 * Turns the card list into text for three readers, each function walking the cards once in list
 * order and returning the whole document without printing it. The table cleans the card's own
 * texts through printable(), the JSON leaves them to the escaping of QJsonDocument, and the CSV
 * leaves its format to CardCsv.
 */
#include "tools/scan/scanlisting.h"

#include "protocol/cardcsv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <algorithm>
#include <array>

namespace ScanListing {

QString printable(const QString &text)
{
    // Replaces one for one, so the length stays the same. The ranges are the controls below 0x20,
    // and 0x7f to 0x9f: an escape (0x1b) becomes "?", while "é" (0xe9) stays.
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            c = QLatin1Char('?');
    }
    return out;
}

QString sourceName(const ReportPath &path)
{
    return path.isRaw() ? QStringLiteral("raw") : QStringLiteral("udp");
}

QString table(const CardList &cards)
{
    constexpr int Columns = 10;
    const std::array<QString, Columns> header = {
        QStringLiteral("SERIAL"), QStringLiteral("MAC"), QStringLiteral("IP"), QStringLiteral("MASK"),
        QStringLiteral("GATEWAY"), QStringLiteral("DHCP"), QStringLiteral("HW"), QStringLiteral("SW"),
        QStringLiteral("WEB"), QStringLiteral("SOURCE"),
    };
    // The header is row 0, so its titles count towards the column widths, and an empty list still
    // prints it.
    QList<std::array<QString, Columns>> rows{header};
    for (const Card &card : cards.cards()) {
        const recARP &r = card.record;
        rows.append({printable(r.serialText()), r.macText(), r.ipText(), r.maskText(), r.gatewayText(),
                     r.isFixedAddress() ? QStringLiteral("no") : QStringLiteral("yes"),
                     printable(r.hardwareVersionText()), printable(r.softVersionText()),
                     r.webPortText(), sourceName(card.lastReporter)});
    }

    // Widths must be complete before the first line is laid out, hence the two passes over the
    // rows.
    std::array<int, Columns> width{};
    for (const auto &row : rows) {
        for (int c = 0; c < Columns; ++c)
            width[c] = std::max(width[c], int(row[c].size()));
    }

    QString out;
    for (const auto &row : rows) {
        QString line;
        for (int c = 0; c < Columns; ++c) {
            // Two blanks separate the columns: a widest MAC of 17 characters makes that column 19
            // wide. The last column gets no padding.
            line += c + 1 < Columns ? row[c].leftJustified(width[c] + 2) : row[c];
        }
        out += line.trimmed() + QLatin1Char('\n');
    }
    return out;
}

// Unlike in the table, dhcp is a boolean and webPort a number. No cards give an empty array, so
// the output still parses.
QByteArray json(const CardList &cards)
{
    QJsonArray array;
    for (const Card &card : cards.cards()) {
        const recARP &r = card.record;
        array.append(QJsonObject{
            {QStringLiteral("serialNo"), r.serialText()},
            {QStringLiteral("mac"), r.macText()},
            {QStringLiteral("ip"), r.ipText()},
            {QStringLiteral("mask"), r.maskText()},
            {QStringLiteral("gateway"), r.gatewayText()},
            {QStringLiteral("dhcp"), !r.isFixedAddress()},
            {QStringLiteral("hardwareVersion"), r.hardwareVersionText()},
            {QStringLiteral("softVersion"), r.softVersionText()},
            {QStringLiteral("webPort"), int(r.webPortValue())},
            {QStringLiteral("source"), sourceName(card.lastReporter)},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray csv(const CardList &cards)
{
    QList<CardCsv::Row> rows;
    rows.reserve(cards.count());
    for (const Card &card : cards.cards())
        rows.append(card.csvRow());
    return CardCsv::document(rows);
}

} // namespace ScanListing
