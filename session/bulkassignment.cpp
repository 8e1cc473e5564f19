#include "session/bulkassignment.h"

#include "core/logcategories.h"
#include "protocol/cardcsv.h"
#include "session/cardcommander.h"
#include "session/cardlist.h"
#include "session/cardrequest.h"
#include "session/cardsession.h"
#include "session/cardvalues.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int PollMs = 20;
constexpr quint64 SixOctets = Q_UINT64_C(0xffffffffffff);

QString ipText(quint32 ip)
{
    return Card::addressText(ip);
}

BulkAssignment::Settings settingsOf(const Card &card)
{
    return {card.dhcp, card.ip, card.mask, card.gateway};
}

QString holdersText(quint32 ip, const QList<AddressHolder> &holders)
{
    const AddressHolder &first = holders.first();
    return first.listed
        ? QCoreApplication::translate("BulkAssignment", "%1 is held by the card %2").arg(ipText(ip), Card::macText(first.mac))
        : QCoreApplication::translate("BulkAssignment", "%1 is held by the host %2, which answered the ARP probe")
              .arg(ipText(ip), Card::macText(first.mac));
}

} // namespace

BulkAssignment::BulkAssignment(CardSession &session, QObject *parent)
    : BulkAssignment(session.cards(), session.commander(), parent)
{
    connect(this, &BulkAssignment::probeRequested, &session, &CardSession::probeAddresses);
    connect(&session, &CardSession::addressesProbed, this, &BulkAssignment::addressesProbed);
}

BulkAssignment::BulkAssignment(const CardList &cards, CardCommander &commander, QObject *parent)
    : QObject(parent)
    , list(cards)
    , commander(commander)
    , timer(new QTimer(this))
{
    qRegisterMetaType<AddressProbeAnswer>();
    qRegisterMetaType<QList<AddressProbeAnswer>>();
    qRegisterMetaType<BulkAssignment::Summary>();
    timer->setInterval(PollMs);
    connect(timer, &QTimer::timeout, this, &BulkAssignment::poll);
    connect(&commander, &CardCommander::stageReached, this, &BulkAssignment::onStage);
    connect(&commander, &CardCommander::finished, this, &BulkAssignment::onCommandFinished);
}

BulkAssignment::~BulkAssignment()
{
    // Commands still followed belong to a job nobody watches any more: the
    // commander drops them (their log lines say so) rather than report them
    // to no one.
    for (auto it = rowByCommand.cbegin(); it != rowByCommand.cend(); ++it)
        commander.cancel(it.key());
}

qint64 BulkAssignment::now() const
{
    return commander.currentTime();
}

bool BulkAssignment::preview(const Job &job)
{
    if (current == State::Applying)
        return false;
    reset(job);
    current = State::Previewing;
    buildRows();
    // The listed holders count from the first round of probes on.
    noteHolders();
    if (blocking == Blocker::None && currentJob.mode.kind == Mode::Kind::Range) {
        const AddressAllocator::Allocation allocation = allocate();
        if (allocation.isRefused()) {
            blocking = Blocker::RangeRefused;
            allocationRefusal = allocation.refusal;
            missing = allocation.missing;
        }
    }
    if (blocking != Blocker::None) {
        // Told on the next turn of the event loop, after the caller returns.
        QMetaObject::invokeMethod(this, &BulkAssignment::endPreview, Qt::QueuedConnection);
        return true;
    }
    requestProbes();
    timer->start();
    return true;
}

void BulkAssignment::reset(const Job &job)
{
    timer->stop();
    currentJob = job;
    if (currentJob.maxInFlight < 1)
        currentJob.maxInFlight = 1;
    entries.clear();
    blocking = Blocker::None;
    allocationRefusal = AddressAllocator::Refusal::None;
    missing = 0;
    held.clear();
    probing.clear();
    answers.clear();
    roundStartMs = 0;
    applyStartMs = 0;
    lastFinalMs = 0;
    nextQueued = 0;
    inFlight = 0;
    toSend = 0;
    done = 0;
    rowByCommand.clear();
}

void BulkAssignment::buildRows()
{
    const Mode &mode = currentJob.mode;
    QSet<quint64> seen;
    const auto addRow = [this, &seen](quint64 key, int planLine) -> Row * {
        if (seen.contains(key))
            return nullptr;
        seen.insert(key);
        Row row;
        row.key = key;
        row.mac = key & SixOctets;
        row.planLine = planLine;
        if (const Card *card = list.find(key)) {
            row.key = card->key;
            row.mac = card->mac;
            row.listed = true;
            row.serial = card->serial;
            row.current = settingsOf(*card);
            row.card = *card;
        } else {
            row.status = Status::NotFound;
            row.reason = tr("no card with this MAC is listed");
        }
        entries.append(row);
        return &entries.last();
    };
    if (mode.kind == Mode::Kind::Plan) {
        if (!mode.plan.isUsable()) {
            blocking = Blocker::PlanMalformed;
            return;
        }
        for (const AddressPlanRow &planRow : mode.plan.rows) {
            Row *row = addRow(planRow.mac, planRow.line);
            if (row == nullptr)
                continue;
            row->assigned = {planRow.dhcp, planRow.dhcp ? 0 : planRow.ip, planRow.dhcp ? 0 : planRow.mask,
                             planRow.dhcp ? 0 : planRow.gateway};
            row->hasAssignment = true;
        }
    } else {
        for (const quint64 key : currentJob.cards)
            addRow(key, 0);
        if (mode.kind == Mode::Kind::Dhcp) {
            for (Row &row : entries) {
                row.assigned = {true, 0, 0, 0};
                row.hasAssignment = true;
            }
        }
    }
    if (currentJob.order == Order::ByMac) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Row &a, const Row &b) { return a.mac != b.mac ? a.mac < b.mac : a.key < b.key; });
    }
    if (entries.isEmpty())
        blocking = Blocker::NoCards;
}

AddressAllocator::Allocation BulkAssignment::allocate() const
{
    AddressAllocator::Request request;
    for (const Row &row : entries) {
        if (row.listed)
            request.cards.append({row.key, row.current.dhcp, row.current.ip, row.current.mask, row.current.gateway});
    }
    const Mode &mode = currentJob.mode;
    request.range = mode.range;
    request.mask = mode.mask;
    request.gateway = mode.gateway;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        request.held.insert(it.key());
    const QList<quint32> own = commander.ownAddresses();
    request.own = QSet<quint32>(own.cbegin(), own.cend());
    return AddressAllocator::allocate(request);
}

QList<quint32> BulkAssignment::addressesToCheck() const
{
    QList<quint32> addresses;
    const Mode &mode = currentJob.mode;
    if (mode.kind == Mode::Kind::Dhcp)
        return addresses;
    if (mode.kind == Mode::Kind::Range) {
        const AddressAllocator::Allocation allocation = allocate();
        for (const AddressAllocator::Allotment &allotment : allocation.allotments) {
            if (!allotment.unchanged && !answers.contains(allotment.ip))
                addresses.append(allotment.ip);
        }
        return addresses;
    }
    for (const Row &row : entries) {
        if (row.listed && !row.assigned.dhcp && !answers.contains(row.assigned.ip) && !addresses.contains(row.assigned.ip))
            addresses.append(row.assigned.ip);
    }
    return addresses;
}

void BulkAssignment::requestProbes()
{
    roundStartMs = now();
    probing.clear();
    if (!commander.probesWire())
        return;
    probing = addressesToCheck();
    if (!probing.isEmpty())
        Q_EMIT probeRequested(probing);
}

void BulkAssignment::addressesProbed(const QList<AddressProbeAnswer> &probed)
{
    if (current != State::Previewing)
        return;
    for (const AddressProbeAnswer &answer : probed) {
        if (probing.contains(answer.ip))
            answers.insert(answer.ip, answer);
    }
}

void BulkAssignment::poll()
{
    if (current != State::Previewing) {
        timer->stop();
        return;
    }
    const bool answered = std::all_of(probing.cbegin(), probing.cend(), [this](quint32 ip) { return answers.contains(ip); });
    const bool overdue = now() - roundStartMs >= PreviewLimitMs;
    // A card that holds an address is listed once the first UDP sweep has
    // had its replies.
    if ((!answered || !commander.listSettled()) && !overdue)
        return;
    noteHolders();
    // Addresses found held move a range's allotment on: the ones it takes
    // instead are probed in another round, until every one is answered.
    if (currentJob.mode.kind == Mode::Kind::Range && commander.probesWire() && !overdue && !allocate().isRefused()
        && !addressesToCheck().isEmpty()) {
        requestProbes();
        return;
    }
    timer->stop();
    judge(overdue);
    endPreview();
}

void BulkAssignment::noteHolders()
{
    // A job card answering for its own current address holds it for itself
    // only: the allocator leaves such addresses to their cards.
    QHash<quint64, quint32> jobAddress;
    for (const Row &row : entries) {
        if (row.listed)
            jobAddress.insert(row.mac, row.current.ip);
    }
    const auto ownsIt = [&jobAddress](quint64 mac, quint32 ip) {
        const auto it = jobAddress.constFind(mac);
        return it != jobAddress.cend() && it.value() == ip;
    };
    held.clear();
    QList<quint32> addresses = answers.keys();
    for (const Row &row : entries) {
        if (row.hasAssignment && !row.assigned.dhcp && !addresses.contains(row.assigned.ip))
            addresses.append(row.assigned.ip);
    }
    if (currentJob.mode.kind == Mode::Kind::Range) {
        // Every listed card in the range holds its address too.
        const AddressAllocator::Range &range = currentJob.mode.range;
        for (const Card &card : list.cards()) {
            if (qint64(card.ip) >= qint64(range.first) && qint64(card.ip) <= range.last && card.ip != 0
                && !addresses.contains(card.ip))
                addresses.append(card.ip);
        }
    }
    for (const quint32 ip : std::as_const(addresses)) {
        QList<AddressHolder> holders;
        for (const quint64 mac : list.holdersOf(ip, 0)) {
            if (!ownsIt(mac, ip))
                holders.append({mac, true});
        }
        for (const quint64 mac : answers.value(ip).claimants) {
            if (ownsIt(mac, ip) || holders.contains(AddressHolder{mac, true}) || holders.contains(AddressHolder{mac, false}))
                continue;
            holders.append({mac, false});
        }
        if (!holders.isEmpty())
            held.insert(ip, holders);
    }
}

void BulkAssignment::judge(bool overdue)
{
    switch (currentJob.mode.kind) {
    case Mode::Kind::Range: {
        // Only the held addresses of the range were skipped.
        const AddressAllocator::Range &range = currentJob.mode.range;
        for (auto it = held.begin(); it != held.end();) {
            if (qint64(it.key()) < qint64(range.first) || qint64(it.key()) > range.last)
                it = held.erase(it);
            else
                ++it;
        }
        const AddressAllocator::Allocation allocation = allocate();
        if (allocation.isRefused()) {
            blocking = Blocker::RangeRefused;
            allocationRefusal = allocation.refusal;
            missing = allocation.missing;
            return;
        }
        QHash<quint64, AddressAllocator::Allotment> byKey;
        for (const AddressAllocator::Allotment &allotment : allocation.allotments)
            byKey.insert(allotment.mac, allotment);
        for (Row &row : entries) {
            if (!row.listed)
                continue;
            const AddressAllocator::Allotment allotment = byKey.value(row.key);
            row.assigned = {false, allotment.ip, currentJob.mode.mask, currentJob.mode.gateway};
            row.hasAssignment = true;
            if (allotment.unchanged)
                setRowStatus(row, Status::Unchanged);
            else
                judgeAddress(row, overdue);
        }
        break;
    }
    case Mode::Kind::Plan: {
        const QList<quint32> own = commander.ownAddresses();
        for (Row &row : entries) {
            if (!row.listed)
                continue;
            if (row.current == row.assigned) {
                setRowStatus(row, Status::Unchanged);
            } else if (!row.assigned.dhcp && own.contains(row.assigned.ip)) {
                row.status = Status::Refused;
                row.reason = tr("%1 is an address of this PC").arg(ipText(row.assigned.ip));
            } else if (!row.assigned.dhcp) {
                judgeAddress(row, overdue);
            }
        }
        break;
    }
    case Mode::Kind::Dhcp:
        for (Row &row : entries) {
            if (row.listed && row.current.dhcp)
                setRowStatus(row, Status::Unchanged);
        }
        break;
    }
}

void BulkAssignment::judgeAddress(Row &row, bool overdue)
{
    const quint32 ip = row.assigned.ip;
    const QList<AddressHolder> holders = held.value(ip);
    const bool wire = commander.probesWire();
    const auto answer = answers.constFind(ip);
    if (!holders.isEmpty()) {
        row.check = CardOutcome::Check::Held;
        row.holders = holders;
        // A range has skipped it already; a plan row asked for it.
        row.status = Status::Conflict;
        row.reason = holdersText(ip, holders);
        return;
    }
    if (!commander.listSettled() && overdue) {
        row.check = CardOutcome::Check::Unknown;
        row.status = Status::Unchecked;
        row.reason = tr("the UDP search had not settled: a card holding %1 may not be listed yet").arg(ipText(ip));
        return;
    }
    if (!wire) {
        // The listed cards are all there is to ask: unknown, but nothing
        // went unanswered, as for a single change.
        row.check = CardOutcome::Check::Unknown;
        row.reason = tr("no raw search runs to ask the wire: only the listed cards were checked");
        return;
    }
    if (answer == answers.cend()) {
        row.check = CardOutcome::Check::Unknown;
        row.status = Status::Unchecked;
        row.reason = tr("the ARP probe for %1 had no answer in time").arg(ipText(ip));
        return;
    }
    if (!answer->probed) {
        row.check = CardOutcome::Check::Unknown;
        row.status = Status::Unchecked;
        row.reason = tr("no adapter was open to send the ARP probe for %1 on").arg(ipText(ip));
        return;
    }
    row.check = CardOutcome::Check::Free;
}

void BulkAssignment::setRowStatus(Row &row, Status status)
{
    row.status = status;
    row.reason.clear();
}

void BulkAssignment::endPreview()
{
    if (current != State::Previewing)
        return;
    current = State::Previewed;
    int conflicts = 0;
    for (const Row &row : std::as_const(entries))
        conflicts += row.status == Status::Conflict ? 1 : 0;
    qCInfo(lcSession).noquote() << QStringLiteral("bulk preview: %1 card(s), %2 to send, %3 conflict(s)%4")
                                       .arg(entries.size())
                                       .arg(pendingCount())
                                       .arg(conflicts)
                                       .arg(blocking == Blocker::None ? QString() : QStringLiteral("; ") + blockerText());
    Q_EMIT previewReady();
}

int BulkAssignment::pendingCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const Row &row) { return row.status == Status::Pending; }));
}

bool BulkAssignment::canApply() const
{
    return current == State::Previewed && blocking == Blocker::None && pendingCount() > 0;
}

bool BulkAssignment::previewHasProblems() const
{
    if (blocking != Blocker::None)
        return true;
    return std::any_of(entries.cbegin(), entries.cend(), [](const Row &row) {
        return row.status == Status::Conflict || row.status == Status::Unchecked || row.status == Status::Refused
            || row.status == Status::NotFound;
    });
}

bool BulkAssignment::apply()
{
    if (!canApply())
        return false;
    current = State::Applying;
    applyStartMs = now();
    lastFinalMs = applyStartMs;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).status != Status::Pending)
            continue;
        entries[i].status = Status::Queued;
        ++toSend;
        Q_EMIT rowChanged(i);
    }
    nextQueued = 0;
    Q_EMIT progress(0, toSend);
    submitNext();
    return true;
}

void BulkAssignment::submitNext()
{
    while (current == State::Applying && inFlight < currentJob.maxInFlight && nextQueued < entries.size()) {
        const int index = nextQueued++;
        Row &row = entries[index];
        if (row.status != Status::Queued || row.commandId != 0)
            continue;
        CardRequest request;
        request.kind = CardRequest::Kind::SetNetwork;
        request.mac = row.key;
        request.dhcp = row.assigned.dhcp;
        request.ip = row.assigned.ip;
        request.mask = row.assigned.mask;
        request.gateway = row.assigned.gateway;
        request.addressCheck = CardRequest::AddressCheck::ListOnlyWhenPreviewed;
        request.followMs = currentJob.followMs;
        request.bulk = true;
        ++inFlight;
        // A command with nothing to check is sent inside submit(): its stage
        // comes before the id.
        submittingRow = index;
        const int id = commander.submit(request);
        submittingRow = -1;
        entries[index].commandId = id;
        rowByCommand.insert(id, index);
    }
}

void BulkAssignment::onStage(int id, CardCommander::Stage stage)
{
    if (stage != CardCommander::Stage::Sent)
        return;
    const int index = submittingRow >= 0 ? submittingRow : rowByCommand.value(id, -1);
    if (index < 0 || entries.at(index).status != Status::Queued)
        return;
    entries[index].status = Status::Sent;
    Q_EMIT rowChanged(index);
}

void BulkAssignment::onCommandFinished(int id, const CardOutcome &outcome)
{
    const auto it = rowByCommand.constFind(id);
    if (it == rowByCommand.cend())
        return;
    const int index = it.value();
    rowByCommand.erase(it);
    --inFlight;
    Row &row = entries[index];
    row.commandId = 0;
    if (outcome.card)
        row.card = *outcome.card;
    const QString ip = ipText(row.assigned.ip);
    switch (outcome.result) {
    case CardOutcome::Result::Confirmed:
        row.status = Status::Confirmed;
        row.reason = row.assigned.dhcp ? tr("the card answers with DHCP, at %1").arg(outcome.card ? outcome.card->ipText() : QString())
                                       : tr("the card answers at %1").arg(ip);
        break;
    case CardOutcome::Result::NoAnswer:
        row.status = Status::NoAnswer;
        switch (outcome.silence) {
        case CardOutcome::Silence::NotSent:
            row.reason = tr("no worker reported sending the command");
            break;
        case CardOutcome::Silence::SeenUnchanged:
            row.reason = tr("the card answers, but without the change");
            break;
        case CardOutcome::Silence::NotSeen:
        case CardOutcome::Silence::None:
            row.reason = tr("the card was not heard after the command");
            break;
        }
        break;
    case CardOutcome::Result::Conflict:
        row.status = Status::Conflict;
        row.check = CardOutcome::Check::Held;
        row.holders = outcome.holders;
        row.reason = holdersText(row.assigned.ip, outcome.holders);
        break;
    case CardOutcome::Result::Unchecked:
        row.status = Status::Unchecked;
        row.reason = tr("the UDP search had not settled: a card holding %1 may not be listed yet").arg(ip);
        break;
    case CardOutcome::Result::Refused:
        switch (outcome.refusal) {
        case CardOutcome::Refusal::NotListed:
            row.status = Status::NotFound;
            row.reason = tr("the card is no longer listed");
            break;
        case CardOutcome::Refusal::OwnAddress:
            row.status = Status::Refused;
            row.reason = tr("%1 is an address of this PC").arg(ip);
            break;
        case CardOutcome::Refusal::NetworkAddress:
        case CardOutcome::Refusal::BroadcastAddress:
            row.status = Status::Refused;
            row.reason = tr("%1 is its network's own or broadcast address").arg(ip);
            break;
        case CardOutcome::Refusal::InvalidValue:
            row.status = Status::Refused;
            row.reason = CardValues::sentence(outcome.invalid);
            break;
        case CardOutcome::Refusal::Declined:
        case CardOutcome::Refusal::None:
            row.status = Status::Refused;
            row.reason.clear();
            break;
        }
        break;
    }
    row.elapsedMs = now() - applyStartMs;
    lastFinalMs = now();
    ++done;
    Q_EMIT rowChanged(index);
    Q_EMIT progress(done, toSend);
    submitNext();
    finishIfDone();
}

void BulkAssignment::cancel()
{
    switch (current) {
    case State::Idle:
    case State::Finished:
        return;
    case State::Previewing:
    case State::Previewed:
        timer->stop();
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i).status != Status::Pending)
                continue;
            entries[i].status = Status::Cancelled;
            entries[i].reason.clear();
            Q_EMIT rowChanged(i);
        }
        current = State::Applying;
        finishIfDone();
        return;
    case State::Applying:
        break;
    }
    for (int i = 0; i < entries.size(); ++i) {
        Row &row = entries[i];
        if (row.status != Status::Queued)
            continue;
        // Handed to the commander but not yet to the workers: dropped there.
        if (row.commandId != 0) {
            commander.cancel(row.commandId);
            rowByCommand.remove(row.commandId);
            row.commandId = 0;
            --inFlight;
        }
        row.status = Status::Cancelled;
        row.reason = tr("cancelled before it was sent");
        row.elapsedMs = now() - applyStartMs;
        ++done;
        Q_EMIT rowChanged(i);
    }
    nextQueued = int(entries.size());
    Q_EMIT progress(done, toSend);
    finishIfDone();
}

void BulkAssignment::finishIfDone()
{
    if (current != State::Applying || inFlight > 0)
        return;
    if (std::any_of(entries.cbegin(), entries.cend(), [](const Row &row) { return !isFinal(row.status) && row.status != Status::Pending; }))
        return;
    current = State::Finished;
    const Summary result = summary();
    qCInfo(lcSession).noquote() << QStringLiteral("bulk assignment done in %1 ms: %2 confirmed, %3 no answer, %4 unchanged, "
                                                  "%5 skipped")
                                       .arg(result.elapsedMs)
                                       .arg(result.confirmed)
                                       .arg(result.noAnswer)
                                       .arg(result.unchanged)
                                       .arg(result.skipped());
    Q_EMIT finished(result);
}

int BulkAssignment::rowOf(quint64 key) const
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).key == key)
            return i;
    }
    return -1;
}

BulkAssignment::Summary BulkAssignment::summary() const
{
    Summary result;
    result.total = int(entries.size());
    for (const Row &row : entries) {
        switch (row.status) {
        case Status::Confirmed: ++result.confirmed; break;
        case Status::NoAnswer: ++result.noAnswer; break;
        case Status::Unchanged: ++result.unchanged; break;
        case Status::Conflict: ++result.conflict; break;
        case Status::NotFound: ++result.notFound; break;
        case Status::Refused:
        case Status::Unchecked: ++result.refused; break;
        case Status::Cancelled: ++result.cancelled; break;
        case Status::Pending:
        case Status::Queued:
        case Status::Sent: break;
        }
    }
    result.elapsedMs = applyStartMs > 0 || lastFinalMs > 0 ? lastFinalMs - applyStartMs : 0;
    return result;
}

QString BulkAssignment::Summary::text() const
{
    return BulkAssignment::tr("%1 confirmed, %2 no answer, %3 unchanged, %4 skipped")
        .arg(confirmed)
        .arg(noAnswer)
        .arg(unchanged)
        .arg(skipped());
}

QByteArray BulkAssignment::reportDocument() const
{
    const QStringList columns = CardCsv::columnNames();
    const int macColumn = int(columns.indexOf(QStringLiteral("MAC Address")));
    QByteArray out = CardCsv::byteOrderMark() + CardCsv::joinedLine(columns + QStringList{QStringLiteral("Status")});
    for (const Row &row : entries) {
        QStringList fields;
        if (row.card) {
            fields = CardCsv::fields(row.card->csvRow());
        } else {
            // Never listed: the plan's MAC is all there is.
            for (int i = 0; i < columns.size(); ++i)
                fields.append(i == macColumn ? Card::macText(row.mac) : QString());
        }
        fields.append(statusName(row.status));
        out += CardCsv::joinedLine(fields);
    }
    return out;
}

bool BulkAssignment::writeReport(const QString &path, QString *error) const
{
    QSaveFile file(path);
    const QByteArray text = reportDocument();
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    qCWarning(lcSession) << "the bulk assignment's report could not be written to" << path << ":" << file.errorString();
    if (error != nullptr)
        *error = file.errorString();
    return false;
}

QString BulkAssignment::statusText(Status status)
{
    switch (status) {
    case Status::Pending: return tr("To send");
    case Status::Queued: return tr("Queued");
    case Status::Sent: return tr("Sent");
    case Status::Confirmed: return tr("Confirmed");
    case Status::NoAnswer: return tr("No answer");
    case Status::Conflict: return tr("Conflict");
    case Status::Unchanged: return tr("Unchanged");
    case Status::NotFound: return tr("Not found");
    case Status::Refused: return tr("Refused");
    case Status::Unchecked: return tr("Unchecked");
    case Status::Cancelled: return tr("Cancelled");
    }
    return {};
}

QString BulkAssignment::statusName(Status status)
{
    switch (status) {
    case Status::Pending: return QStringLiteral("pending");
    case Status::Queued: return QStringLiteral("queued");
    case Status::Sent: return QStringLiteral("sent");
    case Status::Confirmed: return QStringLiteral("confirmed");
    case Status::NoAnswer: return QStringLiteral("no-answer");
    case Status::Conflict: return QStringLiteral("conflict");
    case Status::Unchanged: return QStringLiteral("unchanged");
    case Status::NotFound: return QStringLiteral("not-found");
    case Status::Refused: return QStringLiteral("refused");
    case Status::Unchecked: return QStringLiteral("unchecked");
    case Status::Cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

QString BulkAssignment::blockerText() const
{
    switch (blocking) {
    case Blocker::None:
        return {};
    case Blocker::NoCards:
        return tr("No card to assign an address to.");
    case Blocker::PlanMalformed:
        return tr("The plan has %1 malformed row(s); nothing is sent while any row is malformed.")
            .arg(planErrors().size());
    case Blocker::RangeRefused:
        break;
    }
    switch (allocationRefusal) {
    case AddressAllocator::Refusal::None:
        break;
    case AddressAllocator::Refusal::MaskNotContiguous:
        return tr("The mask is not a network mask: its one-bits must be one block from the left.");
    case AddressAllocator::Refusal::RangeEmpty:
        return tr("The range holds no address: its last address lies before its first.");
    case AddressAllocator::Refusal::RangeAcrossNetworks:
        return tr("The range does not lie within one network under the mask.");
    case AddressAllocator::Refusal::GatewayOutside:
        return tr("The gateway is not a host of the range's network.");
    case AddressAllocator::Refusal::TooFewAddresses:
        return tr("The range has too few free addresses: %1 more needed.").arg(missing);
    }
    return {};
}

bool BulkAssignment::isFinal(Status status)
{
    return status != Status::Pending && status != Status::Queued && status != Status::Sent;
}
