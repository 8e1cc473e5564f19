#pragma once

#include "recarp.h"

#include <QHash>
#include <QList>
#include <QString>

// The cards a scan found, one entry per MAC in first-seen order; a later
// report of the same card replaces its record and source.
class ScanResults
{
public:
    enum Source { Raw = 1, Udp = 2 };

    struct Entry
    {
        recARP record;
        int source = Udp;
    };

    void add(const recARP &record, int source);
    int count() const { return int(entries.size()); }
    const QList<Entry> &list() const { return entries; }

    QString toTable() const;
    QByteArray toJson() const;

    static QString sourceName(int source);

private:
    QList<Entry> entries;
    QHash<QString, int> indexByMac;
};
