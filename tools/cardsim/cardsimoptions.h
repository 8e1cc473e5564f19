#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The simulator's command line.
class CardSimOptions
{
public:
    enum class ParseResult { Ok, Help, Error };
    // How the web server answers on /CloudSettings: as a card should, with
    // the member names in capitals, with a body that is not JSON, with JSON
    // that lacks the expected member, with HTTP 500, or not at all.
    enum class CloudReplyMode { Normal, Capitalised, NotJson, Missing, HttpError, Silent };
    // One listening socket per card: kept well below the usual descriptor
    // limits.
    static constexpr int MaxHttpCards = 1000;
    // A card that answers nothing from fromMs after the start until untilMs
    // (negative: to the end).
    struct Silence
    {
        quint64 mac = 0;
        int fromMs = 0;
        int untilMs = -1;
    };
    // A card that takes another address atMs after the start.
    struct Move
    {
        quint64 mac = 0;
        int atMs = 0;
        quint32 ip = 0;
    };

    int cards = 1;
    quint32 firstIp = 0x7f00000a;           // 127.0.0.10
    bool sameAddress = false;               // every card at firstIp rather than one address each
    QString interfaceName = QStringLiteral("lo");
    quint16 port = 30376;
    bool udp = true;
    QString rawInterfaceName;               // empty: no raw-Ethernet side
    int rawSearches = -1;                   // raw searches answered; negative: all
    quint64 macBase = 0x024e4b000001;       // 02-4e-4b-00-00-01
    quint8 serialKind = 1;
    QString serialPrefix = QStringLiteral("NK");
    quint16 webPort = 80;
    bool addressInSearchReply = true;
    QList<quint64> ignoreCommandMacs;       // cards that hear commands but do not carry them out
    int muteFollowUps = 0;                  // the first this many cards answer no check online or device-IP query
    QList<Silence> silences;
    QList<Move> moves;
    QString hardwareVersion = QStringLiteral("HW1.0");
    QString softVersion = QStringLiteral("V1.0.0");
    quint8 addressMode = 0xff;              // fixed
    quint32 mask = 0xff000000;              // 255.0.0.0
    quint32 gateway = 0x7f000001;           // 127.0.0.1
    QString dumpPath;
    bool verbose = false;
    int durationMs = -1;                    // run until told to stop
    bool http = false;                      // web server on each card's address and web port
    CloudReplyMode cloudReply = CloudReplyMode::Normal;
    QString cloudPrefix = QStringLiteral("CS"); // cloud serial = prefix + 6-digit card number

    // Reads arguments (program name first). On Help, message holds the help
    // text; on Error, what is wrong with the arguments.
    static ParseResult parse(const QStringList &arguments, CardSimOptions *options, QString *message);

    // Strict dotted IPv4: four decimal parts of 0..255, nothing else.
    static bool parseIpv4(const QString &text, quint32 *value);
    // "02-4e-4b-00-00-01".
    static bool parseMac(const QString &text, quint64 *value);
};
