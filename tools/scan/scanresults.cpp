/*
 * Merges card reports into one entry per MAC and renders the entries as a text table, JSON or CSV.
 * New reports go in through add(), which keeps a list for the order and a hash from MAC text to
 * list position; one mutex guards both. The renderers copy the list through list() and format the
 * copy after the lock is released, so reporting threads don't wait for them and a report that
 * arrives meanwhile is missing from that output.
 */
#include "tools/scan/scanresults.h"

#include "protocol/cardcsv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// Card texts are whatever bytes the card sent: keep the terminal sane.
QString printable(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // Swaps control characters one for one, so ESC (0x1b) cannot start a terminal sequence and
        // a line break cannot split a table row.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            c = QLatin1Char('?');
    }
    return out;
}

} // namespace

void ScanResults::add(const recARP &record, int source, const QString &adapter)
{
    const QString mac = record.macText();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QMutexLocker locker(&mutex);
    // Written while the mutex is held, which keeps the lines in merge order; the flush lets a
    // reader at the other end of a pipe see each report at once.
    if (reportLog != nullptr) {
        std::fprintf(reportLog, "report %s %s\n", qPrintable(sourceName(source)), qPrintable(mac));
        std::fflush(reportLog);
    }
    // Stored positions stay valid because entries are appended but never removed or reordered.
    int index = indexByMac.value(mac, -1);
    if (index < 0) {
        index = int(entries.size());
        indexByMac.insert(mac, index);
        entries.append(Entry());
    }
    // Taken after the append, which may move the list's storage and leave an earlier reference
    // dangling.
    Entry &entry = entries[index];
    entry.record = record;
    entry.source = source;
    entry.lastSeenMs = now;
    const QString path = source == SourceUdp ? udpPath() : adapter;
    // Raw on eth0, then UDP, then raw on eth1 gives "UDP", "eth0", "eth1". A raw report without an
    // adapter name leaves the list as it is.
    if (!path.isEmpty() && !entry.seenVia.contains(path)) {
        if (source == SourceUdp)
            entry.seenVia.prepend(path);
        else
            entry.seenVia.append(path);
    }
}

int ScanResults::count() const
{
    QMutexLocker locker(&mutex);
    return int(entries.size());
}

QList<ScanResults::Entry> ScanResults::list() const
{
    QMutexLocker locker(&mutex);
    return entries;
}

std::optional<ScanResults::Entry> ScanResults::find(const QString &mac) const
{
    QMutexLocker locker(&mutex);
    // Keys are stored exactly as macText() returns them, so this lookup relies on that text being
    // lower case.
    const auto found = indexByMac.constFind(mac.toLower());
    if (found == indexByMac.constEnd())
        return std::nullopt;
    return entries.at(*found);
}

void ScanResults::setReportLog(std::FILE *stream)
{
    QMutexLocker locker(&mutex);
    // Null turns the log off. The stream is not closed here, so it must stay open while reports
    // can still arrive.
    reportLog = stream;
}

QString ScanResults::sourceName(int source)
{
    return source == SourceRaw ? QStringLiteral("raw") : QStringLiteral("udp");
}

QString ScanResults::toTable() const
{
    constexpr int Columns = 10;
    const std::array<QString, Columns> header = {
        QStringLiteral("SERIAL"), QStringLiteral("MAC"), QStringLiteral("IP"), QStringLiteral("MASK"),
        QStringLiteral("GATEWAY"), QStringLiteral("DHCP"), QStringLiteral("HW"), QStringLiteral("SW"),
        QStringLiteral("WEB"), QStringLiteral("SOURCE"),
    };
    // The header is an ordinary first row, so its titles count towards the column widths too.
    QList<std::array<QString, Columns>> rows{header};
    const QList<Entry> snapshot = list();
    for (const Entry &e : snapshot) {
        const recARP &r = e.record;
        rows.append({printable(r.serialText()), r.macText(), r.ipText(), r.maskText(), r.gatewayText(),
                     r.isFixedAddress() ? QStringLiteral("no") : QStringLiteral("yes"),
                     printable(r.hardwareVersionText()), printable(r.softVersionText()),
                     r.webPortText(), sourceName(e.source)});
    }

    std::array<int, Columns> width{};
    for (const auto &row : rows) {
        for (int c = 0; c < Columns; ++c)
            width[c] = std::max(width[c], int(row[c].size()));
    }

    QString out;
    for (const auto &row : rows) {
        QString line;
        for (int c = 0; c < Columns; ++c) {
            // With a longest cell of 8 characters the column is padded to 10; the last column
            // needs no padding.
            line += c + 1 < Columns ? row[c].leftJustified(width[c] + 2) : row[c];
        }
        out += line.trimmed() + QLatin1Char('\n');
    }
    return out;
}

QByteArray ScanResults::toJson() const
{
    QJsonArray cards;
    const QList<Entry> snapshot = list();
    for (const Entry &e : snapshot) {
        const recARP &r = e.record;
        // Card texts go in unfiltered, unlike in the table, because the JSON writer does its own
        // escaping.
        cards.append(QJsonObject{
            {QStringLiteral("serialNo"), r.serialText()},
            {QStringLiteral("mac"), r.macText()},
            {QStringLiteral("ip"), r.ipText()},
            {QStringLiteral("mask"), r.maskText()},
            {QStringLiteral("gateway"), r.gatewayText()},
            {QStringLiteral("dhcp"), !r.isFixedAddress()},
            {QStringLiteral("hardwareVersion"), r.hardwareVersionText()},
            {QStringLiteral("softVersion"), r.softVersionText()},
            {QStringLiteral("webPort"), int(r.webPortValue())},
            {QStringLiteral("source"), sourceName(e.source)},
        });
    }
    return QJsonDocument(cards).toJson(QJsonDocument::Indented);
}

QByteArray ScanResults::toCsv() const
{
    QList<CardCsv::Row> rows;
    const QList<Entry> snapshot = list();
    for (const Entry &e : snapshot)
        rows.append({e.record, e.seenVia, e.lastSeen()});
    return CardCsv::document(rows);
}
