// The UDP engine: the search sweep as a card would see it on loopback, the
// command requests, and the interpretation of whatever comes back.

#include "cardport_listener.h"
#include "protocol/deviceinfo.h"
#include "protocol/framecodec.h"
#include "protocol/recarp.h"
#include "core/search_settings.h"
#include "discovery/udp/search_udp.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QUdpSocket>
#include <QtTest>

#include <cerrno>

namespace {

// The MAC used for the restore requests of refusedSends and pacedSweepRunsOnceAndCommandsGoFirst,
// where the frame has to be addressed to some card but no card answers.
const QString SentinelMac = CardPortListener::SentinelMac;

// Builds a frame that is zero but for a card MAC, the frame type and the code. A size below 18
// cuts the code off at the end.
QByteArray frameWithCode(quint16 code, int size)
{
    // At least 18 bytes to begin with, so that the writes up to index 17 stay inside the array;
    // left() then makes it as short as asked.
    QByteArray frame(qMax(size, 18), '\0');
    frame.replace(6, 6, QByteArray::fromHex("001a2b3c4d5e"));
    frame.replace(12, 4, QByteArray::fromHex("08060001"));
    // The code stands in bytes 16 and 17, high byte first: 0xEA04 becomes EA, 04.
    frame[16] = char(code >> 8);
    frame[17] = char(code & 0xff);
    return frame.left(size);
}

// A search reply of the given size with distinct bytes everywhere, so that a
// copy from the wrong offset or of the wrong length shows.
QByteArray searchReply(int size, char salt = 0)
{
    QByteArray frame(qMax(size, 18), '\0');
    // Byte i is i * 13 + 5 + salt, modulo 256: 5, 18, 31, and 9 at i = 20. As 13 is odd, a value
    // comes back after 256 bytes at the earliest, so the pattern has no repeat within a record's
    // 230. The salt tells two replies of one test apart.
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char((i * 13 + 5 + salt) & 0xff);
    frame.replace(12, 4, QByteArray::fromHex("08060001"));
    // Written over the pattern: EA02, the code that makes a frame a search reply.
    frame[16] = char(0xea);
    frame[17] = char(0x02);
    return frame.left(size);
}

// Both ends are included, unlike in a segment, whose end is not searched. A last below first gives
// an empty list.
QStringList addressRange(const QString &prefix, int first, int last)
{
    QStringList addresses;
    for (int i = first; i <= last; ++i)
        addresses << prefix + QString::number(i);
    return addresses;
}

QStringList addressTexts(const QList<QHostAddress> &addresses)
{
    QStringList texts;
    for (const QHostAddress &address : addresses)
        texts << address.toString();
    return texts;
}

// What an engine emitted, in emission order.
struct EngineEvents
{
    // Logs and records go into one list, so that their order relative to each other can be
    // compared, not just their number.
    QStringList sequence;           // "log:<description>" or "arp"
    QList<QByteArray> logData;
    QList<QByteArray> records;
    // Whether a datagram was already waiting at the card port when the log came. False shows that
    // the engine logs a request before it sends it.
    QList<bool> datagramQueuedAtLog;

    // The handlers keep a pointer to this object, so it must stay where it is while the engine can
    // still emit. Without a listener the queued flags are just false.
    void attach(Search_Udp &engine, CardPortListener *listener = nullptr)
    {
        // Engine and handler live in one thread, so the handler runs inside the emit. That is what
        // makes the look at the listener's queue say something about that moment.
        QObject::connect(&engine, &Search_Udp::sigDebugLog, &engine,
                         [this, listener](const QString &description, const QByteArray &data) {
                             sequence << QStringLiteral("log:") + description;
                             logData << data;
                             datagramQueuedAtLog << (listener && listener->hasPendingDatagrams());
                         });
        QObject::connect(&engine, &Search_Udp::sigarp, &engine, [this](const recARP &arp) {
            sequence << QStringLiteral("arp");
            records << arp.toByteArray();
        });
    }
};

} // namespace

// The engine under test is made anew in each test, while one listener stands in for the cards and
// holds their port for the whole run. Everything is sent to loopback addresses, and init() empties
// the listener between tests so that one test's datagrams are not counted by the next.
class TestSearchUdp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void bindsAnEphemeralPort();

    void sweep_data();
    void sweep();

    void destinationAddress_data();
    void destinationAddress();

    void commands_data();
    void commands();

    void processTheDatagram_data();
    void processTheDatagram();

    void repliesReadFromTheSocket();
    void searchRoundTrip();

    void refusedSends_data();
    void refusedSends();

    void pacer_data();
    void pacer();
    void pacedSweepRunsOnceAndCommandsGoFirst();

private:
    // Sends a sentinel request through the engine and collects what the
    // engine's socket sent to the card port before it.

    CardPortListener listener;
};

// A failure here keeps Qt Test from running any of the tests, which fits: without the port or the
// destination addresses their results would mean nothing.
void TestSearchUdp::initTestCase()
{
    registerRecArpMetaType();
    registerDeviceInfoMetaType();
    QVERIFY2(listener.bind(), qPrintable(QStringLiteral("cannot bind UDP port 30376: ") + listener.errorString()));

    // The sweep is counted by the addresses the datagrams were sent to; make
    // sure this system reports them.
    QUdpSocket probe;
    // Port 0 lets the system choose, since the card port itself is taken by the listener.
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray payload("destination probe");
    QCOMPARE(probe.writeDatagram(payload, QHostAddress(QStringLiteral("127.0.0.3")), FrameCodec::CardUdpPort),
             qint64(payload.size()));
    QList<CardPortDatagram> ignored;
    CardPortDatagram seen;
    // Waits for the probe's own payload, so that a stray datagram from elsewhere is passed over.
    QVERIFY(listener.readUntil(
        [&](const CardPortDatagram &d) {
            seen = d;
            return d.data == payload;
        },
        &ignored));
    QCOMPARE(seen.destination, QHostAddress(QStringLiteral("127.0.0.3")));
}

// Runs before each test and each data row. Datagrams still queued from the one before would
// otherwise appear in front of the next one's.
void TestSearchUdp::init()
{
    listener.takePending();
}

void TestSearchUdp::bindsAnEphemeralPort()
{
    // Two engines at the same time must both get a port, different from each other and from the
    // card port. A fixed port would make the second one fail.
    Search_Udp first;
    Search_Udp second;
    QVERIFY(first.localPort() != 0);
    QVERIFY(second.localPort() != 0);
    QVERIFY(first.localPort() != FrameCodec::CardUdpPort);
    QVERIFY(first.localPort() != second.localPort());
    QVERIFY(first.segmentList().isEmpty());
}

void TestSearchUdp::sweep_data()
{
    QTest::addColumn<NetworkSegmentList>("segments");
    QTest::addColumn<QStringList>("destinations");

    // The end of a segment is not searched: .1 to .255 gives 254 addresses, the last of them .254.
    QTest::newRow("whole last octet: .1 up to .254")
        << NetworkSegmentList{{"127.0.0.1", "127.0.0.255"}} << addressRange("127.0.0.", 1, 254);
    // Follows from the excluded end: nothing lies between .5 and .5.
    QTest::newRow("begin equals end") << NetworkSegmentList{{"127.0.0.5", "127.0.0.5"}} << QStringList();
    QTest::newRow("end before begin") << NetworkSegmentList{{"127.0.0.9", "127.0.0.5"}} << QStringList();
    QTest::newRow("end in another third octet: only its last octet counts")
        << NetworkSegmentList{{"127.0.1.10", "127.0.2.20"}} << addressRange("127.0.1.", 10, 19);
    QTest::newRow("two segments, list order")
        << NetworkSegmentList{{"127.0.9.7", "127.0.9.10"}, {"127.0.0.1", "127.0.0.4"}}
        << addressRange("127.0.9.", 7, 9) + addressRange("127.0.0.", 1, 3);
    // Segments are not merged or compared, so an overlap is sent twice.
    QTest::newRow("same segment twice is swept twice")
        << NetworkSegmentList{{"127.0.0.1", "127.0.0.3"}, {"127.0.0.1", "127.0.0.3"}}
        << addressRange("127.0.0.", 1, 2) + addressRange("127.0.0.", 1, 2);
    QTest::newRow("empty list") << NetworkSegmentList{} << QStringList();
    // An end of 300 lets .255 in, which an end of 255 leaves out: 250 to 299 is cut at 255 and six
    // addresses remain.
    QTest::newRow("end past 255: addresses stop at .255")
        << NetworkSegmentList{{"127.0.0.250", "127.0.0.300"}} << addressRange("127.0.0.", 250, 255);
    // The numbers run from -3 to 1, and those below 0 are no octets, so .0 and .1 remain.
    QTest::newRow("negative begin: only real addresses")
        << NetworkSegmentList{{"127.0.0.-3", "127.0.0.2"}} << addressRange("127.0.0.", 0, 1);
    // The range has to be cut to 0 to 255 before it is walked; four billion steps would hold the
    // test up.
    QTest::newRow("huge numbers") << NetworkSegmentList{{"127.0.0.-2000000000", "127.0.0.2000000000"}}
                                  << addressRange("127.0.0.", 0, 255);
    // The largest int as begin and the smallest as end: a difference of the two does not fit an
    // int, so an overflow would show here as a sweep where none belongs.
    QTest::newRow("int extremes reversed")
        << NetworkSegmentList{{"127.0.0.2147483647", "127.0.0.-2147483648"}} << QStringList();
    QTest::newRow("not an address") << NetworkSegmentList{{"abc", "127.0.0.9"}} << QStringList();
    QTest::newRow("three-part begin") << NetworkSegmentList{{"127.0.0", "127.0.0.9"}} << QStringList();
    QTest::newRow("letters and dots") << NetworkSegmentList{{"127.0.0.x", ".."}} << QStringList();
    QTest::newRow("five-part begin") << NetworkSegmentList{{"127.0.0.1.1", "127.0.0.1.4"}} << QStringList();
    // The old short form, which inet_aton reads as 127.0.0.1. Four parts are required here.
    QTest::newRow("short form") << NetworkSegmentList{{"127.1", "127.4"}} << QStringList();
    QTest::newRow("hexadecimal form") << NetworkSegmentList{{"0x7f.0.0.1", "0x7f.0.0.3"}} << QStringList();
    QTest::newRow("empty texts") << NetworkSegmentList{{"", ""}} << QStringList();
    QTest::newRow("end without a number") << NetworkSegmentList{{"127.0.0.1", "127.0.0."}} << QStringList();
    QTest::newRow("bad segment between good ones")
        << NetworkSegmentList{{"127.0.3.1", "127.0.3.3"}, {"abc", "def"}, {"127.0.4.8", "127.0.4.9"}}
        << addressRange("127.0.3.", 1, 2) + addressRange("127.0.4.", 8, 8);
}

void TestSearchUdp::sweep()
{
    QFETCH(NetworkSegmentList, segments);
    QFETCH(QStringList, destinations);

    // Never let a sweep leave the machine, whatever the engine makes of the
    // segments.
    const QList<QHostAddress> planned = Search_Udp::sweepAddresses(segments);
    QVERIFY2(allLoopback(planned), "a test segment reaches outside 127.0.0.0/8");
    QCOMPARE(addressTexts(planned), destinations);

    Search_Udp engine;
    EngineEvents events;
    events.attach(engine, &listener);
    engine.setSegments(segments);
    engine.cmd_searchDevice();

    // One log for the whole sweep, not one per address. It also comes for the rows without a
    // single destination.
    QCOMPARE(events.sequence, QStringList{QStringLiteral("log:Search request")});
    QCOMPARE(events.logData.first(), FrameCodec::buildSearchRequest());
    QCOMPARE(events.datagramQueuedAtLog.first(), false);

    // The sentinel is a command, which goes ahead of what is left of a sweep:
    // it is queued only once the sweep is out, however slowly the system
    // takes the datagrams.
    QTRY_COMPARE_WITH_TIMEOUT(engine.pendingDatagrams(), 0, 10000);
    QList<CardPortDatagram> sent;
    // The sentinel goes out through the same engine, so whatever arrives before it is all that the
    // sweep sent. This is how rows that expect nothing can be decided without a fixed wait.
    QVERIFY2(listener.collectUntilSentinel(engine, &sent), "the engine's datagrams did not arrive");

    QStringList reached;
    for (const CardPortDatagram &datagram : std::as_const(sent)) {
        reached << datagram.destination.toString();
        QCOMPARE(datagram.data, FrameCodec::buildSearchRequest());
    }
    // Compares order as well as content, and with them the number: an address swept twice has to
    // stand here twice.
    QCOMPARE(reached, destinations);
}

void TestSearchUdp::destinationAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");    // empty: no destination

    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1");
    QTest::newRow("all zero") << QStringLiteral("0.0.0.0") << QStringLiteral("0.0.0.0");
    QTest::newRow("all 255") << QStringLiteral("255.255.255.255") << QStringLiteral("255.255.255.255");
    QTest::newRow("private") << QStringLiteral("192.168.1.20") << QStringLiteral("192.168.1.20");
    QTest::newRow("octet 256") << QStringLiteral("127.0.0.256") << QString();
    QTest::newRow("negative octet") << QStringLiteral("127.0.0.-1") << QString();
    QTest::newRow("three parts") << QStringLiteral("127.0.1") << QString();
    QTest::newRow("two parts") << QStringLiteral("127.1") << QString();
    QTest::newRow("one number") << QStringLiteral("2130706433") << QString();
    QTest::newRow("five parts") << QStringLiteral("127.0.0.1.5") << QString();
    QTest::newRow("empty part") << QStringLiteral("127..0.1") << QString();
    QTest::newRow("trailing dot") << QStringLiteral("127.0.0.1.") << QString();
    QTest::newRow("hexadecimal") << QStringLiteral("0x7f.0.0.1") << QString();
    QTest::newRow("letters") << QStringLiteral("a.b.c.d") << QString();
    QTest::newRow("host name") << QStringLiteral("localhost") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("IPv6") << QStringLiteral("::1") << QString();
    // A plain number conversion would accept the plus sign and read 127, so the digits have to be
    // checked on their own.
    QTest::newRow("sign") << QStringLiteral("+127.0.0.1") << QString();
}

void TestSearchUdp::destinationAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, address);

    const std::optional<QHostAddress> destination = Search_Udp::destinationAddress(text);
    // An empty expected text stands for "no destination", so both sides must agree on whether
    // there is one.
    QCOMPARE(destination.has_value(), !address.isEmpty());
    if (destination) {
        // Checked apart from the value, since the engine's targets are IPv4 addresses.
        QCOMPARE(destination->protocol(), QAbstractSocket::IPv4Protocol);
        QCOMPARE(*destination, QHostAddress(address));
    }
}

// command: 0 check online, 1 restore, 2 set network, 3 set MAC, 4 set serial.
void TestSearchUdp::commands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("desip");
    QTest::addColumn<QString>("description");
    // False for an address that destinationAddress() refuses. The request is still logged then,
    // but no datagram may leave.
    QTest::addColumn<bool>("sent");

    QTest::newRow("check online") << 0 << QStringLiteral("127.0.0.7") << QStringLiteral("CheckOnline") << true;
    QTest::newRow("restore") << 1 << QStringLiteral("127.0.0.8") << QStringLiteral("Restore") << true;
    QTest::newRow("set network") << 2 << QStringLiteral("127.0.1.9") << QStringLiteral("setDeviceIp") << true;
    QTest::newRow("set MAC") << 3 << QStringLiteral("127.0.0.10") << QStringLiteral("setDeviceMac") << true;
    QTest::newRow("set serial") << 4 << QStringLiteral("127.0.0.11") << QStringLiteral("setSerialNo") << true;
    // The refused rows cover each of the five commands once, with a different malformed address
    // each time.
    QTest::newRow("check online, short form address")
        << 0 << QStringLiteral("127.1") << QStringLiteral("CheckOnline") << false;
    QTest::newRow("restore, host name") << 1 << QStringLiteral("localhost") << QStringLiteral("Restore") << false;
    QTest::newRow("set network, octet 256")
        << 2 << QStringLiteral("127.0.0.256") << QStringLiteral("setDeviceIp") << false;
    QTest::newRow("set MAC, five parts")
        << 3 << QStringLiteral("127.0.0.1.2") << QStringLiteral("setDeviceMac") << false;
    QTest::newRow("set serial, empty address") << 4 << QString() << QStringLiteral("setSerialNo") << false;
    QTest::newRow("restore, hexadecimal form")
        << 1 << QStringLiteral("0x7f.0.0.1") << QStringLiteral("Restore") << false;
}

void TestSearchUdp::commands()
{
    QFETCH(int, command);
    QFETCH(QString, desip);
    QFETCH(QString, description);
    QFETCH(bool, sent);

    const QString mac = QStringLiteral("00-1a-2b-3c-4d-5e");
    DeviceInfo settings;
    settings.addressFlag = true;
    settings.ip = QStringLiteral("192.168.1.20");
    settings.mask = QStringLiteral("255.255.255.0");
    settings.gateway = QStringLiteral("192.168.1.1");

    Search_Udp engine;
    EngineEvents events;
    events.attach(engine, &listener);

    QByteArray expectedFrame;
    // The expected frame comes from the same FrameCodec builders. What this test checks is
    // therefore that each command picks its frame, passes on its arguments and sends to the right
    // address, not the layout of the bytes.
    switch (command) {
    case 0:
        engine.cmd_checkOnline(desip, mac);
        expectedFrame = FrameCodec::buildCheckOnlineRequest(mac);
        break;
    case 1:
        engine.cmd_restore(desip, mac);
        expectedFrame = FrameCodec::buildRestoreRequest(mac);
        break;
    case 2:
        engine.cmd_setDeviceIp(desip, settings);
        expectedFrame = FrameCodec::buildSetDeviceIpRequest(settings);
        break;
    case 3:
        engine.cmd_setDeviceMac(desip, mac, QStringLiteral("00-1a-2b-3c-4d-5f"));
        expectedFrame = FrameCodec::buildSetMacRequest(mac, QStringLiteral("00-1a-2b-3c-4d-5f"));
        break;
    // Command 4, the serial number.
    default:
        engine.cmd_setSerialNo(desip, mac, QStringLiteral("SN-2024-0001"));
        expectedFrame = FrameCodec::buildSetSerialNoRequest(mac, QStringLiteral("SN-2024-0001"));
        break;
    }

    // Holds for the refused addresses too: the log tells of the request, not of its sending.
    QCOMPARE(events.sequence, QStringList{QStringLiteral("log:") + description});
    QCOMPARE(events.logData.first(), expectedFrame);
    QCOMPARE(events.datagramQueuedAtLog.first(), false);

    QList<CardPortDatagram> received;
    // The sentinel follows the command through the same engine. If nothing stands before it, the
    // command was not sent, and no time has to be waited out to know it.
    QVERIFY(listener.collectUntilSentinel(engine, &received));
    if (sent) {
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().destination, QHostAddress(desip));
        QCOMPARE(received.first().data, expectedFrame);
    } else {
        QCOMPARE(received.size(), 0);
    }
}

void TestSearchUdp::processTheDatagram_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("sequence");
    // Left empty when no record is expected; a real one has 230 bytes and cannot be mistaken for
    // that.
    QTest::addColumn<QByteArray>("record");     // the record's 230 bytes when one is emitted

    const QStringList searchReplyEvents{QStringLiteral("log:search_r"), QStringLiteral("arp")};
    const QByteArray reply230 = searchReply(230);
    QTest::newRow("230-byte search reply") << reply230 << searchReplyEvents << reply230;
    const QByteArray reply300 = searchReply(300);
    // A record is 230 bytes. The 70 beyond that are left out of it, though the log still has all
    // 300.
    QTest::newRow("300-byte search reply: first 230 bytes") << reply300 << searchReplyEvents << reply300.left(230);
    // Padded with zeros to the record's size: 100 + 130 = 230. The next row does the same with 18
    // + 212.
    const QByteArray reply100 = searchReply(100);
    QTest::newRow("100-byte search reply: tail zero")
        << reply100 << searchReplyEvents << reply100 + QByteArray(130, '\0');
    // The shortest frame that has a whole code, whose second byte is at index 17.
    const QByteArray reply18 = searchReply(18);
    QTest::newRow("18-byte search reply") << reply18 << searchReplyEvents << reply18 + QByteArray(212, '\0');
    // Bytes 12 to 15 are cleared and the record is still made: the code alone decides.
    QByteArray oddHeader = searchReply(230);
    oddHeader.replace(12, 4, QByteArray(4, '\0'));
    QTest::newRow("search reply code with another frame type") << oddHeader << searchReplyEvents << oddHeader;

    // One byte short of the code's end, so there is no code to read and the frame is dropped
    // without a log.
    QTest::newRow("17 bytes") << searchReply(17) << QStringList() << QByteArray();
    QTest::newRow("17 bytes ending EA") << QByteArray(16, '\0') + QByteArray::fromHex("ea") << QStringList()
                                        << QByteArray();
    QTest::newRow("1 byte") << QByteArray(1, char(0xea)) << QStringList() << QByteArray();
    QTest::newRow("empty") << QByteArray() << QStringList() << QByteArray();

    // Replies other than to a search are logged under their own name and give no record.
    QTest::newRow("check-online reply") << frameWithCode(0xEA04, 42)
                                        << QStringList{QStringLiteral("log:checkOnline_r")} << QByteArray();
    QTest::newRow("device-IP reply") << frameWithCode(0xEA06, 230)
                                     << QStringList{QStringLiteral("log:searchDeviceIp_r")} << QByteArray();
    QTest::newRow("set-network reply") << frameWithCode(0xEA08, 18)
                                       << QStringList{QStringLiteral("log:setdeviceIp_r")} << QByteArray();
    QTest::newRow("restore reply") << frameWithCode(0xEA0C, 60) << QStringList{QStringLiteral("log:restore_r")}
                                   << QByteArray();

    // Neighbours of the known codes, and 0x02EA, the search reply with its bytes swapped. A byte
    // order mistake or a range check in place of exact codes would show up as a log.
    for (quint16 code : {0xEA00, 0xEA01, 0xEA03, 0xEA05, 0xEA07, 0xEA09, 0xEA0B, 0xEA0D, 0xEA19, 0xEA1A, 0xEA1B,
                         0x02EA, 0x0000, 0xFFFF}) {
        QTest::addRow("unknown code %04X", code) << frameWithCode(code, 230) << QStringList() << QByteArray();
    }
}

void TestSearchUdp::processTheDatagram()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, sequence);
    QFETCH(QByteArray, record);

    Search_Udp engine;
    EngineEvents events;
    events.attach(engine);
    // Called directly, without a socket, so the events are complete when it returns.
    engine.processTheDatagram(datagram);

    QCOMPARE(events.sequence, sequence);
    // The log has the datagram as it came, neither cut nor padded; those steps belong to the
    // record.
    for (const QByteArray &logged : std::as_const(events.logData))
        QCOMPARE(logged, datagram);
    if (record.isEmpty()) {
        QVERIFY(events.records.isEmpty());
    } else {
        QCOMPARE(events.records.size(), 1);
        // As hex, so that a failure shows at which byte the records part.
        QCOMPARE(events.records.first().toHex(' '), record.toHex(' '));
    }
}

// Datagrams from a card reach the engine's port; every one is read, the empty
// and short ones are dropped, repeats are not filtered.
void TestSearchUdp::repliesReadFromTheSocket()
{
    Search_Udp engine;
    EngineEvents events;
    events.attach(engine);

    QUdpSocket card;
    QVERIFY(card.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QHostAddress engineAddress(QHostAddress::LocalHost);
    const quint16 enginePort = engine.localPort();

    const QByteArray first = searchReply(230, 1);
    const QByteArray second = searchReply(300, 2);
    // Six datagrams, of which four are logged: the empty one and the one of 10 bytes are dropped.
    // They stand in the middle so that the later ones also prove that reading went on. A loop that
    // took a size of 0 for "nothing left" would stop at the second.
    const QList<QByteArray> datagrams{first, QByteArray(), searchReply(10), second, first,
                                      frameWithCode(0xEA04, 42)};
    // For the empty datagram 0 is the right answer, equal to its size; a failure is -1.
    for (const QByteArray &datagram : datagrams)
        QCOMPARE(card.writeDatagram(datagram, engineAddress, enginePort), qint64(datagram.size()));

    // Reading happens from the event loop, which runs while this waits. The fourth log belongs to
    // the last datagram and is the last event, so the sequence is complete by then.
    QTRY_COMPARE(events.logData.size(), 4);
    QCOMPARE(events.sequence,
             (QStringList{"log:search_r", "arp", "log:search_r", "arp", "log:search_r", "arp", "log:checkOnline_r"}));
    // The 300-byte reply arrives cut to 230, and the first reply arrives twice, as it was sent.
    QCOMPARE(events.records, (QList<QByteArray>{first, second.left(230), first}));
}

// A search that reaches a card on loopback, and the card's reply coming back
// as a record.
void TestSearchUdp::searchRoundTrip()
{
    const NetworkSegmentList segments{{"127.0.0.1", "127.0.0.2"}};
    QVERIFY(allLoopback(Search_Udp::sweepAddresses(segments)));

    Search_Udp engine;
    EngineEvents events;
    events.attach(engine);
    engine.setSegments(segments);
    engine.cmd_searchDevice();

    CardPortDatagram request;
    // The sender's port picks out this engine's request. Anything else at the card port is passed
    // over.
    QVERIFY(listener.readUntil(
        [&](const CardPortDatagram &d) {
            request = d;
            return d.senderPort == engine.localPort();
        },
        nullptr));
    QCOMPARE(request.data, FrameCodec::buildSearchRequest());
    QCOMPARE(request.destination, QHostAddress(QStringLiteral("127.0.0.1")));

    QByteArray reply = searchReply(230, 7);
    // Bytes 6 to 11 carry the card's MAC. They get a known value in place of the pattern, so that
    // macText() can be checked below.
    reply.replace(6, 6, QByteArray::fromHex("001a2b3c4d5e"));
    // The answer goes out from the card port to the address and port the request came from, the
    // way a card would reply.
    QCOMPARE(listener.udpSocket().writeDatagram(reply, request.sender, request.senderPort), qint64(reply.size()));

    QTRY_COMPARE(events.records.size(), 1);
    QCOMPARE(events.records.first(), reply);
    QCOMPARE(recARP(events.records.first()).macText(), QStringLiteral("00-1a-2b-3c-4d-5e"));
    QCOMPARE(events.sequence, (QStringList{"log:Search request", "log:search_r", "arp"}));
}

using SendScript = QHash<QString, QList<int>>;   // per address, the errno of each send in turn; 0 takes it

void TestSearchUdp::refusedSends_data()
{
    QTest::addColumn<bool>("sweep");          // else one restore request to 127.0.0.2
    QTest::addColumn<SendScript>("script");
    QTest::addColumn<int>("giveUpMs");
    // Left empty where the number of tries depends on how fast the machine is; it is then not
    // compared.
    QTest::addColumn<QStringList>("attempts");    // every send tried, in order
    QTest::addColumn<QStringList>("reached");     // the sends the system took, in order
    QTest::addColumn<QString>("warning");         // empty: none

    const QString two = QStringLiteral("127.0.0.2");
    const QStringList all = addressRange("127.0.0.", 1, 4);
    const QStringList allButTwo{"127.0.0.1", "127.0.0.3", "127.0.0.4"};
    const QString sweepWarning = QStringLiteral("1 of 4 search requests could not be sent");
    // Long enough not to run out within the 30 ms of its row. A list that has run out counts as
    // "taken", which would turn the refusal into a success.
    const QList<int> refusedForever(100000, EAGAIN);

    // Three refusals and one success make four tries at .2 before .3 gets its first: a refused
    // datagram keeps its place and the others wait behind it.
    QTest::newRow("full buffer three times, then taken")
        << true << SendScript{{two, {EAGAIN, EAGAIN, EAGAIN}}} << 15000
        << QStringList{"127.0.0.1", two, two, two, two, "127.0.0.3", "127.0.0.4"} << all << QString();
    // Here the refusal hits the last address, so the sweep must not count as finished while that
    // one is still waiting.
    QTest::newRow("no memory once, then taken")
        << true << SendScript{{QStringLiteral("127.0.0.4"), {ENOBUFS, 0}}} << 15000 << all + QStringList{"127.0.0.4"}
        << all << QString();
    // After 30 ms the engine gives .2 up and goes on with .3 and .4, so one address that is
    // refused does not cost the others theirs.
    QTest::newRow("refused past the give-up time")
        << true << SendScript{{two, refusedForever}} << 30 << QStringList() << allButTwo << sweepWarning;
    // EACCES will not pass by waiting, so .2 is tried once and dropped at once, with no use made
    // of the 15 seconds.
    QTest::newRow("permanent error: no retry") << true << SendScript{{two, {EACCES}}} << 15000 << all << allButTwo
                                               << sweepWarning;
    QTest::newRow("command: full buffer twice, then taken")
        << false << SendScript{{two, {EAGAIN, EAGAIN}}} << 15000 << QStringList{two, two, two} << QStringList{two}
        << QString();
    // A command's warning names its address, where a sweep's gives a count.
    QTest::newRow("command: permanent error") << false << SendScript{{two, {EPERM}}} << 15000 << QStringList{two}
                                              << QStringList() << QStringLiteral("request to \"127.0.0.2\" not sent");
}

// What the system refuses is tried again, in order, until it is taken or
// given up; only what it took counts as sent, and what it never took is told.
void TestSearchUdp::refusedSends()
{
    QFETCH(bool, sweep);
    QFETCH(SendScript, script);
    QFETCH(int, giveUpMs);
    QFETCH(QStringList, attempts);
    QFETCH(QStringList, reached);
    QFETCH(QString, warning);

    Search_Udp engine;
    // With no local network no address is on-link, so the pacer holds nothing back and the
    // scripted refusals alone decide the order and number of tries.
    engine.setLocalNetworkSource([] { return QList<SendPacer::Network>(); });
    engine.setGiveUpTime(giveUpMs);
    QStringList tried;
    QStringList taken;
    // Takes the place of the socket and answers as a send does: the size for a datagram taken, -1
    // with errno set for one refused.
    engine.setDatagramSend([&](const QByteArray &frame, const QHostAddress &to) -> qint64 {
        const QString address = to.toString();
        tried << address;
        // The reference uses the script up, one entry for each try. An address without an entry
        // gets an empty list here, which means it is taken at the first try.
        QList<int> &outcomes = script[address];
        const int error = outcomes.isEmpty() ? 0 : outcomes.takeFirst();
        if (error == 0) {
            taken << address;
            return frame.size();
        }
        // Set right before returning, so that no call in between can change it.
        errno = error;
        return -1;
    });
    // Covers both wordings, the command's "not sent" and the sweep's "could not be sent".
    const QRegularExpression notSent(QStringLiteral("not sent|could not be sent"));
    // Both branches can fail the test: a row without a warning fails if one comes, and
    // ignoreMessage() fails the row if the expected one does not. The text is escaped because its
    // dots would otherwise match any character.
    if (warning.isEmpty())
        QTest::failOnWarning(notSent);
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QSignalSpy finished(&engine, &Search_Udp::sigSweepFinished);

    if (sweep) {
        // Four addresses, .1 to .4, as the end is left out.
        engine.setSegments({{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.5")}});
        engine.cmd_searchDevice();
        // Waits 5 s by default, less than the 15000 ms of the other rows, so in those no datagram
        // can be dropped for its age before the test has decided.
        QTRY_COMPARE(finished.count(), 1);
    } else {
        // A command sends no sweep signal, so the empty queue is the sign that it was taken or
        // given up.
        engine.cmd_restore(QStringLiteral("127.0.0.2"), SentinelMac);
        QTRY_COMPARE(engine.pendingDatagrams(), 0);
    }

    QCOMPARE(taken, reached);
    if (!attempts.isEmpty())
        QCOMPARE(tried, attempts);
    // The figures below are kept for sweeps.
    if (!sweep)
        return;
    const Search_Udp::SweepStats &stats = engine.lastSweep();
    QCOMPARE(stats.addresses, 4);
    QCOMPARE(stats.accepted, int(reached.size()));
    QCOMPARE(stats.dropped, 4 - int(reached.size()));
    // Every send after an address's first was a retry.
    QCOMPARE(stats.retries, int(tried.size()) - 4);
    // In the row with the short limit the attempts are not compared, so at least one retry is
    // asked for here.
    if (giveUpMs < 1000)
        QVERIFY2(stats.retries > 0, "a refused datagram was given up before its time");
}

void TestSearchUdp::pacer_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QList<qint64>>("sends");     // times of on-link sends, in ms
    QTest::addColumn<qint64>("now");
    // The milliseconds to wait before the next on-link send; 0 lets it go at once.
    QTest::addColumn<qint64>("wait");

    // Hold time 1000 ms throughout.
    QTest::newRow("room left") << 3 << QList<qint64>{0, 10} << qint64(20) << qint64(0);
    // The send at 0 stops counting at 1000. At 30 that is 970 ms away, and the sends at 10 and 20
    // do not matter yet.
    QTest::newRow("full: until the oldest expires") << 3 << QList<qint64>{0, 10, 20} << qint64(30) << qint64(970);
    // The boundary: an age of exactly 1000 ms counts as expired, so there is no wait of 0 or 1 ms
    // more.
    QTest::newRow("full, the oldest just expired") << 3 << QList<qint64>{0, 10, 20} << qint64(1000) << qint64(0);
    QTest::newRow("all expired") << 2 << QList<qint64>{0, 5} << qint64(5000) << qint64(0);
    // 400 + 1000 - 900 = 500.
    QTest::newRow("capacity one") << 1 << QList<qint64>{400} << qint64(900) << qint64(500);
}

void TestSearchUdp::pacer()
{
    QFETCH(int, capacity);
    QFETCH(QList<qint64>, sends);
    QFETCH(qint64, now);
    QFETCH(qint64, wait);

    // Times are passed in, so the test needs no clock and no waiting.
    SendPacer pacer(capacity, 1000);
    for (qint64 at : std::as_const(sends))
        pacer.recordOnLinkSend(at);
    QCOMPARE(pacer.waitBefore(now), wait);

    pacer.setNetworks({{QHostAddress(QStringLiteral("10.20.0.0")), 15}});
    QVERIFY(pacer.isOnLink(QHostAddress(QStringLiteral("10.21.255.1"))));
    QVERIFY(!pacer.isOnLink(QHostAddress(QStringLiteral("10.22.0.1"))));
    // The value depends on the machine, so the test asks for no more than a lower bound.
    QVERIFY(SendPacer::systemCapacity() >= 64);
}

// A sweep held back by the pacer goes on from the event loop: a search asked
// for meanwhile follows it instead of starting a second sweep, and a command
// goes out before the rest of the sweep. The pacer's time moves only when
// the test moves it, so a slow system changes when datagrams leave, never
// how many the pacer lets through or in which order.
void TestSearchUdp::pacedSweepRunsOnceAndCommandsGoFirst()
{
    Search_Udp engine;
    // The handler below reads this variable by reference. It stands at 0 until the loop moves it,
    // so after the first ten sends no amount of real time lets an eleventh through.
    qint64 pacerNow = 0;
    engine.setPacerClock([&pacerNow] { return pacerNow; });
    // Makes the loopback addresses count as on-link. Without it the pacer would not count these
    // sends and the sweep would go straight through.
    engine.setLocalNetworkSource([] { return QList<SendPacer::Network>{{QHostAddress(QStringLiteral("127.0.0.0")), 8}}; });
    constexpr qint64 HoldMs = 150;
    // Room for ten sends within the hold time. It is put in place before the first search, so that
    // all sends are counted by it.
    engine.pacer() = SendPacer(10, HoldMs);
    const NetworkSegmentList segments{{QStringLiteral("127.0.5.1"), QStringLiteral("127.0.5.31")}};
    QVERIFY(allLoopback(Search_Udp::sweepAddresses(segments)));
    engine.setSegments(segments);
    QSignalSpy finished(&engine, &Search_Udp::sigSweepFinished);

    engine.cmd_searchDevice();
    QVERIFY(engine.sweepInProgress());
    // A slice may end before the pacer is full; the rest follows from the loop.
    QTRY_COMPARE_WITH_TIMEOUT(engine.pendingDatagrams(), 20, 10000);
    engine.cmd_restore(QStringLiteral("127.0.0.1"), SentinelMac);
    engine.cmd_searchDevice();
    // The 20 of the sweep and the restore request. The second search is remembered but puts
    // nothing in the queue yet; started at once it would make 51.
    QCOMPARE(engine.pendingDatagrams(), 21);
    QVERIFY(engine.sweepInProgress());

    // Each step frees the pacer for another ten datagrams.
    QDeadlineTimer limit(20000);
    // The clock jumps by a full hold time, so the sends before the jump have expired, and the wait
    // lets the engine's timers run. The limit of 20 s real time ends the loop if the sweeps never
    // finish.
    while (finished.count() < 2 && !limit.hasExpired()) {
        pacerNow += HoldMs;
        QTest::qWait(10);
    }
    // Two signals, one for each search asked for: the second was neither lost nor merged into the
    // first.
    QCOMPARE(finished.count(), 2);
    QVERIFY(!engine.sweepInProgress());
    // These are the figures of the second sweep. They start afresh: 30 addresses, not 60.
    QCOMPARE(engine.lastSweep().addresses, 30);
    QCOMPARE(engine.lastSweep().accepted, 30);
    QCOMPARE(engine.lastSweep().dropped, 0);

    QList<CardPortDatagram> sent;
    const quint16 enginePort = engine.localPort();
    QVERIFY(listener.readUntil(
        [&](const CardPortDatagram &d) {
            if (d.senderPort == enginePort)
                sent.append(d);
            // 30 + 1 + 30: two sweeps and the restore request between them.
            return sent.size() == 61;
        },
        nullptr));
    const QStringList sweep = addressRange("127.0.5.", 1, 30);
    QStringList reached;
    for (const CardPortDatagram &d : std::as_const(sent))
        reached << d.destination.toString();
    // The first ten were out before the command was asked for. It then overtakes the remaining 20,
    // and the second sweep starts from .1 after the first has ended.
    QCOMPARE(reached, sweep.mid(0, 10) + QStringList{QStringLiteral("127.0.0.1")} + sweep.mid(10) + sweep);
    // Index 10 is the datagram after the first ten; the content shows that it is the command and
    // not a search request to the same address.
    QCOMPARE(sent.at(10).data, FrameCodec::buildRestoreRequest(SentinelMac));
}

// A QCoreApplication is enough: the sockets and timers need its event loop but no display.
QTEST_GUILESS_MAIN(TestSearchUdp)
#include "tst_search_udp.moc"
