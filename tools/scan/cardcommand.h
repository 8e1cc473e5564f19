#pragma once

#include "protocol/cardfollower.h"
#include "protocol/devicecommand.h"
#include "protocol/recarp.h"
#include "tools/scan/scanoptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CardList;
class CardSession;
class IPSearch_Thread;
class Search_UdpThread;
class QTimer;

// What became of one command of netkite-scan.
struct CommandOutcome
{
    enum class Result { Confirmed, BadArguments, NoCaptureRights, NotFound, NoAnswer, Conflict, AccessRefused };

    Result result = Result::NotFound;
    QString reason;          // one line, never the access code
    QString ip;              // confirmed: where the card answered; otherwise its address when found
    QString conflictMac;     // Conflict: who holds the address
    QStringList sentVia;     // "udp", "raw": the workers the command was handed to
    QStringList seenVia;     // "UDP" and/or the raw adapters the card was reported on
    qint64 elapsedMs = 0;

    static QString resultName(Result result);
    int exitCode() const;
    // One JSON object on one line (README, "Configuring from the command line").
    QByteArray toJson(const ScanOptions &options) const;
    // "set-network 02-4e-4b-00-00-01: confirmed: the card answers at ..."
    QString line(const ScanOptions &options) const;
};

// One command on the workers the listing runs, as the window sends it: find
// the card by its MAC, check a fixed address for a holder, hand the command
// to the worker that reported the card last (network settings: to both),
// then follow the card until it shows the change. Lives on the main thread;
// the raw worker's signals reach it queued, in the order they were sent.
class CardCommand : public QObject
{
    Q_OBJECT

public:
    // Connects to the session's workers: construct it before they start.
    CardCommand(const ScanOptions &options, CardSession &session, QObject *parent = nullptr);
    ~CardCommand() override;

    // Starts the look for the card; finished() follows. The clock runs from
    // construction.
    void start();
    const CommandOutcome &outcome() const { return done; }

    // The UDP segments the command searches: the given ones, and a fixed
    // address asked for, so that a card already there is found before the
    // command and the card itself after it.
    static NetworkSegmentList segmentsFor(const ScanOptions &options, const NetworkSegmentList &segments);

Q_SIGNALS:
    void finished();

private:
    enum class Phase { Finding, Checking, Following, Done };

    void tick();
    void lookForCard();
    void beginCheck();
    void finishCheck();
    void send();
    void followCard();
    void onReport(const recARP &reply, int source);
    void onExecuted();
    void onProbed(const QString &ip, const QStringList &claimants, bool probed);
    void finish(CommandOutcome::Result result, const QString &reason);
    void note(const QString &text) const;
    CardFollower::Target followTarget(const QString &cardMac) const;
    QString confirmation() const;
    qint64 now() const { return clock.elapsed(); }

    const ScanOptions options;
    CardList &results;
    Search_UdpThread &udp;
    IPSearch_Thread *raw;
    QTimer *timer;
    QElapsedTimer clock;
    Phase phase = Phase::Finding;
    CommandOutcome done;

    bool rawCycled = false;            // the raw worker finished a search: its capture rights are known
    bool rightsMissing = false;
    int sweepsFinished = 0;
    qint64 firstSweepEndMs = -1;

    QString cardMac;                   // as the card reported it
    qint64 checkStartMs = 0;
    bool probeWanted = false;
    std::optional<QStringList> probeClaimants;

    DeviceCommand sent;
    bool executed = false;             // a worker has sent the command
    std::unique_ptr<CardFollower> follower;
};
