#include "session/cardcommander.h"

#include "core/logcategories.h"
#include "protocol/framelayout.h"
#include "session/cardvalues.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace {

// The serial number goes out filled to the card's full field.
constexpr int SerialSize = FrameLayout::SerialText.size;

bool isNetworkOp(DevOperators op)
{
    return op == OpSetNetworkDhcp || op == OpSetNetworkFixed;
}

CardFollower::Target followTarget(const CardRequest &request, const Card &card)
{
    CardFollower::Target target;
    target.mac = card.macText();
    switch (request.kind) {
    case CardRequest::Kind::SetNetwork:
        target.expect = CardFollower::Expect::Network;
        target.dhcp = request.dhcp;
        target.ip = Card::addressText(request.ip);
        target.mask = Card::addressText(request.mask);
        target.gateway = Card::addressText(request.gateway);
        break;
    case CardRequest::Kind::SetSerial:
        target.expect = CardFollower::Expect::Serial;
        target.serial = request.serial;
        break;
    case CardRequest::Kind::SetMac:
        target.expect = CardFollower::Expect::Mac;
        target.newMac = Card::macText(request.newMac);
        break;
    case CardRequest::Kind::Restore:
        target.expect = CardFollower::Expect::Answer;
        break;
    }
    return target;
}

QJsonValue networkOf(const Card &card)
{
    return ChangeLogEntry::networkValue(card.dhcp, card.ip, card.mask, card.gateway);
}

// A command's sent line: the card as listed when it went, and what it asks for.
ChangeLogEntry changeEntry(const CardRequest &request, const Card &card)
{
    ChangeLogEntry entry;
    entry.mac = card.mac;
    entry.serial = card.serial;
    switch (request.kind) {
    case CardRequest::Kind::SetNetwork:
        entry.what = ChangeLogEntry::What::SetNetwork;
        entry.before = networkOf(card);
        entry.after = ChangeLogEntry::networkValue(request.dhcp, request.ip, request.mask, request.gateway);
        break;
    case CardRequest::Kind::Restore:
        // The factory settings are the card's own: only what it leaves is known.
        entry.what = ChangeLogEntry::What::Restore;
        entry.before = networkOf(card);
        break;
    case CardRequest::Kind::SetSerial:
        entry.what = ChangeLogEntry::What::Serial;
        entry.before = card.serial;
        entry.after = request.serial;
        break;
    case CardRequest::Kind::SetMac:
        entry.what = ChangeLogEntry::What::Mac;
        entry.before = card.macText();
        entry.after = Card::macText(request.newMac);
        break;
    }
    return entry;
}

ChangeLogEntry::Result changeResult(CardOutcome::Result result)
{
    switch (result) {
    case CardOutcome::Result::Confirmed: return ChangeLogEntry::Result::Confirmed;
    case CardOutcome::Result::NoAnswer: return ChangeLogEntry::Result::NoAnswer;
    case CardOutcome::Result::Conflict: return ChangeLogEntry::Result::Conflict;
    case CardOutcome::Result::Refused: return ChangeLogEntry::Result::Refused;
    case CardOutcome::Result::Unchecked: break;
    }
    return ChangeLogEntry::Result::Unknown;
}

QString changeDetail(const CardOutcome &outcome)
{
    switch (outcome.result) {
    case CardOutcome::Result::Confirmed:
        return outcome.card ? QStringLiteral("the card answers at %1").arg(outcome.card->ipText()) : QString();
    case CardOutcome::Result::NoAnswer:
        switch (outcome.silence) {
        case CardOutcome::Silence::NotSent: return QStringLiteral("no worker reported sending it");
        case CardOutcome::Silence::NotSeen: return QStringLiteral("the card was not heard after it");
        case CardOutcome::Silence::SeenUnchanged: return QStringLiteral("the card answers without the change");
        case CardOutcome::Silence::None: break;
        }
        break;
    case CardOutcome::Result::Conflict:
    case CardOutcome::Result::Refused:
    case CardOutcome::Result::Unchecked:
        break;
    }
    return {};
}

} // namespace

CardCommander::CardCommander(const CardList &cards, bool rawSearch, QObject *parent)
    : QObject(parent)
    , list(cards)
    , rawSearch(rawSearch)
    , timer(new QTimer(this))
{
    qRegisterMetaType<CardOutcome>();
    qRegisterMetaType<CheckGaps>();
    qRegisterMetaType<CardCommander::Stage>();
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    clock = [started] { return started->elapsed(); };
    timer->setInterval(TickMs);
    connect(timer, &QTimer::timeout, this, &CardCommander::poll);
}

CardCommander::~CardCommander() = default;

void CardCommander::setClock(std::function<qint64()> source)
{
    clock = std::move(source);
}

void CardCommander::setLocalAddresses(AddressSource source)
{
    localAddresses = std::move(source);
}

CardCommander::Command *CardCommander::find(int id)
{
    for (Command &command : active) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

int CardCommander::submit(const CardRequest &request)
{
    Command command;
    command.id = nextId++;
    command.request = request;
    command.startMs = now();
    const Card *card = list.find(request.mac);
    if (card != nullptr)
        command.card = *card;
    active.append(command);
    Command &added = active.last();
    const CardOutcome::Refusal addressRefused =
        request.isFixedNetwork() ? addressRefusal(request) : CardOutcome::Refusal::None;
    if (card == nullptr) {
        added.outcome.refusal = CardOutcome::Refusal::NotListed;
    } else if (const CardValues::Fault fault = CardValues::checkRequest(request, *card);
               fault != CardValues::Fault::None) {
        // The window and netkite-scan check the value first; this holds for
        // every user, against the card as listed now.
        added.outcome.refusal = CardOutcome::Refusal::InvalidValue;
        added.outcome.invalid = fault;
    } else if (addressRefused != CardOutcome::Refusal::None) {
        // Whatever the check asked for: no card can take such an address.
        added.outcome.refusal = addressRefused;
    } else if (request.isFixedNetwork() && request.addressCheck != CardRequest::AddressCheck::Skip) {
        beginCheck(added);
    } else {
        send(added);
    }
    schedule();
    // Refusals and a check with nothing to wait for end on the next turn of
    // the event loop, after the caller has the id.
    QMetaObject::invokeMethod(this, &CardCommander::poll, Qt::QueuedConnection);
    return command.id;
}

void CardCommander::schedule()
{
    if (active.isEmpty())
        timer->stop();
    else if (!timer->isActive())
        timer->start();
}

CardOutcome::Refusal CardCommander::addressRefusal(const CardRequest &request) const
{
    if (localAddresses && localAddresses().contains(request.ip))
        return CardOutcome::Refusal::OwnAddress;
    // A /31 or /32 has no network or broadcast address: both its addresses
    // are hosts'.
    const quint32 hostPart = ~request.mask;
    if (hostPart > 1 && (request.ip & hostPart) == 0)
        return CardOutcome::Refusal::NetworkAddress;
    if (hostPart > 1 && (request.ip & hostPart) == hostPart)
        return CardOutcome::Refusal::BroadcastAddress;
    return CardOutcome::Refusal::None;
}

void CardCommander::beginCheck(Command &command)
{
    command.phase = Phase::Checking;
    command.checkStartMs = now();
    command.probeWanted = probesWire() && command.request.addressCheck != CardRequest::AddressCheck::ListOnlyWhenPreviewed;
    Q_EMIT stageReached(command.id, Stage::Checking);
    if (command.probeWanted)
        Q_EMIT probeRequested(Card::addressText(command.request.ip));
}

void CardCommander::addressProbed(const QString &ip, const QStringList &claimants, bool probed)
{
    for (Command &command : active) {
        if (command.phase != Phase::Checking || !command.probeWanted || command.claimants
            || Card::addressText(command.request.ip) != ip)
            continue;
        command.claimants = claimants;
        command.probeRan = probed;
    }
}

void CardCommander::udpSweepFinished()
{
    if (sweepsFinished++ == 0)
        firstSweepEndMs = now();
}

void CardCommander::setCaptureRightsMissing(bool missing)
{
    captureRightsMissing = missing;
}

bool CardCommander::listSettled() const
{
    return sweepsFinished > 0 && now() - firstSweepEndMs >= SweepSettleMs;
}

bool CardCommander::finishCheck(Command &command)
{
    // Every card of the first sweep has had time to answer, and a host that
    // holds the address on the wire has had time to say so.
    const qint64 at = now();
    const bool sweepSettled = listSettled();
    const bool probeDone = !command.probeWanted || command.claimants.has_value();
    const bool overdue = at - command.checkStartMs >= CheckLimitMs;
    if ((!sweepSettled || !probeDone) && !overdue)
        return false;
    CardOutcome &outcome = command.outcome;
    CheckGaps &gaps = outcome.gaps;
    gaps.sweepUnsettled = !sweepSettled;
    gaps.probeUnanswered = !probeDone;
    gaps.probeNotRun = probeDone && command.probeWanted && !command.probeRan;
    const QString ip = Card::addressText(command.request.ip);

    for (const quint64 mac : list.holdersOf(command.request.ip, command.card.mac))
        outcome.holders.append({mac, true});
    for (const QString &claimant : command.claimants.value_or(QStringList())) {
        const std::optional<quint64> mac = Card::macKey(claimant);
        if (!mac || *mac == command.card.mac
            || outcome.holders.contains(AddressHolder{*mac, true}) || outcome.holders.contains(AddressHolder{*mac, false}))
            continue;
        outcome.holders.append({*mac, false});
    }
    const bool ask = command.request.addressCheck == CardRequest::AddressCheck::AskWhenHeld;
    if (!outcome.holders.isEmpty()) {
        outcome.check = CardOutcome::Check::Held;
        if (ask) {
            command.phase = Phase::Asking;
            Q_EMIT addressInUse(command.id, outcome.holders);
        } else {
            finish(command.id, CardOutcome::Result::Conflict);
        }
        return true;
    }
    if (!gaps.any()) {
        // Without a raw search the listed cards are all there is to ask: the
        // check stays unknown, but nothing went unanswered.
        outcome.check = command.probeWanted ? CardOutcome::Check::Free : CardOutcome::Check::Unknown;
        if (!command.probeWanted && command.request.addressCheck != CardRequest::AddressCheck::ListOnlyWhenPreviewed)
            qCInfo(lcSession).noquote() << QStringLiteral("no listed card holds %1 and no raw search runs to ask "
                                                          "the wire; sending").arg(ip);
        send(command);
        return true;
    }
    // No holder found is not free when a part of the check never answered.
    outcome.check = CardOutcome::Check::Unknown;
    QStringList missing;
    if (gaps.probeNotRun)
        missing.append(QStringLiteral("the raw search had no adapter open to probe on"));
    if (gaps.probeUnanswered)
        missing.append(QStringLiteral("the raw probe had no answer within %1 ms").arg(CheckLimitMs));
    if (gaps.sweepUnsettled)
        missing.append(QStringLiteral("the first UDP sweep had not settled"));
    qCWarning(lcSession).noquote() << QStringLiteral("the address check for %1 got no answer (%2); %3")
                                          .arg(ip, missing.join(QStringLiteral(", ")),
                                               ask ? QStringLiteral("asking") : QStringLiteral("nothing sent"));
    if (ask) {
        command.phase = Phase::Asking;
        Q_EMIT addressUnchecked(command.id, gaps);
    } else {
        finish(command.id, CardOutcome::Result::Unchecked);
    }
    return true;
}

void CardCommander::answer(int id, bool sendAnyway)
{
    Command *command = find(id);
    if (command == nullptr || command->phase != Phase::Asking)
        return;
    if (sendAnyway) {
        send(*command);
    } else {
        command->outcome.refusal = CardOutcome::Refusal::Declined;
        finish(id, CardOutcome::Result::Refused);
    }
}

void CardCommander::send(Command &command)
{
    // The card as the list knows it now: its address, and the search that
    // reported it last.
    if (const Card *now = list.find(command.card.key))
        command.card = *now;
    const Card &card = command.card;
    const CardRequest &request = command.request;
    DeviceCommandParams params;
    params.targetIp = card.ipText();
    params.targetMac = card.macText();
    // Another device with this MAC answers behind another adapter: the
    // frames go out only where this one was heard last.
    if (card.macShared && card.seenOnRaw())
        params.adapter = card.lastReporter.isRaw() ? card.lastReporter.name() : card.rawAdapters().first();
    params.shareTick = request.bulk && request.kind == CardRequest::Kind::SetNetwork;
    DevOperators op = OpNone;
    switch (request.kind) {
    case CardRequest::Kind::SetNetwork:
        params.newFixedAddress = !request.dhcp;
        params.newIp = Card::addressText(request.ip);
        params.newMask = Card::addressText(request.mask);
        params.newGateway = Card::addressText(request.gateway);
        op = request.dhcp ? OpSetNetworkDhcp : OpSetNetworkFixed;
        break;
    case CardRequest::Kind::Restore:
        op = OpRestore;
        break;
    case CardRequest::Kind::SetSerial:
        params.newSerialNo = request.serial.leftJustified(SerialSize, QChar(0));
        op = OpSetSerialNo;
        break;
    case CardRequest::Kind::SetMac:
        params.newMac = Card::macText(request.newMac);
        op = OpSetMac;
        break;
    }
    command.sent = {op, params};

    const bool network = request.kind == CardRequest::Kind::SetNetwork;
    const bool toRaw = rawSearch && (network || card.lastReporter.isRaw());
    // A datagram reaches whoever answers at its address, and the network
    // settings' one names no card: it goes only where this card itself
    // answered UDP, and not where another card answers too while the wire
    // reaches this one by its MAC.
    const bool udpShared = network && toRaw && card.seenOnRaw()
        && !list.udpAnswerersAt(card.udpAnswerIp, card.mac).isEmpty();
    const bool toUdp = card.udpAnswerIp != 0 && !udpShared && (network || !card.lastReporter.isRaw());
    if (network && !toUdp && card.udpAnswerIp != 0)
        qCInfo(lcSession).noquote() << "network settings for" << card.macText() << "go only by raw Ethernet: another card"
                                    << "answers UDP at" << card.ipText() << "as well";
    command.phase = Phase::Following;
    command.follower.emplace(followTarget(request, card), now(), request.followMs);
    // On record before it goes: a program that ends while following the
    // card leaves it as sent, result unknown.
    logSent(command, toRaw, toUdp);
    if (toRaw) {
        command.outcome.sentVia.append(QStringLiteral("raw"));
        Q_EMIT sendRequested(ReportPath::Carrier::Raw, command.sent);
    }
    if (toUdp) {
        command.outcome.sentVia.append(QStringLiteral("udp"));
        Q_EMIT sendRequested(ReportPath::Carrier::Udp, command.sent);
        // The worker's next tick sends the command; a search on the tick
        // after shows the card's answer without waiting for its next cycle.
        Q_EMIT sendRequested(ReportPath::Carrier::Udp, DeviceCommand{OpSearch, {}});
    }
    Q_EMIT stageReached(command.id, Stage::Sent);
}

void CardCommander::logSent(Command &command, bool toRaw, bool toUdp)
{
    if (changeLog == nullptr || (!toRaw && !toUdp))
        return;
    ChangeLogEntry entry = changeEntry(command.request, command.card);
    // The raw worker sends on every adapter it has open unless the command
    // names one.
    if (toRaw)
        entry.path.append(command.sent.params.adapter.isEmpty() ? QStringLiteral("raw") : command.sent.params.adapter);
    if (toUdp)
        entry.path.append(QStringLiteral("UDP"));
    command.logId = changeLog->recordSent(entry);
}

void CardCommander::commandSent(ReportPath::Carrier carrier, DevOperators op, const QString &targetMac)
{
    const QString via = carrier == ReportPath::Carrier::Raw ? QStringLiteral("raw") : QStringLiteral("udp");
    for (Command &command : active) {
        if (command.phase != Phase::Following || command.executed || !command.outcome.sentVia.contains(via)
            || targetMac.compare(command.sent.params.targetMac, Qt::CaseInsensitive) != 0)
            continue;
        if (op != command.sent.op && !(isNetworkOp(op) && isNetworkOp(command.sent.op)))
            continue;
        command.executed = true;
        Q_EMIT stageReached(command.id, Stage::Executed);
    }
}

void CardCommander::observe(const recARP &reply, const ReportPath &path)
{
    // Only reports after a worker has sent the command count: a reply the
    // card sent before it took the command would confirm a restore, which
    // asks for nothing but an answer. Each worker tells of the sending in
    // order with its reports.
    if (active.isEmpty())
        return;
    QList<int> confirmed;
    const qint64 at = now();
    const Card *reporter = list.find(reply, path);
    for (Command &command : active) {
        if (command.phase != Phase::Following || !command.executed)
            continue;
        // A device with the same MAC behind another adapter is not the one
        // the command went to.
        if (command.card.macShared && reporter != nullptr && reporter->key != command.card.key)
            continue;
        if (command.follower->observe(reply, path.source(), at) != CardFollower::State::Confirmed)
            continue;
        if (const Card *card = reporter) {
            command.outcome.card = *card;
        } else {
            Card answered;
            answered.setRecord(reply);
            answered.lastReporter = path;
            command.outcome.card = answered;
        }
        confirmed.append(command.id);
    }
    for (const int id : std::as_const(confirmed))
        finish(id, CardOutcome::Result::Confirmed);
}

void CardCommander::poll()
{
    QList<int> ids;
    for (const Command &command : std::as_const(active))
        ids.append(command.id);
    for (const int id : std::as_const(ids)) {
        Command *command = find(id);
        if (command == nullptr)
            continue;
        switch (command->phase) {
        case Phase::Refusing:
            finish(id, CardOutcome::Result::Refused);
            break;
        case Phase::Checking:
            finishCheck(*command);
            break;
        case Phase::Asking:
            break;
        case Phase::Following:
            if (command->follower->poll(now()) != CardFollower::State::TimedOut)
                break;
            command->outcome.silence = !command->executed             ? CardOutcome::Silence::NotSent
                : command->follower->seenSinceStart() ? CardOutcome::Silence::SeenUnchanged
                                                      : CardOutcome::Silence::NotSeen;
            finish(id, CardOutcome::Result::NoAnswer);
            break;
        }
    }
    schedule();
}

void CardCommander::finish(int id, CardOutcome::Result result)
{
    Command *command = find(id);
    if (command == nullptr)
        return;
    CardOutcome outcome = command->outcome;
    outcome.result = result;
    outcome.elapsedMs = now() - command->startMs;
    if (command->follower)
        outcome.seenOnRaw = command->follower->seenOnRawSinceStart();
    if (result != CardOutcome::Result::Confirmed) {
        if (const Card *card = list.find(command->request.mac))
            outcome.card = *card;
    }
    if (changeLog != nullptr && !command->logId.isEmpty())
        changeLog->recordResult(command->logId, changeResult(result), changeDetail(outcome));
    active.removeIf([id](const Command &c) { return c.id == id; });
    schedule();
    Q_EMIT finished(id, outcome);
}

bool CardCommander::cancel(int id)
{
    const Command *command = find(id);
    if (command == nullptr)
        return false;
    if (changeLog != nullptr && !command->logId.isEmpty())
        changeLog->recordResult(command->logId, ChangeLogEntry::Result::Unknown,
                                QStringLiteral("no longer followed: its window closed"));
    active.removeIf([id](const Command &c) { return c.id == id; });
    schedule();
    return true;
}
