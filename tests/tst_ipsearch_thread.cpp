// The raw-Ethernet worker on a virtual wire: the tick cycle, the command
// frames byte for byte, the reply handling with its follow-up exchanges, the
// adapter table, and failures of the driver. Ticks are driven by hand and the
// follow-ups timed by the test's clock, so nothing depends on the 10 ms timer
// or on real time; one test runs the real thread.

#include "protocol/devicecommandparams.h"
#include "discovery/raw/ipsearch_thread.h"
#include "platform/memoryadapterenumerator.h"
#include "discovery/raw/rawframes.h"
#include "protocol/recarp.h"
#include "platform/unavailableservicecontrol.h"
#include "platform/virtualpacketdriver.h"
#include "platform/virtualwire.h"
#include "testsupport.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace {

using Mac = VirtualWire::MacAddress;


// The high byte goes first, as the frames carry their codes: 0xEA01 becomes ea 01.
QByteArray bigEndian16(quint16 value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xff);
}

QByteArray macBytes(const Mac &mac)
{
    return QByteArray(reinterpret_cast<const char *>(mac.data()), 6);
}

QByteArray adapterName(int k)
{
    return "nk" + QByteArray::number(k);
}

Mac adapterMac(int k)
{
    // The last byte is one more than the index, so nk0 ends in 01 and nk1 in 02. A frame's source
    // address therefore tells which adapter's address the worker used.
    return {0x02, 0x4e, 0x4b, 0x00, 0x00, std::uint8_t(0x01 + k)};
}

const Mac CardMac{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const QString CardMacText = QStringLiteral("00-1a-2b-3c-4d-5e");
const QByteArray NoMac = zeros(6);

// destination, source, 08 06 00 01, the code, zero padding to size.
QByteArray frame(int size, const QByteArray &destination, const QByteArray &source, quint16 opcode)
{
    // The header takes 6 + 6 + 4 + 2 = 18 bytes, which puts the code at offsets 16 and 17, where
    // opcodeOf() reads it. The size asked for must be at least 18.
    const QByteArray bytes = destination + source + hex("08060001") + bigEndian16(opcode);
    return bytes + zeros(size - int(bytes.size()));
}

QByteArray with(QByteArray bytes, int offset, const QByteArray &field)
{
    // As many bytes are removed as are put in, so the frame keeps its length as long as the field
    // ends inside it. The argument is taken by value, which lets calls be nested and the base
    // frame be used again.
    bytes.replace(offset, int(field.size()), field);
    return bytes;
}

QByteArray search(const QByteArray &source)
{
    return frame(42, hex("ffffffffffff"), source, 0xEA01);
}

quint16 opcodeOf(const QByteArray &bytes)
{
    // A frame too short to hold a code gives 0, which matches no code used here. The casts to an
    // unsigned byte matter: 0xEA in a signed char would be extended with ones and spoil the
    // combined value. The ethertype is not looked at, so an IPv4 frame can yield a code too.
    return bytes.size() < 18 ? 0 : quint16(std::uint8_t(bytes.at(16)) << 8 | std::uint8_t(bytes.at(17)));
}

QList<quint16> opcodes(const QList<QByteArray> &frames)
{
    QList<quint16> codes;
    for (const QByteArray &bytes : frames)
        codes.append(opcodeOf(bytes));
    return codes;
}

bool addressedTo(const QByteArray &bytes, const Mac &mac)
{
    // The destination is the first field of the frame, so six bytes from the start decide it.
    return bytes.left(6) == macBytes(mac);
}

// A card's search reply as it would send it: 230 bytes or more, versions,
// serial number, web port 80, fixed address 10.0.0.5/255.0.0.0 via 10.0.0.1.
QByteArray searchReply(const Mac &card, std::uint8_t serialKind, const QByteArray &requester = NoMac,
                       int length = 230)
{
    // The card is the source and the requester the destination. With the default requester the
    // destination is all zeros, which the tests use for replies that no request has caused.
    QByteArray bytes = frame(length, requester, macBytes(card), 0xEA02);
    bytes = with(bytes, 52, QByteArray("HW-1.0"));
    bytes = with(bytes, 68, QByteArray("SW-2.3"));
    bytes = with(bytes, 84, QByteArray("SN0042"));
    bytes = with(bytes, 104, hex("0050"));
    // This byte decides the worker's path: any of the tested non-zero values is reported at once,
    // while 0 makes the worker ask the card further before it reports.
    bytes[108] = char(serialKind);
    bytes[109] = char(0xff);
    bytes = with(bytes, 114, hex("0a000005ff0000000a000001"));
    bytes = with(bytes, 166, QByteArray("LONG-SERIAL-0042"));
    for (int i = 230; i < length; ++i)
        bytes[i] = char(0xa5);
    return bytes;
}

// The device-IP reply: gateway 192.168.1.1, address 192.168.1.77, mask
// 255.255.255.0, then 00 50 12 34 at 80..83.
QByteArray deviceIpReply(const Mac &card, const QByteArray &requester)
{
    // The fields follow each other from offset 64: gateway at 64..67, ff ff ff ff at 68..71,
    // address at 72..75, mask at 76..79. The order differs from the search reply, which has
    // address, mask and gateway from 114.
    return with(frame(110, requester, macBytes(card), 0xEA06), 64,
                hex("c0a80101ffffffffc0a8014dffffff00") + hex("00501234"));
}

// What the worker reports after the device-IP reply: the search reply with
// the reply's addresses, and 80..83 exchanged pairwise into 104..107.
QByteArray completedRecord(const Mac &card)
{
    // The destination stays zero here; callers put the adapter's address at offset 0, because the
    // card sends its reply to whoever asked.
    QByteArray record = searchReply(card, 0).left(230);
    // Worked through: the reply holds 00 50 12 34, and exchanging each pair gives 50 00 34 12.
    // These four bytes replace the 00 50 of the search reply and the two zeros behind it.
    record = with(record, 104, hex("50003412"));
    return with(record, 114, hex("c0a8014dffffff00c0a80101"));
}

// How one simulated card behaves. The defaults describe a card that is reported straight from its
// search reply; a test sets serialKind to 0 to bring in the follow-up exchanges, then switches
// single answers off to see where they stop.
struct CardScript
{
    Mac mac = CardMac;
    std::uint8_t serialKind = 1;
    int repliesPerSearch = 1;
    bool answersCheck = true;
    quint16 checkReplyType = 0x0806;   // ethertype of the check-online reply
    bool answersQuery = true;
};

// A card on the wire: answers searches, and the on-line check and device-IP
// query addressed to it. Holds no state, so any thread may call it.
VirtualWire::Responder card(const CardScript &script)
{
    // The script is captured by value, so later changes to the caller's CardScript, or its end, do
    // not reach the responder.
    return [script](const QByteArray &request) -> QList<QByteArray> {
        // The source of the request becomes the destination of the reply. A search sent with a
        // zero source, as after a restore, is thus answered to a zero address.
        const QByteArray requester = request.mid(6, 6);
        QList<QByteArray> replies;
        switch (opcodeOf(request)) {
        case 0xEA01:
            // All replies of one call are returned together and reach the worker as one batch.
            for (int i = 0; i < script.repliesPerSearch; ++i)
                replies.append(searchReply(script.mac, script.serialKind, requester));
            break;
        case 0xEA03:
            // The check reply is built as an ARP frame and its ethertype then overwritten at
            // offset 12. With 0x0800 the code 0xEA04 is still in place, so the ethertype is the
            // one thing wrong with it.
            if (script.answersCheck && addressedTo(request, script.mac))
                replies.append(with(frame(42, requester, macBytes(script.mac), 0xEA04), 12,
                                    bigEndian16(script.checkReplyType)));
            break;
        case 0xEA05:
            if (script.answersQuery && addressedTo(request, script.mac))
                replies.append(deviceIpReply(script.mac, requester));
            break;
        default:
            break;
        }
        return replies;
    };
}

// The tick interval of the worker's timer, and its search period.
constexpr qint64 TickMs = 10;
constexpr qint64 SearchPeriodMs = IPSearch_Thread::TicksPerSearch * TickMs;

// The in-memory driver on a test's clock: an empty receive moves the clock on
// by what a real capture on a quiet wire would wait (the read timeout, or the
// shorter wait asked for), so a tick that waits for answers shows on it.
class ClockedDriver : public VirtualPacketDriver
{
public:
    static constexpr int ReadTimeoutMs = 100;

    ClockedDriver(std::shared_ptr<VirtualWire> wire, std::atomic<qint64> &clock)
        : VirtualPacketDriver(std::move(wire))
        , clock(clock)
    {
    }

    bool receivePacket(AdapterHandle adapter, Packet *packet, bool) override
    {
        return receivePacketWithin(adapter, packet, ReadTimeoutMs);
    }

    bool receivePacketWithin(AdapterHandle adapter, Packet *packet, int timeoutMs) override
    {
        const bool ok = VirtualPacketDriver::receivePacket(adapter, packet, true);
        if (ok && packet->bytesReceived == 0)
            clock += std::clamp(timeoutMs, 0, ReadTimeoutMs);
        return ok;
    }

private:
    std::atomic<qint64> &clock;
};

// One worker on a wire with adapterCount adapters nk0, nk1, ... listed in
// that order, timed by the rig's clock (ms), which only the test and the
// driver's waits move on.
struct Rig
{
    std::atomic<qint64> now{0};
    std::shared_ptr<VirtualWire> wire = std::make_shared<VirtualWire>();
    std::shared_ptr<VirtualPacketDriver> driver = std::make_shared<ClockedDriver>(wire, now);
    std::shared_ptr<MemoryAdapterEnumerator> adapters = std::make_shared<MemoryAdapterEnumerator>();
    std::unique_ptr<IPSearch_Thread> worker;

    explicit Rig(int adapterCount)
    {
        QList<AdapterInfo> list;
        for (int k = 0; k < adapterCount; ++k) {
            wire->attachAdapter(adapterName(k), adapterMac(k));
            list.append(adapterInfo(k));
        }
        adapters->setAdapters(list);
        worker = std::make_unique<IPSearch_Thread>(IPSearch_Thread::Backends{
            driver, adapters, std::make_shared<UnavailableServiceControl>(), QString()});
        worker->setClock([this] { return now.load(); });
    }

    // The PC's own address on adapter k: 192.168.1.(10 + k).
    static AdapterInfo adapterInfo(int k)
    {
        return MemoryAdapterEnumerator::adapter(adapterName(k), adapterMac(k), "192.168.1." + QByteArray::number(10 + k));
    }

    void tick(int count = 1)
    {
        // The tick runs directly on the calling thread, so when tick() returns the frames are on
        // the wire and the spies have counted. It must not be mixed with a started worker.
        for (int i = 0; i < count; ++i)
            worker->searchFor30sec();
    }

    // Ticks as the timer would over ms of the clock, one every TickMs.
    void run(qint64 ms)
    {
        const qint64 end = now + ms;
        while (now < end) {
            tick();
            now += TickMs;
        }
    }

    // The first tick refreshes the table and opens the adapters.
    void openAdapters() { tick(); }

    // A queued search makes the next tick a 30th tick.
    void searchTick()
    {
        // This saves the 29 receive-only ticks that would otherwise come before the next search,
        // whatever the tick counter stands at.
        worker->setDevOperatorCommand(OpSearch);
        tick();
    }

    // The list grows over the whole life of the rig and is not cleared by reading. Tests that look
    // at a single tick note the size before it and compare from there on.
    QList<QByteArray> sent(int k) const { return wire->sentFrames(adapterName(k)); }
};

// A valid set of parameters for every command used here. The expected frames are written out from
// these values, so a change here has to be made in commandFrames_data() as well.
DeviceCommandParams commandParams()
{
    DeviceCommandParams params;
    params.targetMac = CardMacText;
    params.newIp = QStringLiteral("192.168.1.50");
    params.newMask = QStringLiteral("255.255.255.0");
    params.newGateway = QStringLiteral("192.168.1.1");
    params.newMac = QStringLiteral("02-aa-bb-cc-dd-ee");
    params.newSerialNo = QStringLiteral("SN-0001");
    return params;
}

// The driver calls of a successful open, in order. The failure test cuts prefixes from this list
// by position, so inserting or moving an entry shifts what each of its rows expects.
const QStringList OpenAndConfigure{
    QStringLiteral("open"),           QStringLiteral("numWrites 1"),     QStringLiteral("hwFilter 0x20"),
    QStringLiteral("buff 512000"),    QStringLiteral("readTimeout 100"), QStringLiteral("buff 256000"),
};

// Thread-safe counters for the threaded run: the worker's direct
// connections write them on its thread while the test reads.
class Tally
{
public:
    // The counter passed in must be one of this object's own members, since the mutex guards
    // nothing else. The reference is merely bound at the call; the value is first touched under
    // the lock.
    void add(int &counter)
    {
        QMutexLocker locker(&mutex);
        ++counter;
    }
    int read(const int &counter) const
    {
        QMutexLocker locker(&mutex);
        return counter;
    }
    // The counters are public so that they can be named in the calls, but while the worker runs
    // they may be touched through add() and read() alone.
    int arps = 0;
    int searchesFinished = 0;

private:
    // Mutable, because read() is const and still has to lock.
    mutable QMutex mutex;
};

} // namespace

class TestIPSearchThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void firstTickOpensAdaptersAndSendsNothing();
    void everyThirtiethTickSearches();
    void commandFrames_data();
    void commandFrames();
    void restoreReloadsLocalMacPerAdapter();
    void commandOnOneAdapter_data();
    void commandOnOneAdapter();
    void commandQueuedTwice_data();
    void commandQueuedTwice();
    void commandQueuedBehindSearch();
    void otherCommandOnThirtiethTick_data();
    void otherCommandOnThirtiethTick();
    void malformedCommandParameters_data();
    void malformedCommandParameters();

    void nonZeroSerialKindReportedAtOnce_data();
    void nonZeroSerialKindReportedAtOnce();
    void serialKindZeroCompletedByFollowUps_data();
    void serialKindZeroCompletedByFollowUps();
    void followUpAnswerCountsForItsSender_data();
    void followUpAnswerCountsForItsSender();
    void floodOfUnansweredRepliesKeepsCycle();
    void searchesKeepPaceWithMuteCards_data();
    void searchesKeepPaceWithMuteCards();
    void followUpBackOff_data();
    void followUpBackOff();
    void followUpBackOffDoubles_data();
    void followUpBackOffDoubles();
    void serialKindZeroBehindSeveralAdapters();
    void malformedBatchIsHarmless();

    void addressProbe_data();
    void addressProbe();
    void addressProbeBatch_data();
    void addressProbeBatch();

    void shrinkingListKeepsLastSlot();
    void swappedAdaptersKeepTheirHandles();
    void noAdapterLogged();
    void failedQueryKeepsTable();
    void eleventhAdapterIgnored();
    void configurationFailureRetried_data();
    void configurationFailureRetried();
    void withoutCaptureRights();
    void sendAndReceiveFailures();

    void threadedRun();
};

void TestIPSearchThread::initTestCase()
{
    // The spies store signal arguments as QVariant and the tests read them back as recARP, so the
    // type has to be known to the meta-object system before the first spy is made.
    registerRecArpMetaType();
}

void TestIPSearchThread::init()
{
    // Each worker keeps its own list of replies awaiting their follow-ups.
    Rig rig(1);
    // Qt Test calls init() before every test function and every data row. A list shared between
    // workers would still hold the cards of an earlier test here and fail.
    QVERIFY(rig.worker->pendingReplyList().isEmpty());
}

// The first tick belongs to a search cycle, yet its work ends with opening: an adapter opened in a
// tick is neither sent on nor read from until a later one.
void TestIPSearchThread::firstTickOpensAdaptersAndSendsNothing()
{
    Rig rig(2);
    QSignalSpy searchTime(rig.worker.get(), &IPSearch_Thread::searchTime);
    QSignalSpy finished(rig.worker.get(), &IPSearch_Thread::sigSearchFinished);

    rig.tick();

    // The signal shows that the first tick already counts as a cycle tick, without 30 ticks having
    // passed.
    QCOMPARE(searchTime.count(), 1);
    QCOMPARE(rig.adapters->queryCount(), 1);
    for (int k = 0; k < 2; ++k) {
        QCOMPARE(QByteArray(rig.worker->adapterSlot(k).deviceName), "vwire:" + adapterName(k));
        // The last digit is made from a single character, '1' for index 0 and '2' for index 1,
        // matching the last byte of adapterMac().
        QCOMPARE(QByteArray(rig.worker->adapterSlot(k).macText), QByteArray("02-4e-4b-00-00-0") + char('1' + k));
        QVERIFY(rig.worker->adapterHandle(k) != nullptr);
        QCOMPARE(rig.wire->driverCalls(adapterName(k)), OpenAndConfigure);
        QVERIFY(rig.sent(k).isEmpty());
        QCOMPARE(rig.wire->receiveCount(adapterName(k)), 0);
    }
    // The slot behind the last listed adapter marks the unused part of the table: an empty device
    // name and a null handle.
    QCOMPARE(rig.worker->adapterSlot(2).deviceName[0], '\0');
    QCOMPARE(rig.worker->adapterHandle(2), nullptr);
    // The tick's command was the search, even though it reached no adapter.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
}

void TestIPSearchThread::everyThirtiethTickSearches()
{
    Rig rig(2);
    rig.openAdapters();
    QSignalSpy searchTime(rig.worker.get(), &IPSearch_Thread::searchTime);
    QSignalSpy finished(rig.worker.get(), &IPSearch_Thread::sigSearchFinished);

    // The opening tick left the counter at 0, so these 29 ticks stop one short of the search. Each
    // of them reads every adapter once, hence 29 receives, and none asks the enumerator again.
    rig.tick(29);   // counter 1..29: receive only
    QCOMPARE(searchTime.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(rig.adapters->queryCount(), 1);
    for (int k = 0; k < 2; ++k) {
        QVERIFY(rig.sent(k).isEmpty());
        QCOMPARE(rig.wire->receiveCount(adapterName(k)), 29);
    }

    rig.tick();     // counter 30
    QCOMPARE(searchTime.count(), 1);
    QCOMPARE(rig.adapters->queryCount(), 2);
    for (int k = 0; k < 2; ++k)
        QCOMPARE(rig.sent(k), QList<QByteArray>{search(macBytes(adapterMac(k)))});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);

    rig.tick(30);   // counter 31..60: the next search is the 60th
    QCOMPARE(searchTime.count(), 2);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(rig.sent(0).size(), 2);
}

// Each row lists the complete traffic of one command on one adapter: the command frame three
// times, then one search in the same tick.
void TestIPSearchThread::commandFrames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray card = macBytes(CardMac);
    const QByteArray local = macBytes(adapterMac(0));

    // The zero source is kept after the first frame, so the closing search carries it too. The
    // other commands keep the adapter's address throughout.
    QTest::newRow("restore: first from the adapter, then zero source")
        << int(OpRestore)
        << QList<QByteArray>{frame(38, card, local, 0xEA0B), frame(38, card, NoMac, 0xEA0B),
                             frame(38, card, NoMac, 0xEA0B), search(NoMac)};

    // The block of 92 bytes is placed at offset 18 of the frame, directly behind the code. The MAC
    // text at 4 thus lands at 22 and the serial number at 22 lands at 40. Both are plain
    // characters, and the MAC is sent as its 17-character text rather than as six bytes.
    const QByteArray fields = with(zeros(92), 4, QByteArray("02-aa-bb-cc-dd-ee"));
    const QByteArray serialAndMac = with(fields, 22, QByteArray("SN-0001"));
    const QByteArray setSerial = with(frame(114, card, local, 0xEA19), 18, serialAndMac);
    QTest::newRow("serial number: both fields") << int(OpSetSerialNo)
                                                << QList<QByteArray>{setSerial, setSerial, setSerial, search(local)};
    // Both commands send the same two fields; the code 0xEA1A instead of 0xEA19 is the whole
    // difference between the frames.
    const QByteArray setMac = with(frame(114, card, local, 0xEA1A), 18, serialAndMac);
    QTest::newRow("MAC: both fields") << int(OpSetMac)
                                      << QList<QByteArray>{setMac, setMac, setMac, search(local)};

    // With DHCP, bytes 64..67 are zero and 68..71 are 55. The addresses in the parameters are left
    // out, although commandParams() supplies them.
    const QByteArray dhcp = with(frame(92, card, local, 0xEA07), 64, hex("0000000055555555"));
    QTest::newRow("network by DHCP") << int(OpSetNetworkDhcp)
                                     << QList<QByteArray>{dhcp, dhcp, dhcp, search(local)};
    const QByteArray fixed = with(frame(92, card, local, 0xEA07), 64, hex("c0a80101ffffffffc0a80132ffffff00"));
    QTest::newRow("fixed network settings") << int(OpSetNetworkFixed)
                                            << QList<QByteArray>{fixed, fixed, fixed, search(local)};
}

void TestIPSearchThread::commandFrames()
{
    QFETCH(int, command);
    QFETCH(QList<QByteArray>, expected);

    Rig rig(1);
    rig.openAdapters();
    QSignalSpy finished(rig.worker.get(), &IPSearch_Thread::sigSearchFinished);
    QSignalSpy commandSent(rig.worker.get(), &IPSearch_Thread::sigCommandSent);

    // The command travels through the data table as an int and is turned back into the enumerator
    // here.
    rig.worker->setDevOperatorCommand(devOperatorFromInt(command), commandParams());
    rig.tick();

    const QList<QByteArray> sent = rig.sent(0);
    // The sizes are compared first because a failing QCOMPARE leaves the function, which keeps the
    // loop from reading past the end of the expected list. The hex text in the loop makes a wrong
    // byte visible in the failure message.
    QCOMPARE(sent.size(), expected.size());
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(sent.at(i).toHex(' '), expected.at(i).toHex(' '));
    // The search that follows a command does not finish a search cycle.
    QCOMPARE(finished.count(), 0);
    // The command is told as sent once, with its parameters, after the tick.
    QCOMPARE(commandSent.count(), 1);
    QCOMPARE(commandSent.first().first().value<DeviceCommand>(),
             (DeviceCommand{devOperatorFromInt(command), commandParams()}));
    rig.tick();
    QCOMPARE(commandSent.count(), 1);
}

// On the first adapter the source changes to zero after one frame. If that zeroed address were
// carried over, the first frame of the second adapter would have no source; each adapter must
// start again from its own.
void TestIPSearchThread::restoreReloadsLocalMacPerAdapter()
{
    Rig rig(2);
    rig.openAdapters();
    rig.worker->setDevOperatorCommand(OpRestore, commandParams());
    rig.tick();

    const QByteArray card = macBytes(CardMac);
    for (int k = 0; k < 2; ++k) {
        const QByteArray local = macBytes(adapterMac(k));
        QCOMPARE(rig.sent(k), (QList<QByteArray>{frame(38, card, local, 0xEA0B), frame(38, card, NoMac, 0xEA0B),
                                                 frame(38, card, NoMac, 0xEA0B), search(NoMac)}));
    }
}

void TestIPSearchThread::commandOnOneAdapter_data()
{
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<int>("served");   // the adapter that sends the frames; -1: none
    QTest::newRow("the second") << "nk1" << 1;
    QTest::newRow("the first") << "nk0" << 0;
    QTest::newRow("one not open") << "nk7" << -1;
}

// A command for the device behind one adapter: the others only search.
void TestIPSearchThread::commandOnOneAdapter()
{
    QFETCH(QString, adapter);
    QFETCH(int, served);
    Rig rig(2);
    rig.openAdapters();
    QSignalSpy commandSent(rig.worker.get(), &IPSearch_Thread::sigCommandSent);
    DeviceCommandParams params = commandParams();
    params.adapter = adapter;
    rig.worker->setDevOperatorCommand(OpSetNetworkDhcp, params);
    rig.tick();

    const QByteArray card = macBytes(CardMac);
    for (int k = 0; k < 2; ++k) {
        const QByteArray local = macBytes(adapterMac(k));
        const QByteArray dhcp = with(frame(92, card, local, 0xEA07), 64, hex("0000000055555555"));
        QCOMPARE(rig.sent(k), k == served ? (QList<QByteArray>{dhcp, dhcp, dhcp, search(local)})
                                          : QList<QByteArray>{search(local)});
    }
    QCOMPARE(commandSent.count(), served >= 0 ? 1 : 0);
}

void TestIPSearchThread::commandQueuedTwice_data()
{
    QTest::addColumn<QString>("secondCard");
    QTest::addColumn<QString>("secondIp");
    QTest::addColumn<QList<QByteArray>>("expected");   // card, address per set-network, in order

    const QByteArray firstCommand = hex("001a2b3c4d5e") + hex("c0a80132");
    QTest::newRow("same card, same values: once")
        << CardMacText << QStringLiteral("192.168.1.50") << QList<QByteArray>{firstCommand};
    QTest::newRow("another card: both, each with its values")
        << QStringLiteral("00-1a-2b-3c-4d-77") << QStringLiteral("192.168.1.51")
        << QList<QByteArray>{firstCommand, hex("001a2b3c4d77") + hex("c0a80133")};
    QTest::newRow("same card, other values: both")
        << CardMacText << QStringLiteral("192.168.1.51")
        << QList<QByteArray>{firstCommand, hex("001a2b3c4d5e") + hex("c0a80133")};
}

// Only a repeat of the same command with the same values is dropped: the
// operator's change of a second card keeps its own frames and values.
void TestIPSearchThread::commandQueuedTwice()
{
    QFETCH(QString, secondCard);
    QFETCH(QString, secondIp);
    QFETCH(QList<QByteArray>, expected);

    Rig rig(1);
    rig.openAdapters();
    DeviceCommandParams second = commandParams();
    second.targetMac = secondCard;
    second.newIp = secondIp;
    rig.worker->setDevOperatorCommand(OpSetNetworkFixed, commandParams());
    rig.worker->setDevOperatorCommand(OpSetNetworkFixed, second);
    QCOMPARE(rig.worker->queuedCommands(), QList<DevOperators>(expected.size(), OpSetNetworkFixed));

    rig.tick(3);
    const QByteArray local = macBytes(adapterMac(0));
    QList<QByteArray> frames;
    for (const QByteArray &command : std::as_const(expected)) {
        const QByteArray bytes = with(frame(92, command.left(6), local, 0xEA07), 64,
                                      hex("c0a80101ffffffff") + command.mid(6) + hex("ffffff00"));
        frames += QList<QByteArray>{bytes, bytes, bytes, search(local)};
    }
    const QList<QByteArray> sent = rig.sent(0);
    QCOMPARE(sent.size(), frames.size());
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(sent.at(i).toHex(' '), frames.at(i).toHex(' '));
}

// One tick takes one command, in the order of queuing. The search sent behind the serial-number
// command does not raise the finished count, which stays at 1 from the search that was queued
// itself.
void TestIPSearchThread::commandQueuedBehindSearch()
{
    Rig rig(1);
    rig.openAdapters();
    QSignalSpy finished(rig.worker.get(), &IPSearch_Thread::sigSearchFinished);

    rig.worker->setDevOperatorCommand(OpSearch);
    rig.worker->setDevOperatorCommand(OpSetSerialNo, commandParams());
    QCOMPARE(rig.worker->queuedCommands(), (QList<DevOperators>{OpSearch, OpSetSerialNo}));

    rig.tick();
    QCOMPARE(opcodes(rig.sent(0)), QList<quint16>{0xEA01});
    QCOMPARE(finished.count(), 1);

    rig.tick();
    QCOMPARE(opcodes(rig.sent(0)), (QList<quint16>{0xEA01, 0xEA19, 0xEA19, 0xEA19, 0xEA01}));
    QCOMPARE(finished.count(), 1);
    QVERIFY(rig.worker->queuedCommands().isEmpty());
}

void TestIPSearchThread::otherCommandOnThirtiethTick_data()
{
    QTest::addColumn<int>("command");
    // Codes of no command: the worker takes them from its queue and does nothing.
    QTest::newRow("no command (7)") << 7;
    QTest::newRow("no command (0)") << 0;
}

// These two commands have no frames of their own. The tick that takes one still counts as a cycle
// tick, as searchTime shows, but it sends no search and finishes none; reading the adapter goes on
// as usual.
void TestIPSearchThread::otherCommandOnThirtiethTick()
{
    QFETCH(int, command);

    Rig rig(1);
    rig.openAdapters();
    QSignalSpy searchTime(rig.worker.get(), &IPSearch_Thread::searchTime);
    QSignalSpy finished(rig.worker.get(), &IPSearch_Thread::sigSearchFinished);

    rig.worker->setDevOperatorCommand(devOperatorFromInt(command));
    QCOMPARE(rig.worker->currentTickCount(), 0);
    rig.tick();

    QCOMPARE(searchTime.count(), 1);
    QVERIFY(rig.sent(0).isEmpty());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(rig.wire->receiveCount(adapterName(0)), 1);
}

void TestIPSearchThread::malformedCommandParameters_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("targetMac");
    QTest::addColumn<QString>("newIp");
    QTest::addColumn<QString>("newMask");
    QTest::addColumn<QString>("newGateway");
    QTest::addColumn<QList<quint16>>("sent");

    const QString mac = CardMacText;
    const QString ip = QStringLiteral("192.168.1.50");
    const QString mask = QStringLiteral("255.255.255.0");
    const QString gateway = QStringLiteral("192.168.1.1");
    // A command whose parameters cannot be used loses its three frames, while the search that
    // follows a command still goes out.
    const QList<quint16> searchOnly{0xEA01};

    QTest::newRow("restore, five MAC parts") << int(OpRestore) << QStringLiteral("00-1a-2b-3c-4d") << ip << mask
                                             << gateway << searchOnly;
    QTest::newRow("serial, empty MAC") << int(OpSetSerialNo) << QString() << ip << mask << gateway << searchOnly;
    QTest::newRow("MAC, colon separated") << int(OpSetMac) << QStringLiteral("00:1a:2b:3c:4d:5e") << ip << mask
                                          << gateway << searchOnly;
    QTest::newRow("DHCP, five MAC parts") << int(OpSetNetworkDhcp) << QStringLiteral("00-1a-2b-3c-4d") << ip
                                          << mask << gateway << searchOnly;
    QTest::newRow("fixed, address of three parts")
        << int(OpSetNetworkFixed) << mac << QStringLiteral("192.168.1") << mask << gateway << searchOnly;
    QTest::newRow("fixed, empty mask") << int(OpSetNetworkFixed) << mac << ip << QString() << gateway << searchOnly;
    QTest::newRow("fixed, gateway of three parts")
        << int(OpSetNetworkFixed) << mac << ip << mask << QStringLiteral("192.168.1") << searchOnly;
    // The counterpart to the rows above: three empty addresses do no harm here, since the DHCP
    // frame carries none of them. A check applied to every network command alike would break this
    // row.
    QTest::newRow("DHCP needs no addresses")
        << int(OpSetNetworkDhcp) << mac << QString() << QString() << QString()
        << QList<quint16>{0xEA07, 0xEA07, 0xEA07, 0xEA01};
}

void TestIPSearchThread::malformedCommandParameters()
{
    QFETCH(int, command);
    QFETCH(QString, targetMac);
    QFETCH(QString, newIp);
    QFETCH(QString, newMask);
    QFETCH(QString, newGateway);
    QFETCH(QList<quint16>, sent);

    // Starting from the valid set keeps the remaining fields correct, so a dropped command can be
    // put down to the field that the row spoils.
    DeviceCommandParams params = commandParams();
    params.targetMac = targetMac;
    params.newIp = newIp;
    params.newMask = newMask;
    params.newGateway = newGateway;

    Rig rig(1);
    rig.openAdapters();
    QSignalSpy commandSent(rig.worker.get(), &IPSearch_Thread::sigCommandSent);
    rig.worker->setDevOperatorCommand(devOperatorFromInt(command), params);
    rig.tick();
    QCOMPARE(opcodes(rig.sent(0)), sent);
    // Told as sent only when its frames went out.
    QCOMPARE(commandSent.count(), sent.size() > 1 ? 1 : 0);
}

// The value 0xFF stands beside 1 and 2 to pin the rule that the decision is zero or not zero,
// rather than a list of known kinds.
void TestIPSearchThread::nonZeroSerialKindReportedAtOnce_data()
{
    QTest::addColumn<int>("serialKind");
    QTest::newRow("long serial number (1)") << 1;
    QTest::newRow("short serial number (2)") << 2;
    QTest::newRow("0xFF") << 0xff;
}

void TestIPSearchThread::nonZeroSerialKindReportedAtOnce()
{
    QFETCH(int, serialKind);

    Rig rig(1);
    CardScript script;
    script.serialKind = std::uint8_t(serialKind);
    script.repliesPerSearch = 2;
    rig.wire->addResponder(card(script));
    // Traffic the worker must pass over: an IPv4 frame and a stray reply code.
    rig.wire->addResponder([](const QByteArray &) {
        return QList<QByteArray>{with(frame(60, NoMac, NoMac, 0xEA02), 12, hex("0800")),
                                 frame(42, NoMac, macBytes(CardMac), 0xEA04)};
    });
    rig.openAdapters();
    QSignalSpy arps(rig.worker.get(), &IPSearch_Thread::sigarp);
    QSignalSpy batches(rig.worker.get(), &IPSearch_Thread::sigarpsOnAdapter);

    rig.searchTick();

    const QByteArray expected = searchReply(CardMac, std::uint8_t(serialKind), macBytes(adapterMac(0)));
    QCOMPARE(arps.count(), 2);   // the same card twice in one batch: twice
    for (const QList<QVariant> &arguments : std::as_const(arps))
        QCOMPARE(arguments.at(0).value<recARP>().toByteArray().toHex(' '), expected.toHex(' '));
    // Both in the tick's one report of the adapter.
    QCOMPARE(batches.count(), 1);
    QCOMPARE(batches.at(0).at(1).toString(), QString::fromLatin1(adapterName(0)));
    const QList<recARP> batch = batches.at(0).at(0).value<QList<recARP>>();
    QCOMPARE(batch.size(), 2);
    for (const recARP &reply : batch)
        QCOMPARE(reply.toByteArray().toHex(' '), expected.toHex(' '));
    // A tick that heard nothing tells nothing.
    rig.tick();
    QCOMPARE(batches.count(), 1);
    QCOMPARE(opcodes(rig.sent(0)), QList<quint16>{0xEA01});
    QVERIFY(rig.worker->pendingReplyList().isEmpty());
}

void TestIPSearchThread::serialKindZeroCompletedByFollowUps_data()
{
    QTest::addColumn<bool>("answersCheck");
    QTest::addColumn<quint16>("checkReplyType");
    QTest::addColumn<bool>("answersQuery");
    QTest::addColumn<QList<quint16>>("sent");
    QTest::addColumn<int>("reports");

    const quint16 arp = 0x0806;
    // The frames form a chain: search, on-line check, device-IP query. The next one goes out only
    // after the one before was answered, and the report needs the answer to the last.
    QTest::newRow("card answers both") << true << arp << true << QList<quint16>{0xEA01, 0xEA03, 0xEA05} << 1;
    QTest::newRow("card answers the check only")
        << true << arp << false << QList<quint16>{0xEA01, 0xEA03, 0xEA05} << 0;
    QTest::newRow("card answers neither") << false << arp << false << QList<quint16>{0xEA01, 0xEA03} << 0;
    // The code of the reply is right but the frame is not ARP, so it counts as no answer and the
    // query is not sent.
    QTest::newRow("check answered in an IPv4 frame")
        << true << quint16(0x0800) << true << QList<quint16>{0xEA01, 0xEA03} << 0;
}

void TestIPSearchThread::serialKindZeroCompletedByFollowUps()
{
    QFETCH(bool, answersCheck);
    QFETCH(quint16, checkReplyType);
    QFETCH(bool, answersQuery);
    QFETCH(QList<quint16>, sent);
    QFETCH(int, reports);

    Rig rig(1);
    CardScript script;
    script.serialKind = 0;
    script.answersCheck = answersCheck;
    script.checkReplyType = checkReplyType;
    script.answersQuery = answersQuery;
    rig.wire->addResponder(card(script));
    rig.openAdapters();
    QSignalSpy arps(rig.worker.get(), &IPSearch_Thread::sigarp);
    // How many frames had gone out when each report was made.
    QList<int> framesAtReport;
    connect(rig.worker.get(), &IPSearch_Thread::sigarp, this,
            [&] { framesAtReport.append(int(rig.sent(0).size())); });

    // No tick waits for an answer: the search tick takes the reply and asks,
    // and each answer is read by the tick after its request.
    rig.searchTick();
    QCOMPARE(opcodes(rig.sent(0)), sent.mid(0, 2));
    QCOMPARE(arps.count(), 0);
    rig.tick(2);

    QCOMPARE(opcodes(rig.sent(0)), sent);
    const QByteArray local = macBytes(adapterMac(0));
    QCOMPARE(rig.sent(0).at(1).toHex(' '), frame(42, macBytes(CardMac), local, 0xEA03).toHex(' '));
    if (sent.size() > 2)
        QCOMPARE(rig.sent(0).at(2).toHex(' '), frame(110, macBytes(CardMac), local, 0xEA05).toHex(' '));
    QCOMPARE(arps.count(), reports);
    if (reports > 0) {
        QCOMPARE(framesAtReport, QList<int>{3});
        const QByteArray expected = with(completedRecord(CardMac), 0, local);
        QCOMPARE(arps.at(0).at(0).value<recARP>().toByteArray().toHex(' '), expected.toHex(' '));
    }
    QCOMPARE(rig.worker->pendingReplyList().size(), 1);

    // The card stays pending until the next search but is not asked again
    // before it: once per search when it answers, and not while a step waits
    // for its answer (the clock stands still here).
    rig.tick(5);
    QCOMPARE(opcodes(rig.sent(0)), sent);
    rig.searchTick();
    rig.tick(3);
    QCOMPARE(opcodes(rig.sent(0).mid(sent.size())), reports > 0 ? sent : QList<quint16>{0xEA01});
    QCOMPARE(arps.count(), 2 * reports);
}

void TestIPSearchThread::followUpAnswerCountsForItsSender_data()
{
    QTest::addColumn<QByteArray>("checkFrom");               // who answers the check
    QTest::addColumn<QList<QByteArray>>("queryFrom");        // who answers the query, in one batch
    QTest::addColumn<QList<quint16>>("sent");
    QTest::addColumn<int>("reports");

    const QByteArray own = macBytes(CardMac);
    const QByteArray other = hex("001a2b3c4d99");
    QTest::newRow("the card answers both") << own << QList<QByteArray>{own}
                                           << QList<quint16>{0xEA01, 0xEA03, 0xEA05} << 1;
    QTest::newRow("another card answers the check")
        << other << QList<QByteArray>{own} << QList<quint16>{0xEA01, 0xEA03} << 0;
    QTest::newRow("another card answers the query")
        << own << QList<QByteArray>{other} << QList<quint16>{0xEA01, 0xEA03, 0xEA05} << 0;
    QTest::newRow("another card's answer in the batch too")
        << own << QList<QByteArray>{other, own, own} << QList<quint16>{0xEA01, 0xEA03, 0xEA05} << 1;
}

// Several cards are asked at once, so an answer completes only the exchange
// of the card that sent it: another card's addresses never land in its record.
void TestIPSearchThread::followUpAnswerCountsForItsSender()
{
    QFETCH(QByteArray, checkFrom);
    QFETCH(QList<QByteArray>, queryFrom);
    QFETCH(QList<quint16>, sent);
    QFETCH(int, reports);

    Rig rig(1);
    CardScript script;
    script.serialKind = 0;
    script.answersCheck = false;
    script.answersQuery = false;
    rig.wire->addResponder(card(script));
    rig.wire->addResponder([checkFrom, queryFrom](const QByteArray &request) -> QList<QByteArray> {
        const QByteArray requester = request.mid(6, 6);
        QList<QByteArray> replies;
        if (opcodeOf(request) == 0xEA03)
            replies.append(frame(42, requester, checkFrom, 0xEA04));
        if (opcodeOf(request) != 0xEA05)
            return replies;
        for (const QByteArray &sender : queryFrom) {
            QByteArray reply = with(deviceIpReply(CardMac, requester), 6, sender);
            if (sender != macBytes(CardMac))
                reply = with(reply, 72, hex("0a636363"));   // another address: 10.99.99.99
            replies.append(reply);
        }
        return replies;
    });
    rig.openAdapters();
    QSignalSpy arps(rig.worker.get(), &IPSearch_Thread::sigarp);

    rig.searchTick();
    rig.tick(3);

    QCOMPARE(opcodes(rig.sent(0)), sent);
    QCOMPARE(arps.count(), reports);
    const QByteArray expected = with(completedRecord(CardMac), 0, macBytes(adapterMac(0)));
    for (int i = 0; i < arps.size(); ++i)
        QCOMPARE(arps.at(i).at(0).value<recARP>().toByteArray().toHex(' '), expected.toHex(' '));
}

void TestIPSearchThread::searchesKeepPaceWithMuteCards_data()
{
    QTest::addColumn<int>("muteCards");
    QTest::newRow("no mute card") << 0;
    QTest::newRow("8 mute cards") << 8;
    QTest::newRow("100 mute cards") << 100;
}

// Cards of serial kind 0 that answer the search but never a follow-up: the
// search still goes out at least every second search period by the rig's
// clock (which the driver moves on while a receive waits, as a capture on a
// quiet wire would), every card is asked, none more often than its back-off
// allows, and a card that answers is completed among them.
void TestIPSearchThread::searchesKeepPaceWithMuteCards()
{
    QFETCH(int, muteCards);
    constexpr qint64 WindowMs = 10000;

    Rig rig(1);
    for (int i = 0; i < muteCards; ++i) {
        CardScript script;
        script.mac = {0x00, 0x1a, 0x2b, 0x01, std::uint8_t(i >> 8), std::uint8_t(i)};
        script.serialKind = 0;
        script.answersCheck = false;
        script.answersQuery = false;
        rig.wire->addResponder(card(script));
    }
    CardScript answering;   // replies last, behind every mute card
    answering.serialKind = 0;
    rig.wire->addResponder(card(answering));
    QList<qint64> searches;
    QHash<QByteArray, int> checks;
    rig.wire->addResponder([&rig, &searches, &checks](const QByteArray &request) {
        if (opcodeOf(request) == 0xEA01)
            searches.append(rig.now);
        if (opcodeOf(request) == 0xEA03)
            ++checks[request.left(6)];
        return QList<QByteArray>();
    });
    QSet<QByteArray> listed;
    connect(rig.worker.get(), &IPSearch_Thread::sigarp, this,
            [&listed](const recARP &arp) { listed.insert(QByteArray(reinterpret_cast<const char *>(arp.mac), 6)); });

    // The worker's warnings, counted on the one thread that ticks.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &,
                                                                const QString &text) {
        if (type == QtWarningMsg)
            warnings << text;
    });
    rig.openAdapters();
    rig.run(WindowMs);
    qInstallMessageHandler(previous);

    // Each mute card is told of once, however often it is asked.
    QCOMPARE(warnings.filter(QStringLiteral("answers the raw search but not its check-online request")).size(),
             muteCards);
    QVERIFY(!searches.isEmpty());
    QVERIFY(searches.first() <= 2 * SearchPeriodMs);
    QVERIFY(WindowMs - searches.last() <= 2 * SearchPeriodMs);
    qint64 longestGap = 0;
    for (int i = 1; i < searches.size(); ++i)
        longestGap = std::max(longestGap, searches.at(i) - searches.at(i - 1));
    QVERIFY2(longestGap <= 2 * SearchPeriodMs, qPrintable(QStringLiteral("%1 ms between two searches, %2 searches")
                                                               .arg(longestGap)
                                                               .arg(searches.size())));
    QCOMPARE(checks.size(), muteCards + 1);
    const int mostChecks = int(1 + WindowMs / (IPSearch_Thread::FollowUpTimeoutMs + IPSearch_Thread::FirstBackOffMs));
    for (auto it = checks.cbegin(); it != checks.cend(); ++it) {
        if (it.key() != macBytes(CardMac))
            QVERIFY2(it.value() <= mostChecks, qPrintable(QString::fromLatin1(it.key().toHex('-'))));
    }
    QCOMPARE(listed, QSet<QByteArray>{macBytes(CardMac)});
}

void TestIPSearchThread::followUpBackOff_data()
{
    QTest::addColumn<bool>("answersCheck");   // while mute
    QTest::newRow("mute to the check") << false;
    QTest::newRow("mute to the query") << true;
}

// A card that leaves a follow-up unanswered is asked again at the first
// search after its back-off (2 s, then twice as long each time); once it
// answers, the back-off starts again from 2 s.
void TestIPSearchThread::followUpBackOff()
{
    QFETCH(bool, answersCheck);

    Rig rig(1);
    auto answering = std::make_shared<std::atomic<bool>>(false);
    CardScript mute;
    mute.serialKind = 0;
    mute.answersCheck = answersCheck;
    mute.answersQuery = false;
    CardScript whole;
    whole.serialKind = 0;
    rig.wire->addResponder([answering, muteCard = card(mute), wholeCard = card(whole)](const QByteArray &request) {
        return *answering ? wholeCard(request) : muteCard(request);
    });
    QList<qint64> checks;
    rig.wire->addResponder([&rig, &checks](const QByteArray &request) {
        if (opcodeOf(request) == 0xEA03 && addressedTo(request, CardMac))
            checks.append(rig.now);
        return QList<QByteArray>();
    });
    QSignalSpy arps(rig.worker.get(), &IPSearch_Thread::sigarp);
    const auto runUntilChecks = [&](int count) {
        for (int i = 0; i < 100000 && checks.size() < count; ++i)
            rig.run(TickMs);
    };
    // The step's time, the back-off, then up to the next search and a tick
    // more for the query sent a tick after the check.
    const auto spacedBy = [&](int after, qint64 backOff) {
        const qint64 gap = checks.at(after + 1) - checks.at(after);
        const qint64 least = IPSearch_Thread::FollowUpTimeoutMs + backOff;
        if (gap >= least && gap <= least + SearchPeriodMs + 2 * TickMs)
            return true;
        qWarning() << "check" << after + 1 << "came" << gap << "ms after the one before, expected" << least << "+ at"
                   << "most one search period";
        return false;
    };

    rig.openAdapters();
    runUntilChecks(3);
    QCOMPARE(checks.size(), 3);
    QVERIFY(spacedBy(0, 2000));
    QVERIFY(spacedBy(1, 4000));
    rig.run(IPSearch_Thread::FollowUpTimeoutMs + 3 * TickMs);   // the third goes unanswered too
    QCOMPARE(arps.count(), 0);

    // It answers its next exchange: reported, and asked again with the next
    // search it answers, however close.
    *answering = true;
    runUntilChecks(4);
    QVERIFY(spacedBy(2, 8000));
    rig.run(3 * TickMs);
    QCOMPARE(arps.count(), 1);
    *answering = false;
    runUntilChecks(6);
    QVERIFY(checks.at(4) - checks.at(3) <= SearchPeriodMs + TickMs);
    QVERIFY(spacedBy(4, 2000));
    QCOMPARE(arps.count(), 1);
}

void TestIPSearchThread::followUpBackOffDoubles_data()
{
    QTest::addColumn<int>("misses");
    QTest::addColumn<qint64>("backOffMs");
    QTest::newRow("first miss") << 1 << qint64(2000);
    QTest::newRow("second") << 2 << qint64(4000);
    QTest::newRow("seventh") << 7 << qint64(128000);
    QTest::newRow("eighth: capped at 4 min") << 8 << qint64(240000);
    QTest::newRow("far on: still capped") << 1000 << qint64(240000);
}

void TestIPSearchThread::followUpBackOffDoubles()
{
    QFETCH(int, misses);
    QFETCH(qint64, backOffMs);
    QCOMPARE(IPSearch_Thread::followUpBackOffMs(misses), backOffMs);
}

void TestIPSearchThread::floodOfUnansweredRepliesKeepsCycle()
{
    // Late serial-kind-0 replies of many cards that never answer the on-line
    // check arrive shortly before a search is due. Each check waits 100 ms
    // and then gives up: the ticks must stay short and the search must come
    // on the 30th tick all the same.
    constexpr int Cards = 40;
    Rig rig(1);
    rig.openAdapters();
    // Counter 26 leaves exactly the ticks 27, 28 and 29 for the checks before the search falls
    // due.
    rig.tick(26);   // counter 1..26
    // The replies are put on the wire without any search having been sent. The last byte of the
    // address numbers the cards, which lets the checks be told apart by destination.
    for (int i = 0; i < Cards; ++i)
        rig.wire->deliver(adapterName(0), searchReply({0x00, 0x1a, 0x2b, 0x00, 0x00, std::uint8_t(i)}, 0));
    QSignalSpy arps(rig.worker.get(), &IPSearch_Thread::sigarp);
    QSignalSpy finished(rig.worker.get(), &IPSearch_Thread::sigSearchFinished);

    QSet<QByteArray> checked;
    int checksInFirstTick = 0;
    for (int counter = 27; counter < 30; ++counter) {
        const int before = int(rig.sent(0).size());
        rig.tick();
        const QList<QByteArray> frames = rig.sent(0).mid(before);
        // Both limits count: a tick that checks nobody would leave the cards waiting for ever, and
        // one that checks all 40 would delay the search.
        QVERIFY(!frames.isEmpty());
        QVERIFY2(frames.size() < Cards, "one tick must not check every pending card");
        for (const QByteArray &bytes : frames) {
            QCOMPARE(opcodeOf(bytes), quint16(0xEA03));
            // The destination of a check is the card being asked. The set holds each card once,
            // however often its turn comes.
            checked.insert(bytes.left(6));
        }
        if (counter == 27)
            checksInFirstTick = int(frames.size());
    }
    // The pending cards take turns rather than the first few starving the rest.
    QVERIFY(checked.size() > checksInFirstTick);
    QCOMPARE(arps.count(), 0);
    QCOMPARE(finished.count(), 0);

    const int before = int(rig.sent(0).size());
    rig.tick();     // counter 30
    // The search tick sends the search and no check. It also starts the pending list afresh, and
    // as no card answers this search, the list ends up empty.
    QCOMPARE(rig.sent(0).mid(before), QList<QByteArray>{search(macBytes(adapterMac(0)))});
    QCOMPARE(finished.count(), 1);
    QVERIFY(rig.worker->pendingReplyList().isEmpty());
}

// Cards without an address behind two adapters: each adapter's search and
// follow-ups keep to its own cards, so every card of both is listed within two
// search cycles, however the per-tick turns fall.
void TestIPSearchThread::serialKindZeroBehindSeveralAdapters()
{
    constexpr int Behind[2] = {8, 3};
    Rig rig(2);
    QSet<QByteArray> expected;
    std::array<QSet<QByteArray>, 2> cardsBehind;
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < Behind[k]; ++i) {
            CardScript script;
            script.mac = {0x00, 0x1a, 0x2b, 0x00, std::uint8_t(k), std::uint8_t(i)};
            script.serialKind = 0;
            expected.insert(macBytes(script.mac));
            cardsBehind[std::size_t(k)].insert(macBytes(script.mac));
            // Only frames from its own adapter reach the card.
            const QByteArray adapter = macBytes(adapterMac(k));
            rig.wire->addResponder([adapter, answer = card(script)](const QByteArray &request) {
                return request.mid(6, 6) == adapter ? answer(request) : QList<QByteArray>();
            });
        }
    }
    rig.openAdapters();
    QSet<QByteArray> listed;
    connect(rig.worker.get(), &IPSearch_Thread::sigarp, this,
            [&listed](const recARP &arp) { listed.insert(QByteArray(reinterpret_cast<const char *>(arp.mac), 6)); });
    // The tick's reports, at most one call per adapter, each naming the
    // adapter its cards are behind.
    std::array<QSet<QByteArray>, 2> reportedBehind;
    QSet<QString> reportedThisTick;
    connect(rig.worker.get(), &IPSearch_Thread::sigarpsOnAdapter, this,
            [&](const QList<recARP> &replies, const QString &adapter) {
                QVERIFY2(!reportedThisTick.contains(adapter), qPrintable(adapter));
                reportedThisTick.insert(adapter);
                const int k = adapter == QString::fromLatin1(adapterName(1)) ? 1 : 0;
                QCOMPARE(adapter, QString::fromLatin1(adapterName(k)));
                for (const recARP &arp : replies)
                    reportedBehind[std::size_t(k)].insert(QByteArray(reinterpret_cast<const char *>(arp.mac), 6));
            });

    rig.searchTick();
    for (int tick = 1; tick < 2 * IPSearch_Thread::TicksPerSearch && listed != expected; ++tick) {
        reportedThisTick.clear();
        rig.tick();
    }
    QCOMPARE(listed.size(), expected.size());
    QCOMPARE(listed, expected);
    QCOMPARE(reportedBehind, cardsBehind);
    QCOMPARE(rig.worker->pendingReplyList(0).size(), Behind[0]);
    QCOMPARE(rig.worker->pendingReplyList(1).size(), Behind[1]);
    // A follow-up sent through the other adapter reaches no card and costs
    // the tick a wasted exchange.
    for (int k = 0; k < 2; ++k) {
        int followUps = 0;
        for (const QByteArray &bytes : rig.sent(k)) {
            if (opcodeOf(bytes) != 0xEA03 && opcodeOf(bytes) != 0xEA05)
                continue;
            ++followUps;
            QVERIFY2(cardsBehind[std::size_t(k)].contains(bytes.left(6)),
                     qPrintable(QStringLiteral("adapter %1 sent %2 to %3, a card behind the other adapter")
                                    .arg(k)
                                    .arg(opcodeOf(bytes), 4, 16)
                                    .arg(QString::fromLatin1(bytes.left(6).toHex('-')))));
        }
        QVERIFY(followUps >= 2 * Behind[k]);
    }
}

void TestIPSearchThread::malformedBatchIsHarmless()
{
    Rig rig(1);
    rig.openAdapters();
    QSignalSpy arps(rig.worker.get(), &IPSearch_Thread::sigarp);

    const QByteArray reply = searchReply(CardMac, 1);
    QByteArray batch;
    RawFrames::appendCaptureRecord(batch, reply, std::uint32_t(reply.size()));
    // The second record has a header that claims 60 captured bytes but gives its own length as 0,
    // so the start of the next record cannot be derived from it. The reply behind it must stay
    // unread: one report is expected, not two.
    QByteArray zeroHeader(PacketDriver::CaptureHeaderSize, '\0');
    zeroHeader[8] = 60;   // a captured length, but header length 0
    rig.wire->injectBatch(adapterName(0), batch + zeroHeader + reply);
    // Seven bytes are fewer than a capture header needs. Reading the length fields without
    // checking the size first would go past the end of the batch.
    rig.wire->injectBatch(adapterName(0), QByteArray("\x01\x02\x03\x04\x05\x06\x07", 7));

    rig.tick();
    QCOMPARE(arps.count(), 1);
    QCOMPARE(arps.at(0).at(0).value<recARP>().toByteArray(), reply);
    rig.tick();
    QCOMPARE(arps.count(), 1);
}

void TestIPSearchThread::addressProbe_data()
{
    QTest::addColumn<int>("adapterCount");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QList<QByteArray>>("holders");   // MACs that answer the probe, on every adapter
    QTest::addColumn<QStringList>("claimants");
    QTest::addColumn<bool>("probed");

    const QByteArray host = hex("02aa00000009");
    const QByteArray otherHost = hex("02aa0000000a");
    QTest::newRow("a host holds the address") << 2 << QStringLiteral("192.168.1.50") << QList<QByteArray>{host}
                                              << QStringList{QStringLiteral("02-aa-00-00-00-09")} << true;
    QTest::newRow("two hosts, each once")
        << 2 << QStringLiteral("192.168.1.50") << QList<QByteArray>{host, otherHost, host}
        << QStringList{QStringLiteral("02-aa-00-00-00-09"), QStringLiteral("02-aa-00-00-00-0a")} << true;
    QTest::newRow("nobody answers") << 1 << QStringLiteral("192.168.1.50") << QList<QByteArray>{} << QStringList()
                                    << true;
    // The PC's own stack answering from one of its adapters is not another host.
    QTest::newRow("only the PC's own adapter answers")
        << 2 << QStringLiteral("192.168.1.50") << QList<QByteArray>{macBytes(adapterMac(1))} << QStringList() << true;
    QTest::newRow("no open adapter: unknown at once")
        << 0 << QStringLiteral("192.168.1.50") << QList<QByteArray>{host} << QStringList() << false;
    QTest::newRow("not an address: unknown, nothing sent")
        << 1 << QStringLiteral("192.168.1") << QList<QByteArray>{host} << QStringList() << false;
}

// The address check before a card is given an address: a probe from 0.0.0.0
// on every open adapter (a probe carrying the PC's address would announce it
// and overwrite other hosts' neighbour entries), and the hosts that answer.
void TestIPSearchThread::addressProbe()
{
    QFETCH(int, adapterCount);
    QFETCH(QString, ip);
    QFETCH(QList<QByteArray>, holders);
    QFETCH(QStringList, claimants);
    QFETCH(bool, probed);

    Rig rig(adapterCount);
    const QByteArray arpRequestHead = hex("0806" "0001" "0800" "06" "04" "0001");
    rig.wire->addResponder([holders, arpRequestHead](const QByteArray &request) {
        QList<QByteArray> replies;
        if (request.mid(12, 10) != arpRequestHead)
            return replies;
        const QByteArray requester = request.mid(6, 6);
        for (const QByteArray &holder : holders) {
            replies.append(requester + holder + hex("0806" "0001" "0800" "06" "04" "0002") + holder + request.mid(38, 4)
                           + requester + zeros(4));
        }
        return replies;
    });
    rig.openAdapters();
    QSignalSpy answers(rig.worker.get(), &IPSearch_Thread::sigAddressProbed);

    rig.worker->probeAddress(ip);
    rig.tick();

    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toString(), ip);
    QCOMPARE(answers.at(0).at(1).toStringList(), claimants);
    QCOMPARE(answers.at(0).at(2).toBool(), probed);
    for (int k = 0; k < adapterCount; ++k) {
        const QByteArray local = macBytes(adapterMac(k));
        const QList<QByteArray> expected{hex("ffffffffffff") + local + arpRequestHead + local + hex("00000000")
                                         + zeros(6) + hex("c0a80132")};
        QCOMPARE(rig.sent(k), probed ? expected : QList<QByteArray>());
    }
    rig.tick();
    QCOMPARE(answers.count(), 1);
}

void TestIPSearchThread::addressProbeBatch_data()
{
    QTest::addColumn<int>("adapterCount");
    QTest::addColumn<int>("count");              // addresses 10.1.0.0 + 1, + 2, ...
    QTest::addColumn<QList<int>>("held");        // the ones a host answers for
    QTest::addColumn<QByteArray>("holderMac");
    QTest::addColumn<QList<int>>("claimed");
    QTest::addColumn<int>("probed");             // the first this many are probed

    const QByteArray host = hex("02aa00000009");
    QTest::newRow("a range, two held, two adapters") << 2 << 254 << QList<int>{4, 253} << host << QList<int>{4, 253}
                                                     << 254;
    QTest::newRow("nobody answers") << 1 << 20 << QList<int>() << host << QList<int>() << 20;
    QTest::newRow("the PC's own adapter answers: no other host")
        << 2 << 10 << QList<int>{3} << macBytes(adapterMac(1)) << QList<int>() << 10;
    QTest::newRow("no open adapter: every address unprobed")
        << 0 << 20 << QList<int>{3} << host << QList<int>() << 0;
    QTest::newRow("larger than a batch: the rest unprobed")
        << 1 << IPSearch_Thread::MaxProbeBatch + 3 << QList<int>{2, IPSearch_Thread::MaxProbeBatch + 1} << host
        << QList<int>{2} << IPSearch_Thread::MaxProbeBatch;
}

// Many addresses at once: the probes go out a few a tick on every adapter,
// the ticks go on searching meanwhile, and one listening second after the
// last probe every address has its answer.
void TestIPSearchThread::addressProbeBatch()
{
    QFETCH(int, adapterCount);
    QFETCH(int, count);
    QFETCH(QList<int>, held);
    QFETCH(QByteArray, holderMac);
    QFETCH(QList<int>, claimed);
    QFETCH(int, probed);

    const quint32 base = 0x0a010000;
    QList<quint32> addresses;
    for (int i = 0; i < count; ++i)
        addresses.append(base + 1 + quint32(i));
    QSet<QByteArray> heldIps;
    for (const int i : held)
        heldIps.insert(QByteArray::fromHex(QByteArray::number(addresses.at(i), 16).rightJustified(8, '0')));

    Rig rig(adapterCount);
    const QByteArray arpRequestHead = hex("0806" "0001" "0800" "06" "04" "0001");
    rig.wire->addResponder([heldIps, holderMac, arpRequestHead](const QByteArray &request) {
        QList<QByteArray> replies;
        if (request.mid(12, 10) != arpRequestHead || !heldIps.contains(request.mid(38, 4)))
            return replies;
        const QByteArray requester = request.mid(6, 6);
        replies.append(requester + holderMac + hex("0806" "0001" "0800" "06" "04" "0002") + holderMac
                       + request.mid(38, 4) + requester + zeros(4));
        return replies;
    });
    rig.openAdapters();
    QSignalSpy answers(rig.worker.get(), &IPSearch_Thread::sigAddressesProbed);
    rig.worker->probeAddresses(addresses);

    const auto arpsSent = [&](int k) {
        int n = 0;
        for (const QByteArray &frame : rig.sent(k))
            n += frame.mid(12, 10) == arpRequestHead ? 1 : 0;
        return n;
    };
    const auto searchesSent = [&](int k) {
        int n = 0;
        for (const QByteArray &frame : rig.sent(k))
            n += frame == search(macBytes(adapterMac(k))) ? 1 : 0;
        return n;
    };
    int arps = 0;
    qint64 lastProbeAt = -1;
    const int searchesBefore = adapterCount > 0 ? searchesSent(0) : 0;
    const qint64 end = rig.now + 60000;
    while (answers.isEmpty() && rig.now < end) {
        rig.tick();
        if (adapterCount > 0) {
            const int now = arpsSent(0);
            QVERIFY(now - arps <= IPSearch_Thread::ProbesPerTick);
            if (now > arps)
                lastProbeAt = rig.now;
            arps = now;
        }
        rig.now += TickMs;
    }
    QCOMPARE(answers.size(), 1);
    for (int k = 0; k < adapterCount; ++k)
        QCOMPARE(arpsSent(k), probed);
    if (adapterCount > 0) {
        // Every address waited its listening second, none much longer; the
        // search cycle went on meanwhile.
        QVERIFY2(rig.now - lastProbeAt >= 1000 && rig.now - lastProbeAt <= 1000 + 2 * TickMs,
                 qPrintable(QString::number(rig.now - lastProbeAt)));
        QVERIFY(searchesSent(0) - searchesBefore >= int((rig.now - lastProbeAt) / SearchPeriodMs) - 1);
    }

    const auto list = answers.first().first().value<QList<IPSearch_Thread::ProbeAnswer>>();
    QCOMPARE(list.size(), count);
    const quint64 holder = holderMac.toHex().toULongLong(nullptr, 16);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(list.at(i).ip, addresses.at(i));
        QCOMPARE(list.at(i).probed, i < probed);
        QCOMPARE(list.at(i).claimants, claimed.contains(i) ? QList<quint64>{holder} : QList<quint64>());
    }
    rig.run(2000);
    QCOMPARE(answers.size(), 1);
}

void TestIPSearchThread::shrinkingListKeepsLastSlot()
{
    Rig rig(3);
    rig.openAdapters();
    const PacketDriver::AdapterHandle third = rig.worker->adapterHandle(2);
    QVERIFY(third != nullptr);

    // The third adapter vanishes from the list alone and stays attached to the wire, so frames
    // sent through its old handle can still be seen.
    rig.adapters->setAdapters({Rig::adapterInfo(0), Rig::adapterInfo(1)});
    rig.searchTick();

    QCOMPARE(QByteArray(rig.worker->adapterSlot(2).deviceName), "vwire:" + adapterName(2));
    QCOMPARE(QByteArray(rig.worker->adapterSlot(2).macText), QByteArray("02-4e-4b-00-00-03"));
    QCOMPARE(rig.worker->adapterHandle(2), third);
    // The slot was not cleared, so the worker goes on searching there with the address it stored
    // earlier.
    QCOMPARE(rig.sent(2), QList<QByteArray>{search(macBytes(adapterMac(2)))});
}

// Table and handles follow different rules: the slots take the new order of the list, while the
// handles stay at their index and are not opened again. After the swap slot 0 names nk1, but its
// handle still belongs to nk0.
void TestIPSearchThread::swappedAdaptersKeepTheirHandles()
{
    Rig rig(2);
    rig.openAdapters();
    const PacketDriver::AdapterHandle first = rig.worker->adapterHandle(0);
    const PacketDriver::AdapterHandle second = rig.worker->adapterHandle(1);

    rig.adapters->setAdapters({Rig::adapterInfo(1), Rig::adapterInfo(0)});
    rig.searchTick();

    QCOMPARE(QByteArray(rig.worker->adapterSlot(0).deviceName), "vwire:" + adapterName(1));
    QCOMPARE(QByteArray(rig.worker->adapterSlot(0).macText), QByteArray("02-4e-4b-00-00-02"));
    QCOMPARE(QByteArray(rig.worker->adapterSlot(1).deviceName), "vwire:" + adapterName(0));
    QCOMPARE(rig.worker->adapterHandle(0), first);
    QCOMPARE(rig.worker->adapterHandle(1), second);
    QCOMPARE(rig.driver->adapterName(first), adapterName(0));
    // Each handle's frames carry the other adapter's address.
    QCOMPARE(rig.sent(0), QList<QByteArray>{search(macBytes(adapterMac(1)))});
    QCOMPARE(rig.sent(1), QList<QByteArray>{search(macBytes(adapterMac(0)))});
    QCOMPARE(rig.driver->openAdapterCount(), 2);
}

void TestIPSearchThread::noAdapterLogged()
{
    Rig rig(0);
    QSignalSpy log(rig.worker.get(), &IPSearch_Thread::sigLog);
    QSignalSpy finished(rig.worker.get(), &IPSearch_Thread::sigSearchFinished);

    // The first tick is a cycle tick and the next one comes 30 ticks later, so 31 ticks contain
    // exactly two.
    rig.tick(31);

    QCOMPARE(log.count(), 2);   // on the first and on the 31st tick
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("no adapter"));
    QCOMPARE(rig.worker->adapterSlot(0).deviceName[0], '\0');
    QCOMPARE(rig.driver->openAdapterCount(), 0);
    // A search cycle is finished even with no adapter to send on, so a listener waiting for the
    // end of a search is not left hanging.
    QCOMPARE(finished.count(), 2);
}

void TestIPSearchThread::failedQueryKeepsTable()
{
    Rig rig(1);
    rig.openAdapters();
    QSignalSpy log(rig.worker.get(), &IPSearch_Thread::sigLog);

    // A failed query gives the same message as an empty list, but it is no news about the
    // adapters: the slot keeps its name and address, and the search goes out as before.
    rig.adapters->setQueryFails(true);
    rig.searchTick();

    QCOMPARE(log.count(), 1);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("no adapter"));
    QCOMPARE(QByteArray(rig.worker->adapterSlot(0).deviceName), "vwire:" + adapterName(0));
    QCOMPARE(rig.sent(0), QList<QByteArray>{search(macBytes(adapterMac(0)))});
}

void TestIPSearchThread::eleventhAdapterIgnored()
{
    // One more than the table holds. The first ten must work as usual, and the eleventh must not
    // even be opened, which its empty list of driver calls shows.
    Rig rig(11);
    rig.openAdapters();
    rig.searchTick();

    for (int k = 0; k < 10; ++k) {
        QVERIFY(rig.worker->adapterHandle(k) != nullptr);
        QCOMPARE(rig.sent(k), QList<QByteArray>{search(macBytes(adapterMac(k)))});
    }
    QVERIFY(rig.wire->driverCalls(adapterName(10)).isEmpty());
    QVERIFY(rig.sent(10).isEmpty());
    QCOMPARE(rig.driver->openAdapterCount(), 10);
}

void TestIPSearchThread::configurationFailureRetried_data()
{
    QTest::addColumn<VirtualWire::Failure>("failure");
    QTest::addColumn<QStringList>("calls");

    const QString close = QStringLiteral("close");
    // Nothing was opened, so no close may follow. In the other rows the refused call is itself the
    // last of the prefix and a single close comes after it: a refused read timeout gives five
    // calls and then close.
    QTest::newRow("open fails") << VirtualWire::Failure::Open << OpenAndConfigure.mid(0, 1);
    QTest::newRow("promiscuous refused") << VirtualWire::Failure::Promiscuous
                                         << OpenAndConfigure.mid(0, 3) + QStringList{close};
    QTest::newRow("buffer refused") << VirtualWire::Failure::SetBuffer
                                    << OpenAndConfigure.mid(0, 4) + QStringList{close};
    QTest::newRow("read timeout refused") << VirtualWire::Failure::ReadTimeout
                                          << OpenAndConfigure.mid(0, 5) + QStringList{close};
}

void TestIPSearchThread::configurationFailureRetried()
{
    QFETCH(VirtualWire::Failure, failure);
    QFETCH(QStringList, calls);

    Rig rig(1);
    const QByteArray name = adapterName(0);
    rig.wire->setFailure(name, failure, true);

    rig.tick();
    QCOMPARE(rig.worker->adapterHandle(0), nullptr);
    QCOMPARE(rig.wire->driverCalls(name), calls);
    // The handle must have been given back to the driver. Otherwise each retry would leave one
    // more adapter open.
    QCOMPARE(rig.driver->openAdapterCount(), 0);

    rig.tick(5);    // not asked again within the search cycle
    QCOMPARE(rig.wire->driverCalls(name), calls);
    rig.searchTick();   // retried on the next cycle tick, closed once each time
    QCOMPARE(rig.worker->adapterHandle(0), nullptr);
    QCOMPARE(rig.wire->driverCalls(name), calls + calls);

    rig.wire->setFailure(name, failure, false);
    // The failure is gone, so this cycle tick runs the whole open sequence. The adapter is opened
    // too late to take part in the tick: the search passes it by and nothing is read, just as on
    // the very first tick.
    rig.searchTick();
    QVERIFY(rig.worker->adapterHandle(0) != nullptr);
    QCOMPARE(rig.wire->driverCalls(name), calls + calls + OpenAndConfigure);
    QCOMPARE(rig.driver->openAdapterCount(), 1);
    QVERIFY(rig.sent(0).isEmpty());
    QCOMPARE(rig.wire->receiveCount(name), 0);
}

// Capturing refused for want of rights on every adapter: one warning per
// adapter, one retry per search cycle, and the window told once; told again
// when an adapter opens.
void TestIPSearchThread::withoutCaptureRights()
{
    Rig rig(2);
    for (int k = 0; k < 2; ++k)
        rig.wire->setFailure(adapterName(k), VirtualWire::Failure::OpenDenied, true);
    QSignalSpy rights(rig.worker.get(), &IPSearch_Thread::sigCaptureRightsMissing);
    // The worker's warnings, counted on the one thread that ticks.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg)
            warnings << text;
    });
    constexpr int Cycles = 3;
    // The cycle ticks among these are the first and then every TicksPerSearch ticks after it,
    // which makes one attempt to open per cycle and three in all.
    rig.tick(Cycles * IPSearch_Thread::TicksPerSearch);
    // The handler applies to the whole process and is put back before any comparison, because a
    // failing QCOMPARE would leave the function and skip this line.
    qInstallMessageHandler(previous);
    // Two adapters refused in three cycles make six failed attempts but only two expected
    // warnings, one for each adapter.
    QStringList expected;
    for (int k = 0; k < 2; ++k) {
        expected << QStringLiteral("adapter vwire:%1 cannot be opened for the raw search: permission denied - trying "
                                   "again once per search cycle")
                        .arg(QString::fromLatin1(adapterName(k)));
    }
    QCOMPARE(warnings, expected);
    for (int k = 0; k < 2; ++k)
        QCOMPARE(rig.wire->driverCalls(adapterName(k)).count(QStringLiteral("open")), Cycles);
    QCOMPARE(rights.count(), 1);
    QCOMPARE(rights.at(0).at(0).toBool(), true);

    // One adapter gets its rights: the notice goes.
    rig.wire->setFailure(adapterName(1), VirtualWire::Failure::OpenDenied, false);
    // One full cycle holds exactly one cycle tick, wherever it falls, so the open is tried once
    // more. The first adapter is still refused; a single open adapter is enough to withdraw the
    // notice.
    rig.tick(IPSearch_Thread::TicksPerSearch);
    QVERIFY(rig.worker->adapterHandle(1) != nullptr);
    QCOMPARE(rights.count(), 2);
    QCOMPARE(rights.at(1).at(0).toBool(), false);
}

void TestIPSearchThread::sendAndReceiveFailures()
{
    Rig rig(2);
    rig.wire->addResponder(card(CardScript{}));
    rig.openAdapters();
    QSignalSpy arps(rig.worker.get(), &IPSearch_Thread::sigarp);
    QSignalSpy finished(rig.worker.get(), &IPSearch_Thread::sigSearchFinished);

    // A send that fails on the first adapter keeps neither the tick nor the
    // second adapter from going on.
    rig.wire->setFailure(adapterName(0), VirtualWire::Failure::Send, true);
    rig.searchTick();
    QVERIFY(rig.sent(0).isEmpty());
    QCOMPARE(rig.sent(1), QList<QByteArray>{search(macBytes(adapterMac(1)))});
    // The one report comes from the second adapter, whose search did reach the card. The default
    // card has a non-zero serial kind, so the report is made within the same tick.
    QCOMPARE(arps.count(), 1);
    QCOMPARE(finished.count(), 1);

    // A failed receive reads nothing; the reply waits for the next receive.
    rig.wire->setFailure(adapterName(0), VirtualWire::Failure::Send, false);
    rig.wire->setFailure(adapterName(0), VirtualWire::Failure::Receive, true);
    rig.searchTick();
    // The frame from the earlier failed send is not made up for: this is the first and only frame
    // of the adapter.
    QCOMPARE(rig.sent(0), QList<QByteArray>{search(macBytes(adapterMac(0)))});
    // The second adapter adds its report as before. The first sent its search and was answered,
    // but the reply could not be read.
    QCOMPARE(arps.count(), 2);
    QCOMPARE(rig.wire->pendingFrameCount(adapterName(0)), 1);

    rig.wire->setFailure(adapterName(0), VirtualWire::Failure::Receive, false);
    // An ordinary tick is enough to fetch the waiting reply. It sends no search, so the second
    // adapter has nothing new and the count rises by one.
    rig.tick();
    QCOMPARE(arps.count(), 3);
    QCOMPARE(rig.wire->pendingFrameCount(adapterName(0)), 0);
}

void TestIPSearchThread::threadedRun()
{
    Rig rig(1);
    rig.wire->addResponder(card(CardScript{}));
    Tally tally;
    // The worker emits on its own thread; these run there.
    connect(rig.worker.get(), &IPSearch_Thread::sigarp, rig.worker.get(), [&tally] { tally.add(tally.arps); },
            Qt::DirectConnection);
    connect(rig.worker.get(), &IPSearch_Thread::sigSearchFinished, rig.worker.get(),
            [&tally] { tally.add(tally.searchesFinished); }, Qt::DirectConnection);

    rig.worker->start();
    // The first tick opens the adapter; the 30th searches and finds the card.
    QTRY_VERIFY_WITH_TIMEOUT(tally.read(tally.arps) >= 1, 20000);

    // Counts over everything sent so far, so the figure can only rise while the worker runs.
    const auto count = [&rig](quint16 code) { return int(opcodes(rig.sent(0)).count(code)); };
    rig.worker->setDevOperatorCommand(OpRestore, commandParams());
    QTRY_COMPARE_WITH_TIMEOUT(count(0xEA0B), 3, 20000);

    // Taken before the commands are queued. Periodic searches raise this counter as well, so the
    // wait below has to look for an increase rather than a fixed number.
    const int searchesBefore = tally.read(tally.searchesFinished);
    rig.worker->setDevOperatorCommand(OpSetNetworkDhcp, commandParams());
    rig.worker->setDevOperatorCommand(OpSearch);
    QTRY_COMPARE_WITH_TIMEOUT(count(0xEA07), 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(tally.read(tally.searchesFinished) > searchesBefore, 20000);

    rig.worker->quit();
    // The thread has to be finished before the function returns, since its slots write to the
    // tally on this stack.
    QVERIFY(rig.worker->wait(20000));
    QVERIFY(rig.worker->isFinished());
    // Checked once more when nothing can be sent any longer: the restore ran once and was not
    // repeated in the ticks after it.
    QCOMPARE(count(0xEA0B), 3);
}

// The tests need an event loop for the queued work and the waiting macros but no windows, so a
// core application without a display is enough.
QTEST_GUILESS_MAIN(TestIPSearchThread)
#include "tst_ipsearch_thread.moc"
