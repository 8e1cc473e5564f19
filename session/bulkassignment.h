#pragma once

#include "session/addressallocator.h"
#include "session/addressplan.h"
#include "session/card.h"
#include "session/cardcommander.h"
#include "session/cardoutcome.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class CardList;
class CardSession;
class QTimer;

// The wire's answer to an ARP probe for one address: who claimed it.
struct AddressProbeAnswer
{
    quint32 ip = 0;              // host order
    QList<quint64> claimants;    // the MACs that answered for it
    bool probed = false;         // false: no adapter was open to ask on

    bool operator==(const AddressProbeAnswer &other) const
    {
        return ip == other.ip && claimants == other.claimants && probed == other.probed;
    }
};

// Network settings for many cards in one job: a range of fixed addresses,
// DHCP for all, or a plan's rows. Used alike by the window and netkite-scan.
//
// preview() checks everything first, without holding its thread: the listed
// cards holding an address, and one ARP probe batch on the open adapters for
// every address concerned. A range skips a held address and uses the next;
// a plan row whose address is held is a conflict. A card that has what it
// would get already is unchanged; a plan row whose MAC is not listed is not
// found; a malformed plan or a refused range gives no rows to apply at all.
//
// apply() hands each card's command to the CardCommander as a single change
// goes (network settings to both workers, followed by MAC until the card
// shows them or its follow time ends), a bounded number at a time; the
// commander re-checks the listed cards but does not probe again. cancel()
// sends nothing more; cards already sent are still followed and reported.
class BulkAssignment : public QObject
{
    Q_OBJECT

public:
    // Commands handed to the commander and not yet finished, at most.
    static constexpr int DefaultMaxInFlight = 64;
    // How long the preview waits for the probe batch's answer (and for the
    // first UDP sweep to settle) before calling the check unknown.
    static constexpr qint64 PreviewLimitMs = 10000;

    enum class State {
        Idle,         // nothing previewed yet
        Previewing,   // the check is under way
        Previewed,    // rows are ready; canApply() says whether any may go
        Applying,
        Finished,     // every row has its final status
    };

    // A row's place in the job. The final ones are all but Pending, Queued
    // and Sent.
    enum class Status {
        Pending,      // previewed, to be sent on apply()
        Queued,       // applying: waits for a free place among those in flight
        Sent,         // handed to the workers; followed by MAC
        Confirmed,    // the card answered with its new settings
        NoAnswer,     // it did not within the follow time
        Conflict,     // another device holds the address; not sent
        Unchanged,    // it has what it would get; not sent
        NotFound,     // a plan row whose MAC is not listed; not sent
        Refused,      // nothing to send: no address left for it, the PC's own address, or a value the card may not take
        Unchecked,    // a part of the address check got no answer; not sent
        Cancelled,    // cancel() came before it was sent; not sent
    };

    enum class Order {
        ByMac,        // ascending MAC
        AsGiven,      // the cards' order as given, or the plan's rows
    };

    struct Mode
    {
        enum class Kind { Range, Dhcp, Plan };
        Kind kind = Kind::Range;
        // Range: addresses from first on, with the mask and gateway of all.
        AddressAllocator::Range range;
        quint32 mask = 0;
        quint32 gateway = 0;
        // Plan: the file as read. Its rows name the cards.
        AddressPlan plan;
    };

    struct Job
    {
        QList<quint64> cards;    // Range and Dhcp: the list's keys (Card::key); Plan ignores them
        Mode mode;
        Order order = Order::ByMac;
        qint64 followMs = 15000;   // per card, from its sending
        int maxInFlight = DefaultMaxInFlight;
    };

    // One card's network settings, host order.
    struct Settings
    {
        bool dhcp = false;
        quint32 ip = 0;          // 0: none (fixed) or unknown
        quint32 mask = 0;
        quint32 gateway = 0;

        bool operator==(const Settings &other) const
        {
            return dhcp == other.dhcp && (dhcp || (ip == other.ip && mask == other.mask && gateway == other.gateway));
        }
    };

    struct Row
    {
        quint64 key = 0;           // the list's key; a plan row's MAC when not listed
        quint64 mac = 0;
        int planLine = 0;          // Plan: the row's line in the file
        bool listed = false;
        QString serial;
        Settings current;          // as listed at the preview
        Settings assigned;         // what it is to get (ip 0 and not dhcp: nothing)
        bool hasAssignment = false;
        CardOutcome::Check check = CardOutcome::Check::NotRun;   // of a fixed address
        QList<AddressHolder> holders;                             // Held: who
        Status status = Status::Pending;
        // A sentence on the status when it needs one (who holds it, why it
        // was refused, what the card showed); translated.
        QString reason;
        // From apply() to the final status; -1 before.
        qint64 elapsedMs = -1;
        // For the report: as it answered (Confirmed) or as listed at the end.
        std::optional<Card> card;
        int commandId = 0;         // the commander's, while Sent
    };

    // What stops a preview from giving anything to apply.
    enum class Blocker {
        None,
        NoCards,        // the job names no card
        PlanMalformed,  // planErrors() holds at least one error
        RangeRefused,   // rangeRefusal() says why (TooFewAddresses: missingAddresses())
    };

    struct Summary
    {
        int total = 0;
        int confirmed = 0;
        int noAnswer = 0;
        int unchanged = 0;
        int conflict = 0;
        int notFound = 0;
        int refused = 0;       // Refused and Unchecked
        int cancelled = 0;
        qint64 elapsedMs = 0;  // apply() to the last final status

        // Every card that was not sent: conflicts, not found, refused, cancelled.
        int skipped() const { return conflict + notFound + refused + cancelled; }
        // "3 confirmed, 1 no answer, 2 skipped", translated.
        QString text() const;
    };

    // Works on the session's list and commander; the probes go to its raw
    // worker.
    explicit BulkAssignment(CardSession &session, QObject *parent = nullptr);
    // Without a session (tests): probeRequested() asks, addressesProbed()
    // answers; the commander tells whether the wire can be asked.
    BulkAssignment(const CardList &cards, CardCommander &commander, QObject *parent = nullptr);
    ~BulkAssignment() override;

    // Starts the check of job; previewReady() follows, never from inside this
    // call. Again after a preview (another mode, other cards) starts anew;
    // refused while applying (false).
    bool preview(const Job &job);
    // Sends every Pending row; false (nothing sent) unless Previewed and canApply().
    bool apply();
    // Sends nothing more: Queued rows turn Cancelled (Pending ones too, before
    // apply()); Sent ones are still followed.
    void cancel();

    State state() const { return current; }
    const Job &job() const { return currentJob; }
    const QList<Row> &rows() const { return entries; }
    int rowOf(quint64 key) const;

    Blocker blocker() const { return blocking; }
    const QList<AddressPlanError> &planErrors() const { return currentJob.mode.plan.errors; }
    AddressAllocator::Refusal rangeRefusal() const { return allocationRefusal; }
    int missingAddresses() const { return missing; }
    // Range: the addresses of the range skipped as held, with their holders.
    const QHash<quint32, QList<AddressHolder>> &heldAddresses() const { return held; }
    // Previewed with no blocker and at least one row to send.
    bool canApply() const;
    // The preview holds a conflict, an unchecked row, a refused row or a not
    // found one, or a blocker.
    bool previewHasProblems() const;
    Summary summary() const;

    // The report: the card export's columns (protocol/cardcsv) and "Status",
    // one line per row, same encoding (BOM, CRLF, formula guard).
    QByteArray reportDocument() const;
    // False with a sentence in *error when the file could not be written.
    bool writeReport(const QString &path, QString *error = nullptr) const;

    // The operator's word for a status and a blocker, translated; the
    // English name is for files and the command line.
    static QString statusText(Status status);
    static QString statusName(Status status);
    QString blockerText() const;
    static bool isFinal(Status status);

public Q_SLOTS:
    // The raw search's answers to probeRequested(), in any number of calls.
    void addressesProbed(const QList<AddressProbeAnswer> &answers);
    // Moves the preview on by the commander's clock; a timer calls it while
    // the check runs.
    void poll();

Q_SIGNALS:
    // Asks the raw search to probe these addresses (host order) at once.
    void probeRequested(const QList<quint32> &addresses);
    void previewReady();
    void rowChanged(int row);
    // Rows with their final status, of those that were to be sent.
    void progress(int done, int total);
    void finished(const BulkAssignment::Summary &summary);

private:
    void reset(const Job &job);
    void buildRows();
    AddressAllocator::Allocation allocate() const;
    // The fixed addresses the rows would take that the wire has not yet
    // answered for.
    QList<quint32> addressesToCheck() const;
    void requestProbes();
    // Who holds each address concerned: listed cards and hosts that answered
    // the probe, other than a job card at its own current address.
    void noteHolders();
    void judge(bool overdue);
    void judgeAddress(Row &row, bool overdue);
    static void setRowStatus(Row &row, Status status);
    void endPreview();
    int pendingCount() const;
    void submitNext();
    void onStage(int id, CardCommander::Stage stage);
    void onCommandFinished(int id, const CardOutcome &outcome);
    void finishIfDone();
    qint64 now() const;

    const CardList &list;
    CardCommander &commander;
    QTimer *timer;
    State current = State::Idle;
    Job currentJob;
    QList<Row> entries;
    Blocker blocking = Blocker::None;
    AddressAllocator::Refusal allocationRefusal = AddressAllocator::Refusal::None;
    int missing = 0;
    QHash<quint32, QList<AddressHolder>> held;
    // The preview's probes: asked in this round, and answered (by address).
    QList<quint32> probing;
    QHash<quint32, AddressProbeAnswer> answers;
    qint64 roundStartMs = 0;
    qint64 applyStartMs = 0;
    qint64 lastFinalMs = 0;
    int nextQueued = 0;       // the next row to look at for submitting
    int inFlight = 0;         // submitted, no outcome yet
    int toSend = 0;
    int done = 0;
    int submittingRow = -1;   // the row whose submit() runs now
    QHash<int, int> rowByCommand;
};

Q_DECLARE_METATYPE(AddressProbeAnswer)
Q_DECLARE_METATYPE(BulkAssignment::Summary)
