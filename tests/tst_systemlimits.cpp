// The system's limits the UDP search adapts to: the neighbour table's hard
// limit and what the pacer makes of it, and socket buffers past the limits.

#include "discovery/udp/sendpacer.h"
#include "platform/neighbourtable.h"
#include "platform/socketbuffers.h"

#include <QUdpSocket>
#include <QtTest>

#include <optional>

// Feeds tables of sample values through the limit parser and the pacer's capacity rule, then
// requests forced buffer sizes with and without a real socket. An empty std::optional<int> stands
// for "no usable limit" in both tables, and the metatype declaration lets that type be a column.
// Each _data function fills the rows that the test of the same name fetches by column name, once
// per row.
Q_DECLARE_METATYPE(std::optional<int>)

class TestSystemLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseLimit_data();
    void parseLimit();
    void pacerCapacity_data();
    void pacerCapacity();
    void forcedBuffersNeedASocket();
    void forcedBuffersOnASocket();
};

void TestSystemLimits::parseLimit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::optional<int>>("limit");

    QTest::newRow("as the system writes it") << QByteArray("1024\n") << std::optional<int>(1024);
    QTest::newRow("raised") << QByteArray("  65536 ") << std::optional<int>(65536);
    QTest::newRow("one") << QByteArray("1") << std::optional<int>(1);
    // Zero and negative text are valid integers but no usable limit, so they must give the same
    // empty result as unreadable text.
    QTest::newRow("zero") << QByteArray("0") << std::optional<int>();
    QTest::newRow("negative") << QByteArray("-5") << std::optional<int>();
    QTest::newRow("empty") << QByteArray() << std::optional<int>();
    QTest::newRow("not a number") << QByteArray("many") << std::optional<int>();
    // The whole text has to be one number; a valid first number is not enough.
    QTest::newRow("two numbers") << QByteArray("1024 2048") << std::optional<int>();
}

void TestSystemLimits::parseLimit()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<int>, limit);
    QCOMPARE(NeighbourTable::parseLimit(text), limit);
}

void TestSystemLimits::pacerCapacity_data()
{
    QTest::addColumn<std::optional<int>>("hardLimit");
    QTest::addColumn<int>("capacity");

    // The rows expect half the hard limit, rounded down, with a floor of 64: 1001 gives 500, while
    // 100 would give 50 and is raised to 64.
    QTest::newRow("unknown: Linux's default") << std::optional<int>() << 512;
    QTest::newRow("default") << std::optional<int>(1024) << 512;
    QTest::newRow("raised") << std::optional<int>(8192) << 4096;
    QTest::newRow("odd") << std::optional<int>(1001) << 500;
    QTest::newRow("small: at least 64") << std::optional<int>(100) << 64;
    QTest::newRow("just at 64") << std::optional<int>(128) << 64;
    QTest::newRow("just above 64") << std::optional<int>(130) << 65;
}

void TestSystemLimits::pacerCapacity()
{
    QFETCH(std::optional<int>, hardLimit);
    QFETCH(int, capacity);
    QCOMPARE(SendPacer::capacityFor(hardLimit), capacity);
    // Compares two live readings, so it holds whatever limit this machine has.
    QCOMPARE(SendPacer::systemCapacity(), SendPacer::capacityFor(NeighbourTable::hardLimit()));
}

void TestSystemLimits::forcedBuffersNeedASocket()
{
    const SocketBuffers::Granted granted = SocketBuffers::forceSizes(-1, 1 << 20, 1 << 20);
    QVERIFY(!granted.receive);
    QVERIFY(!granted.send);
}

// Where the request is granted, the socket has at least what was asked.
void TestSystemLimits::forcedBuffersOnASocket()
{
    QUdpSocket socket;
    // Binding creates the descriptor that forceSizes() needs; port 0 lets the system pick a free
    // one.
    QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
    constexpr int Asked = 3 * 1024 * 1024;
    const SocketBuffers::Granted granted = SocketBuffers::forceSizes(socket.socketDescriptor(), Asked, Asked);
    // Each direction is checked on its own, as one may be granted without the other. Linux reports
    // double the size set, hence >= and not equality.
    if (granted.receive)
        QVERIFY(socket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() >= Asked);
    if (granted.send)
        QVERIFY(socket.socketOption(QAbstractSocket::SendBufferSizeSocketOption).toInt() >= Asked);
    if (!granted.receive && !granted.send)
        QSKIP("the system granted neither request (no privilege, or no such request here)");
}

QTEST_GUILESS_MAIN(TestSystemLimits)
#include "tst_systemlimits.moc"
