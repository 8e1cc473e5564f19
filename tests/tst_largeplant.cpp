// A plant of ten thousand cards on loopback: netkite-cardsim answering for
// all of them, the program's UDP engine sweeping their segments once, the
// replies merged into the device list. Every card must be found by that one
// search, each MAC once: replies arrive while the sweep is still being sent,
// far more of them than a socket's default receive buffer holds: the engine's
// forced 8 MB buffers (root only) are part of what is tested.

#include "cardsimprocess.h"
#include "protocol/deviceinfo.h"
#include "protocol/recarp.h"
#include "session/cardlist.h"
#include "ui/search_deviceinfotable.h"
#include "discovery/udp/search_udp.h"

#include <QProcess>
#include <QSet>
#include <QTableView>
#include <QSignalSpy>
#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

namespace {

// 40 segments of 256 addresses each: 127.1.0.0 .. 127.1.39.255, one card on
// every address. A segment's end is exclusive, so ".256" makes the sweep
// reach ".255".
constexpr int SegmentCount = 40;
constexpr int Cards = SegmentCount * 256;   // 10,240
constexpr quint32 FirstIp = 0x7f010000;     // 127.1.0.0
constexpr quint64 MacBase = 0x024e4b100000;
constexpr int Timeout = 30000;
// Check-online requests sent after the sweep, at most, to learn that the
// simulator has answered everything before them.
constexpr int MaxSettleRounds = 20;

QString ipText(quint32 ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 0xff).arg((ip >> 8) & 0xff).arg(ip & 0xff);
}

QString cardMac(int index)
{
    return cardSimMac(MacBase, index);
}

} // namespace

class tst_LargePlant : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void segmentsCoverThePlantExactly();
    void oneSearchFindsEveryCardOnce();

private:
    static NetworkSegmentList plantSegments();

    std::unique_ptr<CardSimProcess> simulator;
};

NetworkSegmentList tst_LargePlant::plantSegments()
{
    NetworkSegmentList segments;
    for (int n = 0; n < SegmentCount; ++n)
        segments.append({QStringLiteral("127.1.%1.0").arg(n), QStringLiteral("127.1.%1.256").arg(n)});
    return segments;
}

void tst_LargePlant::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_CARDSIM_PATH)).isExecutable(), NETKITE_CARDSIM_PATH);

    // The engine forces 8 MB socket buffers past the system's limits, which
    // needs root (CAP_NET_ADMIN); without them a sweep of 10,240 replies on a
    // loaded machine loses some, by chance. Fail here, plainly, instead.
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    QVERIFY(probe >= 0);
    const int bytes = 8 * 1024 * 1024;
    const bool forced = ::setsockopt(probe, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0;
    ::close(probe);
    QVERIFY2(forced, "this test needs root: the UDP engine's 8 MB receive buffer (SO_RCVBUFFORCE) cannot be set");
}

void tst_LargePlant::cleanup()
{
    if (!simulator)
        return;
    const std::unique_ptr<CardSimProcess> plant = std::move(simulator);
    QVERIFY2(plant->stop(Timeout), "netkite-cardsim did not end on SIGTERM");
    QCOMPARE(plant->process()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(plant->process()->exitCode(), 0);
}

void tst_LargePlant::segmentsCoverThePlantExactly()
{
    // Every card's address once, nothing else: all on loopback.
    const QList<QHostAddress> sweep = Search_Udp::sweepAddresses(plantSegments());
    QCOMPARE(sweep.size(), Cards);
    for (int i = 0; i < Cards; ++i)
        QCOMPARE(sweep.at(i).toIPv4Address(), FirstIp + quint32(i));
}

void tst_LargePlant::oneSearchFindsEveryCardOnce()
{
    simulator = std::make_unique<CardSimProcess>(Cards);
    QVERIFY2(simulator->start({QStringLiteral("--cards"), QString::number(Cards), QStringLiteral("--first-ip"),
                               ipText(FirstIp), QStringLiteral("--mac-base"), cardMac(0),
                               // Ends it even if this test dies before its cleanup.
                               QStringLiteral("--duration"), QStringLiteral("120")},
                              Timeout),
             qPrintable(simulator->failure()));

    CardList list;
    Search_DeviceInfoTable table;
    table.setCardList(&list);
    Search_Udp engine;
    engine.setSegments(plantSegments());
    QVERIFY(engine.localPort() != 0);

    int searchReplies = 0;
    int checkOnlineReplies = 0;
    connect(&engine, &Search_Udp::sigarp, &list, [&](const recARP &arp) {
        ++searchReplies;
        list.report(arp, ReportPath::udp());
    });
    connect(&engine, &Search_Udp::sigDebugLog, this, [&](const QString &description, const QByteArray &) {
        if (description == QLatin1String("checkOnline_r"))
            ++checkOnlineReplies;
    });

    QSignalSpy sweepDone(&engine, &Search_Udp::sigSweepFinished);
    engine.cmd_searchDevice();
    // The sweep goes on from the event loop; a command would go before its
    // rest, so the probe below waits for its end.
    QVERIFY(QTest::qWaitFor([&] { return sweepDone.count() > 0; }, Timeout));
    QCOMPARE(engine.lastSweep().accepted, Cards);

    // The simulator answers in arrival order and the replies queue in order:
    // once a check-online reply sent after the sweep is in, every search
    // reply has been read or dropped.
    const QString lastIp = ipText(FirstIp + quint32(Cards - 1));
    const QString lastMac = cardMac(Cards - 1);
    for (int round = 0; round < MaxSettleRounds && checkOnlineReplies == 0; ++round) {
        engine.cmd_checkOnline(lastIp, lastMac);
        if (QTest::qWaitFor([&] { return checkOnlineReplies > 0; }, Timeout / MaxSettleRounds))
            break;
    }
    QVERIFY2(checkOnlineReplies > 0, "the plant never answered the check-online request");

    const int lost = Cards - list.count();
    if (lost != 0)
        qWarning("%d of %d cards missing after one search (%d search replies read)", lost, Cards, searchReplies);
    QCOMPARE(searchReplies, Cards);
    QCOMPARE(list.count(), Cards);

    list.flush();
    QCOMPARE(table.deviceCount(), Cards);
    const QAbstractItemModel *shown = table.view()->model();
    QCOMPARE(shown->rowCount(), Cards);
    QSet<QString> macs;
    for (int row = 0; row < shown->rowCount(); ++row) {
        const QString mac = shown->index(row, Search_DeviceInfoTable::ColMac).data().toString();
        QVERIFY2(!macs.contains(mac), qPrintable(mac + QLatin1String(" listed twice")));
        macs.insert(mac);
    }
    for (int i = 0; i < Cards; ++i)
        QVERIFY2(macs.contains(cardMac(i)), qPrintable(cardMac(i) + QLatin1String(" not listed")));
}

QTEST_MAIN(tst_LargePlant)
#include "tst_largeplant.moc"
