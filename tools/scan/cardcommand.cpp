#include "tools/scan/cardcommand.h"

#include "discovery/raw/ipsearch_thread.h"
#include "discovery/udp/search_udp.h"
#include "discovery/udp/search_udpthread.h"
#include "protocol/deviceinfo.h"
#include "protocol/framelayout.h"
#include "session/cardsession.h"
#include "tools/scan/scanlisting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int TickMs = 20;
// After the first UDP sweep has gone out, how long replies from the far end
// of it may still be on their way before the results count as complete.
constexpr qint64 SweepSettleMs = 500;
// The raw address check listens for a second, on a tick of its own; the rest
// leaves room for ticks busy with follow-up exchanges before it.
constexpr qint64 CheckLimitMs = 5000;
// The serial number as the window sends it: the card's field filled to its
// full size.
constexpr int SerialSize = FrameLayout::SerialText.size;
// What a card with the short serial-number field keeps of a new one.
constexpr int ShortSerialSize = FrameLayout::SearchRecord::SerialNo.size;

using Result = CommandOutcome::Result;
using Command = ScanOptions::Command;

bool isFixedNetwork(const ScanOptions &options)
{
    return options.command == Command::SetNetwork && !options.dhcp;
}

struct ResultInfo
{
    Result result;
    const char *name;
    int exitCode;
};

constexpr std::array<ResultInfo, 7> Results{{
    {Result::Confirmed, "confirmed", ScanExit::Ok},
    {Result::BadArguments, "bad-arguments", ScanExit::BadArguments},
    {Result::NoCaptureRights, "no-capture-rights", ScanExit::NoCaptureRights},
    {Result::NotFound, "not-found", ScanExit::NotFound},
    {Result::NoAnswer, "no-answer", ScanExit::NoAnswer},
    {Result::Conflict, "conflict", ScanExit::Conflict},
    {Result::AccessRefused, "access-refused", ScanExit::AccessRefused},
}};

const ResultInfo &infoOf(Result result)
{
    return *std::find_if(Results.cbegin(), Results.cend(),
                         [result](const ResultInfo &info) { return info.result == result; });
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

QString CommandOutcome::resultName(Result result)
{
    return QLatin1String(infoOf(result).name);
}

int CommandOutcome::exitCode() const
{
    return infoOf(result).exitCode;
}

QByteArray CommandOutcome::toJson(const ScanOptions &options) const
{
    QJsonObject requested;
    switch (options.command) {
    case Command::SetNetwork:
        requested.insert(QStringLiteral("dhcp"), options.dhcp);
        if (!options.dhcp) {
            requested.insert(QStringLiteral("ip"), options.ip);
            requested.insert(QStringLiteral("mask"), options.mask);
            requested.insert(QStringLiteral("gateway"), options.gateway);
        }
        break;
    case Command::SetSerial:
        requested.insert(QStringLiteral("serialNo"), options.serial);
        break;
    case Command::SetMac:
        requested.insert(QStringLiteral("newMac"), options.newMac);
        break;
    case Command::Restore:
    case Command::List:
        break;
    }
    const bool seenViaRaw = std::any_of(seenVia.cbegin(), seenVia.cend(),
                                        [](const QString &path) { return path != ReportPath::udpName(); });
    const QJsonObject object{
        {QStringLiteral("command"), options.commandName()},
        {QStringLiteral("mac"), options.mac},
        {QStringLiteral("requested"), requested},
        {QStringLiteral("result"), resultName(result)},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("ip"), textOrNull(ip)},
        {QStringLiteral("conflictMac"), textOrNull(conflictMac)},
        {QStringLiteral("sentVia"), QJsonArray::fromStringList(sentVia)},
        {QStringLiteral("seenVia"), QJsonArray::fromStringList(seenVia)},
        {QStringLiteral("seenViaRaw"), seenViaRaw},
        {QStringLiteral("elapsedMs"), elapsedMs},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString CommandOutcome::line(const ScanOptions &options) const
{
    return QStringLiteral("%1 %2: %3: %4").arg(options.commandName(), options.mac, resultName(result), reason);
}

CardCommand::CardCommand(const ScanOptions &options, CardSession &session, QObject *parent)
    : QObject(parent)
    , options(options)
    , results(session.cards())
    , udp(session.udpWorker())
    , raw(session.rawWorker())
    , timer(new QTimer(this))
{
    // The first sweep may end before start(), inside the call that begins it.
    clock.start();
    connect(timer, &QTimer::timeout, this, &CardCommand::tick);
    // The UDP worker reports and executes on this thread.
    connect(&udp, &Search_UdpThread::sigarp, this, [this](const recARP &reply) { onReport(reply, SourceUdp); });
    Search_Udp *engine = udp.searchEngine();
    connect(engine, &Search_Udp::sigSweepFinished, this, [this] {
        if (sweepsFinished++ == 0)
            firstSweepEndMs = now();
    });
    // Each fires on the tick that sends the command, once the engine has
    // taken its datagram (sent at once unless on-link pacing holds it).
    const auto executedFor = [this](const QString &mac) {
        if (sent.op != OpNone && mac == sent.params.targetMac
            && done.sentVia.contains(QLatin1String("udp")))
            onExecuted();
    };
    connect(&udp, &Search_UdpThread::sig_cmd_restore, this,
            [executedFor](const QString &, const QString &mac) { executedFor(mac); });
    connect(&udp, &Search_UdpThread::sig_cmd_setDeviceIp, this,
            [executedFor](const QString &, const DeviceInfo &info) { executedFor(info.mac); });
    connect(&udp, &Search_UdpThread::sig_cmd_setDeviceMac, this,
            [executedFor](const QString &, const QString &mac, const QString &) { executedFor(mac); });
    connect(&udp, &Search_UdpThread::sig_cmd_setSerialNo, this,
            [executedFor](const QString &, const QString &mac, const QString &) { executedFor(mac); });
    if (raw == nullptr)
        return;
    connect(raw, &IPSearch_Thread::sigarp, this, [this](const recARP &reply) { onReport(reply, SourceRaw); },
            Qt::QueuedConnection);
    connect(raw, &IPSearch_Thread::sigSearchFinished, this, [this] { rawCycled = true; }, Qt::QueuedConnection);
    connect(raw, &IPSearch_Thread::sigCaptureRightsMissing, this, [this](bool missing) { rightsMissing = missing; },
            Qt::QueuedConnection);
    connect(raw, &IPSearch_Thread::sigAddressProbed, this, &CardCommand::onProbed, Qt::QueuedConnection);
    connect(
        raw, &IPSearch_Thread::sigCommandSent, this,
        [this](const DeviceCommand &command) {
            if (command == sent && done.sentVia.contains(QLatin1String("raw")))
                onExecuted();
        },
        Qt::QueuedConnection);
}

CardCommand::~CardCommand() = default;

NetworkSegmentList CardCommand::segmentsFor(const ScanOptions &options, const NetworkSegmentList &segments)
{
    if (!isFixedNetwork(options))
        return segments;
    const std::optional<QHostAddress> address = Search_Udp::destinationAddress(options.ip);
    if (!address || Search_Udp::sweepAddresses(segments).contains(*address))
        return segments;
    // A segment ends before END, within BEGIN's first three octets.
    const int dot = int(options.ip.lastIndexOf(QLatin1Char('.')));
    const int last = options.ip.mid(dot + 1).toInt();
    return segments + NetworkSegmentList{{options.ip, options.ip.left(dot + 1) + QString::number(last + 1)}};
}

void CardCommand::start()
{
    timer->start(TickMs);
}

void CardCommand::tick()
{
    switch (phase) {
    case Phase::Finding:
        lookForCard();
        break;
    case Phase::Checking:
        finishCheck();
        break;
    case Phase::Following:
        followCard();
        break;
    case Phase::Done:
        break;
    }
}

void CardCommand::note(const QString &text) const
{
    if (options.verbose)
        std::fprintf(stderr, "netkite-scan: %s\n", qPrintable(text));
}

void CardCommand::lookForCard()
{
    // Without capture rights the raw worker still finishes its cycles; its
    // verdict on the rights comes before the first one ends.
    if (raw != nullptr && rightsMissing) {
#ifdef Q_OS_WIN
        finish(Result::NoCaptureRights,
               QStringLiteral("no raw search: capturing on the adapters needs a packet-capture driver that "
                              "provides packet.dll, and administrator rights; nothing sent"));
#else
        finish(Result::NoCaptureRights,
               QStringLiteral("no raw search: capturing on the adapters needs CAP_NET_RAW and CAP_NET_ADMIN "
                              "(run as root, or setcap); nothing sent"));
#endif
        return;
    }
    const Card *card = results.find(options.mac);
    if (card && (raw == nullptr || rawCycled)) {
        cardMac = card->record.macText();
        note(QStringLiteral("found %1 at %2, reported last by the %3 search")
                 .arg(cardMac, card->record.ipText(), ScanListing::sourceName(card->lastReporter)));
        if (options.command == Command::SetSerial && card->record.serialKind != 1
            && options.serial.size() > ShortSerialSize) {
            finish(Result::BadArguments, QStringLiteral("the card keeps at most %1 characters of a serial number; "
                                                        "nothing sent")
                                             .arg(ShortSerialSize));
            return;
        }
        if (isFixedNetwork(options) && !options.force)
            beginCheck();
        else
            send();
        return;
    }
    if (now() >= qint64(options.seconds) * 1000) {
        finish(Result::NotFound,
               QStringLiteral("no card with MAC %1 answered within %2 s").arg(options.mac).arg(options.seconds));
    }
}

void CardCommand::beginCheck()
{
    phase = Phase::Checking;
    checkStartMs = now();
    probeWanted = raw != nullptr;
    if (probeWanted) {
        note(QStringLiteral("asking on the adapters whether a host holds %1").arg(options.ip));
        raw->probeAddress(options.ip);
    }
    finishCheck();
}

void CardCommand::onProbed(const QString &ip, const QStringList &claimants, bool probed)
{
    if (phase != Phase::Checking || !probeWanted || ip != options.ip || probeClaimants)
        return;
    if (!probed)
        std::fprintf(stderr, "netkite-scan: the address check on raw Ethernet could not run: no adapter open\n");
    probeClaimants = claimants;
}

void CardCommand::finishCheck()
{
    // Every card of the first sweep has had time to answer, and a host that
    // holds the address on the wire has had time to say so.
    const bool sweepSettled = sweepsFinished > 0 && now() - firstSweepEndMs >= SweepSettleMs;
    const bool probeDone = !probeWanted || probeClaimants.has_value();
    const bool overdue = now() - checkStartMs >= CheckLimitMs;
    if ((!sweepSettled || !probeDone) && !overdue)
        return;
    if (!probeDone)
        std::fprintf(stderr, "netkite-scan: the address check on raw Ethernet did not answer in time\n");
    if (!sweepSettled)
        std::fprintf(stderr, "netkite-scan: the UDP sweep did not end in time to check the address\n");

    for (const Card &other : results.cards()) {
        const QString mac = other.record.macText();
        if (mac != cardMac && other.record.ipText() == options.ip) {
            done.conflictMac = mac;
            finish(Result::Conflict,
                   QStringLiteral("%1 is held by the card %2; nothing sent (--force sends anyway)").arg(options.ip, mac));
            return;
        }
    }
    for (const QString &claimant : probeClaimants.value_or(QStringList())) {
        if (claimant.compare(cardMac, Qt::CaseInsensitive) == 0)
            continue;
        done.conflictMac = claimant;
        finish(Result::Conflict, QStringLiteral("%1 is held by the host %2, which answered the ARP probe; nothing "
                                                "sent (--force sends anyway)")
                                     .arg(options.ip, claimant));
        return;
    }
    send();
}

CardFollower::Target CardCommand::followTarget(const QString &mac) const
{
    CardFollower::Target target;
    target.mac = mac;
    switch (options.command) {
    case Command::SetNetwork:
        target.expect = CardFollower::Expect::Network;
        target.dhcp = options.dhcp;
        target.ip = options.ip;
        target.mask = options.mask;
        target.gateway = options.gateway;
        break;
    case Command::SetSerial:
        target.expect = CardFollower::Expect::Serial;
        target.serial = options.serial;
        break;
    case Command::SetMac:
        target.expect = CardFollower::Expect::Mac;
        target.newMac = options.newMac;
        break;
    case Command::Restore:
    case Command::List:
        target.expect = CardFollower::Expect::Answer;
        break;
    }
    return target;
}

void CardCommand::send()
{
    const Card *card = results.find(cardMac);
    // The card as it was reported last: its address now, and the worker
    // that reported it.
    DeviceCommandParams params;
    params.targetIp = card->record.ipText();
    params.targetMac = cardMac;
    DevOperators op = OpNone;
    switch (options.command) {
    case Command::SetNetwork:
        params.newFixedAddress = !options.dhcp;
        params.newIp = options.ip;
        params.newMask = options.mask;
        params.newGateway = options.gateway;
        op = options.dhcp ? OpSetNetworkDhcp : OpSetNetworkFixed;
        break;
    case Command::Restore:
        op = OpRestore;
        break;
    case Command::SetSerial:
        params.newSerialNo = options.serial.leftJustified(SerialSize, QChar(0));
        op = OpSetSerialNo;
        break;
    case Command::SetMac:
        params.newMac = options.newMac;
        op = OpSetMac;
        break;
    case Command::List:
        return;
    }
    sent = {op, params};

    // As the window does: network settings go to both workers, every other
    // command to the one that reported the card last.
    const bool toRaw = raw != nullptr && (options.command == Command::SetNetwork || card->lastReporter.isRaw());
    const bool toUdp = options.command == Command::SetNetwork || !card->lastReporter.isRaw();
    if (toRaw) {
        done.sentVia.append(QStringLiteral("raw"));
        raw->setDevOperatorCommand(op, params);
    }
    if (toUdp) {
        done.sentVia.append(QStringLiteral("udp"));
        udp.setDevOperatorCommand(op, params);
        // The worker's next tick sends the command; a search on the tick
        // after shows the card's answer without waiting for the next cycle.
        udp.setDevOperatorCommand(OpSearch);
    }
    note(QStringLiteral("%1 handed to the %2 worker(s) for %3 at %4")
             .arg(options.commandName(), done.sentVia.join(QStringLiteral(" and ")), cardMac, params.targetIp));

    phase = Phase::Following;
    follower = std::make_unique<CardFollower>(followTarget(cardMac), now(), qint64(options.followSeconds) * 1000);
}

void CardCommand::onExecuted()
{
    if (!executed)
        note(QStringLiteral("%1 sent to the card").arg(options.commandName()));
    executed = true;
}

void CardCommand::onReport(const recARP &reply, int source)
{
    // Only reports that arrive after a worker has sent the command count: a
    // reply the card sent before it took the command would confirm a
    // restore, which asks for nothing but an answer. Each worker tells of the
    // sending on its own thread, in order with its reports: the raw worker
    // at the end of the tick that sent the frames, the UDP worker as its
    // engine takes the datagram. A search reply still in flight at that
    // moment can count; the UDP worker never searches on a command's tick.
    if (phase != Phase::Following || !executed)
        return;
    if (follower->observe(reply, source, now()) == CardFollower::State::Confirmed)
        finish(Result::Confirmed, confirmation());
}

QString CardCommand::confirmation() const
{
    switch (options.command) {
    case Command::SetNetwork:
        return options.dhcp ? QStringLiteral("the card answers with DHCP, at %1").arg(follower->answeredIp())
                            : QStringLiteral("the card answers at %1, mask %2, gateway %3")
                                  .arg(options.ip, options.mask, options.gateway);
    case Command::Restore:
        return QStringLiteral("the card answers again, at %1").arg(follower->answeredIp());
    case Command::SetSerial:
        return QStringLiteral("the card reports serial number %1").arg(options.serial);
    case Command::SetMac:
        return QStringLiteral("the card answers as %1").arg(options.newMac);
    case Command::List:
        break;
    }
    return {};
}

void CardCommand::followCard()
{
    if (follower->poll(now()) != CardFollower::State::TimedOut)
        return;
    const QString seconds = QString::number(options.followSeconds);
    if (!executed)
        finish(Result::NoAnswer, QStringLiteral("the command could not be sent within %1 s").arg(seconds));
    else if (follower->seenSinceStart())
        finish(Result::NoAnswer,
               QStringLiteral("the card answered, but not with the change, for %1 s after the command").arg(seconds));
    else
        finish(Result::NoAnswer, QStringLiteral("the card did not answer for %1 s after the command").arg(seconds));
}

void CardCommand::finish(Result result, const QString &reason)
{
    if (phase == Phase::Done)
        return;
    phase = Phase::Done;
    timer->stop();
    done.result = result;
    done.reason = reason;
    done.elapsedMs = now();
    if (result == Result::Confirmed)
        done.ip = follower->answeredIp();
    else if (const Card *card = results.find(options.mac))
        done.ip = card->record.ipText();
    for (const QString &mac : {options.mac, options.newMac}) {
        const Card *card = mac.isEmpty() ? nullptr : results.find(mac);
        for (const QString &path : card ? card->paths : QStringList()) {
            if (!done.seenVia.contains(path))
                done.seenVia.append(path);
        }
    }
    Q_EMIT finished();
}
