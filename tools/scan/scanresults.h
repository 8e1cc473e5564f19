#pragma once

#include "protocol/deviceinfo.h"
#include "protocol/recarp.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

// The cards a scan found, one entry per MAC in first-seen order; a later
// report of the same card replaces its record and source, so the source is
// the worker that reported the card last. Every member may be called from any
// thread: the raw worker reports on its own thread, the UDP worker on the
// main thread.
class ScanResults
{
public:
    struct Entry
    {
        recARP record;
        int source = SourceUdp;   // a ReportSource
        QStringList seenVia;      // "UDP" first, then the raw adapters in the order they reported it
        qint64 lastSeenMs = 0;    // the last report, in ms since the epoch (cheap to take per report)

        QDateTime lastSeen() const { return QDateTime::fromMSecsSinceEpoch(lastSeenMs); }
    };

    // adapter: the raw adapter the report came in on (raw reports only).
    void add(const recARP &record, int source, const QString &adapter = QString());
    int count() const;
    QList<Entry> list() const;
    // The card with this MAC text (any case).
    std::optional<Entry> find(const QString &mac) const;

    QString toTable() const;
    QByteArray toJson() const;
    // CardCsv's columns, as the window exports them.
    QByteArray toCsv() const;

    // From now on every report is also written to stream as one line
    // "report <source> <mac>", in the order in which the reports were merged.
    void setReportLog(std::FILE *stream);

    static QString sourceName(int source);
    // The seen-via name of the UDP search, beside the adapters' names.
    static QString udpPath() { return QStringLiteral("UDP"); }

private:
    mutable QMutex mutex;
    QList<Entry> entries;
    QHash<QString, int> indexByMac;
    std::FILE *reportLog = nullptr;
};
