#pragma once

#include "protocol/cardfollower.h"
#include "protocol/devicecommand.h"
#include "protocol/recarp.h"
#include "session/cardlist.h"
#include "session/cardoutcome.h"
#include "session/cardrequest.h"
#include "session/changelog.h"
#include "session/reportpath.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

// Runs the commands for the cards of one list, one rule for every user:
// checks a fixed address first (refused outright when it is the PC's own or
// its network's own or broadcast address; then the listed cards and the raw
// search's ARP probe, asynchronously; a part that got no answer leaves it
// unknown, which is asked about or refused like a holder), hands network
// settings to both searches and every other command to the one that
// reported the card last (the UDP search then searches again at once; UDP
// only to where the card itself answered it), follows the card by MAC until
// it shows the change, and tells one outcome per command. It talks to the
// workers only through its signals and slots (wired by CardSession).
class CardCommander : public QObject
{
    Q_OBJECT

public:
    enum class Stage { Checking, Sent, Executed };

    static constexpr int TickMs = 20;
    // After the first UDP sweep has gone out, how long replies from its far
    // end may still be on their way before the list counts as complete.
    static constexpr qint64 SweepSettleMs = 500;
    // The raw address check listens for a second on a tick of its own; the
    // rest leaves room for ticks busy with follow-up exchanges before it.
    static constexpr qint64 CheckLimitMs = 5000;

    // rawSearch: whether a raw search runs to send through and to probe with.
    CardCommander(const CardList &cards, bool rawSearch, QObject *parent = nullptr);
    ~CardCommander() override;

    // A monotonic clock in ms (tests); the default runs from construction.
    void setClock(std::function<qint64()> clock);
    // That clock now: the users of the commander time their work by it.
    qint64 currentTime() const { return clock(); }
    // The PC's own IPv4 addresses (host order), asked at each submit: a card
    // is never given one. None by default.
    using AddressSource = std::function<QList<quint32>()>;
    void setLocalAddresses(AddressSource source);
    // Where each command handed to the workers is written down, and its
    // result once known; none (the default) writes nothing, so that a test's
    // session leaves the user's data alone. Not owned: it outlives the
    // commander. A command refused before sending is not written: nothing
    // went to the card.
    void setChangeLog(ChangeLog *log) { changeLog = log; }

    // Starts a command; its outcome follows with finished(), never from
    // inside this call. Returns the command's id.
    int submit(const CardRequest &request);
    // The user's answer to addressInUse or addressUnchecked: send anyway, or not.
    void answer(int id, bool send);
    int activeCount() const { return int(active.size()); }
    // Whether a fixed address's check asks the wire too: a raw search runs and
    // has the rights to capture.
    bool probesWire() const { return rawSearch && !captureRightsMissing; }
    // The PC's own addresses now (host order); a card is never given one.
    QList<quint32> ownAddresses() const { return localAddresses ? localAddresses() : QList<quint32>(); }
    // The first UDP sweep has ended and its replies have had time to come
    // in: a card that holds an address is listed.
    bool listSettled() const;

public Q_SLOTS:
    // Every report, after the card list has merged it.
    void observe(const recARP &reply, const ReportPath &path);
    // A worker has sent a command's frames or datagram to targetMac.
    void commandSent(ReportPath::Carrier carrier, DevOperators op, const QString &targetMac);
    // The raw search's answer to probeRequested.
    void addressProbed(const QString &ip, const QStringList &claimants, bool probed);
    void udpSweepFinished();
    // Without capture rights the raw search reaches no adapter: the check is
    // then the listed cards only, as without a raw search.
    void setCaptureRightsMissing(bool missing);
    // Moves every command on by the clock; a timer calls it while any runs.
    void poll();

Q_SIGNALS:
    void sendRequested(ReportPath::Carrier carrier, const DeviceCommand &command);
    void probeRequested(const QString &ip);
    void stageReached(int id, CardCommander::Stage stage);
    void addressInUse(int id, const QList<AddressHolder> &holders);
    // AskWhenHeld: no holder found, but a part of the check got no answer.
    void addressUnchecked(int id, const CheckGaps &gaps);
    void finished(int id, const CardOutcome &outcome);

private:
    enum class Phase { Refusing, Checking, Asking, Following };
    struct Command
    {
        int id = 0;
        CardRequest request;
        Card card;                         // as listed when submitted
        Phase phase = Phase::Refusing;
        qint64 startMs = 0;
        qint64 checkStartMs = 0;
        bool probeWanted = false;
        bool probeRan = false;
        std::optional<QStringList> claimants;
        DeviceCommand sent;
        bool executed = false;
        std::optional<CardFollower> follower;
        CardOutcome outcome;
        QString logId;                     // its sent line in the change log
    };

    Command *find(int id);
    // Why a fixed address can never be taken, before anything is asked.
    CardOutcome::Refusal addressRefusal(const CardRequest &request) const;
    void beginCheck(Command &command);
    // True when the command left the Checking phase.
    bool finishCheck(Command &command);
    void send(Command &command);
    void finish(int id, CardOutcome::Result result);
    void logSent(Command &command, bool toRaw, bool toUdp);
    void schedule();
    qint64 now() const { return clock(); }

    const CardList &list;
    const bool rawSearch;
    std::function<qint64()> clock;
    AddressSource localAddresses;
    ChangeLog *changeLog = nullptr;
    QTimer *timer;
    QList<Command> active;
    int nextId = 1;
    bool captureRightsMissing = false;
    int sweepsFinished = 0;
    qint64 firstSweepEndMs = -1;

public:
    // Drops a command where it stands: nothing more is sent for it and no
    // finished() follows (its window has closed). False when none runs.
    bool cancel(int id);
};

Q_DECLARE_METATYPE(CardCommander::Stage)
