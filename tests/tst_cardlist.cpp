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

} // namespace

Q_DECLARE_METATYPE(Steps)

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
