/*
 * Runs one bulk address assignment as a sequence of steps on the Qt event loop. A timer polls
 * waitForCards() until the search has settled or time is up, beginPreview() builds the job, and
 * from there the signals of BulkAssignment drive onPreview(), onRowChanged() and onFinished(). The
 * only call to apply() is in onPreview(), after the blocker, dry-run and stop checks. Results and
 * summaries go to the given stream and diagnostics to stderr, so a script can read one without the
 * other. Whichever way a run ends, it passes through end(), which keeps the first exit code.
 */
#include "tools/scan/scanassign.h"

#include "protocol/addresstext.h"
#include "session/cardreachability.h"
#include "session/cardsession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int TickMs = 20;

using Row = BulkAssignment::Row;
using Status = BulkAssignment::Status;

// An empty text stands both for settings that are not known and for address 0; line() turns it
// into "-" and json() into null.
QString settingsText(bool known, const BulkAssignment::Settings &settings)
{
    if (!known)
        return {};
    if (settings.dhcp)
        return QStringLiteral("dhcp");
    return settings.ip == 0 ? QString() : Card::addressText(settings.ip);
}

QString fromText(const Row &row)
{
    return settingsText(row.listed, row.current);
}

QString toText(const Row &row)
{
    return settingsText(row.hasAssignment, row.assigned);
}

// A preview's row that would go is ready; the rest keep their status.
QString resultText(const Row &row, bool preview)
{
    return preview && row.status == Status::Pending ? QStringLiteral("ready") : BulkAssignment::statusName(row.status);
}

// Null instead of "" lets a JSON reader test for a missing value without comparing strings.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

void write(std::FILE *out, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out);
    // Each result as it ends: a script reading the pipe sees it at once.
    std::fflush(out);
}

} // namespace

ScanAssign::ScanAssign(const ScanOptions &options, std::optional<AddressPlan> plan, CardSession &session,
                       QList<AdapterInfo> adapters, NetworkSegmentList segments, std::FILE *out, QObject *parent)
    : QObject(parent)
    , options(options)
    , plan(std::move(plan))
    , session(session)
    , adapters(std::move(adapters))
    , segments(std::move(segments))
    , out(out)
    , bulk(session)
    , timer(new QTimer(this))
{
    clock.start();
    connect(timer, &QTimer::timeout, this, &ScanAssign::waitForCards);
    // A latch: the first finished raw cycle sets it and nothing clears it, while rightsMissing
    // below follows the latest signal. A signal sent before these connections exist would be lost.
    connect(&session, &CardSession::rawSearchFinished, this, [this] { rawCycled = true; });
    connect(&session, &CardSession::captureRightsMissing, this, [this](bool missing) { rightsMissing = missing; });
    connect(&bulk, &BulkAssignment::previewReady, this, &ScanAssign::onPreview);
    connect(&bulk, &BulkAssignment::rowChanged, this, &ScanAssign::onRowChanged);
    connect(&bulk, &BulkAssignment::finished, this, &ScanAssign::onFinished);
}

ScanAssign::~ScanAssign() = default;

void ScanAssign::start()
{
    // The first check comes one tick later, not inside start(), so a caller may still connect to
    // finished() after this call.
    timer->start(TickMs);
}

void ScanAssign::stop()
{
    // A repeated Ctrl-C changes nothing. While the assignment is idle only the flag is set, and
    // the next tick of waitForCards() ends the run; later, cancel() does the work and onFinished()
    // reports it.
    if (stopping)
        return;
    stopping = true;
    if (bulk.state() != BulkAssignment::State::Idle)
        bulk.cancel();
}

void ScanAssign::waitForCards()
{
    // Guards against a late tick, which must neither end the run twice nor start a second preview.
    if (ended || bulk.state() != BulkAssignment::State::Idle)
        return;
    if (stopping) {
        std::fprintf(stderr, "netkite-scan: assign stopped before anything was sent\n");
        end(ScanExit::NoAnswer);
        return;
    }
    // Tested before the cards and the time, so missing rights end the run at once, even when the
    // UDP search has already listed each named card.
    if (session.hasRawSearch() && rightsMissing) {
        std::fprintf(stderr, "netkite-scan: no raw search: capturing on the adapters needs CAP_NET_RAW and "
                             "CAP_NET_ADMIN (run as root, or setcap); nothing sent\n");
        end(ScanExit::NoCaptureRights);
        return;
    }
    const CardList &cards = session.cards();
    QStringList named = options.macs;
    if (plan) {
        for (const AddressPlanRow &row : plan->rows)
            named.append(Card::macText(row.mac));
    }
    // With --unreachable nobody can say beforehand how many cards will turn up, so that mode never
    // counts as complete and waits the full search time. Otherwise the MACs from the options and
    // the plan must all be listed, and one absent card is enough to keep waiting.
    const bool allFound = !options.unreachable
        && std::all_of(named.cbegin(), named.cend(), [&cards](const QString &mac) { return cards.find(mac) != nullptr; });
    // The clock runs from construction, not from start(). The cast comes before the
    // multiplication, so that large values do not overflow an int. With 10 seconds, timeUp turns
    // true at 10000 ms; if the raw cycle or the sweep is still open then, the preview begins
    // regardless once CheckLimitMs more has passed, which bounds the wait.
    const bool timeUp = now() >= qint64(options.seconds) * 1000;
    // The raw search's view of the cards and its capture rights are known
    // after its first cycle; the address check needs the UDP sweep settled.
    if ((allFound || timeUp) && (!session.hasRawSearch() || rawCycled) && session.commander().listSettled())
        beginPreview();
    else if (timeUp && now() >= qint64(options.seconds) * 1000 + CardCommander::CheckLimitMs)
        beginPreview();
}

void ScanAssign::beginPreview()
{
    // Polling is over: from here on only signals of the assignment move the run forward.
    timer->stop();
    BulkAssignment::Job job;
    job.followMs = qint64(options.followSeconds) * 1000;
    // A plan brings its own cards and addresses, so card list, range and DHCP options are read
    // only without one. Its rows keep the order of the file.
    if (plan) {
        job.mode.kind = BulkAssignment::Mode::Kind::Plan;
        job.mode.plan = *plan;
        job.order = BulkAssignment::Order::AsGiven;
    } else {
        if (options.unreachable) {
            for (const Card &card : session.cards().cards()) {
                if (!CardReachability::of(card, adapters).reachable)
                    job.cards.append(card.key);
            }
            // Only this mode can end here with an empty list; a named card that was not found
            // still goes into the job and gets its own row and status.
            if (job.cards.isEmpty()) {
                std::fprintf(stderr, "netkite-scan: no unreachable card answered within %d s; nothing sent\n",
                             options.seconds);
                end(ScanExit::NotFound);
                return;
            }
        } else {
            for (const QString &mac : options.macs)
                job.cards.append(Card::macKey(mac).value_or(0));
        }
        if (options.dhcp) {
            job.mode.kind = BulkAssignment::Mode::Kind::Dhcp;
        } else {
            job.mode.kind = BulkAssignment::Mode::Kind::Range;
            job.mode.range = {options.rangeFirst, options.rangeLast};
            // Mask and gateway become 0 when their text does not parse as a strict IPv4 address.
            job.mode.mask = AddressText::ipv4Strict(options.mask).value_or(0);
            job.mode.gateway = AddressText::ipv4Strict(options.gateway).value_or(0);
        }
    }
    bulk.preview(job);
}

void ScanAssign::onPreview()
{
    // A blocker concerns the whole job, so no rows are printed and exitCodeOf() derives the code
    // from the blocker alone.
    if (bulk.blocker() != BulkAssignment::Blocker::None) {
        std::fprintf(stderr, "netkite-scan: assign: %s; nothing sent\n", qPrintable(bulk.blockerText()));
        end(exitCodeOf(bulk));
        return;
    }
    // Until this line the list is empty and onRowChanged() drops each index as out of range, so
    // row changes during the preview print nothing.
    printed = QList<bool>(bulk.rows().size(), false);
    const QHash<quint32, QList<AddressHolder>> &held = bulk.heldAddresses();
    // QHash has no defined key order; sorting gives the same messages in the same order from run
    // to run.
    QList<quint32> skipped = held.keys();
    std::sort(skipped.begin(), skipped.end());
    for (const quint32 ip : std::as_const(skipped)) {
        // Only the first holder is named when several claim the address; first() relies on the
        // list not being empty.
        const AddressHolder holder = held.value(ip).first();
        std::fprintf(stderr, "netkite-scan: %s skipped: held by the %s %s\n", qPrintable(Card::addressText(ip)),
                     holder.listed ? "card" : "host, which answered the ARP probe,",
                     qPrintable(Card::macText(holder.mac)));
    }
    // DHCP rows are left out because their new address is not known in advance. The segments are
    // widened before apply(), so the search already covers an address when its card moves there.
    QList<quint32> assigned;
    for (const Row &row : bulk.rows()) {
        if (row.hasAssignment && !row.assigned.dhcp && row.assigned.ip != 0)
            assigned.append(row.assigned.ip);
    }
    session.setSegments(CardSession::reaching(segments, assigned));

    // Ends without apply(), and the state stays at Previewed, which exitCodeOf() needs to count
    // pending rows as good. Three rows with two pending give "preview: 3 card(s), 2 to send;
    // nothing sent".
    if (options.dryRun) {
        int ready = 0;
        for (const Row &row : bulk.rows()) {
            print(row, true);
            ready += row.status == Status::Pending ? 1 : 0;
        }
        const QString summary = QStringLiteral("preview: %1 card(s), %2 to send; nothing sent").arg(bulk.rows().size()).arg(ready);
        if (options.json)
            write(out, QJsonDocument(QJsonObject{{QStringLiteral("preview"),
                                                  QJsonObject{{QStringLiteral("cards"), int(bulk.rows().size())},
                                                              {QStringLiteral("ready"), ready}}}})
                           .toJson(QJsonDocument::Compact)
                       + '\n');
        else
            write(out, summary.toUtf8() + '\n');
        end(exitCodeOf(bulk));
        return;
    }
    // What will not be sent has its result now.
    for (int i = 0; i < bulk.rows().size(); ++i)
        onRowChanged(i);
    // Also taken when Ctrl-C arrived during the preview: rows already final were printed just
    // above, and cancel() closes the rest.
    if (stopping || !bulk.canApply()) {
        bulk.cancel();
        // If cancel() did not reach Finished, the summary is written from here; onFinished()
        // returns early should the run have ended already.
        if (bulk.state() != BulkAssignment::State::Finished)
            onFinished();
        return;
    }
    bulk.apply();
}

// Reached both from the signal and from the loop in onPreview(), so a row may come by several
// times. The printed flag lets it out once, and only when its status is final.
void ScanAssign::onRowChanged(int index)
{
    if (options.dryRun || index < 0 || index >= printed.size() || printed.at(index))
        return;
    const Row &row = bulk.rows().at(index);
    if (!BulkAssignment::isFinal(row.status))
        return;
    printed[index] = true;
    print(row, false);
}

void ScanAssign::print(const Row &row, bool preview)
{
    if (options.json)
        write(out, json(row, preview));
    else
        write(out, line(row, preview).toUtf8() + '\n');
}

void ScanAssign::onFinished()
{
    if (ended)
        return;
    const BulkAssignment::Summary summary = bulk.summary();
    if (options.json) {
        const QJsonObject counts{
            {QStringLiteral("confirmed"), summary.confirmed}, {QStringLiteral("noAnswer"), summary.noAnswer},
            {QStringLiteral("unchanged"), summary.unchanged}, {QStringLiteral("skipped"), summary.skipped()},
            {QStringLiteral("conflict"), summary.conflict},   {QStringLiteral("notFound"), summary.notFound},
            {QStringLiteral("cancelled"), summary.cancelled}, {QStringLiteral("elapsedMs"), summary.elapsedMs},
        };
        write(out, QJsonDocument(QJsonObject{{QStringLiteral("summary"), counts}}).toJson(QJsonDocument::Compact) + '\n');
    } else {
        write(out, QStringLiteral("%1 in %2 ms\n").arg(summary.text()).arg(summary.elapsedMs).toUtf8());
    }
    end(exitCodeOf(bulk));
}

// The flag and the code are set before the signal, because a directly connected slot may read
// exitCode() at once. Later calls are ignored, so the first code stands.
void ScanAssign::end(int code)
{
    if (ended)
        return;
    ended = true;
    timer->stop();
    exit = code;
    Q_EMIT finished();
}

QString ScanAssign::line(const Row &row, bool preview)
{
    const auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    // The strings go into one arg() call, which fills the places in a single pass; a "%1" inside a
    // serial is therefore not taken for a place.
    QString text = QStringLiteral("%1 %2: %3 -> %4: %5")
                       .arg(Card::macText(row.mac), orDash(row.serial), orDash(fromText(row)), orDash(toText(row)),
                            resultText(row, preview));
    if (!row.reason.isEmpty())
        text += QStringLiteral(": ") + row.reason;
    // A negative elapsedMs means there is no time to show. 340 appends " (340 ms)".
    if (!preview && row.elapsedMs >= 0)
        text += QStringLiteral(" (%1 ms)").arg(row.elapsedMs);
    return text;
}

// The reason stays a string even when empty, unlike serial, from and to. Compact form keeps each
// object on one line, so output can be read line by line.
QByteArray ScanAssign::json(const Row &row, bool preview)
{
    const QJsonObject object{
        {QStringLiteral("mac"), Card::macText(row.mac)},
        {QStringLiteral("serial"), textOrNull(row.serial)},
        {QStringLiteral("from"), textOrNull(fromText(row))},
        {QStringLiteral("to"), textOrNull(toText(row))},
        {QStringLiteral("result"), resultText(row, preview)},
        {QStringLiteral("reason"), row.reason},
        {QStringLiteral("elapsedMs"), !preview && row.elapsedMs >= 0 ? QJsonValue(row.elapsedMs) : QJsonValue()},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

int ScanAssign::exitCodeOf(const BulkAssignment &bulk)
{
    switch (bulk.blocker()) {
    case BulkAssignment::Blocker::None:
        break;
    case BulkAssignment::Blocker::NoCards:
        return ScanExit::NotFound;
    case BulkAssignment::Blocker::PlanMalformed:
    case BulkAssignment::Blocker::RangeRefused:
        return ScanExit::BadArguments;
    }
    // Decides what Pending means: ready to go in a preview, but not sent in any later state.
    const bool preview = bulk.state() == BulkAssignment::State::Previewed;
    bool held = false;
    bool unsent = false;
    bool notFound = false;
    for (const Row &row : bulk.rows()) {
        // No default case, so a compiler that checks enum switches can point here when a status is
        // added.
        switch (row.status) {
        case Status::Conflict:
        case Status::Unchecked:
        case Status::Refused:
            held = true;
            break;
        case Status::NoAnswer:
        case Status::Cancelled:
        case Status::Queued:
        case Status::Sent:
            unsent = true;
            break;
        case Status::Pending:
            unsent = unsent || !preview;
            break;
        case Status::NotFound:
            notFound = true;
            break;
        case Status::Confirmed:
        case Status::Unchanged:
            break;
        }
    }
    // The worst outcome wins, whatever the row order: rows Confirmed, NotFound and NoAnswer set
    // unsent and notFound, and give NoAnswer. No rows at all give Ok.
    return held ? ScanExit::Conflict : unsent ? ScanExit::NoAnswer : notFound ? ScanExit::NotFound : ScanExit::Ok;
}
