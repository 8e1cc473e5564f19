#include "scanoptions.h"

#include "search_udp.h"

#include <QCommandLineParser>

namespace {
constexpr int MaxSeconds = 3600;
}

std::optional<NetworkSegment> ScanOptions::parseSegment(const QString &text)
{
    const QStringList ends = text.split(QLatin1Char('-'));
    if (ends.size() != 2)
        return std::nullopt;
    const QString begin = ends.at(0).trimmed();
    const QString end = ends.at(1).trimmed();
    if (!Search_Udp::destinationAddress(begin) || !Search_Udp::destinationAddress(end))
        return std::nullopt;
    return NetworkSegment{begin, end};
}

std::optional<ScanOptions> ScanOptions::parse(const QStringList &arguments, QString *error, QString *helpText)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Finds the cards on the given address ranges and prints them.\n"
        "A segment BEGIN-END reaches BEGIN up to, not including, END, within BEGIN's first three octets."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption segmentOption(QStringLiteral("segment"),
        QStringLiteral("Address range to search, e.g. 192.168.1.1-192.168.1.254 (repeatable; default: the segments of \"conf\")."),
        QStringLiteral("BEGIN-END"));
    const QCommandLineOption timeOption(QStringLiteral("time"),
        QStringLiteral("How long to search, in seconds (default 6: two search cycles)."), QStringLiteral("SECONDS"),
        QStringLiteral("6"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print the cards as JSON."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Print the diagnostics."));
    parser.addOptions({segmentOption, timeOption, jsonOption, verboseOption});

    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(helpOption)) {
        *helpText = parser.helpText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return std::nullopt;
    }

    ScanOptions options;
    for (const QString &text : parser.values(segmentOption)) {
        const auto segment = parseSegment(text);
        if (!segment) {
            *error = QStringLiteral("invalid segment \"%1\": expected BEGIN-END with two IPv4 addresses").arg(text);
            return std::nullopt;
        }
        options.segments.append(*segment);
        options.segmentsGiven = true;
    }
    bool ok = false;
    options.seconds = parser.value(timeOption).toInt(&ok);
    if (!ok || options.seconds < 1 || options.seconds > MaxSeconds) {
        *error = QStringLiteral("invalid time \"%1\": expected whole seconds from 1 to %2")
                     .arg(parser.value(timeOption))
                     .arg(MaxSeconds);
        return std::nullopt;
    }
    options.json = parser.isSet(jsonOption);
    options.verbose = parser.isSet(verboseOption);
    return options;
}
