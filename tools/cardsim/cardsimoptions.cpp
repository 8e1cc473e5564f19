/*
 * Turns the command line into one checked set of settings, or into a help text or an error
 * message. The options are declared once as parser objects, and a chain of reader functions then
 * each takes one group of values out of the parser, checks them and writes them into a shared
 * result. The readers run in a fixed order because later ones check against what earlier ones
 * stored, such as the card count, the first MAC and the web port. The first reader to return a
 * text ends the run, and the caller's settings are written only when all of them return an empty
 * one. The small parsers at the top report failure by returning false and leave the wording of the
 * message to the reader.
 */
#include "tools/cardsim/cardsimoptions.h"

#include "tools/cardsim/cardstate.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <net/if.h>

namespace {

// Even the highest card number, 100000, still fits the six digits that serial numbers reserve for
// it, so raising this by a digit means raising SerialDigits too.
constexpr int MaxCards = 100000;
constexpr double MaxDurationSeconds = 2000000.0; // fits a timer's int milliseconds
// Taken off the serial field's size to find how long a prefix may be.
constexpr int SerialDigits = 6;
constexpr int MaxCloudPrefix = 200;

// Looks at UTF-16 units, so text that passes needs one byte per character in Latin-1 and its
// size() can be compared with a field size in bytes. Empty text passes.
bool isLatin1(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xff; });
}

// IFNAMSIZ counts the terminating null, hence the strict comparison. Only the form of the name is
// checked, not whether such an interface exists.
bool isInterfaceName(const QString &text)
{
    return !text.isEmpty() && text.size() < IFNAMSIZ && isLatin1(text);
}

// Both limits are inclusive, and value keeps its old content on failure. Callers narrow the 64-bit
// result to int, quint16 or quint8 without a further check, so the limits they pass must fit the
// target type.
bool parseNumber(const QString &text, qint64 low, qint64 high, qint64 *value)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok || number < low || number > high)
        return false;
    *value = number;
    return true;
}

} // namespace

// The first part ends up in the highest byte, so consecutive addresses are consecutive numbers.
// The caller's value is written only after all four parts have passed.
bool CardSimOptions::parseIpv4(const QString &text, quint32 *value)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    quint32 result = 0;
    for (int i = 1; i <= 4; ++i) {
        const uint octet = match.captured(i).toUInt();
        // The pattern lets through three digits up to 999, so the range has to be checked here.
        if (octet > 255)
            return false;
        result = result << 8 | octet;
    }
    *value = result;
    return true;
}

bool CardSimOptions::parseMac(const QString &text, quint64 *value)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2}){5}")));
    // Only hyphens are accepted as separators, with hex digits in either case. After a match
    // exactly twelve hex digits remain once the hyphens are gone, which is 48 bits, so the
    // conversion below cannot fail and needs no ok flag.
    if (!form.match(text).hasMatch())
        return false;
    *value = QString(text).remove(QLatin1Char('-')).toULongLong(nullptr, 16);
    return true;
}

namespace {

using CloudReplyMode = CardSimOptions::CloudReplyMode;

// Seconds after the start as a timer's milliseconds.
bool parseMoment(const QString &text, int *milliseconds)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // Written as a negated comparison because every comparison with NaN is false: seconds < 0
    // would let "nan" through. The upper limit also stops infinity and keeps the conversion to int
    // in range. Fractions of a millisecond are dropped, so 1.2345 becomes 1234.
    if (!ok || !(seconds >= 0) || seconds > MaxDurationSeconds)
        return false;
    *milliseconds = int(seconds * 1000.0);
    return true;
}

// The MAC of one of the cards.
bool parseCardMac(const QString &text, const CardSimOptions &options, quint64 *mac)
{
    // Needs macBase and cards to be read already. The lower bound is tested first because the
    // unsigned subtraction would wrap for a smaller MAC. With base 02-4e-4b-00-00-01 and 3 cards,
    // the MACs ending in 01 to 03 pass, while 04 gives a difference of 3 and is refused. The MAC
    // is stored even when it belongs to no card.
    return CardSimOptions::parseMac(text, mac) && *mac >= options.macBase
           && *mac - options.macBase < quint64(options.cards);
}

// Every option but help, in the order --help lists them.
struct Declared
{
    // Defaults are given as text, so they pass through the same readers and checks as typed values
    // and replace the initial values of CardSimOptions. A default therefore stands in three places
    // that must agree: here, in the description and in the header.
    QCommandLineOption cards{QStringLiteral("cards"), QStringLiteral("Number of cards, 1 to 100000 (default 1)."),
                             QStringLiteral("N"), QStringLiteral("1")};
    QCommandLineOption firstIp{QStringLiteral("first-ip"),
                               QStringLiteral("Address of the first card; the others follow it (default 127.0.0.10)."),
                               QStringLiteral("A"), QStringLiteral("127.0.0.10")};
    QCommandLineOption sameAddress{
        QStringLiteral("same-address"),
        QStringLiteral("Every card at --first-ip, as cards fresh from the factory are (their MACs still count up).")};
    QCommandLineOption udpInterface{QStringLiteral("interface"),
                                    QStringLiteral("Network interface the UDP side listens on (default lo)."),
                                    QStringLiteral("NAME"), QStringLiteral("lo")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("UDP port of the cards (default 30376)."),
                            QStringLiteral("P"), QStringLiteral("30376")};
    QCommandLineOption noUdp{QStringLiteral("no-udp"),
                             QStringLiteral("No UDP side: answer only raw frames (needs --raw-interface).")};
    QCommandLineOption rawInterface{
        QStringLiteral("raw-interface"),
        QStringLiteral("Also answer raw Ethernet frames captured on NAME (needs root or CAP_NET_RAW; "
                       "sends on that interface, so use a namespace of your own)."),
        QStringLiteral("NAME")};
    // Has no default text: when the option is absent the reader leaves rawSearches at -1, which
    // means all, while an explicit 0 means none.
    QCommandLineOption rawSearches{
        QStringLiteral("raw-searches"),
        QStringLiteral("Answer only the first N raw broadcast searches; later ones are heard and logged "
                       "(default: all)."),
        QStringLiteral("N")};
    QCommandLineOption macBase{QStringLiteral("mac-base"),
                               QStringLiteral("MAC of the first card; the others count up (default 02-4e-4b-00-00-01)."),
                               QStringLiteral("MAC"), QStringLiteral("02-4e-4b-00-00-01")};
    QCommandLineOption serialKind{QStringLiteral("serial-kind"),
                                  QStringLiteral("1: long serial-number field; other: short (default 1)."),
                                  QStringLiteral("K"), QStringLiteral("1")};
    QCommandLineOption serialPrefix{QStringLiteral("serial-prefix"),
                                    QStringLiteral("Serial number = prefix + 6-digit card number from 1 (default NK)."),
                                    QStringLiteral("TEXT"), QStringLiteral("NK")};
    QCommandLineOption webPort{QStringLiteral("web-port"),
                               QStringLiteral("Web port the cards report, 0 for none (default 80)."),
                               QStringLiteral("P"), QStringLiteral("80")};
    QCommandLineOption noAddressInSearch{
        QStringLiteral("no-address-in-search"),
        QStringLiteral("Leave address, mask, gateway and web port out of the search reply; the cards tell "
                       "them only when asked for their device IP on raw Ethernet.")};
    QCommandLineOption ignoreCommands{
        QStringLiteral("ignore-commands"),
        QStringLiteral("The card with this MAC hears restore, network, serial and MAC commands but neither "
                       "carries them out nor answers them; it still answers searches (repeatable)."),
        QStringLiteral("MAC")};
    QCommandLineOption muteFollowUps{
        QStringLiteral("mute-follow-ups"),
        QStringLiteral("The first N cards answer searches and commands but never the check-online request or "
                       "the device-IP query that follow a search reply of serial kind 0 (default 0)."),
        QStringLiteral("N"), QStringLiteral("0")};
    QCommandLineOption silence{
        QStringLiteral("silence"),
        QStringLiteral("The card with this MAC answers nothing from FROM seconds after the start until UNTIL "
                       "seconds (omitted: to the end), as a card switched off does (repeatable)."),
        QStringLiteral("MAC,FROM[,UNTIL]")};
    QCommandLineOption move{
        QStringLiteral("move"),
        QStringLiteral("The card with this MAC takes address A SECONDS after the start (repeatable)."),
        QStringLiteral("MAC,SECONDS,A")};
    QCommandLineOption hwVersion{QStringLiteral("hw-version"), QStringLiteral("Hardware version text (default HW1.0)."),
                                 QStringLiteral("TEXT"), QStringLiteral("HW1.0")};
    QCommandLineOption swVersion{QStringLiteral("sw-version"), QStringLiteral("Software version text (default V1.0.0)."),
                                 QStringLiteral("TEXT"), QStringLiteral("V1.0.0")};
    QCommandLineOption mode{QStringLiteral("mode"), QStringLiteral("Address mode: dhcp or fixed (default fixed)."),
                            QStringLiteral("MODE"), QStringLiteral("fixed")};
    QCommandLineOption mask{QStringLiteral("mask"), QStringLiteral("Subnet mask of the cards (default 255.0.0.0)."),
                            QStringLiteral("A"), QStringLiteral("255.0.0.0")};
    QCommandLineOption gateway{QStringLiteral("gateway"), QStringLiteral("Gateway of the cards (default 127.0.0.1)."),
                               QStringLiteral("A"), QStringLiteral("127.0.0.1")};
    QCommandLineOption dump{QStringLiteral("dump"), QStringLiteral("Append one line per received datagram to FILE."),
                            QStringLiteral("FILE")};
    QCommandLineOption verbose{QStringLiteral("verbose"), QStringLiteral("Print every received datagram to stderr.")};
    QCommandLineOption duration{QStringLiteral("duration"),
                                QStringLiteral("Exit after SECONDS (default: until SIGINT/SIGTERM)."),
                                QStringLiteral("SECONDS")};
    QCommandLineOption http{
        QStringLiteral("http"),
        QStringLiteral("Also run each card's web server on its address and web port (at most %1 cards): "
                       "/ shows the card, /CloudSettings reads (GET) and writes (POST cloud_sn=...) its "
                       "cloud-platform serial number.")
            .arg(CardSimOptions::MaxHttpCards)};
    // The mode names are repeated in the table and the error message of readWebServer, so a new
    // mode has to be added there as well.
    QCommandLineOption cloudReply{
        QStringLiteral("cloud-reply"),
        QStringLiteral("How /CloudSettings answers: normal, capitalised (member names in capitals), not-json, "
                       "missing (JSON without the member), http-error (500) or silent (never answers) "
                       "(default normal)."),
        QStringLiteral("MODE"), QStringLiteral("normal")};
    QCommandLineOption cloudPrefix{
        QStringLiteral("cloud-prefix"),
        QStringLiteral("Cloud-platform serial number = prefix + 6-digit card number from 1 (default CS)."),
        QStringLiteral("TEXT"), QStringLiteral("CS")};
};

// Returns the help option.
QCommandLineOption declare(QCommandLineParser &parser, const Declared &d)
{
    parser.setApplicationDescription(QStringLiteral(
        "Plays one or many cards: answers searches and commands on UDP at the given port for "
        "consecutive IPv4 addresses and, with --raw-interface, in raw Ethernet frames on that "
        "interface for consecutive MACs."));
    // This also registers --help-all, which parse() looks up by name.
    const QCommandLineOption help = parser.addHelpOption();
    // A new member of Declared must be added to this list too. Otherwise the parser rejects it as
    // unknown, and asking for its value finds nothing.
    parser.addOptions({d.cards, d.firstIp, d.sameAddress, d.udpInterface, d.port, d.noUdp, d.rawInterface, d.rawSearches, d.macBase,
                       d.serialKind, d.serialPrefix, d.webPort, d.noAddressInSearch, d.ignoreCommands,
                       d.muteFollowUps, d.silence, d.move, d.hwVersion, d.swVersion, d.mode, d.mask, d.gateway, d.dump,
                       d.verbose, d.duration, d.http, d.cloudReply, d.cloudPrefix});
    return help;
}

// Each reader takes the values of one concern into result and returns what
// is wrong with them, or an empty text; later readers may rely on earlier ones.
using Reader = QString (*)(const QCommandLineParser &, const Declared &, CardSimOptions *);

// How many cards, and their consecutive addresses.
QString readPlant(const QCommandLineParser &parser, const Declared &d, CardSimOptions *result)
{
    qint64 number = 0;
    if (!parseNumber(parser.value(d.cards), 1, MaxCards, &number))
        return QStringLiteral("--cards must be a number from 1 to %1").arg(MaxCards);
    // The range check above makes this narrowing lossless.
    result->cards = int(number);

    if (!CardSimOptions::parseIpv4(parser.value(d.firstIp), &result->firstIp))
        return QStringLiteral("--first-ip must be a dotted IPv4 address");
    result->sameAddress = parser.isSet(d.sameAddress);
    if (!result->sameAddress && quint64(result->firstIp) + quint64(result->cards) - 1 > 0xffffffffULL)
        return QStringLiteral("--first-ip leaves no room for %1 cards").arg(result->cards);
    return {};
}

// UDP, raw Ethernet and the web servers: at least one of them.
QString readTransports(const QCommandLineParser &parser, const Declared &d, CardSimOptions *result)
{
    result->interfaceName = parser.value(d.udpInterface);
    // Checked even with --no-udp, so a malformed name is an error whether or not UDP is used.
    if (!isInterfaceName(result->interfaceName))
        return QStringLiteral("--interface must be an interface name");

    result->udp = !parser.isSet(d.noUdp);
    // An empty rawInterfaceName stands for no raw side. The name is read only when the option is
    // set, and an explicitly empty one is refused instead of quietly switching the raw side off.
    if (parser.isSet(d.rawInterface)) {
        result->rawInterfaceName = parser.value(d.rawInterface);
        if (!isInterfaceName(result->rawInterfaceName))
            return QStringLiteral("--raw-interface must be an interface name");
    }
    qint64 number = 0;
    if (parser.isSet(d.rawSearches)) {
        if (!parseNumber(parser.value(d.rawSearches), 0, 1000000, &number))
            return QStringLiteral("--raw-searches must be a number from 0 to 1000000");
        result->rawSearches = int(number);
    }
    result->http = parser.isSet(d.http);
    // Has to come after udp, the raw interface and http have been read. The web servers alone are
    // enough, so --no-udp with --http passes.
    if (!result->udp && result->rawInterfaceName.isEmpty() && !result->http)
        return QStringLiteral("--no-udp leaves nothing to answer on without --raw-interface or --http");

    if (!parseNumber(parser.value(d.port), 1, 65535, &number))
        return QStringLiteral("--port must be a number from 1 to 65535");
    result->port = quint16(number);
    return {};
}

// The MACs and serial numbers that tell the cards apart.
QString readIdentity(const QCommandLineParser &parser, const Declared &d, CardSimOptions *result)
{
    if (!CardSimOptions::parseMac(parser.value(d.macBase), &result->macBase))
        return QStringLiteral("--mac-base must be a MAC like 02-4e-4b-00-00-01");
    // parseMac yields at most 48 bits, so this 64-bit sum cannot overflow. The last card's MAC
    // must still fit in six bytes: ff-ff-ff-ff-ff-ff works for one card but not for two.
    if (result->macBase + quint64(result->cards) - 1 > 0xffffffffffffULL)
        return QStringLiteral("--mac-base leaves no room for %1 cards").arg(result->cards);

    qint64 number = 0;
    if (!parseNumber(parser.value(d.serialKind), 0, 255, &number))
        return QStringLiteral("--serial-kind must be a number from 0 to 255");
    result->serialKind = quint8(number);

    result->serialPrefix = parser.value(d.serialPrefix);
    // The kind must be known first because it selects the field: 1 takes the long one, every other
    // value the short one. Six places are kept for the card number, since an overlong serial is
    // cut to its field and could lose the digits that tell the cards apart.
    const int serialRoom = (result->serialKind == 1 ? CardState::LongSerialSize : CardState::ShortSerialSize)
                           - SerialDigits;
    if (!isLatin1(result->serialPrefix) || result->serialPrefix.size() > serialRoom)
        return QStringLiteral("--serial-prefix must be Latin-1 text of at most %1 characters").arg(serialRoom);

    // Comes after macBase and the card count, which parseCardMac compares with. A MAC given twice
    // is simply listed twice.
    for (const QString &text : parser.values(d.ignoreCommands)) {
        quint64 mac = 0;
        if (!parseCardMac(text, *result, &mac))
            return QStringLiteral("--ignore-commands must name the MAC of one of the cards");
        result->ignoreCommandMacs.append(mac);
    }
    // The upper limit is the card count read earlier, so the value can cover every card but not
    // more. With 5 cards, 5 is accepted and 6 is refused.
    if (!parseNumber(parser.value(d.muteFollowUps), 0, result->cards, &number))
        return QStringLiteral("--mute-follow-ups must be a number from 0 to the number of cards");
    result->muteFollowUps = int(number);
    return {};
}

// Cards that fall silent or move while the simulator runs; needs the plant
// and the MACs read before.
QString readTimedChanges(const QCommandLineParser &parser, const Declared &d, CardSimOptions *result)
{
    for (const QString &text : parser.values(d.silence)) {
        const QStringList parts = text.split(QLatin1Char(','));
        CardSimOptions::Silence silence;
        // The number of parts is tested first, because at() must not be called with an index
        // beyond the list. The third part is read only when there is one; otherwise untilMs keeps
        // its -1, meaning to the end.
        const bool ok = (parts.size() == 2 || parts.size() == 3) && parseCardMac(parts.at(0), *result, &silence.mac)
                        && parseMoment(parts.at(1), &silence.fromMs)
                        && (parts.size() == 2 || parseMoment(parts.at(2), &silence.untilMs));
        // The order of the two times is compared only when UNTIL was given, since the default -1
        // would fail it every time. The comparison uses whole milliseconds: 5,10 becomes 5000 and
        // 10000 and passes, but 1.0001,1.0004 becomes 1000 twice and is refused.
        if (!ok || (parts.size() == 3 && silence.untilMs <= silence.fromMs))
            return QStringLiteral("--silence must be MAC,FROM[,UNTIL]: the MAC of one of the cards and seconds "
                                  "after the start, UNTIL after FROM");
        result->silences.append(silence);
    }
    for (const QString &text : parser.values(d.move)) {
        const QStringList parts = text.split(QLatin1Char(','));
        CardSimOptions::Move move;
        // As above, the part count guards the at() calls that follow it. A moment of 0 is allowed.
        if (parts.size() != 3 || !parseCardMac(parts.at(0), *result, &move.mac) || !parseMoment(parts.at(1), &move.atMs)
            || !CardSimOptions::parseIpv4(parts.at(2), &move.ip))
            return QStringLiteral("--move must be MAC,SECONDS,A: the MAC of one of the cards, seconds after the start "
                                  "and a dotted IPv4 address");
        result->moves.append(move);
    }
    return {};
}

// What every card reports alike: web port, versions and its network settings.
QString readReportedSettings(const QCommandLineParser &parser, const Declared &d, CardSimOptions *result)
{
    qint64 number = 0;
    if (!parseNumber(parser.value(d.webPort), 0, 65535, &number))
        return QStringLiteral("--web-port must be a number from 0 to 65535");
    result->webPort = quint16(number);
    // The option is phrased negatively and the setting positively, hence the inversion.
    result->addressInSearchReply = !parser.isSet(d.noAddressInSearch);

    result->hardwareVersion = parser.value(d.hwVersion);
    result->softVersion = parser.value(d.swVersion);
    // Goes through pointers so that one check and one message serve both texts without copying
    // them. A text that fills its field exactly is still accepted.
    for (const QString *version : {&result->hardwareVersion, &result->softVersion}) {
        if (!isLatin1(*version) || version->size() > CardState::VersionSize)
            return QStringLiteral("--hw-version and --sw-version must be Latin-1 text of at most %1 characters")
                .arg(CardState::VersionSize);
    }

    // The comparison is exact, so "DHCP" in capitals is refused.
    const QString mode = parser.value(d.mode);
    if (mode == QLatin1String("dhcp"))
        result->addressMode = CardState::ModeDhcp;
    else if (mode == QLatin1String("fixed"))
        result->addressMode = CardState::ModeFixed;
    else
        return QStringLiteral("--mode must be dhcp or fixed");

    if (!CardSimOptions::parseIpv4(parser.value(d.mask), &result->mask))
        return QStringLiteral("--mask must be a dotted IPv4 address");
    if (!CardSimOptions::parseIpv4(parser.value(d.gateway), &result->gateway))
        return QStringLiteral("--gateway must be a dotted IPv4 address");
    return {};
}

// The traffic log and how long to run.
QString readOutput(const QCommandLineParser &parser, const Declared &d, CardSimOptions *result)
{
    // The option has no default, so isSet tells an absent option, which leaves dumpPath empty,
    // from an empty file name, which is an error. The file itself is not opened here.
    if (parser.isSet(d.dump)) {
        result->dumpPath = parser.value(d.dump);
        if (result->dumpPath.isEmpty())
            return QStringLiteral("--dump needs a file name");
    }
    result->verbose = parser.isSet(d.verbose);

    if (parser.isSet(d.duration)) {
        bool ok = false;
        const double seconds = parser.value(d.duration).toDouble(&ok);
        // The limit must be tested before the conversion to int below, which is undefined for a
        // double out of range. Unlike the moments of --silence and --move, zero is refused, and
        // NaN fails the negated comparison.
        if (!ok || !(seconds > 0) || seconds > MaxDurationSeconds)
            return QStringLiteral("--duration must be a number of seconds above 0 and at most %1")
                .arg(qint64(MaxDurationSeconds));
        // A positive duration under one millisecond, such as 0.0004, would be cut to 0. It is
        // raised to 1 so that a requested duration never comes out as zero.
        result->durationMs = std::max(1, int(seconds * 1000.0));
    }
    return {};
}

// The cards' web servers; needs the card count and web port read before.
QString readWebServer(const QCommandLineParser &parser, const Declared &d, CardSimOptions *result)
{
    if (result->http && result->cards > CardSimOptions::MaxHttpCards)
        return QStringLiteral("--http serves at most %1 cards").arg(CardSimOptions::MaxHttpCards);
    // Port 0 says that the cards have no web port, which leaves a web server nothing to listen on.
    if (result->http && result->webPort == 0)
        return QStringLiteral("--http needs a --web-port from 1 to 65535");

    // The cloud values are checked even without --http, so a misspelt mode is reported in either
    // case.
    const QString cloudReply = parser.value(d.cloudReply);
    const QList<std::pair<QLatin1String, CloudReplyMode>> cloudReplies{
        {QLatin1String("normal"), CloudReplyMode::Normal},
        {QLatin1String("capitalised"), CloudReplyMode::Capitalised},
        {QLatin1String("not-json"), CloudReplyMode::NotJson},
        {QLatin1String("missing"), CloudReplyMode::Missing},
        {QLatin1String("http-error"), CloudReplyMode::HttpError},
        {QLatin1String("silent"), CloudReplyMode::Silent}};
    const auto chosenReply = std::find_if(cloudReplies.cbegin(), cloudReplies.cend(),
                                          [&cloudReply](const auto &entry) { return entry.first == cloudReply; });
    if (chosenReply == cloudReplies.cend())
        return QStringLiteral("--cloud-reply must be normal, capitalised, not-json, missing, http-error or silent");
    result->cloudReply = chosenReply->second;

    result->cloudPrefix = parser.value(d.cloudPrefix);
    // Counts UTF-16 units of the prefix alone; the card number is not included. Unlike the serial
    // prefix, this one is not limited to Latin-1.
    if (result->cloudPrefix.size() > MaxCloudPrefix)
        return QStringLiteral("--cloud-prefix must be at most %1 characters").arg(MaxCloudPrefix);
    return {};
}

} // namespace

// Writes options only on Ok and message only on Help or Error, so a caller's settings are left as
// they were when the arguments are refused.
CardSimOptions::ParseResult CardSimOptions::parse(const QStringList &arguments, CardSimOptions *options,
                                                  QString *message)
{
    QCommandLineParser parser;
    const Declared declared;
    const QCommandLineOption helpOption = declare(parser, declared);

    // Uses parse() and not process(), which would print the message and end the program itself. An
    // unknown option is reported here, even when --help is also given.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return ParseResult::Error;
    }
    // Asked before any value is checked, so --help together with --cards 0 still shows the help.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        *message = parser.helpText();
        return ParseResult::Help;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst());
        return ParseResult::Error;
    }

    // In this order: with several bad values the first one is reported.
    CardSimOptions result;
    // The order also carries dependencies: readIdentity needs the card count from readPlant,
    // readTimedChanges needs the count and macBase, and readWebServer needs http, the count and
    // webPort. Moving a reader forward would make it check against the initial values instead.
    for (const Reader read :
         {readPlant, readTransports, readIdentity, readTimedChanges, readReportedSettings, readOutput,
          readWebServer}) {
        const QString error = read(parser, declared, &result);
        if (!error.isEmpty()) {
            *message = error;
            return ParseResult::Error;
        }
    }
    *options = result;
    return ParseResult::Ok;
}
