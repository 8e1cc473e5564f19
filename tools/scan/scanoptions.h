#pragma once

#include "core/search_settings.h"

#include <QString>
#include <QStringList>

#include <optional>

// The command line of netkite-scan.
struct ScanOptions
{
    NetworkSegmentList segments;   // empty: the segments of "conf"
    bool segmentsGiven = false;
    int seconds = 6;
    bool json = false;
    bool verbose = false;
    bool raw = false;              // also search on raw Ethernet
    QStringList interfaces;        // the adapters the raw search uses; empty: all
    bool trace = false;            // every report to stderr as it is merged
    int until = 0;                 // stop once this many cards are listed; 0: run the whole time

    // Parses the arguments (program name first). On a bad argument returns
    // nothing and sets error; --help text goes to helpText.
    static std::optional<ScanOptions> parse(const QStringList &arguments, QString *error, QString *helpText);

    // "192.168.1.1-192.168.1.254" to a segment; both ends must be addresses.
    static std::optional<NetworkSegment> parseSegment(const QString &text);
};
