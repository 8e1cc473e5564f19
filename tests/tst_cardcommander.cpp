// The commander on in-memory carriers: its signals stand for the workers, a
// clock of the test's for time. Routing, the address check, the follow.

#include "cardrecord.h"
#include "session/cardcommander.h"
#include "session/changelog.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr quint32 Wanted = 0x0a000063;   // 10.0.0.99
constexpr quint32 OwnAddress = 0x0a000002;   // the PC's, 10.0.0.2
// None of the numbered cards has this MAC, so a holder that shows it is a host unknown to the
// list.
constexpr quint64 HostMac = Q_UINT64_C(0x0a0b0c0d0e0f);

using Request = CardRequest;

CardRecord numbered(int n)
{
    return CardRecord::numbered(n);
}

// The key of the first device with this MAC. sameMacBehindTwoAdapters() adds a device number in
// the bits above it to reach a second one.
quint64 macOf(int n)
{
    return Card::macKey(numbered(n).mac.data());
}

// Card 1 as it answers once the request is done.
recARP changedCard(const CardRequest &request)
{
    // Starts from card 1 as it was first reported and changes only what the request asked for, so
    // that the commander has to recognise exactly that change.
    CardRecord card = numbered(1);
    switch (request.kind) {
    case CardRequest::Kind::SetNetwork:
        card.addressMode = request.dhcp ? 0 : 0xff;
        if (!request.dhcp) {
            card.ip = {10, 0, 0, 99};
            card.mask = {255, 255, 255, 0};
            card.gateway = {10, 0, 0, 254};
        }
        break;
    case CardRequest::Kind::SetSerial:
        card.longSerialNo = request.serial.toLatin1();
        break;
    case CardRequest::Kind::SetMac:
        // The first octet goes from 02 to 06 and the other five stay, which is the same MAC that
        // request("mac") asks for.
        card.mac[0] = 0x06;
        break;
    case CardRequest::Kind::Restore:
        break;
    }
    return card.record();
}

// Builds a request for card 1. Any text without a branch of its own, "restore" among them, leaves
// the kind at its default, which the commander sends as operation 2.
CardRequest request(const QString &kind)
{
    CardRequest r;
    r.mac = macOf(1);
    // The follow ends after 1000 ms of the test's clock. follow() and changeLog() move the clock
    // by this value to let a silent card run out of time.
    r.followMs = 1000;
    if (kind == QLatin1String("fixed")) {
        r.kind = CardRequest::Kind::SetNetwork;
        r.ip = Wanted;
        r.mask = 0xffffff00;
        r.gateway = 0x0a0000fe;
    } else if (kind == QLatin1String("dhcp")) {
        r.kind = CardRequest::Kind::SetNetwork;
        r.dhcp = true;
    } else if (kind == QLatin1String("serial")) {
        r.kind = CardRequest::Kind::SetSerial;
        r.serial = QStringLiteral("NEW-SERIAL");
    } else if (kind == QLatin1String("mac")) {
        r.kind = CardRequest::Kind::SetMac;
        // Setting the bits of 06 in the first octet turns 02-4e-4b-00-00-01 into
        // 06-4e-4b-00-00-01. The MAC stays unicast, as the lowest bit of that octet remains 0.
        r.newMac = macOf(1) | Q_UINT64_C(0x060000000000);
    }
    return r;
}

// The commander with a list, a clock and a record of what it asked of the
// workers ("raw 6", "udp 1": carrier and operation).
struct Rig
{
    // Declared before the commander, which is constructed with a reference to it.
    CardList list;
    qint64 clock = 0;
    CardCommander commander;
    // The numbers seen in the tables are 1 for a search, 2 for restore, 3 for a serial number, 4
    // for a MAC, 5 for DHCP and 6 for a fixed address.
    QStringList sends;
    // Filled together with sends, so the same index in both lists means the same command.
    QList<DeviceCommand> commands;
    QStringList probes;
    QList<quint32> localAddresses{OwnAddress, 0x7f000001};
    QSignalSpy finished;

    // reporter names the way card 1 is first heard: "UDP", or the name of an adapter for the raw
    // search. The routing of later commands depends on it.
    explicit Rig(bool rawSearch, const QString &reporter = QStringLiteral("UDP"))
        : commander(list, rawSearch)
        , finished(&commander, &CardCommander::finished)
    {
        commander.setClock([this] { return clock; });
        commander.setLocalAddresses([this] { return localAddresses; });
        // Unlike the rig of the bulk tests, this one records both carriers and the searches as
        // well, because the order in which they go out is part of what is compared.
        QObject::connect(&commander, &CardCommander::sendRequested, &commander,
                         [this](ReportPath::Carrier carrier, const DeviceCommand &command) {
                             sends.append(QStringLiteral("%1 %2")
                                              .arg(carrier == ReportPath::Carrier::Raw ? "raw" : "udp")
                                              .arg(int(command.op)));
                             commands.append(command);
                         });
        QObject::connect(&commander, &CardCommander::probeRequested, &commander,
                         [this](const QString &ip) { probes.append(ip); });
        // Comes after the connections are made. Card 1 is therefore listed before a test submits
        // anything, and a request for it is not refused as unknown.
        report(numbered(1).record(), reporter);
    }

    void report(const recARP &reply, const QString &path = QStringLiteral("UDP"))
    {
        // Any path other than "UDP" is taken as the name of an adapter.
        const ReportPath via = path == QLatin1String("UDP") ? ReportPath::udp() : ReportPath::raw(path);
        // The list takes the reply first, so the commander observes it with the card's listing
        // already up to date.
        list.report(reply, via);
        commander.observe(reply, via);
    }
    // Both parts are needed: the sweep has to be finished, and the settling time has to have
    // passed since then. Only the clock is moved here, so nothing takes effect before the next
    // call to the commander.
    void settle()
    {
        commander.udpSweepFinished();
        clock += CardCommander::SweepSettleMs;
    }
    // The time is absolute. A caller that wants to move on by an amount adds it to rig.clock, or
    // the clock could run backwards after settle().
    void at(qint64 ms)
    {
        clock = ms;
        commander.poll();
    }
    // Both workers say they sent the last command.
    void executed()
    {
        // Uses the first command recorded, since the later entries can be its copy for the other
        // carrier or the UDP search that follows it. At least one command must have been sent.
        // Reporting both carriers covers whichever way it went.
        const DeviceCommand &sent = commands.first();
        commander.commandSent(ReportPath::Carrier::Udp, sent.op, sent.params.targetMac);
        commander.commandSent(ReportPath::Carrier::Raw, sent.op, sent.params.targetMac);
    }
    CardOutcome outcome()
    {
        // A refusal reaches the spy only once the event loop runs, so an empty spy is waited on.
        // If still nothing comes, a default outcome is returned and the caller's comparisons
        // decide.
        if (finished.isEmpty())
            finished.wait();
        return finished.isEmpty() ? CardOutcome() : finished.first().at(1).value<CardOutcome>();
    }
};

} // namespace

// Each data row builds a fresh Rig with card 1 listed, so the order of the rows does not matter.
class tst_CardCommander : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routing_data();
    void routing();
    void addressCheck_data();
    void addressCheck();
    void addressRefused_data();
    void addressRefused();
    void asked_data();
    void asked();
    void follow_data();
    void follow();
    void refusals_data();
    void refusals();
    void sameMacBehindTwoAdapters_data();
    void sameMacBehindTwoAdapters();
    void changeLog_data();
    void changeLog();
};

// The order in sends counts: the raw command comes first, then the one by UDP, then the UDP search
// that looks for the result.
void tst_CardCommander::routing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reporter");
    QTest::addColumn<bool>("rawSearch");
    QTest::addColumn<QStringList>("sends");
    QTest::addColumn<QStringList>("before");   // reports after the card's own: "card path [moved]"

    // Network settings go to both searches, the rest to the last reporter;
    // the UDP search searches again after a command.
    QTest::newRow("DHCP, both searches") << "dhcp" << "UDP" << true << QStringList{"raw 5", "udp 5", "udp 1"}
                                         << QStringList();
    QTest::newRow("DHCP, UDP only") << "dhcp" << "UDP" << false << QStringList{"udp 5", "udp 1"} << QStringList();
    QTest::newRow("restore, reported by UDP") << "restore" << "UDP" << true << QStringList{"udp 2", "udp 1"}
                                              << QStringList();
    // The raw carrier gets no search after its command, so a single entry is expected here.
    QTest::newRow("restore, reported by raw") << "restore" << "eth0" << true << QStringList{"raw 2"} << QStringList();
    QTest::newRow("serial, reported by raw") << "serial" << "eth0" << true << QStringList{"raw 3"} << QStringList();
    QTest::newRow("MAC, reported by UDP") << "mac" << "UDP" << true << QStringList{"udp 4", "udp 1"}
                                          << QStringList();

    // A datagram reaches whoever answers at its address: network settings go
    // by UDP only where this card itself answered it.
    QTest::newRow("DHCP, only ever seen on the wire") << "dhcp" << "eth0" << true << QStringList{"raw 5"}
                                                      << QStringList();
    QTest::newRow("DHCP, wire only; another card answers UDP at its address")
        << "dhcp" << "eth0" << true << QStringList{"raw 5"} << QStringList{"2 UDP"};
    QTest::newRow("DHCP, answered UDP, then moved on the wire")
        << "dhcp" << "UDP" << true << QStringList{"raw 5"} << QStringList{"1 eth0 moved"};
    // The address is the same as before, so the earlier UDP answer keeps its worth although the
    // last report came from the wire.
    QTest::newRow("DHCP, answered UDP, then seen on the wire at that address")
        << "dhcp" << "UDP" << true << QStringList{"raw 5", "udp 5", "udp 1"} << QStringList{"1 eth0"};
    // Card 2 shares the address but was heard only on the wire. It is not known to answer
    // datagrams there, so UDP is still used.
    QTest::newRow("DHCP, another card on the wire at its address")
        << "dhcp" << "UDP" << true << QStringList{"raw 5", "udp 5", "udp 1"} << QStringList{"2 eth0"};
    // Both answer UDP there: the wire, by MAC, is the only sure way to it...
    QTest::newRow("DHCP, on both; another card answers UDP there too")
        << "dhcp" << "UDP" << true << QStringList{"raw 5"} << QStringList{"1 eth0", "2 UDP"};
    // ...unless the wire has never seen it.
    QTest::newRow("DHCP, UDP only; another card answers UDP there too")
        << "dhcp" << "UDP" << true << QStringList{"raw 5", "udp 5", "udp 1"} << QStringList{"2 UDP"};
    // The other commands name the card in the datagram as well.
    QTest::newRow("restore, another card answers UDP there too")
        << "restore" << "UDP" << true << QStringList{"udp 2", "udp 1"} << QStringList{"2 UDP", "1 UDP"};
}

void tst_CardCommander::routing()
{
    QFETCH(QString, kind);
    QFETCH(QString, reporter);
    QFETCH(bool, rawSearch);
    QFETCH(QStringList, before);
    Rig rig(rawSearch, reporter);
    for (const QString &report : std::as_const(before)) {
        // Every card at card 1's address, or one further.
        const QStringList parts = report.split(u' ');
        CardRecord card = numbered(parts.at(0).toInt());
        card.ip = {10, 0, 0, std::uint8_t(parts.size() > 2 ? 101 : 1)};
        rig.report(card.record(), parts.at(1));
    }
    // None of these kinds asks for a fixed address, so no address check comes between. The
    // commands are out when submit() returns and can be compared at once.
    rig.commander.submit(request(kind));
    QTEST(rig.sends, "sends");
    const DeviceCommandParams &params = rig.commands.first().params;
    QCOMPARE(params.targetMac, numbered(1).macText());
    // The target is the address listed now, so a card that moved is addressed where it was last
    // seen.
    QCOMPARE(params.targetIp, rig.list.find(macOf(1))->ipText());
    if (before.isEmpty())
        QCOMPARE(params.targetIp, QStringLiteral("10.0.0.1"));
    QCOMPARE(params.adapter, QString());   // every adapter: no other device has its MAC
    // A short text has to come out at the full width of the field. Only its start is compared, and
    // refusals() looks at the filling.
    if (kind == QLatin1String("serial")) {
        // Filled to the card's whole field, as the window has always sent it.
        QCOMPARE(params.newSerialNo.size(), FrameLayout::SerialText.size);
        QVERIFY(params.newSerialNo.startsWith(QLatin1String("NEW-SERIAL")));
    }
    if (kind == QLatin1String("mac"))
        QCOMPARE(params.newMac, Card::macText(request(kind).newMac));
    QVERIFY(rig.probes.isEmpty());
}

// Confirmed means that the command was let through and answered; check tells separately how sure
// the address was. The two can differ: without a raw search the command goes out although the
// check stays unknown.
void tst_CardCommander::addressCheck_data()
{
    QTest::addColumn<QString>("raw");             // the raw search: "search", "none", "no rights"
    QTest::addColumn<bool>("listedHolder");       // card 2 listed at the address
    // "none", "holder", "silent", "no adapter"; "heard host", "heard card": the
    // raw search heard the host (or the card itself) answer ARP for the
    // address before, and the probe has no other answer.
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("settled");            // the first UDP sweep has settled
    QTest::addColumn<int>("result");              // CardOutcome::Result
    QTest::addColumn<int>("check");               // CardOutcome::Check
    QTest::addColumn<bool>("listedFirst");        // the first holder is a listed card
    QTest::addColumn<QString>("gaps");            // what got no answer: "probe", "adapter", "sweep"

    using R = CardOutcome::Result;
    using C = CardOutcome::Check;
    QTest::newRow("free") << "search" << false << "none" << true << int(R::Confirmed) << int(C::Free) << false
                          << "";
    QTest::newRow("listed holder") << "search" << true << "none" << true << int(R::Conflict) << int(C::Held) << true
                                   << "";
    QTest::newRow("probe holder") << "search" << false << "holder" << true << int(R::Conflict) << int(C::Held) << false
                                  << "";
    // With two holders at once the order is fixed, and outcome.holders has to begin with the
    // listed card.
    QTest::newRow("both: the listed card first") << "search" << true << "holder" << true << int(R::Conflict)
                                                 << int(C::Held) << true << "";
    QTest::newRow("a host heard before, though not in the probe")
        << "search" << false << "heard host" << true << int(R::Conflict) << int(C::Held) << false << "";
    // An address that the card itself was heard to answer for is no obstacle to giving it to that
    // same card.
    QTest::newRow("the card itself heard before") << "search" << false << "heard card" << true << int(R::Confirmed)
                                                  << int(C::Free) << false << "";
    // A check that got no answer is unknown, never free: nothing is sent.
    QTest::newRow("probe unanswered") << "search" << false << "silent" << true << int(R::Unchecked) << int(C::Unknown)
                                      << false << "probe";
    QTest::newRow("no adapter to probe on") << "search" << false << "no adapter" << true << int(R::Unchecked)
                                            << int(C::Unknown) << false << "adapter";
    // The probe finds nobody, but the sweep has not settled, so a card that is not listed yet
    // could still hold the address.
    QTest::newRow("sweep unsettled") << "search" << false << "none" << false << int(R::Unchecked) << int(C::Unknown)
                                     << false << "sweep";
    // A holder found is a conflict, whatever else went unanswered.
    QTest::newRow("listed holder, probe unanswered") << "search" << true << "silent" << true << int(R::Conflict)
                                                     << int(C::Held) << true << "probe";
    // Without a raw search the listed cards are the whole check.
    QTest::newRow("no raw search") << "none" << false << "none" << true << int(R::Confirmed) << int(C::Unknown)
                                   << false << "";
    QTest::newRow("no raw search, listed holder") << "none" << true << "none" << true << int(R::Conflict)
                                                  << int(C::Held) << true << "";
    // A raw search without capture rights reaches no adapter: as without one.
    QTest::newRow("no capture rights") << "no rights" << false << "none" << true << int(R::Confirmed)
                                       << int(C::Unknown) << false << "";
    QTest::newRow("no raw search, sweep unsettled") << "none" << false << "none" << false << int(R::Unchecked)
                                                    << int(C::Unknown) << false << "sweep";
}

void tst_CardCommander::addressCheck()
{
    QFETCH(QString, raw);
    QFETCH(bool, listedHolder);
    QFETCH(QString, probe);
    QFETCH(bool, settled);
    // "no rights" still builds the commander with a raw search and then tells it that capturing is
    // not possible. Only "none" goes without one altogether.
    Rig rig(raw != QLatin1String("none"));
    if (raw == QLatin1String("no rights"))
        rig.commander.setCaptureRightsMissing(true);
    // A probe is expected only where the raw search can really listen.
    const bool probing = raw == QLatin1String("search");
    // Card 2 is reported by UDP at the address that card 1 is about to be given.
    if (listedHolder) {
        CardRecord other = numbered(2);
        other.ip = {10, 0, 0, 99};
        rig.report(other.record());
    }
    if (settled)
        rig.settle();
    // The sighting is put into the list before the request, so that the check has to take it from
    // there. The probe that comes later names no other host.
    if (probe == QLatin1String("heard host"))
        rig.list.hostSeen(0x0a000063, HostMac, QStringLiteral("eth0"));
    else if (probe == QLatin1String("heard card"))
        rig.list.hostSeen(0x0a000063, macOf(1), QStringLiteral("eth0"));
    // No addressCheck is set, so the default applies: a held address ends the request as a
    // conflict, without a question to the user.
    rig.commander.submit(request(QStringLiteral("fixed")));
    QCOMPARE(rig.probes, probing ? QStringList{QStringLiteral("10.0.0.99")} : QStringList());
    if (probe == QLatin1String("holder"))
        rig.commander.addressProbed(QStringLiteral("10.0.0.99"), {Card::macText(HostMac)}, true);
    else if ((probe == QLatin1String("none") || probe.startsWith(QLatin1String("heard"))) && probing)
        // The card's own answer is no conflict.
        rig.commander.addressProbed(QStringLiteral("10.0.0.99"), {numbered(1).macText()}, true);
    else if (probe == QLatin1String("no adapter"))
        rig.commander.addressProbed(QStringLiteral("10.0.0.99"), {}, false);
    // Nothing ends the check early that waits for an answer.
    rig.at(rig.clock + CardCommander::CheckLimitMs - 1);
    // A listed holder does not shorten the wait. In the row "listed holder, probe unanswered" the
    // conflict is known from the start, and yet nothing may be finished one millisecond before the
    // limit.
    const bool waits = probe == QLatin1String("silent") || !settled;
    if (waits)
        QVERIFY(rig.finished.isEmpty() && rig.sends.isEmpty());
    // The clock already stands at one millisecond under the limit, so adding 1 reaches it exactly.
    // In the other rows the time stays as it is and the commander is merely polled again.
    rig.at(rig.clock + (waits ? 1 : 0));
    QFETCH(int, result);
    if (result == int(CardOutcome::Result::Confirmed)) {
        QVERIFY(rig.finished.isEmpty());
        // Missing capture rights stop the probe but not the sending, so the raw carrier is still
        // expected first in that row.
        QCOMPARE(rig.sends.first(), QStringLiteral("%1 6").arg(raw == QLatin1String("none") ? "udp" : "raw"));
        // The sending has to be reported before the changed card is, or its answer would be taken
        // for one from before the command.
        rig.executed();
        rig.report(changedCard(request(QStringLiteral("fixed"))));
    } else {
        QVERIFY(rig.sends.isEmpty());
    }
    const CardOutcome outcome = rig.outcome();
    QCOMPARE(int(outcome.result), result);
    QTEST(int(outcome.check), "check");
    // The gaps are collected in a fixed order and compared as one text, so a gap too many is
    // noticed as well as one that is missing.
    QStringList gaps;
    if (outcome.gaps.probeUnanswered)
        gaps.append(QStringLiteral("probe"));
    if (outcome.gaps.probeNotRun)
        gaps.append(QStringLiteral("adapter"));
    if (outcome.gaps.sweepUnsettled)
        gaps.append(QStringLiteral("sweep"));
    QTEST(gaps.join(u','), "gaps");
    if (outcome.result == CardOutcome::Result::Conflict) {
        QFETCH(bool, listedFirst);
        // The second value tells whether the holder is a listed card. The unlisted host therefore
        // has to come with false.
        QCOMPARE(outcome.holders.first(), (AddressHolder{listedFirst ? macOf(2) : HostMac, listedFirst}));
    } else {
        QVERIFY(outcome.holders.isEmpty());
    }
}

void tst_CardCommander::addressRefused_data()
{
    QTest::addColumn<quint32>("ip");
    // The literals in the rows carry the suffix u so that their type matches this column. Qt Test
    // stops at a value of another type.
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("check");      // CardRequest::AddressCheck
    QTest::addColumn<int>("refusal");    // CardOutcome::Refusal; None: it goes on to the check or out

    using A = CardRequest::AddressCheck;
    using F = CardOutcome::Refusal;
    QTest::newRow("the PC's own") << OwnAddress << 0xffffff00u << int(A::RefuseWhenHeld) << int(F::OwnAddress);
    QTest::newRow("the PC's own, asked") << OwnAddress << 0xffffff00u << int(A::AskWhenHeld) << int(F::OwnAddress);
    QTest::newRow("the PC's own, forced") << OwnAddress << 0xffffff00u << int(A::Skip) << int(F::OwnAddress);
    QTest::newRow("the PC's loopback") << 0x7f000001u << 0xff000000u << int(A::AskWhenHeld) << int(F::OwnAddress);
    QTest::newRow("the network's own") << 0x0a000000u << 0xffffff00u << int(A::AskWhenHeld) << int(F::NetworkAddress);
    QTest::newRow("broadcast") << 0x0a0000ffu << 0xffffff00u << int(A::AskWhenHeld) << int(F::BroadcastAddress);
    QTest::newRow("broadcast, forced") << 0x0a0000ffu << 0xffffff00u << int(A::Skip) << int(F::BroadcastAddress);
    QTest::newRow("broadcast of a /16") << 0x0a00ffffu << 0xffff0000u << int(A::AskWhenHeld)
                                        << int(F::BroadcastAddress);
    QTest::newRow("a host's .255 in a /16") << 0x0a0000ffu << 0xffff0000u << int(A::AskWhenHeld) << int(F::None);
    QTest::newRow("a host's .0 in a /16") << 0x0a000100u << 0xffff0000u << int(A::AskWhenHeld) << int(F::None);
    // A /31 has just one host bit, so by the plain rule both of its addresses would be refused,
    // .98 as the network and .99 as broadcast. On such a link both belong to hosts.
    QTest::newRow("a /31: the even end") << 0x0a000062u << 0xfffffffeu << int(A::AskWhenHeld) << int(F::None);
    QTest::newRow("a /31: the odd end") << 0x0a000063u << 0xfffffffeu << int(A::AskWhenHeld) << int(F::None);
    // A /32 has no host bits, so the tests for all zeros and all ones must not be applied to it.
    QTest::newRow("a /32") << 0x0a0000ffu << 0xffffffffu << int(A::AskWhenHeld) << int(F::None);
    QTest::newRow("next to the PC's") << OwnAddress + 1 << 0xffffff00u << int(A::Skip) << int(F::None);
}

// Addresses no card can take are refused before any probe and before
// anything is sent, whatever the check was asked to do.
void tst_CardCommander::addressRefused()
{
    QFETCH(quint32, ip);
    QFETCH(quint32, mask);
    QFETCH(int, check);
    QFETCH(int, refusal);
    Rig rig(true);
    // With the sweep settled, an accepted request depends only on its probe.
    rig.settle();
    CardRequest fixed = request(QStringLiteral("fixed"));
    fixed.ip = ip;
    fixed.mask = mask;
    fixed.addressCheck = CardRequest::AddressCheck(check);
    rig.commander.submit(fixed);
    // An accepted address shows itself in one of two ways: with Skip the command is out already,
    // otherwise the probe has been asked for. The test ends there and does not follow the request
    // any further.
    if (refusal == int(CardOutcome::Refusal::None)) {
        if (fixed.addressCheck == CardRequest::AddressCheck::Skip)
            QVERIFY(!rig.sends.isEmpty());
        else
            QCOMPARE(rig.probes, QStringList{Card::addressText(ip)});
        return;
    }
    QVERIFY(rig.probes.isEmpty());
    QVERIFY(rig.sends.isEmpty());
    QVERIFY(rig.finished.isEmpty());   // never from inside submit()
    // Runs the event loop, which brings the refusal that submit() left pending.
    const CardOutcome outcome = rig.outcome();
    QCOMPARE(int(outcome.result), int(CardOutcome::Result::Refused));
    QCOMPARE(int(outcome.refusal), refusal);
    QVERIFY(rig.sends.isEmpty());
}

void tst_CardCommander::asked_data()
{
    QTest::addColumn<QString>("probe");    // "holder", "silent", "no adapter"
    QTest::addColumn<bool>("send");        // the user's answer
    QTest::addColumn<int>("check");

    using C = CardOutcome::Check;
    QTest::newRow("held, declined") << "holder" << false << int(C::Held);
    QTest::newRow("held, sent anyway") << "holder" << true << int(C::Held);
    QTest::newRow("probe unanswered, declined") << "silent" << false << int(C::Unknown);
    QTest::newRow("probe unanswered, sent anyway") << "silent" << true << int(C::Unknown);
    QTest::newRow("no adapter, declined") << "no adapter" << false << int(C::Unknown);
}

// AskWhenHeld: a holder or a check that got no answer is asked about, and
// nothing goes out before the answer.
void tst_CardCommander::asked()
{
    QFETCH(QString, probe);
    QFETCH(bool, send);
    Rig rig(true);
    // Without this the unsettled sweep would be a gap of its own, and the test for sweepUnsettled
    // below would fail.
    rig.settle();
    // Both signals are watched, because each case has to bring one of the two questions and never
    // the other.
    QSignalSpy held(&rig.commander, &CardCommander::addressInUse);
    QSignalSpy unchecked(&rig.commander, &CardCommander::addressUnchecked);
    CardRequest fixed = request(QStringLiteral("fixed"));
    fixed.addressCheck = CardRequest::AddressCheck::AskWhenHeld;
    const int id = rig.commander.submit(fixed);
    if (probe == QLatin1String("holder"))
        rig.commander.addressProbed(QStringLiteral("10.0.0.99"), {Card::macText(HostMac)}, true);
    else if (probe == QLatin1String("no adapter"))
        rig.commander.addressProbed(QStringLiteral("10.0.0.99"), {}, false);
    // With no answer to the probe, the question comes only when the limit is reached. In the other
    // cases the answer is there already and a poll at the same time is enough.
    rig.at(rig.clock + (probe == QLatin1String("silent") ? CardCommander::CheckLimitMs : 0));

    if (probe == QLatin1String("holder")) {
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().at(0).toInt(), id);
        QCOMPARE(held.first().at(1).value<QList<AddressHolder>>(), (QList<AddressHolder>{{HostMac, false}}));
        QVERIFY(unchecked.isEmpty());
    } else {
        QCOMPARE(unchecked.size(), 1);
        QCOMPARE(unchecked.first().at(0).toInt(), id);
        const CheckGaps gaps = unchecked.first().at(1).value<CheckGaps>();
        QCOMPARE(gaps.probeUnanswered, probe == QLatin1String("silent"));
        QCOMPARE(gaps.probeNotRun, probe == QLatin1String("no adapter"));
        QVERIFY(!gaps.sweepUnsettled);
        QVERIFY(held.isEmpty());
    }
    // The question waits as long as the user takes.
    rig.at(rig.clock + 10 * CardCommander::CheckLimitMs);
    // Ten times the check limit has gone by, so the limit on the probe must not run on while the
    // user is being asked.
    QVERIFY(rig.finished.isEmpty());
    QVERIFY(rig.sends.isEmpty());

    rig.commander.answer(id, send);
    // Once the user agrees, the request takes the ordinary way: sent, reported as sent, and
    // confirmed by the card's answer.
    if (send) {
        QCOMPARE(rig.sends.first(), QStringLiteral("raw 6"));
        rig.executed();
        rig.report(changedCard(fixed));
    }
    const CardOutcome outcome = rig.outcome();
    QCOMPARE(int(outcome.result), int(send ? CardOutcome::Result::Confirmed : CardOutcome::Result::Refused));
    // The outcome keeps what the check found even if the command was sent and confirmed, so a held
    // address that was used anyway still reads as held.
    QCOMPARE(int(outcome.refusal), int(send ? CardOutcome::Refusal::None : CardOutcome::Refusal::Declined));
    QTEST(int(outcome.check), "check");
    if (!send)
        QVERIFY(rig.sends.isEmpty());
}

// silence tells the three ways of getting no confirmation apart: the command never went out, the
// card answered with its old values, or the card was not heard at all.
void tst_CardCommander::follow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("executed");
    QTest::addColumn<QString>("answer");     // "changed", "unchanged", "none"
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("silence");
    QTest::addColumn<QString>("ip");         // of the card in the outcome

    using R = CardOutcome::Result;
    using S = CardOutcome::Silence;
    QTest::newRow("fixed address confirmed") << "fixed" << true << "changed" << int(R::Confirmed) << int(S::None)
                                             << "10.0.0.99";
    QTest::newRow("DHCP confirmed") << "dhcp" << true << "changed" << int(R::Confirmed) << int(S::None)
                                    << "10.0.0.1";
    QTest::newRow("serial confirmed") << "serial" << true << "changed" << int(R::Confirmed) << int(S::None)
                                      << "10.0.0.1";
    QTest::newRow("new MAC answers") << "mac" << true << "changed" << int(R::Confirmed) << int(S::None)
                                     << "10.0.0.1";
    // A restore has no value to compare, so a report that equals the one from before is enough to
    // confirm it.
    QTest::newRow("restore: any answer") << "restore" << true << "unchanged" << int(R::Confirmed) << int(S::None)
                                         << "10.0.0.1";
    // Reports before the command went out do not count.
    QTest::newRow("never sent") << "restore" << false << "unchanged" << int(R::NoAnswer) << int(S::NotSent)
                                << "10.0.0.1";
    QTest::newRow("answered without the change") << "serial" << true << "unchanged" << int(R::NoAnswer)
                                                 << int(S::SeenUnchanged) << "10.0.0.1";
    // The outcome still names a card, with the address it was last listed at.
    QTest::newRow("silent") << "dhcp" << true << "none" << int(R::NoAnswer) << int(S::NotSeen) << "10.0.0.1";
}

void tst_CardCommander::follow()
{
    QFETCH(QString, kind);
    QFETCH(bool, executed);
    QFETCH(QString, answer);
    Rig rig(true);
    const CardRequest wanted = request(kind);
    CardRequest sent = wanted;
    // Skipping the check sends the fixed address at once, so all kinds start to be followed at
    // clock 0.
    sent.addressCheck = CardRequest::AddressCheck::Skip;
    rig.commander.submit(sent);
    if (executed)
        rig.executed();
    // The answers come from eth0 although card 1 was first heard by UDP, which is what makes
    // seenOnRaw true further down.
    if (answer == QLatin1String("changed"))
        rig.report(changedCard(wanted), QStringLiteral("eth0"));
    else if (answer == QLatin1String("unchanged"))
        rig.report(numbered(1).record(), QStringLiteral("eth0"));
    // The clock goes straight to the end of the follow time. A request that is already confirmed
    // has to stay confirmed.
    rig.at(wanted.followMs);
    const CardOutcome outcome = rig.outcome();
    QTEST(int(outcome.result), "result");
    QTEST(int(outcome.silence), "silence");
    QVERIFY(outcome.card);
    QTEST(outcome.card->ipText(), "ip");
    // A report on the wire counts only after the command was sent, so the row "never sent" expects
    // false in spite of its report from eth0.
    QCOMPARE(outcome.seenOnRaw, executed && answer != QLatin1String("none"));
    // After a change of MAC the answer arrives under a key the list did not have before. The
    // outcome has to hold that card and not the old entry.
    if (kind == QLatin1String("mac") && outcome.result == CardOutcome::Result::Confirmed)
        QCOMPARE(outcome.card->mac, wanted.newMac);
    // Reaching the time limit after a confirmation must not finish the request a second time, and
    // nothing may stay active.
    QCOMPARE(rig.finished.size(), 1);
    QCOMPARE(rig.commander.activeCount(), 0);
}

void tst_CardCommander::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<quint64>("mac");
    QTest::addColumn<QString>("serial");    // serial
    QTest::addColumn<quint64>("newMac");    // mac
    QTest::addColumn<int>("refusal");       // None: sent
    QTest::addColumn<int>("fault");

    const int none = int(CardOutcome::Refusal::None);
    const int invalid = int(CardOutcome::Refusal::InvalidValue);
    // Exactly as long as the short field, so this text is the longest one accepted. One more
    // letter gives the next row.
    const QString shortField(FrameLayout::SearchRecord::SerialNo.size, QLatin1Char('S'));
    // Card 9 was never reported. The request is refused before any value is looked at, so there is
    // no fault to name.
    QTest::newRow("not listed") << "restore" << macOf(9) << "" << quint64(0) << int(CardOutcome::Refusal::NotListed)
                                << int(CardValues::Fault::None);
    QTest::newRow("serial filling the short field")
        << "serial" << macOf(1) << shortField << quint64(0) << none << int(CardValues::Fault::None);
    QTest::newRow("serial too long for the short field")
        << "serial" << macOf(1) << shortField + QLatin1Char('S') << quint64(0) << invalid
        << int(CardValues::Fault::SerialTooLong);
    // The middle character has no code in Latin-1, the encoding in which the serial number goes to
    // the card.
    QTest::newRow("serial outside Latin-1") << "serial" << macOf(1) << QStringLiteral("NK卡01") << quint64(0)
                                            << invalid << int(CardValues::Fault::SerialNotLatin1);
    QTest::newRow("empty serial") << "serial" << macOf(1) << "" << quint64(0) << invalid
                                  << int(CardValues::Fault::SerialEmpty);
    // The lowest bit of the first octet, 01, marks a group address, which no single card can have.
    QTest::newRow("multicast MAC") << "mac" << macOf(1) << "" << Q_UINT64_C(0x01005e000001) << invalid
                                   << int(CardValues::Fault::MacNotUnicast);
    QTest::newRow("the card's own MAC") << "mac" << macOf(1) << "" << macOf(1) << invalid
                                        << int(CardValues::Fault::MacUnchanged);
}

// The last guard for every user: the value against the card as listed, the
// short serial-number field here.
void tst_CardCommander::refusals()
{
    QFETCH(QString, kind);
    QFETCH(quint64, mac);
    QFETCH(QString, serial);
    QFETCH(quint64, newMac);
    QFETCH(int, refusal);
    Rig rig(true);
    CardRecord shortSerial = numbered(1);
    // Listed with this kind, the card keeps its serial number in the short field, and the length
    // is then checked against that field. The second report replaces what the Rig listed at first.
    shortSerial.serialKind = 0;
    rig.report(shortSerial.record());
    CardRequest r = request(kind);
    r.mac = mac;
    // All three values are overwritten for each kind. A restore ignores the serial number and the
    // MAC, so empty ones do no harm there.
    r.serial = serial;
    r.newMac = newMac;
    rig.commander.submit(r);
    QVERIFY(rig.finished.isEmpty());   // never from inside submit()
    if (refusal == int(CardOutcome::Refusal::None)) {
        // On the wire the serial number fills the command's whole field.
        QVERIFY(!rig.commands.isEmpty());
        QCOMPARE(rig.commands.first().op, OpSetSerialNo);
        // The rest of the field is filled with null characters, not with blanks, up to the size of
        // the command's field.
        QCOMPARE(rig.commands.first().params.newSerialNo,
                 serial + QString(FrameLayout::SerialText.size - serial.size(), QChar(0)));
        return;
    }
    const CardOutcome outcome = rig.outcome();
    QCOMPARE(int(outcome.result), int(CardOutcome::Result::Refused));
    QTEST(int(outcome.refusal), "refusal");
    QTEST(int(outcome.invalid), "fault");
    QVERIFY(rig.sends.isEmpty());
}

void tst_CardCommander::sameMacBehindTwoAdapters_data()
{
    QTest::addColumn<int>("device");       // 0: the first of the MAC, 1: the one behind eth1
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("targetIp");
    QTest::newRow("the first") << 0 << "eth0" << "10.0.0.1";
    QTest::newRow("the second") << 1 << "eth1" << "10.0.0.101";
}

// Two devices with one MAC behind two adapters: a command goes out only on
// the adapter of the one chosen, and only its answer confirms it.
void tst_CardCommander::sameMacBehindTwoAdapters()
{
    QFETCH(int, device);
    Rig rig(true, QStringLiteral("eth0"));
    // The same MAC at another address and behind another adapter, which the list has to keep as a
    // second device.
    CardRecord twin = numbered(1);
    twin.ip = {10, 0, 0, 101};
    rig.report(twin.record(), QStringLiteral("eth1"));
    // The shift is done before the OR, so the device number lands above the MAC. Device 0 gives
    // the plain MAC key, device 1 the entry behind eth1.
    const quint64 key = macOf(1) | quint64(device) << Card::DeviceShift;
    QVERIFY(rig.list.find(key) && rig.list.find(key)->macShared);

    QTemporaryDir dir;
    ChangeLog log(dir.path(), ChangeLogEntry::Program::Window, QStringLiteral("1"));
    rig.commander.setChangeLog(&log);
    CardRequest restore = request(QStringLiteral("restore"));
    restore.mac = key;
    rig.commander.submit(restore);
    QCOMPARE(rig.sends, QStringList{"raw 2"});
    // On record as gone by that adapter, and to the MAC without the device number.
    QCOMPARE(log.read().size(), 1);
    QTEST(log.read().first().path.join(QLatin1Char(',')), "adapter");
    QCOMPARE(log.read().first().mac, macOf(1));
    const DeviceCommandParams &params = rig.commands.first().params;
    QTEST(params.adapter, "adapter");
    QTEST(params.targetIp, "targetIp");
    QCOMPARE(params.targetMac, numbered(1).macText());

    // The other device answers first: that is no answer of this one.
    rig.executed();
    // The adapter of the device that was not chosen.
    const QString other = device == 0 ? QStringLiteral("eth1") : QStringLiteral("eth0");
    rig.report(device == 0 ? twin.record() : numbered(1).record(), other);
    // Gives a finish that might have been queued the chance to arrive, without which the next
    // check would prove nothing.
    QCoreApplication::processEvents();
    QVERIFY(rig.finished.isEmpty());
    rig.report(device == 0 ? numbered(1).record() : twin.record(), device == 0 ? "eth0" : "eth1");
    const CardOutcome outcome = rig.outcome();
    QCOMPARE(int(outcome.result), int(CardOutcome::Result::Confirmed));
    QVERIFY(outcome.card);
    // The outcome names the device by its full key, while the log entry above holds the MAC alone.
    QCOMPARE(outcome.card->key, key);
}

// An empty before marks the rows in which nothing may be recorded; the columns after it are not
// compared there.
void tst_CardCommander::changeLog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reporter");
    QTest::addColumn<QString>("end");          // "confirmed", "silent", "cancelled", or how it is refused
    QTest::addColumn<QString>("before");       // the values as JSON; empty: no line at all
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("result");

    // The names stand in alphabetical order because a QJsonObject keeps them sorted, and the text
    // has to match to the letter. The values are those card 1 was first reported with.
    const QString listed = QStringLiteral(R"({"dhcp":false,"gateway":"10.0.0.1","ip":"10.0.0.1","mask":"255.0.0.0"})");
    const QString wanted =
        QStringLiteral(R"({"dhcp":false,"gateway":"10.0.0.254","ip":"10.0.0.99","mask":"255.255.255.0"})");
    const QStringList both{QStringLiteral("raw"), QStringLiteral("UDP")};
    QTest::newRow("fixed address, confirmed")
        << "fixed" << "UDP" << "confirmed" << listed << wanted << both << "confirmed";
    // A DHCP request records the mode only, since the address that the card will get is not known
    // when the command goes out.
    QTest::newRow("DHCP, silent") << "dhcp" << "UDP" << "silent" << listed << R"({"dhcp":true})" << both
                                  << "no-answer";
    // The quotes belong to the value: a serial number is recorded as a JSON string and not as an
    // object.
    QTest::newRow("serial by raw, confirmed") << "serial" << "eth0" << "confirmed" << R"("LONG-SN-000001")"
                                              << R"("NEW-SERIAL")" << QStringList{"raw"} << "confirmed";
    QTest::newRow("MAC by UDP, confirmed") << "mac" << "UDP" << "confirmed" << R"("02-4e-4b-00-00-01")"
                                           << R"("06-4e-4b-00-00-01")" << QStringList{"UDP"} << "confirmed";
    // A restore leaves the card's own defaults: what they are is not known.
    QTest::newRow("restore, window closed") << "restore" << "UDP" << "cancelled" << listed << "null" << QStringList{"UDP"}
                                            << "unknown";
    // Nothing went to the card: nothing on record.
    QTest::newRow("the PC's own address") << "fixed" << "UDP" << "own" << "" << "" << QStringList() << "";
    QTest::newRow("invalid serial number") << "serial" << "UDP" << "invalid" << "" << "" << QStringList() << "";
    QTest::newRow("address held") << "fixed" << "UDP" << "held" << "" << "" << QStringList() << "";
    QTest::newRow("declined") << "fixed" << "UDP" << "declined" << "" << "" << QStringList() << "";
}

// The change log holds each command handed to the workers: the card as
// listed, what was asked, the ways it went, and how it ended.
void tst_CardCommander::changeLog()
{
    QFETCH(QString, kind);
    QFETCH(QString, reporter);
    QFETCH(QString, end);
    QFETCH(QString, before);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ChangeLog log(dir.path(), ChangeLogEntry::Program::Scan, QStringLiteral("9.8.7"));
    Rig rig(true, reporter);
    rig.commander.setChangeLog(&log);
    rig.settle();
    CardRequest wanted = request(kind);
    // By default the command goes out without a check. The branches below put the check back where
    // the way the row ends depends on it.
    wanted.addressCheck = CardRequest::AddressCheck::Skip;
    // The PC's own address is refused even though the check is skipped, so this row needs no
    // probe.
    if (end == QLatin1String("own"))
        wanted.ip = OwnAddress;
    else if (end == QLatin1String("invalid"))
        wanted.serial.clear();
    else if (end == QLatin1String("held") || end == QLatin1String("declined"))
        wanted.addressCheck = end == QLatin1String("held") ? CardRequest::AddressCheck::RefuseWhenHeld
                                                           : CardRequest::AddressCheck::AskWhenHeld;
    // Taken before the request, with a margin of one millisecond, as the lower bound for the time
    // of the entry.
    const QDateTime start = QDateTime::currentDateTime().addMSecs(-1);
    const int id = rig.commander.submit(wanted);
    // The host's answer makes the address held. A request that refuses held addresses has ended by
    // the poll, so the "no" given next matters only to the one that asks.
    if (wanted.addressCheck != CardRequest::AddressCheck::Skip) {
        rig.commander.addressProbed(QStringLiteral("10.0.0.99"), {Card::macText(HostMac)}, true);
        rig.at(rig.clock);
        rig.commander.answer(id, false);
    }
    // The refused rows have no command, and executed() would reach into an empty list.
    if (!rig.commands.isEmpty())
        rig.executed();
    if (end == QLatin1String("confirmed"))
        rig.report(changedCard(wanted), reporter);
    else if (end == QLatin1String("silent"))
        rig.at(rig.clock + wanted.followMs);
    // A cancelled request is not waited for. Its entry has to show "unknown", since nobody looked
    // for the card's answer any more.
    if (end == QLatin1String("cancelled"))
        QVERIFY(rig.commander.cancel(id));
    else
        rig.outcome();

    const QList<ChangeLogEntry> entries = log.read();
    // Not even the file may be created if no command was handed over.
    if (before.isEmpty()) {
        QVERIFY(rig.sends.isEmpty());
        QVERIFY2(!QFile::exists(log.filePath()), "a command that sent nothing is on record");
        return;
    }
    QCOMPARE(entries.size(), 1);
    const ChangeLogEntry &entry = entries.first();
    // A QJsonDocument holds only an array or an object, so the value is wrapped in an array and
    // the two brackets are cut off again: [null] becomes null.
    const auto json = [](const QJsonValue &value) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    };
    QCOMPARE(entry.program, ChangeLogEntry::Program::Scan);
    QCOMPARE(entry.version, QStringLiteral("9.8.7"));
    QCOMPARE(entry.mac, macOf(1));
    QCOMPARE(entry.serial, QStringLiteral("LONG-SN-000001"));
    QVERIFY(entry.time >= start && entry.time <= QDateTime::currentDateTime());
    QCOMPARE(json(entry.before), before);
    QTEST(json(entry.after), "after");
    QTEST(entry.path, "path");
    QTEST(ChangeLogEntry::resultName(entry.result), "result");
    QVERIFY(entry.resultTime >= entry.time);
    QVERIFY(!entry.resultDetail.isEmpty());
    if (end == QLatin1String("confirmed"))
        QCOMPARE(entry.resultDetail, QStringLiteral("the card answers at %1")
                                         .arg(kind == QLatin1String("fixed") ? "10.0.0.99" : "10.0.0.1"));
}

QTEST_GUILESS_MAIN(tst_CardCommander)
#include "tst_cardcommander.moc"
