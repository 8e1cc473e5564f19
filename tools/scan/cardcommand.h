#pragma once

#include "session/cardoutcome.h"
#include "session/cardrequest.h"
#include "tools/scan/scanoptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class CardSession;
class QTimer;

// What became of one command of netkite-scan.
struct CommandOutcome
{
    enum class Result {
        Confirmed,
        BadArguments,
        NoCaptureRights,
        NotFound,
        NoAnswer,
        Conflict,
        Unchecked,   // the address check got no answer; nothing sent
        MacShared,   // two devices behind one adapter share the MAC and would both take it; nothing sent
        AccessRefused,
    };

    Result result = Result::NotFound;
    QString reason;          // one line, never the access code
    QString ip;              // confirmed: where the card answered; otherwise its address when found
    QString conflictMac;     // Conflict: who holds the address (empty: this PC)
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

// One command of netkite-scan on the session's commander: waits until the
// card is listed (and the raw search has finished a cycle, so that its
// capture rights and its view of the card are known; a card heard on the wire
// for a few cycles more, so that two devices taking turns with its MAC show),
// hands the command to the commander, and words its outcome for the command
// line. Lives on the main thread.
class CardCommand : public QObject
{
    Q_OBJECT

public:
    // Raw search cycles a card heard on the wire is watched before its
    // command: two devices with one MAC behind one adapter show by the third
    // search both answer (about a second).
    static constexpr int TurnWatchCycles = 3;

    // Connects to the session: construct it before the session starts.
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
    // The command line's command as the commander takes it.
    static CardRequest requestFor(const ScanOptions &options, quint64 mac);

Q_SIGNALS:
    void finished();

private:
    void lookForCard();
    void onStage(int id, int stage);
    void onFinished(int id, const CardOutcome &outcome);
    void finish(CommandOutcome::Result result, const QString &reason);
    void note(const QString &text) const;
    QString confirmation(const CardOutcome &outcome) const;
    qint64 now() const { return clock.elapsed(); }

    const ScanOptions options;
    CardSession &session;
    QTimer *timer;
    QElapsedTimer clock;
    bool finding = true;
    bool ended = false;
    CommandOutcome done;

    bool rawCycled = false;            // the raw search finished a cycle: its capture rights are known
    int rawCycles = 0;                 // raw search cycles finished
    int heardOnWireAt = -1;            // rawCycles when the card was first listed as heard on the wire
    bool rightsMissing = false;
    int commandId = 0;
};
