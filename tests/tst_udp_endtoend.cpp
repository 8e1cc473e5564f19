// The program's UDP engine against netkite-cardsim running as its own process,
// everything on loopback.

#include "cardsimprocess.h"
#include "protocol/deviceinfo.h"
#include "protocol/framecodec.h"
#include "protocol/recarp.h"
#include "discovery/udp/search_udp.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// Runs the simulator with fifty cards on consecutive loopback addresses and checks it from both
// ends. Signals from the engine fill arps and replies, which search() and awaitReply() evaluate
// while the event loop runs; the simulator's dump file shows what arrived, where and in which
// order. One test replaces the engine with a bare socket, and the argument rows start the
// executable directly and expect it to refuse. The simulator has to be up before a request is
// sent, and cleanup() stops it again, so no card state passes from one test to the next.
constexpr int CardCount = 50;
constexpr int FirstHost = 10;               // cards on 127.0.0.10 .. 127.0.0.59
// Adding 16 gives 0x024e4b000100, so the fifty MACs include the carry out of the last byte. A base
// ending in 00 would not reach it with this CardCount.
constexpr quint64 MacBase = 0x024e4b0000f0; // counts across the fifth byte
constexpr int Timeout = 10000;

QString cardIp(int index)
{
    return QStringLiteral("127.0.0.%1").arg(FirstHost + index);
}

QString cardMac(int index)
{
    return cardSimMac(MacBase, index);
}

// One "udp" line of the dump. The payload stays hex text, so it has to be compared with toHex()
// output, not with raw frames.
struct DumpLine
{
    QString destination;
    QString source;
    quint16 sourcePort = 0;
    QByteArray hex;
};

} // namespace

class tst_UdpEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void searchFindsEveryCardOnce();
    void repliesComeFromTheCardAddress();
    void commandsChangeWhatTheNextSearchReports();
    void badArguments_data();
    void badArguments();

private:
    void startSimulator();
    void startEngine();
    // One sweep over 127.0.0.1-254, then a check-online round trip to card 0:
    // the simulator answers in arrival order, so when that reply is in, every
    // search reply is too.
    void search(QHash<QString, recARP> *cards);
    void awaitReply(const QString &description, int before);
    void settle();
    QList<DumpLine> dumpLines();

    QTemporaryDir tempDir;
    // Set by startSimulator() and read by dumpLines(), so the dump belongs to the simulator
    // started last.
    QString dumpPath;
    // Null while no simulator has been started, as in the argument rows; cleanup() relies on that
    // to know whether there is a process to stop.
    std::unique_ptr<CardSimProcess> simulator;
    std::unique_ptr<Search_Udp> engine;
    // Every report since the latest search() began, repeats included, because search() looks for
    // duplicates here.
    QList<recARP> arps;
    QStringList replies; // descriptions of the engine's recognised replies
};

void tst_UdpEndToEnd::initTestCase()
{
    QVERIFY(tempDir.isValid());
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_CARDSIM_PATH)).isExecutable(), NETKITE_CARDSIM_PATH);
}

void tst_UdpEndToEnd::startSimulator()
{
    dumpPath = tempDir.filePath(QStringLiteral("%1.dump").arg(QLatin1String(QTest::currentTestFunction())));
    // Serial prefix, web port and versions are the values searchFindsEveryCardOnce() expects back
    // from each card; change them in both places.
    const QStringList arguments{
        QStringLiteral("--cards"), QString::number(CardCount), QStringLiteral("--first-ip"), cardIp(0),
        QStringLiteral("--mac-base"), cardMac(0), QStringLiteral("--serial-prefix"), QStringLiteral("QA"),
        QStringLiteral("--web-port"), QStringLiteral("8080"), QStringLiteral("--hw-version"), QStringLiteral("HW2.1"),
        QStringLiteral("--sw-version"), QStringLiteral("V3.1.10"), QStringLiteral("--dump"), dumpPath,
        // Ends it even if this test dies before its cleanup.
        QStringLiteral("--duration"), QStringLiteral("120")};

    // Another test run may hold the card port for a while: bounded retries.
    QFile::remove(dumpPath);
    // Stored in the member before start() is called, so cleanup() finds the object even when the
    // check below leaves this method early.
    simulator = std::make_unique<CardSimProcess>(CardCount);
    QVERIFY2(simulator->start(arguments, Timeout), qPrintable(simulator->failure()));
}

void tst_UdpEndToEnd::startEngine()
{
    arps.clear();
    replies.clear();
    engine = std::make_unique<Search_Udp>();
    // The range ends in 255, yet the sweep is expected to stop at 254: searchFindsEveryCardOnce()
    // counts 254 destinations.
    engine->setSegments({{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.255")}});
    connect(engine.get(), &Search_Udp::sigarp, this, [this](const recARP &arp) { arps.append(arp); });
    connect(engine.get(), &Search_Udp::sigDebugLog, this, [this](const QString &description, const QByteArray &) {
        if (description.endsWith(QLatin1String("_r")))
            replies.append(description);
    });
    QVERIFY(engine->localPort() != 0);
}

// QtTest calls this after each test function and each data row, failed ones included. A simulator
// that crashed or exited with an error therefore fails the test even if its own checks passed.
void tst_UdpEndToEnd::cleanup()
{
    engine.reset();
    if (!simulator)
        return;
    // Moving the pointer out leaves the member null and lets the local free the object, even when
    // one of the checks below returns early.
    const std::unique_ptr<CardSimProcess> card = std::move(simulator);
    QVERIFY2(card->stop(Timeout), "netkite-cardsim did not end on SIGTERM");
    QCOMPARE(card->process()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(card->process()->exitCode(), 0);
}

// Runs the event loop until more than before replies of this kind are in. Take before ahead of
// sending the command: with one setdeviceIp_r already counted it is 1, and only a second reply
// ends the wait. Testing for mere presence would accept the old reply.
void tst_UdpEndToEnd::awaitReply(const QString &description, int before)
{
    QTRY_VERIFY_WITH_TIMEOUT(replies.count(description) > before, Timeout);
}

// Needs card 0 to keep its original address and MAC, otherwise the reply does not come and the
// wait times out. Tests that alter a card must pick another one, as the command test does with
// card 7.
void tst_UdpEndToEnd::settle()
{
    const int before = int(replies.count(QStringLiteral("checkOnline_r")));
    engine->cmd_checkOnline(cardIp(0), cardMac(0));
    awaitReply(QStringLiteral("checkOnline_r"), before);
}

// Fills cards, keyed by MAC, from a single sweep. Clearing arps first keeps reports of an earlier
// sweep from counting as duplicates. Failures are only recorded in QtTest, so callers must ask
// currentTestFailed() before they use the result.
void tst_UdpEndToEnd::search(QHash<QString, recARP> *cards)
{
    arps.clear();
    engine->cmd_searchDevice();
    settle();
    if (QTest::currentTestFailed())
        return;
    cards->clear();
    for (const recARP &arp : std::as_const(arps)) {
        // Has to come before the insert, which would silently replace the first report of the same
        // MAC.
        QVERIFY2(!cards->contains(arp.macText()), qPrintable(arp.macText() + QLatin1String(" reported twice")));
        cards->insert(arp.macText(), arp);
    }
}

QList<DumpLine> tst_UdpEndToEnd::dumpLines()
{
    QFile file(dumpPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<DumpLine> lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 4 || parts[0] != "udp")
            continue;
        const QList<QByteArray> source = parts[2].split(':');
        lines.append({QString::fromLatin1(parts[1]), QString::fromLatin1(source.value(0)), source.value(1).toUShort(),
                      parts[3]});
    }
    return lines;
}

void tst_UdpEndToEnd::searchFindsEveryCardOnce()
{
    startSimulator();
    startEngine();
    // A failed check inside a helper returns from that helper only, so the test has to ask and
    // stop by itself.
    if (QTest::currentTestFailed())
        return;

    QHash<QString, recARP> cards;
    search(&cards);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(cards.size(), CardCount);
    for (int i = 0; i < CardCount; ++i) {
        QVERIFY2(cards.contains(cardMac(i)), qPrintable(cardMac(i)));
        const recARP &card = cards[cardMac(i)];
        QCOMPARE(card.opcodeValue(), quint16(FrameCodec::SearchReply));
        QCOMPARE(macBytesToText(card.dstMac), QStringLiteral("00-00-00-00-00-00"));
        QCOMPARE(card.ipText(), cardIp(i));
        QCOMPARE(card.maskText(), QStringLiteral("255.0.0.0"));
        QCOMPARE(card.gatewayText(), QStringLiteral("127.0.0.1"));
        QVERIFY(card.isFixedAddress());
        QCOMPARE(card.serialKind, std::uint8_t(1));
        // Serial numbers count from 1 and are padded to six digits: card 0 has QA000001, card 49
        // has QA000050.
        QCOMPARE(card.serialText(), QStringLiteral("QA%1").arg(i + 1, 6, 10, QLatin1Char('0')));
        QCOMPARE(card.hardwareVersionText(), QStringLiteral("HW2.1"));
        QCOMPARE(card.softVersionText(), QStringLiteral("V3.1.10"));
        QCOMPARE(card.webPortValue(), quint16(8080));
    }

    // The dump holds the sweep exactly as the engine built it: one search to
    // every address, from the engine's port.
    const QByteArray searchHex = FrameCodec::buildSearchRequest().toHex();
    QSet<QString> swept;
    for (const DumpLine &line : dumpLines()) {
        // The check-online that settle() sent to card 0 is in the dump as well and is not part of
        // the sweep.
        if (line.hex != searchHex)
            continue;
        QCOMPARE(line.source, QStringLiteral("127.0.0.1"));
        QCOMPARE(line.sourcePort, engine->localPort());
        QVERIFY2(!swept.contains(line.destination), qPrintable(line.destination));
        swept.insert(line.destination);
    }
    QCOMPARE(swept.size(), 254);
    QVERIFY(swept.contains(QStringLiteral("127.0.0.1")) && swept.contains(QStringLiteral("127.0.0.254")));
}

// A bare socket shows the sender address of each reply and allows a request whose MAC does not
// belong to the card addressed.
void tst_UdpEndToEnd::repliesComeFromTheCardAddress()
{
    startSimulator();
    if (QTest::currentTestFailed())
        return;
    QUdpSocket socket;
    QVERIFY(socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const quint16 cardPort = FrameCodec::CardUdpPort;
    QList<QNetworkDatagram> received;
    connect(&socket, &QUdpSocket::readyRead, this, [&socket, &received] {
        // Drains the socket, since readyRead is not emitted again while a datagram is left unread.
        while (socket.hasPendingDatagrams())
            received.append(socket.receiveDatagram());
    });

    // Not a card's address, then a check-online for another card's MAC: no
    // answer to either; the search that follows is answered first.
    socket.writeDatagram(FrameCodec::buildSearchRequest(), QHostAddress(QStringLiteral("127.0.0.100")), cardPort);
    socket.writeDatagram(FrameCodec::buildCheckOnlineRequest(cardMac(24)), QHostAddress(cardIp(23)), cardPort);
    socket.writeDatagram(FrameCodec::buildSearchRequest(), QHostAddress(cardIp(23)), cardPort);
    socket.writeDatagram(FrameCodec::buildCheckOnlineRequest(cardMac(23)), QHostAddress(cardIp(23)), cardPort);

    // An answer to one of the first two requests would take a place in front of the expected
    // replies, so the checks on entries 0 and 1 catch it without a fixed waiting time.
    QTRY_VERIFY_WITH_TIMEOUT(received.size() >= 2, Timeout);
    const QNetworkDatagram &searchReply = received.at(0);
    QCOMPARE(searchReply.senderAddress(), QHostAddress(cardIp(23)));
    QCOMPARE(searchReply.senderPort(), int(cardPort));
    QCOMPARE(searchReply.data().size(), recARP::Size);
    QCOMPARE(recARP(searchReply.data()).macText(), cardMac(23));

    const QNetworkDatagram &checkReply = received.at(1);
    QCOMPARE(checkReply.senderAddress(), QHostAddress(cardIp(23)));
    // Starts zeroed, so whatever writeHeader() leaves alone must also be zero in the reply.
    QByteArray expected(42, '\0');
    FrameCodec::writeHeader(expected, {}, FrameCodec::macTextToField(cardMac(23)), FrameCodec::CheckOnlineReply);
    QCOMPARE(checkReply.data().toHex(), expected.toHex());
}

// Changes one card step by step and looks at it through a new search each time. The steps build on
// each other: after the first the card is reached at newIp, after the third it is known as newMac.
// Each command is also noted in sent, so a new step needs its entry there.
void tst_UdpEndToEnd::commandsChangeWhatTheNextSearchReports()
{
    startSimulator();
    startEngine();
    if (QTest::currentTestFailed())
        return;
    const int target = 7;
    const QString mac = cardMac(target);
    const QString newMac = QStringLiteral("02-aa-bb-cc-dd-ee");
    const QString newIp = QStringLiteral("127.0.0.200");
    QHash<QString, recARP> cards;
    QList<QPair<QString, QByteArray>> sent; // destination, request, in order

    // Fixed address: the next search finds the card at its new address only.
    DeviceInfo fixed;
    fixed.addressFlag = true;
    fixed.ip = newIp;
    fixed.mask = QStringLiteral("255.255.255.0");
    fixed.gateway = QStringLiteral("127.0.0.254");
    int before = int(replies.count(QStringLiteral("setdeviceIp_r")));
    engine->cmd_setDeviceIp(cardIp(target), fixed);
    sent.append({cardIp(target), FrameCodec::buildSetDeviceIpRequest(fixed)});
    awaitReply(QStringLiteral("setdeviceIp_r"), before);
    search(&cards);
    if (QTest::currentTestFailed())
        return;
    // A card answering at both its old and its new address would report one MAC twice, which
    // search() has already ruled out.
    QCOMPARE(cards.size(), CardCount);
    QCOMPARE(cards[mac].ipText(), newIp);
    QCOMPARE(cards[mac].maskText(), fixed.mask);
    QCOMPARE(cards[mac].gatewayText(), fixed.gateway);
    QVERIFY(cards[mac].isFixedAddress());

    // Serial number, sent to the new address.
    const QString serial = QStringLiteral("QA-WRITTEN-0042");
    // No reply is awaited: the simulator works in arrival order, so the command takes effect
    // before the sweep that follows is answered.
    engine->cmd_setSerialNo(newIp, mac, serial);
    sent.append({newIp, FrameCodec::buildSetSerialNoRequest(mac, serial)});
    search(&cards);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(cards[mac].serialText(), serial);

    // MAC address: the old one is gone, the new one carries the card.
    engine->cmd_setDeviceMac(newIp, mac, newMac);
    sent.append({newIp, FrameCodec::buildSetMacRequest(mac, newMac)});
    search(&cards);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(cards.size(), CardCount);
    QVERIFY(!cards.contains(mac));
    QCOMPARE(cards[newMac].ipText(), newIp);
    QCOMPARE(cards[newMac].serialText(), serial);

    // DHCP: the mode changes; with no DHCP server the address stays.
    DeviceInfo dhcp;
    // Counted anew, because the fixed-address step has already left a setdeviceIp_r in replies.
    before = int(replies.count(QStringLiteral("setdeviceIp_r")));
    engine->cmd_setDeviceIp(newIp, dhcp);
    sent.append({newIp, FrameCodec::buildSetDeviceIpRequest(dhcp)});
    awaitReply(QStringLiteral("setdeviceIp_r"), before);
    search(&cards);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(cards[newMac].addressMode, std::uint8_t(0x55));
    QCOMPARE(cards[newMac].ipText(), newIp);

    // Restore: the network settings the card started with, MAC and serial
    // number as written.
    before = int(replies.count(QStringLiteral("restore_r")));
    engine->cmd_restore(newIp, newMac);
    sent.append({newIp, FrameCodec::buildRestoreRequest(newMac)});
    awaitReply(QStringLiteral("restore_r"), before);
    search(&cards);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(cards.size(), CardCount);
    QCOMPARE(cards[newMac].ipText(), cardIp(target));
    QCOMPARE(cards[newMac].maskText(), QStringLiteral("255.0.0.0"));
    QCOMPARE(cards[newMac].gatewayText(), QStringLiteral("127.0.0.1"));
    QVERIFY(cards[newMac].isFixedAddress());
    QCOMPARE(cards[newMac].serialText(), serial);

    // The simulator received each command exactly as the codec builds it,
    // at the address it was sent to, in order.
    QList<QPair<QString, QByteArray>> dumped;
    const QByteArray searchHex = FrameCodec::buildSearchRequest().toHex();
    const QByteArray settleHex = FrameCodec::buildCheckOnlineRequest(cardMac(0)).toHex();
    for (const DumpLine &line : dumpLines()) {
        QCOMPARE(line.sourcePort, engine->localPort());
        // Sweeps and settle() requests are recognised by content and left out, which leaves the
        // commands noted in sent. The port check above covers the left-out lines too.
        if (line.hex != searchHex && line.hex != settleHex)
            dumped.append({line.destination, line.hex});
    }
    // Equal sizes must be established first, since the loop indexes dumped by the length of sent.
    QCOMPARE(dumped.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(dumped[i].first, sent[i].first);
        QCOMPARE(dumped[i].second, sent[i].second.toHex());
    }
}

void tst_UdpEndToEnd::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no cards") << QStringList{QStringLiteral("--cards"), QStringLiteral("0")};
    QTest::newRow("cards not a number") << QStringList{QStringLiteral("--cards"), QStringLiteral("many")};
    QTest::newRow("short address") << QStringList{QStringLiteral("--first-ip"), QStringLiteral("127.0.0")};
    QTest::newRow("addresses run out")
        << QStringList{QStringLiteral("--first-ip"), QStringLiteral("255.255.255.250"), QStringLiteral("--cards"),
                       QStringLiteral("10")};
    QTest::newRow("short MAC") << QStringList{QStringLiteral("--mac-base"), QStringLiteral("02-4e-4b-00-00")};
    // A UDP port has 16 bits, so 65535 is the highest.
    QTest::newRow("port too high") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
    QTest::newRow("unknown mode") << QStringList{QStringLiteral("--mode"), QStringLiteral("auto")};
    QTest::newRow("version too long") << QStringList{QStringLiteral("--hw-version"), QString(17, QLatin1Char('v'))};
    QTest::newRow("negative duration") << QStringList{QStringLiteral("--duration"), QStringLiteral("-1")};
    QTest::newRow("ignoring card not in the plant")
        << QStringList{QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--ignore-commands"),
                       QStringLiteral("02-4e-4b-00-00-03")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour")};
    QTest::newRow("stray argument") << QStringList{QStringLiteral("extra")};
}

// A refusal means a normal exit with code 2, nothing on standard output and a message on standard
// error that begins with the program's name.
void tst_UdpEndToEnd::badArguments()
{
    QFETCH(QStringList, arguments);

    QProcess process;
    // A later value of an option wins, so the row's own --duration still counts.
    process.start(QStringLiteral(NETKITE_CARDSIM_PATH),
                  QStringList{QStringLiteral("--duration"), QStringLiteral("5")} + arguments);
    if (!process.waitForFinished(Timeout)) {
        // Killed and waited for before QFAIL returns, so a simulator that kept running does not
        // live on into the next row.
        process.kill();
        process.waitForFinished(Timeout);
        QFAIL("netkite-cardsim accepted the arguments");
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(process.readAllStandardError().startsWith("netkite-cardsim: "));
}

// Creates a QCoreApplication, which supplies the event loop for sockets, processes and timed waits
// without needing a display.
QTEST_GUILESS_MAIN(tst_UdpEndToEnd)
#include "tst_udp_endtoend.moc"
