#include "tools/cardsim/cardsimoptions.h"

#include "tools/cardsim/cardstate.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <net/if.h>

namespace {

constexpr int MaxCards = 100000;
constexpr double MaxDurationSeconds = 2000000.0; // fits a timer's int milliseconds
constexpr int SerialDigits = 6;
constexpr int MaxCloudPrefix = 200;

bool isLatin1(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xff; });
}

bool isInterfaceName(const QString &text)
{
    return !text.isEmpty() && text.size() < IFNAMSIZ && isLatin1(text);
}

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
    if (!form.match(text).hasMatch())
        return false;
    *value = QString(text).remove(QLatin1Char('-')).toULongLong(nullptr, 16);
    return true;
}

CardSimOptions::ParseResult CardSimOptions::parse(const QStringList &arguments, CardSimOptions *options,
                                                  QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays one or many cards: answers searches and commands on UDP at the given port for "
        "consecutive IPv4 addresses and, with --raw-interface, in raw Ethernet frames on that "
        "interface for consecutive MACs."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption cardsOption(QStringLiteral("cards"), QStringLiteral("Number of cards, 1 to 100000 (default 1)."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption firstIpOption(QStringLiteral("first-ip"),
                                           QStringLiteral("Address of the first card; the others follow it (default 127.0.0.10)."),
                                           QStringLiteral("A"), QStringLiteral("127.0.0.10"));
    const QCommandLineOption interfaceOption(QStringLiteral("interface"),
                                             QStringLiteral("Network interface the UDP side listens on (default lo)."),
                                             QStringLiteral("NAME"), QStringLiteral("lo"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("UDP port of the cards (default 30376)."),
                                        QStringLiteral("P"), QStringLiteral("30376"));
    const QCommandLineOption macBaseOption(QStringLiteral("mac-base"),
                                           QStringLiteral("MAC of the first card; the others count up (default 02-4e-4b-00-00-01)."),
                                           QStringLiteral("MAC"), QStringLiteral("02-4e-4b-00-00-01"));
    const QCommandLineOption noUdpOption(QStringLiteral("no-udp"),
                                         QStringLiteral("No UDP side: answer only raw frames (needs --raw-interface)."));
    const QCommandLineOption rawInterfaceOption(
        QStringLiteral("raw-interface"),
        QStringLiteral("Also answer raw Ethernet frames captured on NAME (needs root or CAP_NET_RAW; "
                       "sends on that interface, so use a namespace of your own)."),
        QStringLiteral("NAME"));
    const QCommandLineOption serialKindOption(QStringLiteral("serial-kind"),
                                              QStringLiteral("1: long serial-number field; other: short (default 1)."),
                                              QStringLiteral("K"), QStringLiteral("1"));
    const QCommandLineOption serialPrefixOption(QStringLiteral("serial-prefix"),
                                                QStringLiteral("Serial number = prefix + 6-digit card number from 1 (default NK)."),
                                                QStringLiteral("TEXT"), QStringLiteral("NK"));
    const QCommandLineOption webPortOption(QStringLiteral("web-port"),
                                           QStringLiteral("Web port the cards report, 0 for none (default 80)."),
                                           QStringLiteral("P"), QStringLiteral("80"));
    const QCommandLineOption noAddressInSearchOption(
        QStringLiteral("no-address-in-search"),
        QStringLiteral("Leave address, mask, gateway and web port out of the search reply; the cards tell "
                       "them only when asked for their device IP on raw Ethernet."));
    const QCommandLineOption hwVersionOption(QStringLiteral("hw-version"), QStringLiteral("Hardware version text (default HW1.0)."),
                                             QStringLiteral("TEXT"), QStringLiteral("HW1.0"));
    const QCommandLineOption swVersionOption(QStringLiteral("sw-version"), QStringLiteral("Software version text (default V1.0.0)."),
                                             QStringLiteral("TEXT"), QStringLiteral("V1.0.0"));
    const QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("Address mode: dhcp or fixed (default fixed)."),
                                        QStringLiteral("MODE"), QStringLiteral("fixed"));
    const QCommandLineOption maskOption(QStringLiteral("mask"), QStringLiteral("Subnet mask of the cards (default 255.0.0.0)."),
                                        QStringLiteral("A"), QStringLiteral("255.0.0.0"));
    const QCommandLineOption gatewayOption(QStringLiteral("gateway"), QStringLiteral("Gateway of the cards (default 127.0.0.1)."),
                                           QStringLiteral("A"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption dumpOption(QStringLiteral("dump"),
                                        QStringLiteral("Append one line per received datagram to FILE."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Print every received datagram to stderr."));
    const QCommandLineOption durationOption(QStringLiteral("duration"),
                                            QStringLiteral("Exit after SECONDS (default: until SIGINT/SIGTERM)."),
                                            QStringLiteral("SECONDS"));
    const QCommandLineOption rawSearchesOption(
        QStringLiteral("raw-searches"),
        QStringLiteral("Answer only the first N raw broadcast searches; later ones are heard and logged "
                       "(default: all)."),
        QStringLiteral("N"));
    parser.addOptions({cardsOption, firstIpOption, interfaceOption, portOption, noUdpOption, rawInterfaceOption,
                       rawSearchesOption, macBaseOption, serialKindOption, serialPrefixOption, webPortOption,
                       noAddressInSearchOption, hwVersionOption, swVersionOption, modeOption, maskOption,
                       gatewayOption, dumpOption, verboseOption, durationOption});
    const QCommandLineOption httpOption(
        QStringLiteral("http"),
        QStringLiteral("Also run each card's web server on its address and web port (at most %1 cards): "
                       "/ shows the card, /CloudSettings reads (GET) and writes (POST cloud_sn=...) its "
                       "cloud-platform serial number.").arg(MaxHttpCards));
    const QCommandLineOption cloudReplyOption(
        QStringLiteral("cloud-reply"),
        QStringLiteral("How /CloudSettings answers: normal, capitalised (member names in capitals), not-json, "
                       "missing (JSON without the member), http-error (500) or silent (never answers) "
                       "(default normal)."),
        QStringLiteral("MODE"), QStringLiteral("normal"));
    const QCommandLineOption cloudPrefixOption(
        QStringLiteral("cloud-prefix"),
        QStringLiteral("Cloud-platform serial number = prefix + 6-digit card number from 1 (default CS)."),
        QStringLiteral("TEXT"), QStringLiteral("CS"));
    parser.addOptions({httpOption, cloudReplyOption, cloudPrefixOption});

    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return ParseResult::Error;
    }
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        *message = parser.helpText();
        return ParseResult::Help;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst());
        return ParseResult::Error;
    }

    CardSimOptions result;
    const auto fail = [message](const QString &text) {
        *message = text;
        return ParseResult::Error;
    };
    qint64 number = 0;

    if (!parseNumber(parser.value(cardsOption), 1, MaxCards, &number))
        return fail(QStringLiteral("--cards must be a number from 1 to %1").arg(MaxCards));
    result.cards = int(number);

    if (!parseIpv4(parser.value(firstIpOption), &result.firstIp))
        return fail(QStringLiteral("--first-ip must be a dotted IPv4 address"));
    if (quint64(result.firstIp) + quint64(result.cards) - 1 > 0xffffffffULL)
        return fail(QStringLiteral("--first-ip leaves no room for %1 cards").arg(result.cards));

    result.interfaceName = parser.value(interfaceOption);
    if (!isInterfaceName(result.interfaceName))
        return fail(QStringLiteral("--interface must be an interface name"));

    result.udp = !parser.isSet(noUdpOption);
    if (parser.isSet(rawInterfaceOption)) {
        result.rawInterfaceName = parser.value(rawInterfaceOption);
        if (!isInterfaceName(result.rawInterfaceName))
            return fail(QStringLiteral("--raw-interface must be an interface name"));
    }
    if (parser.isSet(rawSearchesOption)) {
        if (!parseNumber(parser.value(rawSearchesOption), 0, 1000000, &number))
            return fail(QStringLiteral("--raw-searches must be a number from 0 to 1000000"));
        result.rawSearches = int(number);
    }
    result.http = parser.isSet(httpOption);
    if (!result.udp && result.rawInterfaceName.isEmpty() && !result.http)
        return fail(QStringLiteral("--no-udp leaves nothing to answer on without --raw-interface or --http"));

    if (!parseNumber(parser.value(portOption), 1, 65535, &number))
        return fail(QStringLiteral("--port must be a number from 1 to 65535"));
    result.port = quint16(number);

    if (!parseMac(parser.value(macBaseOption), &result.macBase))
        return fail(QStringLiteral("--mac-base must be a MAC like 02-4e-4b-00-00-01"));
    if (result.macBase + quint64(result.cards) - 1 > 0xffffffffffffULL)
        return fail(QStringLiteral("--mac-base leaves no room for %1 cards").arg(result.cards));

    if (!parseNumber(parser.value(serialKindOption), 0, 255, &number))
        return fail(QStringLiteral("--serial-kind must be a number from 0 to 255"));
    result.serialKind = quint8(number);

    result.serialPrefix = parser.value(serialPrefixOption);
    const int serialRoom = (result.serialKind == 1 ? CardState::LongSerialSize : CardState::ShortSerialSize)
                           - SerialDigits;
    if (!isLatin1(result.serialPrefix) || result.serialPrefix.size() > serialRoom)
        return fail(QStringLiteral("--serial-prefix must be Latin-1 text of at most %1 characters").arg(serialRoom));

    if (!parseNumber(parser.value(webPortOption), 0, 65535, &number))
        return fail(QStringLiteral("--web-port must be a number from 0 to 65535"));
    result.webPort = quint16(number);
    result.addressInSearchReply = !parser.isSet(noAddressInSearchOption);

    result.hardwareVersion = parser.value(hwVersionOption);
    result.softVersion = parser.value(swVersionOption);
    for (const QString *version : {&result.hardwareVersion, &result.softVersion}) {
        if (!isLatin1(*version) || version->size() > CardState::VersionSize)
            return fail(QStringLiteral("--hw-version and --sw-version must be Latin-1 text of at most %1 characters")
                            .arg(CardState::VersionSize));
    }

    const QString mode = parser.value(modeOption);
    if (mode == QLatin1String("dhcp"))
        result.addressMode = CardState::ModeDhcp;
    else if (mode == QLatin1String("fixed"))
        result.addressMode = CardState::ModeFixed;
    else
        return fail(QStringLiteral("--mode must be dhcp or fixed"));

    if (!parseIpv4(parser.value(maskOption), &result.mask))
        return fail(QStringLiteral("--mask must be a dotted IPv4 address"));
    if (!parseIpv4(parser.value(gatewayOption), &result.gateway))
        return fail(QStringLiteral("--gateway must be a dotted IPv4 address"));

    if (parser.isSet(dumpOption)) {
        result.dumpPath = parser.value(dumpOption);
        if (result.dumpPath.isEmpty())
            return fail(QStringLiteral("--dump needs a file name"));
    }
    result.verbose = parser.isSet(verboseOption);

    if (parser.isSet(durationOption)) {
        bool ok = false;
        const double seconds = parser.value(durationOption).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > MaxDurationSeconds)
            return fail(QStringLiteral("--duration must be a number of seconds above 0 and at most %1")
                            .arg(qint64(MaxDurationSeconds)));
        result.durationMs = std::max(1, int(seconds * 1000.0));
    }

    if (result.http && result.cards > MaxHttpCards)
        return fail(QStringLiteral("--http serves at most %1 cards").arg(MaxHttpCards));
    if (result.http && result.webPort == 0)
        return fail(QStringLiteral("--http needs a --web-port from 1 to 65535"));
    const QString cloudReply = parser.value(cloudReplyOption);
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
        return fail(QStringLiteral("--cloud-reply must be normal, capitalised, not-json, missing, http-error or silent"));
    result.cloudReply = chosenReply->second;
    result.cloudPrefix = parser.value(cloudPrefixOption);
    if (result.cloudPrefix.size() > MaxCloudPrefix)
        return fail(QStringLiteral("--cloud-prefix must be at most %1 characters").arg(MaxCloudPrefix));

    *options = result;
    return ParseResult::Ok;
}
