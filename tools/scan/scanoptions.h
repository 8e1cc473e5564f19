#pragma once

#include "core/search_settings.h"

#include <QString>
#include <QStringList>

#include <optional>

// The command line of netkite-scan: the listing (no command word), watch,
// log (the change log), one command that configures one card, or assign
// (network settings for many cards).
struct ScanOptions
{
    enum class Command { List, Watch, Log, SetNetwork, Restore, SetSerial, SetMac, Assign };

    Command command = Command::List;
    NetworkSegmentList segments;   // empty: the segments of "conf"
    bool segmentsGiven = false;
    int seconds = 6;               // listing: how long to search (watch: 0, until stopped); command: how long to
                                   // look for the card
    bool json = false;
    bool csv = false;              // listing only
    bool verbose = false;
    bool raw = false;              // also search on raw Ethernet
    QStringList interfaces;        // the adapters the raw search uses; empty: all
    bool trace = false;            // every report to stderr as it is merged
    int until = 0;                 // stop once this many cards are listed; 0: run the whole time

    // The commands.
    QString mac;                   // the card, as "02-4e-4b-00-00-01" (log: --mac, empty for every card)
    bool dhcp = false;             // set-network
    QString ip;                    // set-network, fixed
    QString mask;
    QString gateway;
    QString serial;                // set-serial
    QString newMac;                // set-mac, as "02-4e-4b-00-00-01"
    QString accessCodeFile;        // factory commands; empty: the code is read from stdin
    int followSeconds = 15;        // how long to wait for the card to show the change
    bool force = false;            // set-network: send a fixed address even when another holds it

    // assign: the cards (MACs, --unreachable or the plan's rows) and what
    // they get (--range with --mask and --gateway, --dhcp, or --plan). The
    // plan file is read before anything is searched.
    QStringList macs;              // as "02-4e-4b-00-00-01", in the order given
    bool unreachable = false;
    bool rangeGiven = false;
    quint32 rangeFirst = 0;        // host order
    qint64 rangeLast = -1;
    QString planFile;
    bool dryRun = false;

    // A command that configures one card.
    bool isCommand() const
    {
        return command != Command::List && command != Command::Watch && command != Command::Log
            && command != Command::Assign;
    }
    bool isWatch() const { return command == Command::Watch; }
    bool isLog() const { return command == Command::Log; }
    bool isAssign() const { return command == Command::Assign; }
    bool needsAccessCode() const { return command == Command::SetSerial || command == Command::SetMac; }
    QString commandName() const;

    // Parses the arguments (program name first). On a bad argument returns
    // nothing and sets error; with --help or --version returns nothing and
    // puts the text for stdout in helpText.
    static std::optional<ScanOptions> parse(const QStringList &arguments, QString *error, QString *helpText);

    // "192.168.1.1-192.168.1.254" to a segment; both ends must be addresses.
    static std::optional<NetworkSegment> parseSegment(const QString &text);
    // "02-4E-4b-00-00-01" or "02:4e:4b:00:00:01" to "02-4e-4b-00-00-01".
    static std::optional<QString> parseMac(const QString &text);
};

// netkite-scan's exit codes.
namespace ScanExit {
constexpr int Ok = 0;
constexpr int WriteFailed = 1;       // watch: the events could not be written
constexpr int BadArguments = 2;
constexpr int NoCaptureRights = 3;   // --raw, but no adapter could be opened for want of capture rights
constexpr int NotFound = 4;
constexpr int NoAnswer = 5;          // the card did not show the change in time
constexpr int Conflict = 6;          // another card or host holds the address
constexpr int AccessRefused = 7;     // factory access code wrong or missing
} // namespace ScanExit
