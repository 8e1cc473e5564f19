#include "tools/scan/cardcommand.h"

#include "protocol/addresstext.h"
#include "session/cardsession.h"
#include "session/cardvalues.h"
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

constexpr std::array<ResultInfo, 8> Results{{
    {Result::Confirmed, "confirmed", ScanExit::Ok},
    {Result::BadArguments, "bad-arguments", ScanExit::BadArguments},
    {Result::NoCaptureRights, "no-capture-rights", ScanExit::NoCaptureRights},
    {Result::NotFound, "not-found", ScanExit::NotFound},
    {Result::NoAnswer, "no-answer", ScanExit::NoAnswer},
    {Result::Conflict, "conflict", ScanExit::Conflict},
    // Not known to be free is no better than held.
    {Result::Unchecked, "unchecked", ScanExit::Conflict},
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

// What of the address check got no answer, one clause each.
QStringList unansweredParts(const CheckGaps &gaps)
{
    QStringList parts;
    if (gaps.probeNotRun)
        parts.append(QStringLiteral("no raw adapter was open to send the ARP probe on"));
    if (gaps.probeUnanswered)
        parts.append(QStringLiteral("the ARP probe on raw Ethernet had no answer within %1 s")
                         .arg(CardCommander::CheckLimitMs / 1000));
    if (gaps.sweepUnsettled)
        parts.append(QStringLiteral("the UDP sweep had not ended in time to list a card that holds it"));
    return parts;
}

quint32 addressValue(const QString &text)
{
    const std::optional<AddressText::Ipv4Bytes> octets = AddressText::ipv4FourParts(text);
    return octets ? Card::addressValue(octets->data()) : 0;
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
    case Command::Watch:
    case Command::Log:
    case Command::Assign:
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
    , session(session)
    , timer(new QTimer(this))
{
    // The first sweep may end before start(), inside the call that begins it.
    clock.start();
    connect(timer, &QTimer::timeout, this, &CardCommand::lookForCard);
    connect(&session, &CardSession::rawSearchFinished, this, [this] { rawCycled = true; });
    connect(&session, &CardSession::captureRightsMissing, this, [this](bool missing) { rightsMissing = missing; });
    CardCommander &commander = session.commander();
    connect(&commander, &CardCommander::stageReached, this,
            [this](int id, CardCommander::Stage stage) { onStage(id, int(stage)); });
    connect(&commander, &CardCommander::finished, this, &CardCommand::onFinished);
}

CardCommand::~CardCommand() = default;

NetworkSegmentList CardCommand::segmentsFor(const ScanOptions &options, const NetworkSegmentList &segments)
{
    return isFixedNetwork(options) ? CardSession::reaching(segments, options.ip) : segments;
}

CardRequest CardCommand::requestFor(const ScanOptions &options, quint64 mac)
{
    CardRequest request;
    request.mac = mac;
    request.followMs = qint64(options.followSeconds) * 1000;
    request.addressCheck = options.force ? CardRequest::AddressCheck::Skip : CardRequest::AddressCheck::RefuseWhenHeld;
    switch (options.command) {
    case Command::SetNetwork:
        request.kind = CardRequest::Kind::SetNetwork;
        request.dhcp = options.dhcp;
        request.ip = addressValue(options.ip);
        request.mask = addressValue(options.mask);
        request.gateway = addressValue(options.gateway);
        break;
    case Command::SetSerial:
        request.kind = CardRequest::Kind::SetSerial;
        request.serial = options.serial;
        break;
    case Command::SetMac:
        request.kind = CardRequest::Kind::SetMac;
        request.newMac = Card::macKey(options.newMac).value_or(0);
        break;
    case Command::Restore:
    case Command::List:
    case Command::Watch:
    case Command::Log:
    case Command::Assign:
        request.kind = CardRequest::Kind::Restore;
        break;
    }
    return request;
}

void CardCommand::start()
{
    timer->start(TickMs);
}

void CardCommand::note(const QString &text) const
{
    if (options.verbose)
        std::fprintf(stderr, "netkite-scan: %s\n", qPrintable(text));
}

void CardCommand::lookForCard()
{
    if (!finding)
        return;
    // Without capture rights the raw worker still finishes its cycles; its
    // verdict on the rights comes before the first one ends.
    if (session.hasRawSearch() && rightsMissing) {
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
    const Card *card = session.cards().find(options.mac);
    if (card && (!session.hasRawSearch() || rawCycled)) {
        finding = false;
        timer->stop();
        note(QStringLiteral("found %1 at %2, reported last by the %3 search")
                 .arg(card->macText(), card->ipText(), ScanListing::sourceName(card->lastReporter)));
        commandId = session.commander().submit(requestFor(options, card->mac));
        return;
    }
    if (now() >= qint64(options.seconds) * 1000) {
        finish(Result::NotFound,
               QStringLiteral("no card with MAC %1 answered within %2 s").arg(options.mac).arg(options.seconds));
    }
}

void CardCommand::onStage(int id, int stage)
{
    if (id != commandId)
        return;
    switch (CardCommander::Stage(stage)) {
    case CardCommander::Stage::Checking:
        if (session.hasRawSearch())
            note(QStringLiteral("asking on the adapters whether a host holds %1").arg(options.ip));
        break;
    case CardCommander::Stage::Sent:
        note(QStringLiteral("%1 handed to the worker(s) for %2").arg(options.commandName(), options.mac));
        break;
    case CardCommander::Stage::Executed:
        note(QStringLiteral("%1 sent to the card").arg(options.commandName()));
        break;
    }
}

QString CardCommand::confirmation(const CardOutcome &outcome) const
{
    const QString answered = outcome.card ? outcome.card->ipText() : QString();
    switch (options.command) {
    case Command::SetNetwork:
        return options.dhcp ? QStringLiteral("the card answers with DHCP, at %1").arg(answered)
                            : QStringLiteral("the card answers at %1, mask %2, gateway %3")
                                  .arg(options.ip, options.mask, options.gateway);
    case Command::Restore:
        return QStringLiteral("the card answers again, at %1").arg(answered);
    case Command::SetSerial:
        return QStringLiteral("the card reports serial number %1").arg(options.serial);
    case Command::SetMac:
        return QStringLiteral("the card answers as %1").arg(options.newMac);
    case Command::List:
    case Command::Watch:
    case Command::Log:
    case Command::Assign:
        break;
    }
    return {};
}

void CardCommand::onFinished(int id, const CardOutcome &outcome)
{
    if (id != commandId || ended)
        return;
    done.sentVia = outcome.sentVia;
    const QStringList unanswered = unansweredParts(outcome.gaps);
    if (outcome.result != CardOutcome::Result::Unchecked) {
        for (const QString &part : unanswered)
            std::fprintf(stderr, "netkite-scan: the address check for %s: %s\n", qPrintable(options.ip),
                         qPrintable(part));
    }
    const QString seconds = QString::number(options.followSeconds);
    switch (outcome.result) {
    case CardOutcome::Result::Confirmed:
        done.ip = outcome.card ? outcome.card->ipText() : QString();
        finish(Result::Confirmed, confirmation(outcome));
        return;
    case CardOutcome::Result::Conflict: {
        const AddressHolder holder = outcome.holders.first();
        done.conflictMac = Card::macText(holder.mac);
        finish(Result::Conflict,
               holder.listed ? QStringLiteral("%1 is held by the card %2; nothing sent (--force sends anyway)")
                                   .arg(options.ip, done.conflictMac)
                             : QStringLiteral("%1 is held by the host %2, which answered the ARP probe; nothing "
                                              "sent (--force sends anyway)")
                                   .arg(options.ip, done.conflictMac));
        return;
    }
    case CardOutcome::Result::NoAnswer:
        if (outcome.silence == CardOutcome::Silence::NotSent)
            finish(Result::NoAnswer, QStringLiteral("the command could not be sent within %1 s").arg(seconds));
        else if (outcome.silence == CardOutcome::Silence::SeenUnchanged)
            finish(Result::NoAnswer,
                   QStringLiteral("the card answered, but not with the change, for %1 s after the command").arg(seconds));
        else
            finish(Result::NoAnswer, QStringLiteral("the card did not answer for %1 s after the command").arg(seconds));
        return;
    case CardOutcome::Result::Unchecked:
        finish(Result::Unchecked, QStringLiteral("the address check for %1 got no answer: %2; nothing sent (--force "
                                                 "sends anyway)")
                                      .arg(options.ip, unanswered.join(QStringLiteral("; "))));
        return;
    case CardOutcome::Result::Refused:
        break;
    }
    using Refusal = CardOutcome::Refusal;
    if (outcome.refusal == Refusal::OwnAddress) {
        // Held by this PC: a conflict without a holder's MAC, never forced.
        finish(Result::Conflict,
               QStringLiteral("%1 is held by this PC, an address of one of its adapters; nothing sent")
                   .arg(options.ip));
        return;
    }
    if (outcome.refusal == Refusal::NetworkAddress || outcome.refusal == Refusal::BroadcastAddress) {
        finish(Result::BadArguments,
               QStringLiteral("%1 is the %2 address of its network under the mask %3; nothing sent")
                   .arg(options.ip,
                        outcome.refusal == Refusal::NetworkAddress ? QStringLiteral("own")
                                                                   : QStringLiteral("broadcast"),
                        options.mask));
        return;
    }
    if (outcome.refusal == CardOutcome::Refusal::InvalidValue) {
        // The arguments passed the rules for any card; the card found may
        // hold less (the short serial-number field).
        const int capacity = CardValues::serialCapacity(outcome.card ? outcome.card->serialKind : 0);
        finish(Result::BadArguments,
               CardValues::sentence(outcome.invalid, capacity, Card::macKey(options.newMac).value_or(0))
                   + QStringLiteral("; nothing sent"));
    } else
        finish(Result::NotFound, QStringLiteral("no card with MAC %1 is listed any more; nothing sent").arg(options.mac));
}

void CardCommand::finish(Result result, const QString &reason)
{
    if (ended)
        return;
    ended = true;
    finding = false;
    timer->stop();
    done.result = result;
    done.reason = reason;
    done.elapsedMs = now();
    const CardList &cards = session.cards();
    if (result != Result::Confirmed) {
        if (const Card *card = cards.find(options.mac))
            done.ip = card->ipText();
    }
    for (const QString &mac : {options.mac, options.newMac}) {
        const Card *card = mac.isEmpty() ? nullptr : cards.find(mac);
        for (const QString &path : card ? card->paths : QStringList()) {
            if (!done.seenVia.contains(path))
                done.seenVia.append(path);
        }
    }
    Q_EMIT finished();
}
