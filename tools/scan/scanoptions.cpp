#include "tools/scan/scanoptions.h"

#include "discovery/udp/search_udp.h"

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
        "Finds the cards on the given address ranges (UDP) and, with --raw, on the wire of the adapters "
        "(raw Ethernet), and prints them.\n"
        "A segment BEGIN-END reaches BEGIN up to, not including, END, within BEGIN's first three octets.\n"
        "Ctrl-C (or SIGTERM) ends the search early and prints what was found so far."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption segmentOption(QStringLiteral("segment"),
        QStringLiteral("Address range to search, e.g. 192.168.1.1-192.168.1.254 (repeatable; default: the segments of \"conf\")."),
        QStringLiteral("BEGIN-END"));
    const QCommandLineOption timeOption(QStringLiteral("time"),
        QStringLiteral("How long to search, in seconds (default 6: two search cycles)."), QStringLiteral("SECONDS"),
        QStringLiteral("6"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print the cards as JSON."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Print the diagnostics."));
    const QCommandLineOption rawOption(QStringLiteral("raw"),
        QStringLiteral("Also search with raw Ethernet frames on every adapter (sends on the real adapters; "
                       "needs root or CAP_NET_RAW)."));
    const QCommandLineOption interfaceOption(QStringLiteral("interface"),
        QStringLiteral("Limit the raw search to this adapter (repeatable; needs --raw)."), QStringLiteral("NAME"));
    const QCommandLineOption traceOption(QStringLiteral("trace"),
        QStringLiteral("Print every card report to stderr as it arrives: \"report SOURCE MAC\"."));
    const QCommandLineOption untilOption(QStringLiteral("until"),
        QStringLiteral("Stop as soon as N distinct cards are listed (or the time is up)."), QStringLiteral("N"));
    parser.addOptions(
        {segmentOption, timeOption, jsonOption, verboseOption, rawOption, interfaceOption, traceOption, untilOption});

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
    if (parser.isSet(untilOption)) {
        options.until = parser.value(untilOption).toInt(&ok);
        if (!ok || options.until < 1) {
            *error = QStringLiteral("invalid count \"%1\" for --until: expected a whole number of cards from 1")
                         .arg(parser.value(untilOption));
            return std::nullopt;
        }
    }
    options.json = parser.isSet(jsonOption);
    options.verbose = parser.isSet(verboseOption);
    options.raw = parser.isSet(rawOption);
    options.trace = parser.isSet(traceOption);
    for (const QString &name : parser.values(interfaceOption)) {
        if (name.isEmpty()) {
            *error = QStringLiteral("--interface needs an adapter name");
            return std::nullopt;
        }
        if (!options.interfaces.contains(name))
            options.interfaces.append(name);
    }
    if (!options.interfaces.isEmpty() && !options.raw) {
        *error = QStringLiteral("--interface limits the raw search and needs --raw");
        return std::nullopt;
    }
    return options;
}
