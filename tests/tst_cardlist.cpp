// The card list: the merge of both searches' reports by MAC, the quiet and
// UDP-silent rules, and the batches that tell its users what changed.

#include "cardrecord.h"
#include "session/cardlist.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// One report of a test row: card number, the path it came on ("UDP" or an
// adapter name), and whether the card's address moved by one.
struct Step
{
    int card = 1;
    QString path;
    bool moved = false;
};
using Steps = QList<Step>;

ReportPath pathOf(const QString &name)
{
    return name == QLatin1String("UDP") ? ReportPath::udp() : ReportPath::raw(name);
}

recARP recordOf(const Step &step)
{
    CardRecord card = CardRecord::numbered(step.card);
    if (step.moved)
        card.ip[3] = std::uint8_t(card.ip[3] + 100);
    return card.record();
}

// A report of card n on a path at 10.0.0.lastOctet (0: the card reports
// 0.0.0.0, no address).
struct At
{
    int card = 1;
    QString path;
    int lastOctet = 0;
};
using Ats = QList<At>;

recARP recordAt(const At &at)
{
    CardRecord card = CardRecord::numbered(at.card);
    card.ip = {std::uint8_t(at.lastOctet == 0 ? 0 : 10), 0, 0, std::uint8_t(at.lastOctet)};
    return card.record();
}

quint64 macOf(int n)
{
    return Card::macKey(CardRecord::numbered(n).mac.data());
}

// One step of a wire: card n reports 10.0.0.lastOctet on eth0, or a device
// answers ARP for it on the adapter (host n, or card n's MAC), or no longer.
struct Heard
{
    enum Kind { CardAt, HostAt, CardMacAt, HostGone } kind = CardAt;
    int n = 1;
    int lastOctet = 11;
    QString adapter = QStringLiteral("eth0");
};
using Hearing = QList<Heard>;

quint64 hostMac(int n)
{
    return 0x02aa00000000 + quint64(n);
}

} // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Ats)
Q_DECLARE_METATYPE(Hearing)

class tst_CardList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedValues();
    void merge_data();
    void merge();
    void burstMakesOneBatch_data();
    void burstMakesOneBatch();
    void quietAndBack();
    void udpSilentAndBack();
    void sharedAddress_data();
    void sharedAddress();
    void hostAtAddress_data();
    void hostAtAddress();
    void sameMacBehindTwoAdapters_data();
    void sameMacBehindTwoAdapters();
    void sameMacBehindOneAdapter_data();
    void sameMacBehindOneAdapter();
    void sameMacTakingTurnsHoldsItsRow();
    void goneAfterClear();
};

void tst_CardList::typedValues()
{
    CardRecord record = CardRecord::numbered(7);
    record.addressMode = 0;   // DHCP
    record.webPort = 0;
    CardList list;
    list.report(record.record(), ReportPath::raw(QStringLiteral("eth0")));
    const Card *card = list.find(record.macText().toUpper());
    QVERIFY(card);
    QCOMPARE(card->mac, Q_UINT64_C(0x024e4b000007));
    QCOMPARE(card->macText(), record.macText());
    QCOMPARE(card->ip, quint32(0x0a000007));
    QCOMPARE(card->ipText(), QStringLiteral("10.0.0.7"));
    QCOMPARE(card->mask, quint32(0xff000000));
    QCOMPARE(card->gateway, quint32(0x0a000001));
    QVERIFY(card->dhcp);
    QCOMPARE(card->webPort, quint16(0));
    QCOMPARE(card->serial, QStringLiteral("LONG-SN-000007"));
    QCOMPARE(card->serialKind, quint8(1));
    QCOMPARE(card->hardwareVersion, QStringLiteral("HW1.0"));
    QCOMPARE(card->lastReporter, ReportPath::raw(QStringLiteral("eth0")));
    QVERIFY(!card->quiet);
    QCOMPARE(list.holdersOf(0x0a000007, 0), QList<quint64>{card->mac});
    QVERIFY(list.holdersOf(0x0a000007, card->mac).isEmpty());
}

void tst_CardList::merge_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("paths");      // of card 1
    QTest::addColumn<QString>("lastReporter");   // of card 1
    QTest::addColumn<QString>("ip");             // of card 1

    const QString eth0 = QStringLiteral("eth0");
    const QString eth1 = QStringLiteral("eth1");
    const QString udp = QStringLiteral("UDP");
    QTest::newRow("one report") << Steps{{1, udp}} << 1 << QStringList{udp} << udp << "10.0.0.1";
    QTest::newRow("same card twice is one") << Steps{{1, udp}, {1, udp}} << 1 << QStringList{udp} << udp
                                            << "10.0.0.1";
    QTest::newRow("two cards") << Steps{{1, udp}, {2, eth0}} << 2 << QStringList{udp} << udp << "10.0.0.1";
    // UDP leads whenever it answered; adapters in the order they first did.
    QTest::newRow("UDP first even when raw answered first")
        << Steps{{1, eth1}, {1, udp}, {1, eth0}, {1, eth1}} << 1 << QStringList{udp, eth1, eth0} << eth1
        << "10.0.0.1";
    QTest::newRow("last report's values win") << Steps{{1, udp}, {1, eth0, true}} << 1 << QStringList{udp, eth0}
                                              << eth0 << "10.0.0.101";
    QTest::newRow("and back") << Steps{{1, eth0, true}, {1, udp}} << 1 << QStringList{udp, eth0} << udp
                              << "10.0.0.1";
}

void tst_CardList::merge()
{
    QFETCH(Steps, steps);
    CardList list;
    for (const Step &step : steps)
        list.report(recordOf(step), pathOf(step.path));
    QTEST(list.count(), "count");
    const Card *card = list.find(CardRecord::numbered(1).macText());
    QVERIFY(card);
    QTEST(card->paths, "paths");
    QTEST(card->lastReporter.name(), "lastReporter");
    QTEST(card->ipText(), "ip");
    QCOMPARE(card->record.ipText(), card->ipText());
    QCOMPARE(list.cards().first().mac, card->mac);   // first-seen order
}

void tst_CardList::burstMakesOneBatch_data()
{
    QTest::addColumn<bool>("changeThem");   // the second burst changes every card
    QTest::addColumn<int>("changed");
    QTest::newRow("every card changed") << true << 1000;
    QTest::newRow("nothing changed") << false << 0;
}

void tst_CardList::burstMakesOneBatch()
{
    QFETCH(bool, changeThem);
    constexpr int Cards = 1000;
    CardList list;
    list.setBatchInterval(0);
    QSignalSpy batches(&list, &CardList::changed);
    for (int round = 0; round < 3; ++round) {
        for (int n = 1; n <= Cards; ++n)
            list.report(recordOf({n, QStringLiteral("UDP")}), ReportPath::udp());
    }
    QVERIFY(batches.wait());
    QCoreApplication::processEvents();
    QCOMPARE(batches.size(), 1);
    const auto first = batches.takeFirst().at(0).value<CardList::Changes>();
    QCOMPARE(first.added.size(), Cards);
    QVERIFY(first.changed.isEmpty() && first.gone.isEmpty());

    for (int n = 1; n <= Cards; ++n)
        list.report(recordOf({n, QStringLiteral("UDP"), changeThem}), ReportPath::udp());
    list.flush();
    QCoreApplication::processEvents();
    QFETCH(int, changed);
    QCOMPARE(batches.size(), changed > 0 ? 1 : 0);
    if (changed > 0)
        QCOMPARE(batches.first().at(0).value<CardList::Changes>().changed.size(), changed);
}

// Three cycles missed by every search that saw the card: quiet, in a batch;
// an answer brings it back.
void tst_CardList::quietAndBack()
{
    const recARP both = CardRecord::numbered(1).record();
    const recARP udpOnly = CardRecord::numbered(2).record();
    CardList list;
    list.report(both, ReportPath::raw(QStringLiteral("eth0")));
    list.report(both, ReportPath::udp());
    list.report(udpOnly, ReportPath::udp());
    list.flush();
    QSignalSpy batches(&list, &CardList::changed);
    const quint64 bothMac = Card::macKey(both.mac);
    const quint64 udpMac = Card::macKey(udpOnly.mac);

    const auto cycles = [&list](ReportPath::Carrier carrier, int n) {
        for (int i = 0; i < n; ++i)
            list.cycleCompleted(carrier);
        list.flush();
    };
    cycles(ReportPath::Carrier::Udp, 3);
    QVERIFY(!list.find(udpMac)->quiet);   // the third cycle may still be answered
    QCOMPARE(batches.size(), 0);
    cycles(ReportPath::Carrier::Udp, 1);
    QVERIFY(list.find(udpMac)->quiet);
    QVERIFY(!list.find(bothMac)->quiet);  // the raw search has not missed it
    // ... and UDP has: that card turns UDP silent in the same batch.
    QCOMPARE(batches.takeFirst().at(0).value<CardList::Changes>().changed, (QList<quint64>{bothMac, udpMac}));
    cycles(ReportPath::Carrier::Raw, 4);
    QVERIFY(list.find(bothMac)->quiet);
    QCOMPARE(batches.takeFirst().at(0).value<CardList::Changes>().changed, QList<quint64>{bothMac});

    list.report(udpOnly, ReportPath::udp());
    list.flush();
    QVERIFY(!list.find(udpMac)->quiet);
    QCOMPARE(batches.takeFirst().at(0).value<CardList::Changes>().changed, QList<quint64>{udpMac});
}

// A card the raw search sees and the UDP search has missed for three cycles
// since is UDP silent, in a batch; a UDP reply ends it. Cards UDP alone has
// seen never are: their silence is the quiet rule's.
void tst_CardList::udpSilentAndBack()
{
    const recARP rawOnly = CardRecord::numbered(1).record();
    const recARP both = CardRecord::numbered(2).record();
    const recARP udpOnly = CardRecord::numbered(3).record();
    const quint64 rawMac = Card::macKey(rawOnly.mac);
    const quint64 bothMac = Card::macKey(both.mac);
    CardList list;
    list.cycleCompleted(ReportPath::Carrier::Udp);   // counts start anywhere
    list.report(rawOnly, ReportPath::raw(QStringLiteral("eth0")));
    list.report(both, ReportPath::udp());
    list.report(udpOnly, ReportPath::udp());
    list.flush();
    QSignalSpy batches(&list, &CardList::changed);
    // UDP hears its own card in every cycle.
    const auto udpCycles = [&list, &udpOnly](int n) {
        for (int i = 0; i < n; ++i) {
            list.report(udpOnly, ReportPath::udp());
            list.cycleCompleted(ReportPath::Carrier::Udp);
        }
        list.flush();
    };
    const auto silent = [&list] {
        QList<quint64> macs;
        for (const Card &card : list.cards()) {
            if (card.udpSilent)
                macs.append(card.mac);
        }
        return macs;
    };

    udpCycles(1);
    // The raw search sees the UDP card later, and keeps seeing both; UDP
    // answers neither from here on.
    list.report(both, ReportPath::raw(QStringLiteral("eth0")));
    list.flush();
    QCOMPARE(batches.takeFirst().at(0).value<CardList::Changes>().changed, QList<quint64>{bothMac});   // its paths
    udpCycles(2);
    QCOMPARE(silent(), QList<quint64>());   // the third cycle may still be answered
    QCOMPARE(batches.size(), 0);
    udpCycles(1);
    QCOMPARE(silent(), QList<quint64>{rawMac});
    QCOMPARE(batches.takeFirst().at(0).value<CardList::Changes>().changed, QList<quint64>{rawMac});
    udpCycles(1);
    QCOMPARE(silent(), (QList<quint64>{rawMac, bothMac}));   // counted from its last UDP reply
    QCOMPARE(batches.takeFirst().at(0).value<CardList::Changes>().changed, QList<quint64>{bothMac});
    QVERIFY(!list.find(rawMac)->quiet);   // the raw search has not missed it

    list.report(rawOnly, ReportPath::udp());
    list.flush();
    QCOMPARE(silent(), QList<quint64>{bothMac});
    QCOMPARE(batches.takeFirst().at(0).value<CardList::Changes>().changed, QList<quint64>{rawMac});
    udpCycles(3);
    QCOMPARE(silent(), QList<quint64>{bothMac});
    udpCycles(1);
    QCOMPARE(silent(), (QList<quint64>{rawMac, bothMac}));
}

void tst_CardList::sharedAddress_data()
{
    QTest::addColumn<Ats>("reports");
    QTest::addColumn<QList<int>>("shared");        // the cards marked as sharing their address
    QTest::addColumn<QList<int>>("udp");           // the cards that answer UDP at their address
    QTest::addColumn<QList<int>>("lastBatch");     // named by the batch of the last report
    QTest::addColumn<QList<int>>("holders");       // of 10.0.0.11, first seen first

    const QString udp = QStringLiteral("UDP");
    const QString eth0 = QStringLiteral("eth0");
    using L = QList<int>;
    QTest::newRow("raw card and UDP card at one address")
        << Ats{{1, eth0, 11}, {2, udp, 11}} << L{1, 2} << L{2} << L{1, 2} << L{1, 2};
    QTest::newRow("two addresses") << Ats{{1, eth0, 11}, {2, udp, 12}} << L{} << L{2} << L{2} << L{1};
    QTest::newRow("one moves away") << Ats{{1, eth0, 11}, {2, udp, 11}, {2, udp, 12}} << L{} << L{2} << L{1, 2}
                                    << L{1};
    QTest::newRow("one comes to the other's address") << Ats{{1, udp, 11}, {2, eth0, 12}, {2, eth0, 11}} << L{1, 2}
                                                      << L{1} << L{1, 2} << L{1, 2};
    QTest::newRow("three share; one leaves, two still do")
        << Ats{{1, eth0, 11}, {2, udp, 11}, {3, eth0, 11}, {3, eth0, 13}} << L{1, 2} << L{2} << L{3} << L{1, 2};
    QTest::newRow("the first of three leaves")
        << Ats{{1, eth0, 11}, {2, udp, 11}, {3, eth0, 11}, {1, eth0, 13}} << L{2, 3} << L{2} << L{1} << L{2, 3};
    QTest::newRow("three share; the middle one leaves, then the first")
        << Ats{{1, eth0, 11}, {2, udp, 11}, {3, eth0, 11}, {2, udp, 12}, {1, eth0, 13}} << L{} << L{2} << L{1, 3}
        << L{3};
    QTest::newRow("no address is no one's") << Ats{{1, eth0, 0}, {2, eth0, 0}} << L{} << L{} << L{2} << L{};
    QTest::newRow("one card on both paths") << Ats{{1, udp, 11}, {1, eth0, 11}} << L{} << L{1} << L{1} << L{1};
    // Its UDP answer was at the old address, which may be another card's now.
    QTest::newRow("moved, seen on the wire") << Ats{{1, udp, 11}, {1, eth0, 12}} << L{} << L{} << L{1} << L{};
    QTest::newRow("moved back, not yet heard on UDP")
        << Ats{{1, udp, 11}, {1, eth0, 12}, {1, eth0, 11}} << L{} << L{} << L{1} << L{1};
    QTest::newRow("heard on UDP again") << Ats{{1, udp, 11}, {1, eth0, 12}, {1, udp, 11}} << L{} << L{1} << L{1}
                                        << L{1};
}

// Cards at one address, kept in step as they come and go: each marked, and
// every card whose mark changed named in the batch.
void tst_CardList::sharedAddress()
{
    QFETCH(Ats, reports);
    CardList list;
    QSignalSpy batches(&list, &CardList::changed);
    for (const At &at : reports) {
        list.flush();
        batches.clear();
        list.report(recordAt(at), pathOf(at.path));
    }
    list.flush();

    QList<int> shared;
    QList<int> udp;
    for (int n = 1; n <= 3; ++n) {
        const Card *card = list.find(macOf(n));
        if (card != nullptr && card->addressShared)
            shared.append(n);
        if (card != nullptr && card->udpAnswerIp != 0) {
            QCOMPARE(card->udpAnswerIp, card->ip);
            udp.append(n);
        }
    }
    QTEST(shared, "shared");
    QTEST(udp, "udp");
    QList<int> named;
    QCOMPARE(batches.size(), 1);
    const auto batch = batches.first().at(0).value<CardList::Changes>();
    for (int n = 1; n <= 3; ++n) {
        if (batch.added.contains(macOf(n)) || batch.changed.contains(macOf(n)))
            named.append(n);
    }
    QTEST(named, "lastBatch");
    QList<int> holders;
    for (const quint64 mac : list.holdersOf(0x0a00000b, 0))
        holders.append(int(mac & 0xff));
    QTEST(holders, "holders");
    // Those that answer UDP there, but the card asked about.
    for (const quint64 mac : list.holdersOf(0x0a00000b, 0)) {
        QList<quint64> others;
        for (const quint64 other : list.holdersOf(0x0a00000b, mac)) {
            if (list.find(other)->udpAnswerIp != 0)
                others.append(other);
        }
        QCOMPARE(list.udpAnswerersAt(0x0a00000b, mac), others);
    }

    // Refresh forgets who was where.
    list.clear();
    list.report(recordAt({1, QStringLiteral("eth0"), 11}), ReportPath::raw(QStringLiteral("eth0")));
    QVERIFY(!list.find(macOf(1))->addressShared);
    QCOMPARE(list.holdersOf(0x0a00000b, 0), QList<quint64>{macOf(1)});
}

void tst_CardList::hostAtAddress_data()
{
    QTest::addColumn<Hearing>("steps");
    QTest::addColumn<QList<int>>("marked");      // the cards marked as held by a host
    QTest::addColumn<QList<int>>("hosts");       // of 10.0.0.11
    QTest::addColumn<QList<int>>("lastBatch");   // the cards the last step's batch names

    using H = Heard;
    using L = QList<int>;
    const QString eth1 = QStringLiteral("eth1");
    QTest::newRow("a host at a card's address") << Hearing{{H::CardAt}, {H::HostAt}} << L{1} << L{1} << L{1};
    QTest::newRow("two cards there: both") << Hearing{{H::CardAt, 1}, {H::CardAt, 2}, {H::HostAt}} << L{1, 2} << L{1}
                                           << L{1, 2};
    QTest::newRow("two hosts, first heard first")
        << Hearing{{H::CardAt}, {H::HostAt, 2}, {H::HostAt, 1}} << L{1} << L{2, 1} << L{};
    QTest::newRow("the host goes") << Hearing{{H::CardAt}, {H::HostAt}, {H::HostGone}} << L{} << L{} << L{1};
    QTest::newRow("heard behind two adapters, gone from one")
        << Hearing{{H::CardAt}, {H::HostAt}, {H::HostAt, 1, 11, eth1}, {H::HostGone}} << L{1} << L{1} << L{};
    QTest::newRow("a host at another address") << Hearing{{H::CardAt}, {H::HostAt, 1, 12}} << L{} << L{} << L{};
    QTest::newRow("the card comes to the host's address")
        << Hearing{{H::HostAt}, {H::CardAt, 1, 12}, {H::CardAt, 1, 11}} << L{1} << L{1} << L{1};
    QTest::newRow("the card leaves it") << Hearing{{H::CardAt}, {H::HostAt}, {H::CardAt, 1, 12}} << L{} << L{1}
                                        << L{1};
    QTest::newRow("a listed card's MAC is no host")
        << Hearing{{H::CardAt, 1}, {H::CardAt, 2, 12}, {H::CardMacAt, 2}} << L{} << L{} << L{};
    QTest::newRow("a host that turns out to be a card")
        << Hearing{{H::CardAt, 1}, {H::CardMacAt, 2}, {H::CardAt, 2, 12}} << L{} << L{} << L{1, 2};
    QTest::newRow("no address is no one's") << Hearing{{H::CardAt, 1, 0}, {H::HostAt, 1, 0}} << L{} << L{} << L{};
}

// A host that answers ARP for a card's address marks the card, as a second
// card there would; only devices of no listed card's MAC are hosts.
void tst_CardList::hostAtAddress()
{
    QFETCH(Hearing, steps);
    CardList list;
    QSignalSpy batches(&list, &CardList::changed);
    for (const Heard &step : steps) {
        list.flush();
        batches.clear();
        const quint32 ip = step.lastOctet == 0 ? 0 : 0x0a000000u + quint32(step.lastOctet);
        switch (step.kind) {
        case Heard::CardAt:
            list.report(recordAt({step.n, step.adapter, step.lastOctet}), ReportPath::raw(step.adapter));
            break;
        case Heard::HostAt:
            list.hostSeen(ip, hostMac(step.n), step.adapter);
            break;
        case Heard::CardMacAt:
            list.hostSeen(ip, macOf(step.n), step.adapter);
            break;
        case Heard::HostGone:
            list.hostGone(ip, hostMac(step.n), step.adapter);
            break;
        }
    }
    list.flush();

    QList<int> marked;
    for (const Card &card : list.cards()) {
        QVERIFY(!card.addressShared || card.ip == 0x0a00000b);
        if (card.addressHeldByHost)
            marked.append(int(card.mac & 0xff));
    }
    QTEST(marked, "marked");
    QList<int> hosts;
    for (const quint64 mac : list.hostsAt(0x0a00000b))
        hosts.append(int(mac & 0xff));
    QTEST(hosts, "hosts");
    QCOMPARE(list.hostAddresses().contains(0x0a00000b), !hosts.isEmpty());
    QList<int> named;
    const auto batch = batches.isEmpty() ? CardList::Changes() : batches.first().at(0).value<CardList::Changes>();
    for (int n = 1; n <= 2; ++n) {
        if (batch.added.contains(macOf(n)) || batch.changed.contains(macOf(n)))
            named.append(n);
    }
    QTEST(named, "lastBatch");

    // Refresh forgets the cards, not the hosts on the wire: the cards found
    // again are marked as before.
    list.clear();
    for (const Heard &step : steps) {
        if (step.kind == Heard::CardAt)
            list.report(recordAt({step.n, step.adapter, step.lastOctet}), ReportPath::raw(step.adapter));
    }
    QCOMPARE(list.find(macOf(1))->addressHeldByHost, marked.contains(1));
}

void tst_CardList::sameMacBehindTwoAdapters_data()
{
    QTest::addColumn<Ats>("reports");        // all of card 1
    QTest::addColumn<QStringList>("devices"); // "last octet: paths", first seen first

    const QString udp = QStringLiteral("UDP");
    const QString eth0 = QStringLiteral("eth0");
    const QString eth1 = QStringLiteral("eth1");
    QTest::newRow("the same values behind two adapters: one device")
        << Ats{{1, eth0, 11}, {1, eth1, 11}} << QStringList{"11: eth0, eth1"};
    QTest::newRow("other values behind another adapter: two devices")
        << Ats{{1, eth0, 11}, {1, eth1, 12}} << QStringList{"11: eth0", "12: eth1"};
    // No row flips between the two: each adapter's reports stay with its device.
    QTest::newRow("they keep answering")
        << Ats{{1, eth0, 11}, {1, eth1, 12}, {1, eth0, 11}, {1, eth1, 12}, {1, eth0, 13}}
        << QStringList{"13: eth0", "12: eth1"};
    QTest::newRow("UDP reaches the one at its address")
        << Ats{{1, eth0, 11}, {1, eth1, 12}, {1, udp, 12}} << QStringList{"11: eth0", "12: UDP, eth1"};
    QTest::newRow("UDP at neither address: the first")
        << Ats{{1, eth0, 11}, {1, eth1, 12}, {1, udp, 14}} << QStringList{"14: UDP, eth0", "12: eth1"};
    // Seen by UDP alone before, it may just have moved.
    QTest::newRow("UDP, then the wire with other values: one card")
        << Ats{{1, udp, 11}, {1, eth0, 12}} << QStringList{"12: UDP, eth0"};
    QTest::newRow("three adapters, three devices")
        << Ats{{1, eth0, 11}, {1, eth1, 12}, {1, QStringLiteral("eth2"), 13}}
        << QStringList{"11: eth0", "12: eth1", "13: eth2"};
}

// Devices with one MAC behind different adapters, as cards whose MAC was
// never programmed are: one row each, all marked, each found by its key.
void tst_CardList::sameMacBehindTwoAdapters()
{
    QFETCH(Ats, reports);
    QFETCH(QStringList, devices);
    CardList list;
    QSignalSpy batches(&list, &CardList::changed);
    for (const At &at : reports)
        list.report(recordAt(at), pathOf(at.path));
    list.flush();

    QStringList listed;
    for (const Card &card : list.cards()) {
        QCOMPARE(card.mac, macOf(1));
        QCOMPARE(card.macText(), CardRecord::numbered(1).macText());
        QCOMPARE(card.macShared, devices.size() > 1);
        QCOMPARE(list.find(card.key), &card);
        listed.append(QStringLiteral("%1: %2").arg(card.ip & 0xff).arg(card.paths.join(QStringLiteral(", "))));
    }
    QCOMPARE(listed, devices);
    QCOMPARE(list.find(macOf(1)), &list.cards().first());
    QList<quint64> keys;
    for (const Card &card : list.cards())
        keys.append(card.key);
    QCOMPARE(keys.first(), macOf(1));
    QCOMPARE(batches.first().at(0).value<CardList::Changes>().added, keys);
    // The report of each device merges into it again.
    for (const Card &card : list.cards())
        QCOMPARE(list.find(card.record, card.lastReporter), &card);
}

void tst_CardList::sameMacBehindOneAdapter_data()
{
    QTest::addColumn<QList<int>>("octets");   // card 1's address in each report on eth0
    QTest::addColumn<bool>("twoDevices");
    QTest::newRow("taking turns") << QList<int>{11, 12, 11, 12} << true;
    QTest::newRow("back once: a restore") << QList<int>{11, 12, 11} << false;
    QTest::newRow("moved twice") << QList<int>{11, 12, 13, 14} << false;
    QTest::newRow("repeats are no turns") << QList<int>{11, 11, 12, 12, 11, 11} << false;
    QTest::newRow("three devices") << QList<int>{11, 12, 13, 11, 12} << true;
}

// Two devices with one MAC behind one adapter make one row whose values take
// turns: that is told, as a command on the wire reaches both.
void tst_CardList::sameMacBehindOneAdapter()
{
    QFETCH(QList<int>, octets);
    CardList list;
    QSignalSpy batches(&list, &CardList::changed);
    for (const int octet : std::as_const(octets))
        list.report(recordAt({1, QStringLiteral("eth0"), octet}), ReportPath::raw(QStringLiteral("eth0")));
    list.flush();
    QCOMPARE(list.count(), 1);
    QTEST(list.find(macOf(1))->macSharedOnAdapter, "twoDevices");
    QVERIFY(!list.find(macOf(1))->macShared);
}

// Two devices taking turns behind one adapter: once told apart, the row
// keeps the values it shows instead of flipping between the two; when one of
// them changes, the row settles on a set reported now.
void tst_CardList::sameMacTakingTurnsHoldsItsRow()
{
    CardList list;
    const QString eth0 = QStringLiteral("eth0");
    const auto turns = [&](const QList<int> &octets) {
        for (const int octet : octets)
            list.report(recordAt({1, eth0, octet}), ReportPath::raw(eth0));
    };
    turns({11, 12, 11, 12});
    list.flush();
    const Card *card = list.find(macOf(1));
    QVERIFY(card->macSharedOnAdapter);
    const quint32 shown = card->ip;

    QSignalSpy batches(&list, &CardList::changed);
    turns({11, 12, 11, 12, 11, 12});
    list.flush();
    QCOMPARE(card->ip, shown);
    QCOMPARE(batches.count(), 0);
    // The other is still reported: the row is not quiet.
    QCOMPARE(list.count(), 1);

    // One of them is moved, then the other: each time the row shows a set
    // reported now, and holds it again.
    for (const QList<int> &now : {QList<int>{14, 11}, QList<int>{14, 15}}) {
        turns(now + now);
        list.flush();
        const quint32 settled = card->ip;
        QVERIFY(now.contains(int(settled % 256)));
        batches.clear();
        turns(now + now + now);
        list.flush();
        QCOMPARE(card->ip, settled);
        QCOMPARE(batches.count(), 0);
    }
}

void tst_CardList::goneAfterClear()
{
    CardList list;
    QSignalSpy batches(&list, &CardList::changed);
    list.report(CardRecord::numbered(1).record(), ReportPath::udp());
    list.flush();
    // Added and cleared within one batch: its users never heard of it.
    list.report(CardRecord::numbered(2).record(), ReportPath::udp());
    list.clear();
    QCOMPARE(list.count(), 0);
    QVERIFY(!list.find(CardRecord::numbered(1).macText()));
    list.flush();
    QCOMPARE(batches.size(), 2);
    const auto gone = batches.at(1).at(0).value<CardList::Changes>();
    QCOMPARE(gone.gone, QList<quint64>{Card::macKey(CardRecord::numbered(1).mac.data())});
    QVERIFY(gone.added.isEmpty() && gone.changed.isEmpty());

    // A card found again after Refresh is added anew.
    list.report(CardRecord::numbered(1).record(), ReportPath::udp());
    list.flush();
    QCOMPARE(batches.at(2).at(0).value<CardList::Changes>().added.size(), 1);
}

QTEST_GUILESS_MAIN(tst_CardList)
#include "tst_cardlist.moc"
