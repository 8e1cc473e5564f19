// The UDP worker: what each tick does with the command queue, the periodic
// search, the command parameters and the search segments. The ticks are driven
// by hand after the worker's own timer has been stopped.

#include "cardport_listener.h"
#include "protocol/devicecommandparams.h"
#include "protocol/deviceinfo.h"
#include "protocol/devoperators.h"
#include "protocol/framecodec.h"
#include "core/search_settings.h"
#include "discovery/udp/search_udp.h"
#include "discovery/udp/search_udpthread.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString SentinelMac = CardPortListener::SentinelMac;

DeviceCommandParams paramsFor(const QString &ip, const QString &mac, const QString &serial)
{
    DeviceCommandParams params;
    params.targetIp = ip;
    params.targetMac = mac;
    params.newIp = QStringLiteral("192.168.1.20");
    params.newMask = QStringLiteral("255.255.255.0");
    params.newGateway = QStringLiteral("192.168.1.1");
    params.newFixedAddress = false;
    params.newMac = QStringLiteral("00-1a-2b-3c-4d-5f");
    params.newSerialNo = serial;
    return params;
}

DeviceCommandParams defaultParams()
{
    return paramsFor(QStringLiteral("127.0.0.2"), QStringLiteral("00-1a-2b-3c-4d-5e"), QStringLiteral("SN-A"));
}

QStringList addressRange(const QString &prefix, int first, int last)
{
    QStringList addresses;
    for (int i = first; i <= last; ++i)
        addresses << prefix + QString::number(i);
    return addresses;
}

// A worker whose timer is stopped, with a record of the debug-log entries
// (every engine command emits one before it sends) since the last tick.
struct DrivenWorker
{
    std::unique_ptr<Search_UdpThread> worker;
    QStringList descriptions;
    QList<QByteArray> frames;

    explicit DrivenWorker(const NetworkSegmentList &segments = {})
        : worker(std::make_unique<Search_UdpThread>(segments))
    {
        worker->tickTimer()->stop();
        QObject::connect(worker->searchEngine(), &Search_Udp::sigDebugLog, worker.get(),
                         [this](const QString &description, const QByteArray &data) {
                             descriptions << description;
                             frames << data;
                         });
    }

    Search_UdpThread *operator->() const { return worker.get(); }

    // Whether the next search can only reach loopback addresses.
    bool searchStaysOnLoopback() const
    {
        return allLoopback(Search_Udp::sweepAddresses(worker->searchEngine()->segmentList()));
    }

    // One tick; what it sent, as its debug-log descriptions ("-" for nothing).
    QString tick()
    {
        descriptions.clear();
        frames.clear();
        worker->searchFor30sec();
        return descriptions.isEmpty() ? QStringLiteral("-") : descriptions.join(QLatin1Char('+'));
    }
};

} // namespace

class TestSearchUdpThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void construction();

    void ticks_data();
    void ticks();

    void bulkSettingsShareTicks_data();
    void bulkSettingsShareTicks();
    void queueKeepsEachCommandOnce();
    void commandsWithoutActionStillCount_data();
    void commandsWithoutActionStillCount();

    void commandArguments();
    void networkModeFollowsRequestedAddress_data();
    void networkModeFollowsRequestedAddress();
    void eachCommandKeepsItsOwnParameters();

    void segmentChangeUsedByNextSearch();
    void threadRunsAndStops();

private:

    CardPortListener listener;
    QString confPath;
    bool confExisted = false;
    QByteArray confContent;
};

void TestSearchUdpThread::initTestCase()
{
    registerDeviceInfoMetaType();
    registerRecArpMetaType();
    QVERIFY2(listener.bind(), qPrintable(QStringLiteral("cannot bind UDP port 30376: ") + listener.errorString()));

    // The worker reads its segments from the configuration file beside the
    // executable. Keep what is there, and start from a list that reaches no
    // one, so that no worker below ever sweeps a segment it found lying around.
    confPath = Search_Settings::instance()->fileName();
    QCOMPARE(confPath, QCoreApplication::applicationDirPath() + QStringLiteral("/conf"));
    QFile conf(confPath);
    confExisted = conf.exists();
    if (confExisted) {
        QVERIFY(conf.open(QIODevice::ReadOnly));
        confContent = conf.readAll();
        conf.close();
    }
    Search_Settings::instance()->setNetworkSegment({});
}

void TestSearchUdpThread::cleanupTestCase()
{
    // Let the settings store write what it still holds, then put the file
    // back as it was.
    Search_Settings::instance()->setNetworkSegment({});
    QCoreApplication::sendPostedEvents();
    QFile conf(confPath);
    if (confExisted) {
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(conf.write(confContent), qint64(confContent.size()));
    } else {
        QFile::remove(confPath);
    }
}

void TestSearchUdpThread::init()
{
    Search_Settings::instance()->setNetworkSegment({});
    listener.takePending();
}

void TestSearchUdpThread::construction()
{
    const NetworkSegmentList segments{{"127.0.0.1", "127.0.0.4"}};

    Search_UdpThread worker(segments);
    QTimer *timer = worker.tickTimer();
    QVERIFY(timer->isActive());
    timer->stop();
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(worker.currentTickCount(), 0);
    QVERIFY(worker.queuedCommands().isEmpty());
    QVERIFY(worker.searchEngine()->localPort() != 0);
    QCOMPARE(worker.searchEngine()->segmentList(), segments);
    QVERIFY(!worker.isRunning());
}

// Script: "qN" queues command N, "t" runs one tick. Each tick yields the
// descriptions of what it sent, or "-".
void TestSearchUdpThread::ticks_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected");

    const QString S = QStringLiteral("Search request");
    const QString R = QStringLiteral("Restore");
    const QString N = QStringLiteral("setSerialNo");
    const QString M = QStringLiteral("setDeviceMac");
    const QString I = QStringLiteral("setDeviceIp");
    const QString _ = QStringLiteral("-");
    const auto ticks = [](int count) { return QStringList(QList<QString>(count, QStringLiteral("t"))); };

    QTest::newRow("idle: one search every five ticks, the first at once")
        << ticks(16) << QStringList{S, _, _, _, _, S, _, _, _, _, S, _, _, _, _, S};
    QTest::newRow("search queued twice: one search")
        << QStringList{"q1", "q1"} + ticks(6) << QStringList{S, _, _, _, _, S};
    QTest::newRow("restore then serial: one per tick, search five ticks after the restore")
        << QStringList{"q2", "q3"} + ticks(7) << QStringList{R, N, _, _, _, S, _};
    QTest::newRow("three commands in queue order")
        << QStringList{"q2", "q4", "q5"} + ticks(7) << QStringList{R, M, I, _, _, S, _};
    QTest::newRow("command in mid-cycle restarts the count")
        << QStringList{"t", "t", "q2"} + ticks(6) << QStringList{S, _, R, _, _, _, _, S};
    QTest::newRow("queued search in mid-cycle restarts the count")
        << QStringList{"t", "q1"} + ticks(6) << QStringList{S, S, _, _, _, _, S};
    QTest::newRow("a pending duplicate does not restart the count")
        << QStringList{"q2", "q3", "t", "q3"} + ticks(5) << QStringList{R, N, _, _, _, S};
    QTest::newRow("an executed command can be queued again")
        << QStringList{"q2", "t", "q2"} + ticks(6) << QStringList{R, R, _, _, _, _, S};
    QTest::newRow("serial then search: both run, periodic search follows")
        << QStringList{"q3", "q1"} + ticks(6) << QStringList{N, S, _, _, _, S};
    QTest::newRow("fixed network settings") << QStringList{"q6"} + ticks(6) << QStringList{I, _, _, _, _, S};
    QTest::newRow("configure-network value consumes its tick")
        << QStringList{"q7"} + ticks(6) << QStringList{_, _, _, _, _, S};
    QTest::newRow("web-browse value consumes its tick")
        << QStringList{"q0"} + ticks(6) << QStringList{_, _, _, _, _, S};
    QTest::newRow("value 7 between commands")
        << QStringList{"q2", "q7", "q3"} + ticks(7) << QStringList{R, _, N, _, _, S, _};
}

void TestSearchUdpThread::ticks()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);

    DrivenWorker worker;
    QVERIFY(worker.searchStaysOnLoopback());
    QStringList outcome;
    for (const QString &step : std::as_const(script)) {
        if (step == QLatin1String("t")) {
            outcome << worker.tick();
        } else {
            bool ok = false;
            const int op = step.mid(1).toInt(&ok);
            QVERIFY(ok);
            worker->setDevOperatorCommand(devOperatorFromInt(op));
        }
    }
    QCOMPARE(outcome, expected);
}

void TestSearchUdpThread::bulkSettingsShareTicks_data()
{
    QTest::addColumn<QStringList>("script");     // "b40": 40 cards' bulk network settings; "q2": op 2; "t": a tick
    QTest::addColumn<QStringList>("expected");   // per tick: "3 I", "S", "R", "-"

    QTest::newRow("together, the search on the next tick")
        << QStringList{"b3", "q1", "t", "t", "t", "t", "t", "t"} << QStringList{"3 I", "S", "-", "-", "-", "S"};
    const int most = Search_UdpThread::MaxSharedPerTick;
    QTest::newRow("bounded per tick, a search between")
        << QStringList{QStringLiteral("b%1").arg(most + 8), "t", "t", "t", "t"}
        << QStringList{QStringLiteral("%1 I").arg(most), "S", "8 I", "S"};
    QTest::newRow("another command ends the run and keeps its place")
        << QStringList{"b1", "q2", "b1", "t", "t", "t", "t", "t"} << QStringList{"1 I", "S", "R", "1 I", "S"};
}

// A bulk job's network settings: several go in one tick, each to its own
// card; nothing queued is passed over and the search that shows the answers
// follows on the next tick.
void TestSearchUdpThread::bulkSettingsShareTicks()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);

    DrivenWorker worker;
    QSignalSpy network(worker.worker.get(), &Search_UdpThread::sig_cmd_setDeviceIp);
    int cards = 0;
    QStringList outcome;
    for (const QString &step : std::as_const(script)) {
        if (step == QLatin1String("t")) {
            const QStringList sent = worker.tick().split(QLatin1Char('+'));
            const qsizetype networks = sent.count(QStringLiteral("setDeviceIp"));
            outcome << (networks > 0                                     ? QStringLiteral("%1 I").arg(networks)
                        : sent.first() == QLatin1String("Search request") ? QStringLiteral("S")
                        : sent.first() == QLatin1String("Restore")        ? QStringLiteral("R")
                                                                          : sent.first());
        } else if (step.startsWith(QLatin1Char('b'))) {
            for (int i = 0; i < step.mid(1).toInt(); ++i) {
                ++cards;
                DeviceCommandParams params;
                params.targetMac = QStringLiteral("02-4e-4b-00-01-%1").arg(cards, 2, 16, QLatin1Char('0'));
                params.targetIp = QStringLiteral("127.0.0.%1").arg(cards);
                params.newFixedAddress = true;
                params.newIp = QStringLiteral("127.0.1.%1").arg(cards);
                params.newMask = QStringLiteral("255.0.0.0");
                params.newGateway = QStringLiteral("127.0.0.1");
                params.shareTick = true;
                worker->setDevOperatorCommand(OpSetNetworkFixed, params);
            }
        } else {
            worker->setDevOperatorCommand(devOperatorFromInt(step.mid(1).toInt()));
        }
    }
    QCOMPARE(outcome, expected);
    // Each card got exactly its own settings, once.
    QSet<QString> targets;
    for (const QList<QVariant> &call : std::as_const(network)) {
        const DeviceInfo info = call.at(1).value<DeviceInfo>();
        // Card n at 127.0.0.n is given 127.0.1.n.
        QCOMPARE(info.ip.section(QLatin1Char('.'), 3), call.at(0).toString().section(QLatin1Char('.'), 3));
        targets.insert(info.mac);
    }
    QCOMPARE(int(targets.size()), cards);
    QCOMPARE(int(network.size()), cards);
}

void TestSearchUdpThread::queueKeepsEachCommandOnce()
{
    DrivenWorker worker;
    worker.tick();
    worker.tick();
    QCOMPARE(worker->currentTickCount(), 2);

    // The same command with the same parameters once; the same command for
    // another card is another command.
    const DeviceCommandParams other = paramsFor(QStringLiteral("127.0.0.3"), QStringLiteral("00-00-00-00-00-0b"),
                                                QStringLiteral("SN-A"));
    worker->setDevOperatorCommand(OpRestore, defaultParams());
    worker->setDevOperatorCommand(OpSetSerialNo, defaultParams());
    worker->setDevOperatorCommand(OpRestore, defaultParams());
    worker->setDevOperatorCommand(OpRestore, other);
    QCOMPARE(worker->queuedCommands(), (QList<DevOperators>{OpRestore, OpSetSerialNo, OpRestore}));
    QCOMPARE(worker->currentTickCount(), 0);

    QCOMPARE(worker.tick(), QStringLiteral("Restore"));
    QCOMPARE(worker->queuedCommands(), (QList<DevOperators>{OpSetSerialNo, OpRestore}));
    QCOMPARE(worker.tick(), QStringLiteral("setSerialNo"));
    QCOMPARE(worker.tick(), QStringLiteral("Restore"));
    QCOMPARE(worker.frames.first().left(6), QByteArray::fromHex("00000000000b"));
    QVERIFY(worker->queuedCommands().isEmpty());
}

void TestSearchUdpThread::commandsWithoutActionStillCount_data()
{
    QTest::addColumn<int>("op");

    // Codes of no command: the worker takes them from its queue and does nothing.
    QTest::newRow("no command (7)") << 7;
    QTest::newRow("no command (0)") << 0;
}

void TestSearchUdpThread::commandsWithoutActionStillCount()
{
    QFETCH(int, op);

    DrivenWorker worker;
    QSignalSpy restore(worker.worker.get(), &Search_UdpThread::sig_cmd_restore);
    QSignalSpy serial(worker.worker.get(), &Search_UdpThread::sig_cmd_setSerialNo);
    QSignalSpy mac(worker.worker.get(), &Search_UdpThread::sig_cmd_setDeviceMac);
    QSignalSpy network(worker.worker.get(), &Search_UdpThread::sig_cmd_setDeviceIp);

    worker->setDevOperatorCommand(devOperatorFromInt(op));
    QCOMPARE(worker->queuedCommands(), QList<DevOperators>{devOperatorFromInt(op)});
    QCOMPARE(worker.tick(), QStringLiteral("-"));
    QVERIFY(worker->queuedCommands().isEmpty());
    QCOMPARE(worker->currentTickCount(), 1);
    QCOMPARE(worker.tick(), QStringLiteral("-"));
    QCOMPARE(worker->currentTickCount(), 2);

    for (QSignalSpy *spy : {&restore, &serial, &mac, &network})
        QCOMPARE(spy->size(), 0);

    QList<CardPortDatagram> sent;
    QVERIFY(listener.collectUntilSentinel(*worker->searchEngine(), &sent));
    QVERIFY(sent.isEmpty());
}

// Each command reaches the engine with the parameters of the moment, and its
// request goes to the card's current address.
void TestSearchUdpThread::commandArguments()
{
    const DeviceCommandParams params = paramsFor(QStringLiteral("127.0.0.2"), QStringLiteral("00-1a-2b-3c-4d-5e"),
                                                 QStringLiteral("SN-2024-0001"));

    DrivenWorker worker;
    QSignalSpy restore(worker.worker.get(), &Search_UdpThread::sig_cmd_restore);
    QSignalSpy serial(worker.worker.get(), &Search_UdpThread::sig_cmd_setSerialNo);
    QSignalSpy mac(worker.worker.get(), &Search_UdpThread::sig_cmd_setDeviceMac);
    QSignalSpy network(worker.worker.get(), &Search_UdpThread::sig_cmd_setDeviceIp);

    worker->setDevOperatorCommand(OpRestore, params);
    worker->setDevOperatorCommand(OpSetSerialNo, params);
    worker->setDevOperatorCommand(OpSetMac, params);
    worker->setDevOperatorCommand(OpSetNetworkFixed, params);

    QCOMPARE(worker.tick(), QStringLiteral("Restore"));
    QCOMPARE(worker.frames.first(), FrameCodec::buildRestoreRequest(params.targetMac));
    QCOMPARE(worker.tick(), QStringLiteral("setSerialNo"));
    QCOMPARE(worker.frames.first(), FrameCodec::buildSetSerialNoRequest(params.targetMac, params.newSerialNo));
    QCOMPARE(worker.tick(), QStringLiteral("setDeviceMac"));
    QCOMPARE(worker.frames.first(), FrameCodec::buildSetMacRequest(params.targetMac, params.newMac));
    QCOMPARE(worker.tick(), QStringLiteral("setDeviceIp"));
    const QByteArray networkFrame = worker.frames.first();

    QCOMPARE(restore.size(), 1);
    QCOMPARE(restore.first(), (QVariantList{params.targetIp, params.targetMac}));
    QCOMPARE(serial.size(), 1);
    QCOMPARE(serial.first(), (QVariantList{params.targetIp, params.targetMac, params.newSerialNo}));
    QCOMPARE(mac.size(), 1);
    QCOMPARE(mac.first(), (QVariantList{params.targetIp, params.targetMac, params.newMac}));
    QCOMPARE(network.size(), 1);
    QCOMPARE(network.first().first().toString(), params.targetIp);

    QList<CardPortDatagram> sent;
    QVERIFY(listener.collectUntilSentinel(*worker->searchEngine(), &sent));
    QCOMPARE(sent.size(), 4);
    for (const CardPortDatagram &datagram : std::as_const(sent))
        QCOMPARE(datagram.destination, QHostAddress(params.targetIp));
    QCOMPARE(FrameCodec::opcodeOf(sent.at(0).data), std::optional<quint16>(FrameCodec::RestoreRequest));
    QCOMPARE(FrameCodec::opcodeOf(sent.at(1).data), std::optional<quint16>(FrameCodec::SetSerialNoRequest));
    QCOMPARE(FrameCodec::opcodeOf(sent.at(2).data), std::optional<quint16>(FrameCodec::SetMacRequest));
    QCOMPARE(sent.at(3).data, networkFrame);
}

void TestSearchUdpThread::networkModeFollowsRequestedAddress_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("fixedAddress");
    QTest::addColumn<QByteArray>("modeBytes");

    QTest::newRow("DHCP command, fixed address requested") << int(OpSetNetworkDhcp) << true << QByteArray(4, char(0xff));
    QTest::newRow("DHCP command, DHCP requested") << int(OpSetNetworkDhcp) << false << QByteArray(4, char(0x55));
    QTest::newRow("fixed command, fixed address requested") << int(OpSetNetworkFixed) << true << QByteArray(4, char(0xff));
    QTest::newRow("fixed command, DHCP requested") << int(OpSetNetworkFixed) << false << QByteArray(4, char(0x55));
}

void TestSearchUdpThread::networkModeFollowsRequestedAddress()
{
    QFETCH(int, op);
    QFETCH(bool, fixedAddress);
    QFETCH(QByteArray, modeBytes);

    DeviceCommandParams params = defaultParams();
    params.newFixedAddress = fixedAddress;

    DrivenWorker worker;
    QSignalSpy network(worker.worker.get(), &Search_UdpThread::sig_cmd_setDeviceIp);
    worker->setDevOperatorCommand(devOperatorFromInt(op), params);
    QCOMPARE(worker.tick(), QStringLiteral("setDeviceIp"));

    const QByteArray frame = worker.frames.first();
    QCOMPARE(frame.size(), FrameCodec::SetDeviceIpRequestSize);
    QCOMPARE(frame.mid(68, 4).toHex(' '), modeBytes.toHex(' '));
    QCOMPARE(frame.mid(64, 4).toHex(' '), QByteArray::fromHex("c0a80101").toHex(' '));
    QCOMPARE(frame.mid(72, 4).toHex(' '), QByteArray::fromHex("c0a80114").toHex(' '));
    QCOMPARE(frame.mid(76, 4).toHex(' '), QByteArray::fromHex("ffffff00").toHex(' '));

    QCOMPARE(network.size(), 1);
    QCOMPARE(network.first().at(0).toString(), params.targetIp);
    const DeviceInfo info = network.first().at(1).value<DeviceInfo>();
    DeviceInfo expected;
    expected.mac = params.targetMac;
    expected.addressFlag = fixedAddress;
    expected.ip = params.newIp;
    expected.mask = params.newMask;
    expected.gateway = params.newGateway;
    QVERIFY(info == expected);
}

// Each queued command keeps the card and values it was queued with, however
// many commands are confirmed before the next tick: two cards configured in
// quick succession both get their own settings.
void TestSearchUdpThread::eachCommandKeepsItsOwnParameters()
{
    const DeviceCommandParams first = paramsFor(QStringLiteral("127.0.0.2"), QStringLiteral("00-00-00-00-00-0a"),
                                                QStringLiteral("SN-A"));
    DeviceCommandParams second = paramsFor(QStringLiteral("127.0.0.3"), QStringLiteral("00-00-00-00-00-0b"),
                                           QStringLiteral("SN-B"));
    second.newIp = QStringLiteral("192.168.1.21");
    DrivenWorker worker;
    QSignalSpy restore(worker.worker.get(), &Search_UdpThread::sig_cmd_restore);
    QSignalSpy serial(worker.worker.get(), &Search_UdpThread::sig_cmd_setSerialNo);

    worker->setDevOperatorCommand(OpSetNetworkFixed, first);
    worker->setDevOperatorCommand(OpSetNetworkFixed, second);
    worker->setDevOperatorCommand(OpRestore, first);
    worker->setDevOperatorCommand(OpSetSerialNo, second);

    // The set-network datagram names no MAC: its destination address does.
    QCOMPARE(worker.tick(), QStringLiteral("setDeviceIp"));
    QCOMPARE(worker.frames.first().mid(72, 4), QByteArray::fromHex("c0a80114"));
    QCOMPARE(worker.tick(), QStringLiteral("setDeviceIp"));
    QCOMPARE(worker.frames.first().mid(72, 4), QByteArray::fromHex("c0a80115"));
    QCOMPARE(worker.tick(), QStringLiteral("Restore"));
    QCOMPARE(worker.frames.first().left(6), QByteArray::fromHex("00000000000a"));
    QCOMPARE(worker.tick(), QStringLiteral("setSerialNo"));
    QCOMPARE(worker.frames.first().mid(40, 4), QByteArray("SN-B"));

    QCOMPARE(restore.size(), 1);
    QCOMPARE(restore.first(), (QVariantList{first.targetIp, first.targetMac}));
    QCOMPARE(serial.size(), 1);
    QCOMPARE(serial.first(), (QVariantList{second.targetIp, second.targetMac, second.newSerialNo}));

    QList<CardPortDatagram> sent;
    QVERIFY(listener.collectUntilSentinel(*worker->searchEngine(), &sent));
    QCOMPARE(sent.size(), 4);
    const QList<QHostAddress> destinations{QHostAddress(first.targetIp), QHostAddress(second.targetIp),
                                           QHostAddress(first.targetIp), QHostAddress(second.targetIp)};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(sent.at(i).destination, destinations.at(i));
}

void TestSearchUdpThread::segmentChangeUsedByNextSearch()
{
    DrivenWorker worker(NetworkSegmentList{{"127.0.0.1", "127.0.0.4"}});
    const auto sweep = [&](QStringList *reached) {
        QVERIFY(worker.searchStaysOnLoopback());
        const QString outcome = worker.tick();
        QCOMPARE(outcome, QStringLiteral("Search request"));
        QList<CardPortDatagram> sent;
        QVERIFY(listener.collectUntilSentinel(*worker->searchEngine(), &sent));
        for (const CardPortDatagram &datagram : std::as_const(sent)) {
            QCOMPARE(datagram.data, FrameCodec::buildSearchRequest());
            *reached << datagram.destination.toString();
        }
    };

    // The segments the worker was made with.
    QStringList reached;
    sweep(&reached);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(reached, addressRange("127.0.0.", 1, 3));

    // Changed while the worker runs: the next search uses the new list.
    worker->onNetworkSegmentChanged({{"127.0.2.10", "127.0.2.12"}, {"127.0.0.20", "127.0.0.21"}});
    worker->setDevOperatorCommand(OpSearch);
    reached.clear();
    sweep(&reached);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(reached, addressRange("127.0.2.", 10, 11) + addressRange("127.0.0.", 20, 20));

    // Emptied: searches still run and reach no one.
    worker->onNetworkSegmentChanged({});
    worker->setDevOperatorCommand(OpSearch);
    reached.clear();
    sweep(&reached);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(reached.isEmpty());
}

// The worker's own thread runs only an event loop; the ticks stay on the
// thread that made the worker.
void TestSearchUdpThread::threadRunsAndStops()
{
    DrivenWorker worker;
    worker->start();
    QVERIFY(worker->isRunning());
    QCOMPARE(worker->searchEngine()->thread(), QThread::currentThread());
    QCOMPARE(worker->tickTimer()->thread(), QThread::currentThread());
    QCOMPARE(worker.tick(), QStringLiteral("Search request"));
    worker->quit();
    QVERIFY(worker->wait(30000));
    QVERIFY(worker->isFinished());
}

QTEST_GUILESS_MAIN(TestSearchUdpThread)
#include "tst_search_udpthread.moc"
