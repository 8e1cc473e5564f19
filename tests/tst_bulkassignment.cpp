// Network settings for many cards at once, on in-memory carriers: the
// preview's checks (listed holders, the ARP probe batch, the PC's addresses),
// the apply through the commander, cancel, and the report.

#include "cardrecord.h"
#include "protocol/addresstext.h"
#include "session/addressplanreader.h"
#include "session/bulkassignment.h"
#include "session/cardcommander.h"
#include "session/cardlist.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using Status = BulkAssignment::Status;
using Kind = BulkAssignment::Mode::Kind;

// Every factory card reports this same address, so a test can tell the cards apart only by MAC.
// noAnswer() compares the silent card's address with it to show that nothing changed.
constexpr quint32 Factory = 0xc0a80164;   // 192.168.1.100, where every card starts
const QString Adapter = QStringLiteral("nkA");

quint32 ip(const QString &text)
{
    return AddressText::ipv4Strict(text).value_or(0);
}

// The key has to be made from the same bytes as in Rig::add(), because it is used to look into
// cards and ignoring and is compared with the MAC of a row.
quint64 macOf(int n)
{
    return Card::macKey(CardRecord::numbered(n).mac.data());
}

// Card n fresh from the factory: fixed at 192.168.1.100/24.
CardRecord factoryCard(int n)
{
    // numbered(n) supplies the MAC, the serial number and the rest. Only the three network fields
    // are replaced, so cards made here differ in identity and not in settings.
    CardRecord card = CardRecord::numbered(n);
    card.ip = {192, 168, 1, 100};
    card.mask = {255, 255, 255, 0};
    card.gateway = {192, 168, 1, 1};
    return card;
}

// The inverse of ip(): 0x0a00000b gives 10, 0, 0, 11. Each cast keeps the low eight bits of the
// shifted value, which drops the octets above it.
std::array<std::uint8_t, 4> octets(quint32 value)
{
    return {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)};
}

// The list, the commander and the job on one clock of the test's, with the
// workers played by the rig: what is sent reaches the card, which answers on
// the wire with its new settings (unless it ignores commands); a probe batch
// is answered from the hosts the test says hold an address.
struct Rig
{
    // The list stands before the commander, and the commander before the job, because each is
    // handed to the next by reference when it is constructed. Members are destroyed in reverse, so
    // what is referred to also goes last.
    CardList list;
    // Milliseconds that move only in step(). A follow time of several seconds therefore passes
    // without any real waiting.
    qint64 clock = 0;
    CardCommander commander;
    BulkAssignment bulk;
    // What the devices themselves hold, as opposed to what the list believes. step() changes a
    // card here first, and only report() carries the change over to the list and the commander.
    QHash<quint64, CardRecord> cards;   // by MAC
    // Cards in this set still have their commands recorded and reported as sent, but they neither
    // change nor answer.
    QSet<quint64> ignoring;
    QHash<quint32, quint64> arpHolders;   // address: the host that answers the ARP probe
    QList<quint32> own{0x0a000002, 0x7f000001};
    // When false, batches stay queued in probeBatches and the job hears nothing at all.
    bool answerProbes = true;
    // When false, an answer still arrives for each address, but without claimants and marked as
    // not having reached an adapter. That is a different case from no answer.
    bool probeReachesAdapter = true;
    QList<QList<quint32>> probeBatches;
    // Counted apart from probeBatches, which step() empties as it answers, so that a test can
    // still tell afterwards whether anything was asked.
    int probesAsked = 0;
    QStringList singleProbes;
    QList<DeviceCommand> sent;
    // The commands not yet carried out. step() drains this list, while sent keeps the full history
    // for the comparisons at the end.
    QList<DeviceCommand> toExecute;
    // Sampled once in each step, after that step's commands have reached their cards and before
    // the polls can start new ones.
    int mostInFlight = 0;
    // Neither spy is ever cleared, and previewed() and applied() wait only for a spy to be
    // non-empty. Each of them therefore tells something for the first run on a Rig only.
    QSignalSpy ready;
    QSignalSpy finished;

    explicit Rig(bool rawSearch = true)
        : commander(list, rawSearch)
        , bulk(list, commander)
        , ready(&bulk, &BulkAssignment::previewReady)
        , finished(&bulk, &BulkAssignment::finished)
    {
        // These functions capture the address of the Rig, so a Rig has to stay where it was
        // constructed.
        commander.setClock([this] { return clock; });
        commander.setLocalAddresses([this] { return own; });
        QObject::connect(&commander, &CardCommander::sendRequested, &commander,
                         [this](ReportPath::Carrier carrier, const DeviceCommand &command) {
                             // Searches change no card, and a command that went both ways would be
                             // counted twice. Leaving both out keeps one entry in sent for each
                             // change of a card, which the size comparisons rely on.
                             if (carrier != ReportPath::Carrier::Raw || command.op == OpSearch)
                                 return;
                             sent.append(command);
                             toExecute.append(command);
                         });
        QObject::connect(&commander, &CardCommander::probeRequested, &commander,
                         [this](const QString &address) { singleProbes.append(address); });
        // The batch is only queued here. step() answers it later, as a worker would, and not from
        // inside the call that asked for it.
        QObject::connect(&bulk, &BulkAssignment::probeRequested, &bulk,
                         [this](const QList<quint32> &addresses) {
                             probeBatches.append(addresses);
                             ++probesAsked;
                         });
        // The first UDP sweep is declared over at clock 0, after the signals are connected. Its
        // settling time then runs along with the steps.
        commander.udpSweepFinished();
    }

    // Adding a card whose MAC is there already replaces it and reports the new settings. range()
    // uses this to give one card of the job a different address after the factory cards were
    // added.
    void add(const CardRecord &card)
    {
        const quint64 mac = Card::macKey(card.mac.data());
        cards.insert(mac, card);
        report(mac);
    }
    void addFactoryCards(int count)
    {
        for (int n = 1; n <= count; ++n)
            add(factoryCard(n));
    }
    // The list learns of the reply before the commander does, so observe() meets a list that is
    // already up to date. The MAC must be a key of cards, since value() would otherwise produce a
    // default card and report that.
    void report(quint64 mac)
    {
        const recARP reply = cards.value(mac).record();
        list.report(reply, ReportPath::raw(Adapter));
        commander.observe(reply, ReportPath::raw(Adapter));
    }

    // One turn of the workers and timers, 20 ms on.
    void step()
    {
        // Signals still queued from the previous turn are delivered first, so that a batch asked
        // for in them can be answered in this one.
        QCoreApplication::processEvents();
        // At most one batch is answered in a step, and always as a whole. A preview that needs two
        // probe rounds therefore takes at least two steps.
        if (!probeBatches.isEmpty() && answerProbes) {
            QList<AddressProbeAnswer> answers;
            for (const quint32 address : probeBatches.takeFirst()) {
                QList<quint64> claimants;
                if (arpHolders.contains(address) && probeReachesAdapter)
                    claimants.append(arpHolders.value(address));
                // Each address asked about gets an entry, in the order asked. A free address is
                // one with an empty list of claimants on an adapter that was reached.
                answers.append({address, claimants, probeReachesAdapter});
            }
            bulk.addressesProbed(answers);
        }
        // The queue is emptied before the loop because a report can make the commander send again,
        // which appends to toExecute. Those commands wait for the next step, and the list being
        // walked stays unchanged.
        const QList<DeviceCommand> executing = std::exchange(toExecute, {});
        for (const DeviceCommand &command : executing) {
            // The commander has to hear that the command went out before the card's answer
            // arrives, since reports from before the sending do not count as answers.
            commander.commandSent(ReportPath::Carrier::Raw, command.op, command.params.targetMac);
            const quint64 mac = Card::macKey(command.params.targetMac).value_or(0);
            if (ignoring.contains(mac) || !cards.contains(mac))
                continue;
            // The check above guarantees that the entry exists. Without it, operator[] would
            // insert an empty card for an unknown MAC.
            CardRecord &card = cards[mac];
            // 0xff stands for a fixed address and 0 for DHCP. A card switched to DHCP keeps its
            // old address here and reports with that, as there is no DHCP server to give it
            // another.
            card.addressMode = command.params.newFixedAddress ? 0xff : 0;
            if (command.params.newFixedAddress) {
                card.ip = octets(ip(command.params.newIp));
                card.mask = octets(ip(command.params.newMask));
                card.gateway = octets(ip(command.params.newGateway));
            }
            report(mac);
        }
        mostInFlight = std::max(mostInFlight, commander.activeCount());
        // At 20 ms a step, the follow time of 3000 ms used by the jobs here takes 150 steps.
        clock += 20;
        commander.poll();
        bulk.poll();
        // Delivers what the polls have queued, so that the condition in runUntil() sees the result
        // of this step and not only of the next.
        QCoreApplication::processEvents();
    }
    // The condition is tested before the first step, so one that holds already costs no time. The
    // limit counts in test time: 60000 ms are 3000 steps. The result is the condition itself, so
    // one met in the very last step still counts.
    bool runUntil(const std::function<bool()> &done, qint64 limitMs = 60000)
    {
        const qint64 end = clock + limitMs;
        while (!done() && clock < end)
            step();
        return done();
    }
    // A preview that is refused outright gives false at once, without running any steps.
    bool previewed(const BulkAssignment::Job &job)
    {
        return bulk.preview(job) && runUntil([this] { return !ready.isEmpty(); });
    }
    // True means that the job came to its end, not that the cards took their settings. The rows
    // have to be compared for that.
    bool applied()
    {
        return bulk.apply() && runUntil([this] { return !finished.isEmpty(); });
    }

    // "10.0.0.10 pending": each row's assigned address (or "dhcp", "-") and status.
    QStringList rows() const
    {
        // hasAssignment is looked at first: a row of a refused range has been given nothing and
        // reads "- pending", whatever its assigned field holds.
        QStringList out;
        for (const BulkAssignment::Row &row : bulk.rows()) {
            const QString assigned = !row.hasAssignment ? QStringLiteral("-")
                : row.assigned.dhcp                   ? QStringLiteral("dhcp")
                                                      : Card::addressText(row.assigned.ip);
            out.append(assigned + QLatin1Char(' ') + BulkAssignment::statusName(row.status));
        }
        return out;
    }
};

// The cards are listed from the highest number down, so a test that finds them in rising order
// shows that the job sorted them itself. The last address belongs to the range: .10 to .11 are two
// addresses.
BulkAssignment::Job rangeJob(int cards, const QString &first, const QString &last,
                             const QString &gateway = QStringLiteral("10.0.0.1"))
{
    BulkAssignment::Job job;
    for (int n = cards; n >= 1; --n)
        job.cards.append(macOf(n));
    job.mode.kind = Kind::Range;
    job.mode.range = AddressAllocator::Range::fromLast(ip(first), ip(last));
    job.mode.mask = 0xffffff00;
    job.mode.gateway = ip(gateway);
    job.followMs = 3000;
    return job;
}

// job.cards stays empty because the plan names its own MACs. AsGiven keeps the rows in the order
// of the file. Errors found while reading are not looked at here, so the text passed in has to be
// well formed.
BulkAssignment::Job planJob(const QByteArray &csv)
{
    BulkAssignment::Job job;
    job.mode.kind = Kind::Plan;
    job.mode.plan = AddressPlanReader::read(csv);
    job.order = BulkAssignment::Order::AsGiven;
    job.followMs = 3000;
    return job;
}

QString macText(int n)
{
    return Card::macText(macOf(n));
}

} // namespace

// Each test builds its own Rig, so no state passes from one to another, nor between the rows of a
// data table.
class tst_BulkAssignment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void range_data();
    void range();
    void plan_data();
    void plan();
    void uncheckedAddress_data();
    void uncheckedAddress();
    void applyConfirmsEachCard();
    void noAnswer();
    void heldAtApply();
    void cancel();
    void report();
};

void tst_BulkAssignment::range_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("arpHeld");     // addresses a host answers the ARP probe for
    QTest::addColumn<QString>("listedHolder");    // an address another listed card holds
    QTest::addColumn<QString>("jobCardAt");       // "N ADDRESS GATEWAY": card N of the job has these already
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("skipped");     // heldAddresses()
    QTest::addColumn<int>("missing");             // -1: not refused

    const QStringList none;
    QTest::newRow("factory cards, consecutive addresses")
        << 3 << "10.0.0.20" << none << "" << "" << QStringList{"10.0.0.10 pending", "10.0.0.11 pending", "10.0.0.12 pending"}
        << none << -1;
    QTest::newRow("a host answers ARP for one: skipped")
        << 3 << "10.0.0.20" << QStringList{"10.0.0.11"} << "" << ""
        << QStringList{"10.0.0.10 pending", "10.0.0.12 pending", "10.0.0.13 pending"} << QStringList{"10.0.0.11"} << -1;
    // The first round probes .10-.12; two of them held, the next round .13-.14.
    QTest::newRow("held addresses push the rest into another probe round")
        << 3 << "10.0.0.20" << QStringList{"10.0.0.11", "10.0.0.13"} << "" << ""
        << QStringList{"10.0.0.10 pending", "10.0.0.12 pending", "10.0.0.14 pending"}
        << QStringList{"10.0.0.11", "10.0.0.13"} << -1;
    // The holder is card 99, which is listed but does not belong to the job, so its address counts
    // as taken.
    QTest::newRow("a listed card holds one")
        << 2 << "10.0.0.20" << none << "10.0.0.10" << "" << QStringList{"10.0.0.11 pending", "10.0.0.12 pending"}
        << QStringList{"10.0.0.10"} << -1;
    // .8 to .11 are four addresses. Without the gateway and the PC's own, two are left for two
    // cards.
    QTest::newRow("exactly enough") << 2 << "10.0.0.11" << none << "" << "" << QStringList{"10.0.0.10 pending", "10.0.0.11 pending"}
                                    << none << -1;
    // The same two addresses for three cards leave one missing. The job does not serve the first
    // two cards then; no row gets an address.
    QTest::newRow("too few: one missing, nothing to apply")
        << 3 << "10.0.0.11" << none << "" << "" << QStringList{"- pending", "- pending", "- pending"} << none << 1;
    // A card of the job holds its own address for itself only: it keeps it
    // when it has the rest too, and nobody else is given it.
    QTest::newRow("a card has its address of the range already: unchanged")
        << 3 << "10.0.0.20" << none << "" << "2 10.0.0.11 10.0.0.8"
        << QStringList{"10.0.0.10 pending", "10.0.0.11 unchanged", "10.0.0.12 pending"} << none << -1;
    QTest::newRow("a card at an address of the range with another gateway: given it again")
        << 3 << "10.0.0.20" << none << "" << "2 10.0.0.11 10.0.0.1"
        << QStringList{"10.0.0.10 pending", "10.0.0.11 pending", "10.0.0.12 pending"} << none << -1;
    // Three usable addresses would do for three cards, but the probe finds .12 held, which leaves
    // two and one missing.
    QTest::newRow("too few once the wire's holders are out")
        << 3 << "10.0.0.12" << QStringList{"10.0.0.12"} << "" << "" << QStringList{"- pending", "- pending", "- pending"}
        << QStringList{"10.0.0.12"} << 1;
}

// Cards in MAC order, whatever order they were given in; the gateway and the
// PC's own address are never handed out.
void tst_BulkAssignment::range()
{
    QFETCH(int, cards);
    QFETCH(QString, last);
    QFETCH(QStringList, arpHeld);
    QFETCH(QString, listedHolder);
    QFETCH(QString, jobCardAt);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, skipped);
    QFETCH(int, missing);

    Rig rig;
    rig.addFactoryCards(cards);
    if (!jobCardAt.isEmpty()) {
        const QStringList parts = jobCardAt.split(QLatin1Char(' '));
        CardRecord card = factoryCard(parts.at(0).toInt());
        card.ip = octets(ip(parts.at(1)));
        card.gateway = octets(ip(parts.at(2)));
        rig.add(card);
    }
    for (const QString &address : arpHeld)
        rig.arpHolders.insert(ip(address), Q_UINT64_C(0x0a0b0c0d0e0f));
    if (!listedHolder.isEmpty()) {
        CardRecord other = CardRecord::numbered(99);
        other.ip = octets(ip(listedHolder));
        rig.add(other);
    }
    rig.own.append(ip(QStringLiteral("10.0.0.9")));
    // The range starts at the PC's address and the gateway: both skipped.
    BulkAssignment::Job job = rangeJob(cards, QStringLiteral("10.0.0.8"), last, QStringLiteral("10.0.0.8"));
    QVERIFY(rig.previewed(job));

    QCOMPARE(rig.bulk.state(), BulkAssignment::State::Previewed);
    QCOMPARE(rig.rows(), rows);
    // Row 0 has to be card 1 although rangeJob() listed it last.
    for (int i = 0; i < rig.bulk.rows().size(); ++i)
        QCOMPARE(rig.bulk.rows().at(i).mac, macOf(i + 1));
    QStringList heldTexts;
    const QList<quint32> heldKeys = rig.bulk.heldAddresses().keys();
    for (const quint32 address : heldKeys)
        heldTexts.append(Card::addressText(address));
    // Sorted as text, which is also the address order here because the last octets all have two
    // digits.
    heldTexts.sort();
    QCOMPARE(heldTexts, skipped);
    // A refused range has to be stopped by apply() itself too, and not only be reported by
    // canApply().
    if (missing >= 0) {
        QCOMPARE(rig.bulk.blocker(), BulkAssignment::Blocker::RangeRefused);
        QCOMPARE(rig.bulk.rangeRefusal(), AddressAllocator::Refusal::TooFewAddresses);
        QCOMPARE(rig.bulk.missingAddresses(), missing);
        QVERIFY(!rig.bulk.canApply());
        QVERIFY(!rig.bulk.apply());
        QVERIFY(rig.sent.isEmpty());
    } else {
        QCOMPARE(rig.bulk.blocker(), BulkAssignment::Blocker::None);
        QVERIFY(rig.bulk.canApply());
        for (const BulkAssignment::Row &row : rig.bulk.rows())
            QCOMPARE(row.check, row.status == Status::Unchanged ? CardOutcome::Check::NotRun : CardOutcome::Check::Free);
    }
    // The preview sends nothing and asks the single probe nothing.
    QVERIFY(rig.sent.isEmpty());
    QVERIFY(rig.singleProbes.isEmpty());
}

// The rows rely on what plan() sets up: cards 1 and 2 from the factory, card 3 settled at .30,
// card 4 at .77, and a host that is not listed at .66.
void tst_BulkAssignment::plan_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("sentTo");   // the addresses (or "dhcp") sent, in order

    const QByteArray header = "MAC Address;IP Address;Mask;Gateway;DHCP\r\n";
    // Mask and gateway are the same in each line, so a row varies only by card, address and DHCP.
    // The DHCP row leaves the address empty but still carries the other two.
    const auto line = [](int card, const char *address, const char *dhcp = "no") {
        return QStringLiteral("%1;%2;255.255.255.0;10.0.0.1;%3\r\n").arg(macText(card), QLatin1String(address),
                                                                        QLatin1String(dhcp)).toLatin1();
    };
    QTest::newRow("each card its own address, in the plan's order")
        << header + line(2, "10.0.0.20") + line(1, "10.0.0.21")
        << QStringList{"10.0.0.20 confirmed", "10.0.0.21 confirmed"} << QStringList{"10.0.0.20", "10.0.0.21"};
    QTest::newRow("held by a host: conflict, not sent")
        << header + line(1, "10.0.0.20") + line(2, "10.0.0.66")
        << QStringList{"10.0.0.20 confirmed", "10.0.0.66 conflict"} << QStringList{"10.0.0.20"};
    QTest::newRow("an unknown MAC: not found")
        << header + line(1, "10.0.0.20") + line(7, "10.0.0.21")
        << QStringList{"10.0.0.20 confirmed", "10.0.0.21 not-found"} << QStringList{"10.0.0.20"};
    QTest::newRow("held by another listed card: conflict")
        << header + line(1, "10.0.0.77") << QStringList{"10.0.0.77 conflict"} << QStringList();
    QTest::newRow("the PC's own address: refused")
        << header + line(1, "10.0.0.2") + line(2, "10.0.0.21")
        << QStringList{"10.0.0.2 refused", "10.0.0.21 confirmed"} << QStringList{"10.0.0.21"};
    QTest::newRow("what the card has already: unchanged")
        << header + line(3, "10.0.0.30") + line(1, "10.0.0.20")
        << QStringList{"10.0.0.30 unchanged", "10.0.0.20 confirmed"} << QStringList{"10.0.0.20"};
    QTest::newRow("DHCP") << header + line(1, "", "yes") << QStringList{"dhcp confirmed"} << QStringList{"dhcp"};
}

void tst_BulkAssignment::plan()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, sentTo);

    Rig rig;
    rig.addFactoryCards(2);
    CardRecord settled = CardRecord::numbered(3);
    settled.ip = {10, 0, 0, 30};
    settled.mask = {255, 255, 255, 0};
    settled.gateway = {10, 0, 0, 1};
    rig.add(settled);
    CardRecord other = CardRecord::numbered(4);
    other.ip = {10, 0, 0, 77};
    rig.add(other);
    rig.arpHolders.insert(ip(QStringLiteral("10.0.0.66")), Q_UINT64_C(0x0a0b0c0d0e0f));

    QVERIFY(rig.previewed(planJob(csv)));
    // One row that can be sent is enough for a plan to be applied. Rows in conflict or not found
    // are left out and do not block the rest, unlike a range with too few addresses.
    QCOMPARE(rig.bulk.canApply(), !sentTo.isEmpty());
    if (rig.bulk.canApply())
        QVERIFY(rig.applied());

    // Where nothing could be applied, these are still the statuses from the preview.
    QCOMPARE(rig.rows(), rows);
    QStringList sent;
    for (const DeviceCommand &command : std::as_const(rig.sent))
        sent.append(command.params.newFixedAddress ? command.params.newIp : QStringLiteral("dhcp"));
    QCOMPARE(sent, sentTo);
}

void tst_BulkAssignment::uncheckedAddress_data()
{
    QTest::addColumn<bool>("rawSearch");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("reachesAdapter");
    QTest::addColumn<int>("check");     // CardOutcome::Check
    QTest::addColumn<int>("status");    // of both rows

    // Without a raw search the listed cards are all there is to ask, as for
    // a single change; a probe that was wanted and got no answer is not free.
    QTest::newRow("no raw search: the list only, sent") << false << true << true << int(CardOutcome::Check::Unknown)
                                                        << int(Status::Pending);
    QTest::newRow("the probe batch never answered") << true << false << true << int(CardOutcome::Check::Unknown)
                                                    << int(Status::Unchecked);
    QTest::newRow("no adapter was open to probe on") << true << true << false << int(CardOutcome::Check::Unknown)
                                                     << int(Status::Unchecked);
    QTest::newRow("answered, nobody holds it") << true << true << true << int(CardOutcome::Check::Free)
                                               << int(Status::Pending);
}

void tst_BulkAssignment::uncheckedAddress()
{
    QFETCH(bool, rawSearch);
    QFETCH(bool, answer);
    QFETCH(bool, reachesAdapter);
    QFETCH(int, check);
    QFETCH(int, status);

    Rig rig(rawSearch);
    rig.answerProbes = answer;
    rig.probeReachesAdapter = reachesAdapter;
    rig.addFactoryCards(2);
    // The preview has to end by itself even if the batch is never answered. runUntil() would
    // otherwise give up and return false.
    QVERIFY(rig.previewed(rangeJob(2, QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.20"))));

    QCOMPARE(rig.probesAsked > 0, rawSearch);
    for (const BulkAssignment::Row &row : rig.bulk.rows()) {
        QCOMPARE(int(row.check), check);
        QCOMPARE(int(row.status), status);
        // A reason is given whenever the address was not shown to be free, also for rows that are
        // going to be sent.
        QCOMPARE(row.reason.isEmpty(), check == int(CardOutcome::Check::Free));
    }
    QCOMPARE(rig.bulk.canApply(), status == int(Status::Pending));
    QCOMPARE(rig.bulk.previewHasProblems(), status != int(Status::Pending));
}

// Each card gets exactly its own command once, the ones in flight stay
// bounded, the statuses go queued - sent - confirmed, and no card is probed
// again one at a time.
void tst_BulkAssignment::applyConfirmsEachCard()
{
    // Five times as many cards as may be in flight, so places have to be freed and filled again
    // several times.
    constexpr int Cards = 20;
    Rig rig;
    rig.addFactoryCards(Cards);
    BulkAssignment::Job job = rangeJob(Cards, QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.254"));
    job.maxInFlight = 4;
    QVERIFY(rig.previewed(job));

    // The spies are attached before apply(), as the very first progress, 0 of 20, is compared as
    // well.
    QSignalSpy changed(&rig.bulk, &BulkAssignment::rowChanged);
    QSignalSpy progress(&rig.bulk, &BulkAssignment::progress);
    QHash<int, QStringList> seen;
    // The status is read while the signal is being emitted, so a row that changes twice within one
    // step still leaves both entries.
    connect(&rig.bulk, &BulkAssignment::rowChanged, this,
            [&](int row) { seen[row].append(BulkAssignment::statusName(rig.bulk.rows().at(row).status)); });
    QVERIFY(rig.applied());

    QCOMPARE(rig.sent.size(), Cards);
    QSet<QString> targets;
    for (const DeviceCommand &command : std::as_const(rig.sent)) {
        // A target that is not in the job gives a negative row, which has to be caught before it
        // is used as an index.
        const int row = rig.bulk.rowOf(Card::macKey(command.params.targetMac).value_or(0));
        QVERIFY(row >= 0);
        QCOMPARE(command.op, OpSetNetworkFixed);
        QCOMPARE(command.params.newIp, Card::addressText(rig.bulk.rows().at(row).assigned.ip));
        QVERIFY(command.params.shareTick);
        targets.insert(command.params.targetMac);
    }
    // Twenty commands to twenty different targets: together the two counts show that no card was
    // sent a second one.
    QCOMPARE(targets.size(), Cards);
    QVERIFY(rig.mostInFlight <= 4);
    QVERIFY(rig.singleProbes.isEmpty());
    for (int row = 0; row < Cards; ++row) {
        QCOMPARE(seen.value(row), (QStringList{"queued", "sent", "confirmed"}));
        QVERIFY(rig.bulk.rows().at(row).elapsedMs >= 0);
        QCOMPARE(rig.bulk.rows().at(row).card->ip, rig.bulk.rows().at(row).assigned.ip);
    }
    QCOMPARE(progress.first(), (QVariantList{0, Cards}));
    QCOMPARE(progress.last(), (QVariantList{Cards, Cards}));
    QCOMPARE(rig.finished.size(), 1);
    const auto summary = rig.finished.first().at(0).value<BulkAssignment::Summary>();
    QCOMPARE(summary.confirmed, Cards);
    QCOMPARE(summary.skipped(), 0);
    QCOMPARE(rig.bulk.state(), BulkAssignment::State::Finished);
    QCOMPARE(summary.text(), QStringLiteral("20 confirmed, 0 no answer, 0 unchanged, 0 skipped"));
}

void tst_BulkAssignment::noAnswer()
{
    Rig rig;
    rig.addFactoryCards(3);
    // Card 2 sits in row 1 and is assigned 10.0.0.11.
    rig.ignoring.insert(macOf(2));
    QVERIFY(rig.previewed(rangeJob(3, QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.20"))));
    QVERIFY(rig.applied());

    QCOMPARE(rig.rows(), (QStringList{"10.0.0.10 confirmed", "10.0.0.11 no-answer", "10.0.0.12 confirmed"}));
    QCOMPARE(rig.bulk.rows().at(1).card->ip, Factory);
    const BulkAssignment::Summary summary = rig.bulk.summary();
    QCOMPARE(summary.confirmed, 2);
    QCOMPARE(summary.noAnswer, 1);
    // The card that stayed silent held the job up for its follow time only.
    QVERIFY(summary.elapsedMs >= 3000 && summary.elapsedMs < 4000);
}

// A card that came to an assigned address after the preview: the list's
// re-check at apply stops that command; the others go.
void tst_BulkAssignment::heldAtApply()
{
    Rig rig;
    rig.addFactoryCards(2);
    QVERIFY(rig.previewed(rangeJob(2, QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.20"))));
    // Card 50 takes .11 only after the preview found it free, so just the list can know of it at
    // apply.
    CardRecord late = CardRecord::numbered(50);
    late.ip = {10, 0, 0, 11};
    rig.add(late);
    QVERIFY(rig.applied());

    QCOMPARE(rig.rows(), (QStringList{"10.0.0.10 confirmed", "10.0.0.11 conflict"}));
    QCOMPARE(rig.bulk.rows().at(1).holders, (QList<AddressHolder>{{macOf(50), true}}));
    QCOMPARE(rig.sent.size(), 1);
    QCOMPARE(rig.bulk.summary().skipped(), 1);
}

// Cancel sends nothing more; what was sent is still followed to its end.
void tst_BulkAssignment::cancel()
{
    Rig rig;
    rig.addFactoryCards(6);
    BulkAssignment::Job job = rangeJob(6, QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.20"));
    job.maxInFlight = 2;
    QVERIFY(rig.previewed(job));
    // Two cards never show the change: their places stay taken.
    rig.ignoring = {macOf(1), macOf(2)};
    // apply() is called directly because applied() would run the job to its end, and the test has
    // to step in halfway.
    QVERIFY(rig.bulk.apply());
    QVERIFY(rig.runUntil([&] { return rig.sent.size() == 2; }));
    // The second command has been handed over but not carried out yet. One more step reports both
    // as sent, so that cancel() meets commands that are really under way.
    rig.step();
    rig.bulk.cancel();
    QVERIFY(rig.runUntil([&] { return !rig.finished.isEmpty(); }));

    QCOMPARE(rig.sent.size(), 2);
    QCOMPARE(rig.rows(), (QStringList{"10.0.0.10 no-answer", "10.0.0.11 no-answer", "10.0.0.12 cancelled",
                                      "10.0.0.13 cancelled", "10.0.0.14 cancelled", "10.0.0.15 cancelled"}));
    QCOMPARE(rig.bulk.summary().cancelled, 4);
    QCOMPARE(rig.bulk.summary().skipped(), 4);
}

// The export's columns and encoding, and "Status": the card as it answered
// at the end, a row without a card with the plan's MAC only.
void tst_BulkAssignment::report()
{
    Rig rig;
    CardRecord card = factoryCard(1);
    // A spreadsheet would take a text starting with an equals sign for a formula. The export puts
    // an apostrophe in front, which the comparison below expects.
    card.longSerialNo = "=HYPERLINK(1)";
    rig.add(card);
    // Commas separate the fields here, where plan_data() uses semicolons; the reader takes both.
    // Card 9 is never added to the list.
    const QByteArray plan = "MAC Address,IP Address,Mask,Gateway,DHCP\n" + macText(1).toLatin1()
        + ",10.0.0.20,255.255.255.0,10.0.0.1,no\n" + macText(9).toLatin1() + ",10.0.0.21,255.255.255.0,10.0.0.1,no\n";
    QVERIFY(rig.previewed(planJob(plan)));
    QVERIFY(rig.applied());

    const QByteArray document = rig.bulk.reportDocument();
    QVERIFY(document.startsWith("\xef\xbb\xbf"));
    // The three bytes of the UTF-8 mark are cut off first. Splitting at the line feed leaves the
    // carriage return on each line, and an empty fourth piece after the last one.
    const QList<QByteArray> lines = document.mid(3).split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QByteArray("Serial Number,MAC Address,IP Address,Hardware Version,Soft Version,Mask,Gateway,"
                                     "DHCP,Web Port,Seen via,Last seen,Status\r"));
    // Only the start is compared, up to the adapter name, because the "Last seen" column that
    // follows depends on the time.
    QVERIFY2(lines.at(1).startsWith("'=HYPERLINK(1)," + macText(1).toLatin1() + ",10.0.0.20,HW1.0,V1.0.0,255.255.255.0,"
                                    "10.0.0.1,no,80,nkA,"),
             lines.at(1).constData());
    QVERIFY(lines.at(1).endsWith(",confirmed\r"));
    // Ten commas after the MAC enclose the nine empty columns from the IP address to "Last seen".
    QCOMPARE(lines.at(2), "," + macText(9).toLatin1() + QByteArray(10, ',') + "not-found\r");
    QCOMPARE(lines.at(3), QByteArray());

    // The report reads back as a plan of what the cards have now.
    const AddressPlan again = AddressPlanReader::read(document);
    QVERIFY(again.errors.size() >= 1);   // the row without an address
    QCOMPARE(again.rows.size(), 1);
    QCOMPARE(again.rows.first().ip, ip(QStringLiteral("10.0.0.20")));

    QTemporaryDir dir;
    QVERIFY(rig.bulk.writeReport(dir.filePath(QStringLiteral("report.csv"))));
    QString error;
    // The expected warning has to be announced before the call that causes it. The test also fails
    // if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("report could not be written")));
    QVERIFY(!rig.bulk.writeReport(dir.filePath(QStringLiteral("missing/report.csv")), &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_BulkAssignment)
#include "tst_bulkassignment.moc"
