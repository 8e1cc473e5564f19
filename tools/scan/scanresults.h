#pragma once

#include "protocol/deviceinfo.h"
#include "protocol/recarp.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <cstdio>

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
    };

    void add(const recARP &record, int source);
    int count() const;
    QList<Entry> list() const;

    QString toTable() const;
    QByteArray toJson() const;

    // From now on every report is also written to stream as one line
    // "report <source> <mac>", in the order in which the reports were merged.
    void setReportLog(std::FILE *stream);

    static QString sourceName(int source);

private:
    mutable QMutex mutex;
    QList<Entry> entries;
    QHash<QString, int> indexByMac;
    std::FILE *reportLog = nullptr;
};
