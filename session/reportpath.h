#pragma once

#include "protocol/deviceinfo.h"

#include <QString>

// Where a card's report came in: the UDP search, or the raw search on one
// adapter (named as the operator knows it).
struct ReportPath
{
    enum class Carrier { Udp, Raw };

    Carrier carrier = Carrier::Udp;
    QString adapter;   // Raw only

    static ReportPath udp() { return {}; }
    static ReportPath raw(const QString &adapter) { return {Carrier::Raw, adapter}; }

    bool isRaw() const { return carrier == Carrier::Raw; }
    // "UDP", or the adapter's name ("raw" for an adapter without one).
    QString name() const
    {
        if (!isRaw())
            return udpName();
        return adapter.isEmpty() ? QStringLiteral("raw") : adapter;
    }
    // The older callers' number for the carrier (a ReportSource).
    int source() const { return isRaw() ? SourceRaw : SourceUdp; }
    static QString udpName() { return QStringLiteral("UDP"); }

    bool operator==(const ReportPath &other) const { return carrier == other.carrier && adapter == other.adapter; }
    bool operator!=(const ReportPath &other) const { return !(*this == other); }
};
