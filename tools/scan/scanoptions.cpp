#include "tools/scan/scanoptions.h"

#include "protocol/addresstext.h"
#include "session/addressallocator.h"
#include "session/card.h"
#include "session/cardvalues.h"
#include "session/ipv4network.h"

#include <QCommandLineParser>

#include <algorithm>
#include <array>

namespace {

constexpr int MaxSeconds = 3600;
constexpr int ListSeconds = 6;
constexpr int CommandSeconds = 10;

using Command = ScanOptions::Command;

// One row of the command table, read in both directions: parse() goes from word to command,
// commandName() from command to word.
struct CommandWord
{
    const char *word;
    Command command;
    const char *arguments;   // what follows the word, for the messages
    // The command word itself is not counted: "set-mac MAC NEWMAC" has count 2, though three
    // positional words arrive.
    int count;               // how many arguments follow it
};

// The listing has no row, because it is what runs when no word is given. Each count must cover the
// words readCommand() indexes: set-serial and set-mac read words.at(2), which a count of 1 would
// leave out of range.
constexpr std::array<CommandWord, 4> Commands{{
    {"set-network", Command::SetNetwork, "MAC", 1},
    {"restore", Command::Restore, "MAC", 1},
    {"set-serial", Command::SetSerial, "MAC and TEXT", 2},
    {"set-mac", Command::SetMac, "MAC and NEWMAC", 2},
}};

const QString Description = QStringLiteral(
    "Finds the cards on the given address ranges (UDP) and, with --raw, on the wire of the adapters "
    "(raw Ethernet), and prints them.\n"
    "A segment BEGIN-END reaches BEGIN up to, not including, END, within BEGIN's first three octets.\n"
    "Ctrl-C (or SIGTERM) ends the search early and prints what was found so far.\n"
    "\n"
    "watch [--json] [--time SECONDS]: searches as the listing does, until the time is up or Ctrl-C (or "
    "SIGTERM), and prints one line per event as it happens: appeared (a card seen for the first time, with its "
    "settings), changed (the fields, old and new), quiet (missed three search cycles of every path that saw it), "
    "returned (answers again) and path (its paths changed). With --json each line is one JSON object.\n"
    "\n"
    "log [--mac MAC] [--json]: prints the change log, every command Netkite (the window or netkite-scan) sent to "
    "a card, oldest first: time, MAC, what, before -> after, result; with --mac only that card's; with --json one "
    "JSON object a line. It searches nothing.\n"
    "\n"
    "assign [MAC...] [--unreachable] (--range FIRST-LAST --mask M --gateway G | --dhcp | --plan FILE) [--dry-run] "
    "[--json]: network settings for many cards at once. The cards are the MACs given, or with --unreachable every "
    "card found that the PC cannot reach (outside every network of its adapters and not reached by UDP), or the "
    "rows of the plan (a CSV file: \"MAC Address\" and \"DHCP\" or \"IP Address\", \"Mask\", \"Gateway\"; the "
    "listing's --csv is one). It searches for up to --time seconds (6 with --unreachable, else 10, ending early once "
    "every card named is found), then checks every address: listed cards and, with --raw, an ARP probe. A range "
    "(FIRST-LAST or FIRST+COUNT) skips an address someone holds, the network's own and broadcast address, the gateway "
    "and the PC's own; a plan row whose address is held is a conflict and not sent. --dry-run prints this preview and "
    "sends nothing. Otherwise each card's command is sent and followed by MAC (up to --follow-time seconds), one "
    "result a line as each ends (--json: one object a line), then the summary.\n"
    "\n"
    "Commands: each looks for the card by its MAC (up to --time seconds, 10 by default), sends the command "
    "and waits for the card to show the change (up to --follow-time seconds):\n"
    "  set-network MAC --dhcp\n"
    "  set-network MAC --ip A --mask M --gateway G [--force]\n"
    "  restore MAC\n"
    "  set-serial MAC TEXT       (factory level)\n"
    "  set-mac MAC NEWMAC        (factory level)\n"
    "The factory level needs the factory access code: one line on stdin, or the first line of "
    "--access-code-file.\n"
    "\n"
    "Exit codes: 0 the listing or watch ran, or the card shows the change (assign: every card confirmed or "
    "unchanged); 1 watch could not write its events; 2 bad arguments, a range without enough free addresses or a "
    "malformed plan (nothing sent); "
    "3 --raw without capture rights (a command sends nothing); 4 card not found; 5 no answer with the change "
    "after the command; 6 address held by another card or host (nothing sent to that card); 7 factory access code "
    "wrong or missing (nothing sent).");

// Strict dotted IPv4, as a number.
std::optional<quint32> ipv4Value(const QString &text)
{
    return AddressText::ipv4Strict(text);
}

// The fixed settings a card can take; what is wrong with them, or an empty text.
QString checkFixedSettings(const QString &ipText, const QString &maskText, const QString &gatewayText)
{
    const std::optional<quint32> ip = ipv4Value(ipText);
    const std::optional<quint32> mask = ipv4Value(maskText);
    const std::optional<quint32> gateway = ipv4Value(gatewayText);
    if (!ip)
        return QStringLiteral("invalid address \"%1\" for --ip: expected a dotted IPv4 address").arg(ipText);
    if (!mask)
        return QStringLiteral("invalid mask \"%1\": expected a dotted IPv4 mask").arg(maskText);
    if (!gateway)
        return QStringLiteral("invalid gateway \"%1\": expected a dotted IPv4 address").arg(gatewayText);
    const quint32 firstOctet = *ip >> 24;
    // 0 and the multicast and reserved ranges are no card's address.
    if (firstOctet == 0 || firstOctet > 223)
        return QStringLiteral("--ip %1 cannot be a card's address").arg(ipText);
    if (!Ipv4Network::isContiguousMask(*mask))
        return QStringLiteral("--mask %1 is not a subnet mask: its one-bits must form one block from the top")
            .arg(maskText);
    const quint32 inverted = ~*mask;
    const quint32 host = *ip & inverted;
    if (inverted > 1 && (host == 0 || host == inverted))
        return QStringLiteral("--ip %1 is the network's own or broadcast address under mask %2").arg(ipText, maskText);
    // 0.0.0.0: no gateway.
    if (*gateway != 0 && ((*gateway & *mask) != (*ip & *mask) || *gateway == *ip))
        return QStringLiteral("--gateway %1 is not another address in the network of %2/%3")
            .arg(gatewayText, ipText, maskText);
    return {};
}

struct Declared
{
    QCommandLineOption segment{QStringLiteral("segment"),
        QStringLiteral("Address range to search, e.g. 192.168.1.1-192.168.1.254 (repeatable; default: the segments "
                       "of \"conf\")."),
        QStringLiteral("BEGIN-END")};
    QCommandLineOption time{QStringLiteral("time"),
        QStringLiteral("How long to search, in seconds (default 6: two search cycles; watch: until stopped); with a "
                       "command, how long to look for the card (default 10)."),
        QStringLiteral("SECONDS")};
    QCommandLineOption json{QStringLiteral("json"),
        QStringLiteral("Print the cards, the command's result, or watch's events (one object a line) as JSON.")};
    QCommandLineOption csv{QStringLiteral("csv"),
        QStringLiteral("Print the cards as CSV, the columns of the window's export (not with --json).")};
    QCommandLineOption verbose{QStringLiteral("verbose"), QStringLiteral("Print the diagnostics.")};
    QCommandLineOption raw{QStringLiteral("raw"),
        QStringLiteral("Also search with raw Ethernet frames on every adapter (sends on the real adapters; needs root "
                       "or CAP_NET_RAW).")};
    QCommandLineOption interface{QStringLiteral("interface"),
        QStringLiteral("Limit the raw search to this adapter (repeatable; needs --raw)."), QStringLiteral("NAME")};
    QCommandLineOption trace{QStringLiteral("trace"),
        QStringLiteral("Print every card report to stderr as it arrives: \"report SOURCE MAC\".")};
    QCommandLineOption until{QStringLiteral("until"),
        QStringLiteral("Stop as soon as N distinct cards are listed (or the time is up)."), QStringLiteral("N")};
    QCommandLineOption dhcp{QStringLiteral("dhcp"), QStringLiteral("set-network: the card takes its address by DHCP.")};
    QCommandLineOption ip{QStringLiteral("ip"), QStringLiteral("set-network: the card's fixed address."),
        QStringLiteral("A")};
    QCommandLineOption mask{QStringLiteral("mask"), QStringLiteral("set-network: its subnet mask."),
        QStringLiteral("M")};
    QCommandLineOption gateway{QStringLiteral("gateway"),
        QStringLiteral("set-network: its gateway (0.0.0.0: none)."), QStringLiteral("G")};
    QCommandLineOption force{QStringLiteral("force"),
        QStringLiteral("set-network: send the fixed address even when another card or host holds it.")};
    QCommandLineOption accessCodeFile{QStringLiteral("access-code-file"),
        QStringLiteral("set-serial, set-mac: read the factory access code from the first line of FILE instead of "
                       "stdin."),
        QStringLiteral("FILE")};
    QCommandLineOption mac{QStringLiteral("mac"), QStringLiteral("log: only the changes of the card of this MAC."),
        QStringLiteral("MAC")};
    QCommandLineOption unreachable{QStringLiteral("unreachable"),
        QStringLiteral("assign: every card found that the PC cannot reach (outside the networks of its adapters and "
                       "not reached by UDP).")};
    QCommandLineOption range{QStringLiteral("range"),
        QStringLiteral("assign: fixed addresses from FIRST to LAST (or COUNT addresses from FIRST), with --mask and "
                       "--gateway."),
        QStringLiteral("FIRST-LAST")};
    QCommandLineOption plan{QStringLiteral("plan"),
        QStringLiteral("assign: the cards and their settings from a CSV plan file."), QStringLiteral("FILE")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
        QStringLiteral("assign: print the preview (addresses and their checks) and send nothing.")};
    QCommandLineOption followTime{QStringLiteral("follow-time"),
        QStringLiteral("With a command: how long to wait for the card to show the change, in seconds (default 15)."),
        QStringLiteral("SECONDS")};
};

// A whole number of seconds into value when the option is given.
bool readSeconds(const QCommandLineParser &parser, const QCommandLineOption &option, int *value, QString *error)
{
    // Without the option, value keeps the default it came in with, and that counts as success.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    // ok turns false for text such as "6s" or "1.5" and for a number too large for an int, so the
    // range test needs no case of its own for these.
    const int seconds = parser.value(option).toInt(&ok);
    if (!ok || seconds < 1 || seconds > MaxSeconds) {
        *error = QStringLiteral("invalid time \"%1\" for --%2: expected whole seconds from 1 to %3")
                     .arg(parser.value(option), option.names().constFirst())
                     .arg(MaxSeconds);
        return false;
    }
    *value = seconds;
    return true;
}

// The options every run takes; false with error set on a bad one.
bool readCommon(const QCommandLineParser &parser, const Declared &d, ScanOptions &options, QString *error)
{
    for (const QString &text : parser.values(d.segment)) {
        const auto segment = ScanOptions::parseSegment(text);
        if (!segment) {
            *error = QStringLiteral("invalid segment \"%1\": expected BEGIN-END with two IPv4 addresses").arg(text);
            return false;
        }
        options.segments.append(*segment);
        options.segmentsGiven = true;
    }
    options.seconds = options.isCommand() ? CommandSeconds : options.isWatch() ? 0 : ListSeconds;
    if (!readSeconds(parser, d.time, &options.seconds, error))
        return false;
    options.json = parser.isSet(d.json);
    options.verbose = parser.isSet(d.verbose);
    options.raw = parser.isSet(d.raw);
    options.trace = parser.isSet(d.trace);
    for (const QString &name : parser.values(d.interface)) {
        if (name.isEmpty()) {
            *error = QStringLiteral("--interface needs an adapter name");
            return false;
        }
        if (!options.interfaces.contains(name))
            options.interfaces.append(name);
    }
    if (!options.interfaces.isEmpty() && !options.raw) {
        *error = QStringLiteral("--interface limits the raw search and needs --raw");
        return false;
    }
    return true;
}

// No option of the commands that configure a card.
bool readNoCommandOptions(const QCommandLineParser &parser, const Declared &d, QString *error)
{
    for (const QCommandLineOption *option : {&d.dhcp, &d.ip, &d.mask, &d.gateway, &d.force, &d.accessCodeFile,
                                             &d.followTime, &d.unreachable, &d.range, &d.plan, &d.dryRun}) {
        if (parser.isSet(*option)) {
            *error = QStringLiteral("--%1 needs a command").arg(option->names().constFirst());
            return false;
        }
    }
    return true;
}

// The listing's own options, which neither watch nor a command takes.
bool readNoListingOptions(const QCommandLineParser &parser, const Declared &d, const QString &name, QString *error)
{
    for (const QCommandLineOption *option : {&d.until, &d.csv}) {
        if (parser.isSet(*option)) {
            *error = QStringLiteral("--%1 belongs to the listing, not to %2").arg(option->names().constFirst(), name);
            return false;
        }
    }
    return true;
}

bool readWatch(const QCommandLineParser &parser, const Declared &d, const QStringList &words, QString *error)
{
    if (words.size() > 1) {
        *error = QStringLiteral("too many arguments for watch: it takes none");
        return false;
    }
    return readNoCommandOptions(parser, d, error) && readNoListingOptions(parser, d, QStringLiteral("watch"), error);
}

bool readLog(const QCommandLineParser &parser, const Declared &d, const QStringList &words, ScanOptions &options,
             QString *error)
{
    if (words.size() > 1) {
        *error = QStringLiteral("too many arguments for log: it takes none (--mac MAC for one card)");
        return false;
    }
    for (const QCommandLineOption *option : {&d.segment, &d.time, &d.raw, &d.interface, &d.trace}) {
        if (parser.isSet(*option)) {
            *error = QStringLiteral("--%1 belongs to a search, not to log").arg(option->names().constFirst());
            return false;
        }
    }
    if (!readNoCommandOptions(parser, d, error) || !readNoListingOptions(parser, d, QStringLiteral("log"), error))
        return false;
    options.json = parser.isSet(d.json);
    options.verbose = parser.isSet(d.verbose);
    if (parser.isSet(d.mac)) {
        const std::optional<QString> mac = ScanOptions::parseMac(parser.value(d.mac));
        if (!mac) {
            *error = QStringLiteral("invalid MAC for --mac: expected six hex pairs, e.g. 02-4e-4b-00-00-01");
            return false;
        }
        options.mac = *mac;
    }
    return true;
}

bool readListing(const QCommandLineParser &parser, const Declared &d, ScanOptions &options, QString *error)
{
    if (!readNoCommandOptions(parser, d, error))
        return false;
    if (parser.isSet(d.until)) {
        bool ok = false;
        options.until = parser.value(d.until).toInt(&ok);
        if (!ok || options.until < 1) {
            *error = QStringLiteral("invalid count \"%1\" for --until: expected a whole number of cards from 1")
                         .arg(parser.value(d.until));
            return false;
        }
    }
    options.csv = parser.isSet(d.csv);
    if (options.csv && options.json) {
        *error = QStringLiteral("--csv and --json exclude each other");
        return false;
    }
    return true;
}

// The command's own arguments and options. The messages never repeat an
// argument: one of them could be the access code typed in the wrong place.
bool readCommand(const QCommandLineParser &parser, const Declared &d, const CommandWord &word,
                 const QStringList &words, ScanOptions &options, QString *error)
{
    const QString name = options.commandName();
    if (words.size() - 1 != word.count) {
        *error = words.size() - 1 < word.count
            ? QStringLiteral("%1 needs %2").arg(name, QLatin1String(word.arguments))
            : QStringLiteral("too many arguments for %1: it takes %2").arg(name, QLatin1String(word.arguments));
        return false;
    }
    const std::optional<QString> mac = ScanOptions::parseMac(words.at(1));
    if (!mac) {
        *error = QStringLiteral("invalid MAC for %1: expected six hex pairs, e.g. 02-4e-4b-00-00-01").arg(name);
        return false;
    }
    options.mac = *mac;

    const bool network = options.command == Command::SetNetwork;
    for (const QCommandLineOption *option : {&d.dhcp, &d.ip, &d.mask, &d.gateway, &d.force}) {
        if (!network && parser.isSet(*option)) {
            *error = QStringLiteral("--%1 belongs to set-network").arg(option->names().constFirst());
            return false;
        }
    }
    if (!options.needsAccessCode() && parser.isSet(d.accessCodeFile)) {
        *error = QStringLiteral("--access-code-file belongs to set-serial and set-mac");
        return false;
    }
    for (const QCommandLineOption *option : {&d.unreachable, &d.range, &d.plan, &d.dryRun}) {
        if (parser.isSet(*option)) {
            *error = QStringLiteral("--%1 belongs to assign").arg(option->names().constFirst());
            return false;
        }
    }
    if (!readNoListingOptions(parser, d, name, error))
        return false;
    if (!readSeconds(parser, d.followTime, &options.followSeconds, error))
        return false;
    if (parser.isSet(d.accessCodeFile)) {
        options.accessCodeFile = parser.value(d.accessCodeFile);
        if (options.accessCodeFile.isEmpty()) {
            *error = QStringLiteral("--access-code-file needs a file name");
            return false;
        }
    }

    switch (options.command) {
    case Command::SetNetwork: {
        options.dhcp = parser.isSet(d.dhcp);
        const bool anyFixed = parser.isSet(d.ip) || parser.isSet(d.mask) || parser.isSet(d.gateway);
        if (options.dhcp && (anyFixed || parser.isSet(d.force))) {
            *error = QStringLiteral("--dhcp excludes --ip, --mask, --gateway and --force");
            return false;
        }
        if (options.dhcp)
            return true;
        if (!parser.isSet(d.ip) || !parser.isSet(d.mask) || !parser.isSet(d.gateway)) {
            *error = QStringLiteral("set-network needs --dhcp, or --ip, --mask and --gateway");
            return false;
        }
        options.ip = parser.value(d.ip);
        options.mask = parser.value(d.mask);
        options.gateway = parser.value(d.gateway);
        options.force = parser.isSet(d.force);
        *error = checkFixedSettings(options.ip, options.mask, options.gateway);
        return error->isEmpty();
    }
    case Command::SetSerial: {
        // The card is not found yet: its field may be the long one. The
        // commander holds a found card with the short one to its own size.
        options.serial = words.at(2);
        const CardValues::Fault fault = CardValues::checkSerial(options.serial, CardValues::LongSerialSize);
        *error = CardValues::sentence(fault, CardValues::LongSerialSize);
        return fault == CardValues::Fault::None;
    }
    case Command::SetMac: {
        const std::optional<QString> newMac = ScanOptions::parseMac(words.at(2));
        const std::optional<quint64> value = newMac ? Card::macKey(*newMac) : std::nullopt;
        const CardValues::Fault fault = value
            ? CardValues::checkNewMac(*value, Card::macKey(options.mac).value_or(0))
            : CardValues::Fault::MacNotSixOctets;
        *error = CardValues::sentence(fault, CardValues::LongSerialSize, value.value_or(0));
        if (fault != CardValues::Fault::None)
            return false;
        options.newMac = *newMac;
        return true;
    }
    case Command::Restore:
    case Command::List:
    case Command::Watch:
    case Command::Log:
    case Command::Assign:
        break;
    }
    return true;
}

// "FIRST-LAST" or "FIRST+COUNT".
bool readRange(const QString &text, ScanOptions &options)
{
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    const QStringList ends = plus >= 0 ? QStringList{text.left(plus), text.mid(plus + 1)} : text.split(QLatin1Char('-'));
    if (ends.size() != 2)
        return false;
    const std::optional<quint32> first = ipv4Value(ends.at(0).trimmed());
    if (!first)
        return false;
    AddressAllocator::Range range;
    if (plus >= 0) {
        bool ok = false;
        const uint count = ends.at(1).trimmed().toUInt(&ok);
        if (!ok || count < 1)
            return false;
        range = AddressAllocator::Range::fromCount(*first, count);
    } else {
        const std::optional<quint32> last = ipv4Value(ends.at(1).trimmed());
        if (!last)
            return false;
        range = AddressAllocator::Range::fromLast(*first, *last);
    }
    options.rangeFirst = range.first;
    options.rangeLast = range.last;
    return true;
}

// The cards, and what they get: one of range, DHCP and plan. Nothing is
// ever sent to every card found.
bool readAssign(const QCommandLineParser &parser, const Declared &d, const QStringList &words, ScanOptions &options,
                QString *error)
{
    for (const QString &word : words.mid(1)) {
        const std::optional<QString> mac = ScanOptions::parseMac(word);
        if (!mac) {
            *error = QStringLiteral("invalid MAC for assign: expected six hex pairs, e.g. 02-4e-4b-00-00-01");
            return false;
        }
        if (!options.macs.contains(*mac))
            options.macs.append(*mac);
    }
    for (const QCommandLineOption *option : {&d.ip, &d.force, &d.accessCodeFile}) {
        if (parser.isSet(*option)) {
            *error = QStringLiteral("--%1 does not belong to assign").arg(option->names().constFirst());
            return false;
        }
    }
    if (!readNoListingOptions(parser, d, QStringLiteral("assign"), error)
        || !readSeconds(parser, d.followTime, &options.followSeconds, error))
        return false;
    options.unreachable = parser.isSet(d.unreachable);
    options.dryRun = parser.isSet(d.dryRun);
    options.dhcp = parser.isSet(d.dhcp);
    options.rangeGiven = parser.isSet(d.range);
    if (parser.isSet(d.plan)) {
        options.planFile = parser.value(d.plan);
        if (options.planFile.isEmpty()) {
            *error = QStringLiteral("--plan needs a file name");
            return false;
        }
    }
    const bool plan = !options.planFile.isEmpty();
    if (int(options.rangeGiven) + int(options.dhcp) + int(plan) != 1) {
        *error = QStringLiteral("assign needs one of --range FIRST-LAST (with --mask and --gateway), --dhcp or --plan FILE");
        return false;
    }
    if (plan && (options.unreachable || !options.macs.isEmpty())) {
        *error = QStringLiteral("--plan names the cards itself: no MAC and no --unreachable with it");
        return false;
    }
    if (!plan && options.unreachable == !options.macs.isEmpty()) {
        *error = options.unreachable
            ? QStringLiteral("assign takes the cards' MACs or --unreachable, not both")
            : QStringLiteral("assign needs the cards: their MACs, --unreachable or --plan FILE (never every card "
                             "found); nothing sent");
        return false;
    }
    if (!options.rangeGiven && (parser.isSet(d.mask) || parser.isSet(d.gateway))) {
        *error = QStringLiteral("--mask and --gateway belong to --range");
        return false;
    }
    if (options.rangeGiven) {
        if (!readRange(parser.value(d.range), options)) {
            *error = QStringLiteral("invalid range \"%1\" for --range: expected FIRST-LAST or FIRST+COUNT with "
                                    "dotted IPv4 addresses")
                         .arg(parser.value(d.range));
            return false;
        }
        if (!parser.isSet(d.mask) || !parser.isSet(d.gateway)) {
            *error = QStringLiteral("--range needs --mask and --gateway");
            return false;
        }
        options.mask = parser.value(d.mask);
        options.gateway = parser.value(d.gateway);
        const std::optional<quint32> mask = ipv4Value(options.mask);
        const std::optional<quint32> gateway = ipv4Value(options.gateway);
        if (!mask || !gateway) {
            *error = QStringLiteral("invalid %1 \"%2\": expected a dotted IPv4 address")
                         .arg(mask ? QStringLiteral("gateway") : QStringLiteral("mask"), mask ? options.gateway : options.mask);
            return false;
        }
        // The rules of the range itself, before anything is searched.
        AddressAllocator::Request request;
        request.range = {options.rangeFirst, options.rangeLast};
        request.mask = *mask;
        request.gateway = *gateway;
        const AddressAllocator::Allocation allocation = AddressAllocator::allocate(request);
        if (allocation.isRefused()) {
            *error = allocation.text();
            return false;
        }
    }
    if (!parser.isSet(d.time))
        options.seconds = options.unreachable ? ListSeconds : CommandSeconds;
    return true;
}

} // namespace

QString ScanOptions::commandName() const
{
    if (isWatch())
        return QStringLiteral("watch");
    if (isAssign())
        return QStringLiteral("assign");
    if (isLog())
        return QStringLiteral("log");
    for (const CommandWord &word : Commands) {
        if (word.command == command)
            return QLatin1String(word.word);
    }
    return QStringLiteral("list");
}

std::optional<NetworkSegment> ScanOptions::parseSegment(const QString &text)
{
    const QStringList ends = text.split(QLatin1Char('-'));
    if (ends.size() != 2)
        return std::nullopt;
    const QString begin = ends.at(0).trimmed();
    const QString end = ends.at(1).trimmed();
    if (!AddressText::ipv4Strict(begin) || !AddressText::ipv4Strict(end))
        return std::nullopt;
    return NetworkSegment{begin, end};
}

std::optional<QString> ScanOptions::parseMac(const QString &text)
{
    return AddressText::macCanonical(text);
}

std::optional<ScanOptions> ScanOptions::parse(const QStringList &arguments, QString *error, QString *helpText)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(Description);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const Declared d;
    parser.addOptions({d.segment, d.time, d.json, d.csv, d.verbose, d.raw, d.interface, d.trace, d.until, d.dhcp,
                       d.ip, d.mask, d.gateway, d.force, d.accessCodeFile, d.mac, d.followTime, d.unreachable,
                       d.range, d.plan, d.dryRun});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("set-network, restore, set-serial or set-mac with its arguments, "
                                                "assign, watch, or log; none: list the cards."),
                                 QStringLiteral("[COMMAND ARGUMENTS...]"));

    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(helpOption)) {
        *helpText = parser.helpText();
        return std::nullopt;
    }
    // Qt's own --version would print QCoreApplication's name and version and
    // exit; this one is the installed program's name and the project version.
    if (parser.isSet(versionOption)) {
        *helpText = QStringLiteral("netkite-scan " NETKITE_VERSION "\n");
        return std::nullopt;
    }

    ScanOptions options;
    const QStringList words = parser.positionalArguments();
    const auto word = std::find_if(Commands.cbegin(), Commands.cend(), [&words](const CommandWord &w) {
        return !words.isEmpty() && words.first() == QLatin1String(w.word);
    });
    const bool watch = !words.isEmpty() && words.first() == QLatin1String("watch");
    const bool log = !words.isEmpty() && words.first() == QLatin1String("log");
    const bool assign = !words.isEmpty() && words.first() == QLatin1String("assign");
    if (!words.isEmpty() && word == Commands.cend() && !watch && !log && !assign) {
        *error = QStringLiteral("unknown command: expected set-network, restore, set-serial, set-mac, assign, watch or "
                                "log (none for the listing)");
        return std::nullopt;
    }
    if (log) {
        options.command = Command::Log;
        if (!readLog(parser, d, words, options, error))
            return std::nullopt;
        return options;
    }
    if (parser.isSet(d.mac)) {
        *error = QStringLiteral("--mac belongs to log; a command takes the card's MAC as its argument");
        return std::nullopt;
    }
    if (word != Commands.cend())
        options.command = word->command;
    else if (watch)
        options.command = Command::Watch;
    else if (assign)
        options.command = Command::Assign;
    if (!readCommon(parser, d, options, error))
        return std::nullopt;
    const bool read = options.isCommand() ? readCommand(parser, d, *word, words, options, error)
                      : watch             ? readWatch(parser, d, words, error)
                      : assign            ? readAssign(parser, d, words, options, error)
                                          : readListing(parser, d, options, error);
    if (!read)
        return std::nullopt;
    return options;
}
