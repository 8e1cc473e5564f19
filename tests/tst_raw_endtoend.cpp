// The raw-Ethernet discovery end to end: netkite-scan --raw against
// netkite-cardsim answering on the wire, each a process of its own, inside
// network namespaces that this test creates and deletes. Nothing of it reaches
// the machine's own interfaces. The card's raw protocol and the scan's pieces
// are also checked in-process, which needs no privileges.

#include "tools/cardsim/cardprotocol.h"
#include "cardsimprocess.h"
#include "requiredinci.h"
#include "testnamespaces.h"
#include "tools/cardsim/cardstate.h"
#include "protocol/framecodec.h"
#include "platform/memoryadapterenumerator.h"
#include "tools/scan/namedadapterenumerator.h"
#include "discovery/raw/rawframes.h"
#include "protocol/recarp.h"
#include "tools/scan/scanoptions.h"
#include "session/cardlist.h"
#include "tools/scan/scanlisting.h"
#include "tools/cardsim/trafficlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

using MacBytes = FrameCodec::MacBytes;

// Milliseconds, as the QProcess and QThread waits take them. It bounds each "ip" command and, in
// cleanup, the wait after terminate and the one after kill separately, so one stubborn child can
// cost twice this.
constexpr int CommandTimeout = 10000;
constexpr int ReadyTimeout = 10000;
// A scan ends when what the test waits for is in (--until, or the trace
// read as it comes): the time is only a ceiling that a loaded machine meets.
constexpr int ScanSeconds = 60;
// Must stay above ScanSeconds, which is in seconds: a scan that runs to its 60 s ceiling still has
// 30 s left to print its list and exit by itself before the test gives up on it.
constexpr int ScanTimeout = 90000;
// Ends a simulator even if this test dies before its cleanup.
constexpr int SimulatorSeconds = 90;

const MacBytes CardMac{0x02, 0x4e, 0x4b, 0x00, 0x00, 0x07};
const MacBytes OtherMac{0x02, 0x4e, 0x4b, 0x00, 0x00, 0x08};
const MacBytes Requester{0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
// All zeros by value-initialisation. It serves both as a destination that no card may answer and
// as the zero source address of a repeated restore.
const MacBytes NoMac{};
const MacBytes SearchMac{0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
const MacBytes Broadcast{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// The length is passed explicitly because a MAC may hold zero bytes, at which a plain C string
// would end: CardMac has two of them.
QByteArray bytesOf(const MacBytes &mac)
{
    return QByteArray(reinterpret_cast<const char *>(mac.data()), int(mac.size()));
}

// Reads the big-endian 16-bit opcode after the two MACs, the EtherType and two more bytes, so the
// frame must have at least 18 bytes. The quint8 casts matter: 0xea as a signed char is negative
// and would fill the high bits. Bytes ea 06 give 0xea06.
quint16 opcodeAt(const QByteArray &frame)
{
    return quint16(quint8(frame.at(16)) << 8 | quint8(frame.at(17)));
}

// The fixed card of the in-process tests. Its port, 8080, is 0x1f90: two different bytes, so a
// reply with the wrong byte order shows up at once.
CardState sampleCard()
{
    CardState card;
    card.mac = CardMac;
    card.ip = {192, 168, 7, 20};
    card.mask = {255, 255, 255, 0};
    card.gateway = {192, 168, 7, 1};
    card.addressMode = CardState::ModeFixed;
    card.serialKind = 0;
    card.shortSerial = QStringLiteral("NK000007");
    card.hardwareVersion = QStringLiteral("HW1.0");
    card.softVersion = QStringLiteral("V1.0.0");
    card.webPort = 8080;
    card.rememberInitialNetwork();
    return card;
}

// One run of consecutive cards of one simulator, and what a scan must report
// of each.
struct CardGroup
{
    // The MAC of card 0 as a number in the low 48 bits: 0x024e4b100001 stands for
    // 02-4e-4b-10-00-01. The further cards count up from it.
    quint64 macBase = 0;
    int count = 0;
    quint32 firstIp = 0;
    int serialKind = 1;
    QString serialPrefix;
    quint16 webPort = 80;
    QString mask;
    QString gateway;
    bool dhcp = false;
    QString hardwareVersion;
    QString softVersion;
    bool addressInSearch = true;

    QString mac(int i) const { return cardSimMac(macBase, i); }
    QString ip(int i) const
    {
        const quint32 value = firstIp + quint32(i);
        const std::uint8_t octets[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                                        std::uint8_t(value >> 8), std::uint8_t(value)};
        return ipv4BytesToText(octets);
    }
    // Numbers start at 1 and are padded to six digits: card 0 of the prefix "PLANT-" is
    // PLANT-000001.
    QString serial(int i) const { return serialPrefix + QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')); }

    // Turns the group into the simulator's command line. checkCard compares the scan's output with
    // the same fields, so a value changed in a group changes both what the cards say and what is
    // expected of them.
    QStringList simulatorArguments() const
    {
        QStringList arguments{
            QStringLiteral("--cards"), QString::number(count), QStringLiteral("--mac-base"), mac(0),
            QStringLiteral("--first-ip"), ip(0), QStringLiteral("--serial-kind"), QString::number(serialKind),
            QStringLiteral("--serial-prefix"), serialPrefix, QStringLiteral("--web-port"), QString::number(webPort),
            QStringLiteral("--mask"), mask, QStringLiteral("--gateway"), gateway, QStringLiteral("--mode"),
            dhcp ? QStringLiteral("dhcp") : QStringLiteral("fixed"), QStringLiteral("--hw-version"),
            hardwareVersion, QStringLiteral("--sw-version"), softVersion, QStringLiteral("--duration"),
            QString::number(SimulatorSeconds)};
        // The switch exists only in its negative form, so nothing is added for cards that do give
        // their address in the search reply.
        if (!addressInSearch)
            arguments << QStringLiteral("--no-address-in-search");
        return arguments;
    }
};

// Sixteen fixed-address cards with serial kind 1. The caller chooses the address range so that it
// fits the network of its test; some callers also replace the count, the MAC base or the prefix
// before starting the simulator.
CardGroup longSerialCards(quint32 firstIp, const QString &mask, const QString &gateway)
{
    CardGroup group;
    group.macBase = 0x024e4b100001;
    group.count = 16;
    group.firstIp = firstIp;
    group.serialKind = 1;
    group.serialPrefix = QStringLiteral("LONG-SERIAL-");
    group.webPort = 80;
    group.mask = mask;
    group.gateway = gateway;
    group.hardwareVersion = QStringLiteral("HW2.1");
    group.softVersion = QStringLiteral("V3.1.10");
    return group;
}

// Cards that say nothing of their address in the search reply: what the scan
// shows of it can only come from their device-IP answer.
CardGroup shortSerialCards()
{
    CardGroup group;
    group.macBase = 0x024e4b2000f0; // counts across the fifth byte
    group.count = 4;
    group.firstIp = 0x0ac80a0a;     // 10.200.10.10
    group.serialKind = 0;
    group.serialPrefix = QStringLiteral("S0-");
    group.webPort = 8080;
    group.mask = QStringLiteral("255.255.255.0");
    group.gateway = QStringLiteral("10.200.10.1");
    group.dhcp = true;
    group.hardwareVersion = QStringLiteral("HW0.9");
    group.softVersion = QStringLiteral("V0.9.4");
    group.addressInSearch = false;
    return group;
}

// One "raw" line of a simulator's dump, taken apart by rawDumpLines: the two MACs as text, as the
// dump writes them, and the whole frame as bytes, its header included.
struct RawDumpLine
{
    QString destination;
    QString source;
    QByteArray frame;
};

} // namespace

// The helpers that check something do it with QVERIFY or QCOMPARE, which on failure return from
// the helper alone. The calling test runs on, so it has to ask QTest::currentTestFailed() after
// such a call before it relies on the result.
class tst_RawEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    // In-process: the card's side of the raw protocol and the scan's pieces.
    void deviceIpQueryAnswer();
    void deviceIpQueryOnlyOnTheWire();
    void rawAddressing_data();
    void rawAddressing();
    void rawCommandsChangeTheCard();
    void searchReplyWithoutAddress();
    void rawDumpLine();
    void scanResultsKeepTheLastSource();
    void scanResultsFromTwoThreads();
    void scanOptions();
    void namedAdapters();

    // Processes in namespaces of their own.
    void rawSearchFindsEveryCard();
    void hundredsOfCardsFromOneSearch();
    void udpAndRawTogether();
    void udpSweepOverAbsentOnLinkAddresses();
    void scanWithoutCaptureRights();

private:
    // A namespace for the scan and one for the cards, joined by the veth pair
    // nkA (scan side, scanAddress) and nkB (card side, cardAddress and each
    // of extraAddresses as a /32, so that nkB answers for them), both up.
    void pairedNamespaces(const QString &scanAddress, const QString &cardAddress,
                          const QStringList &extraAddresses, QString *scanSide, QString *cardSide);
    bool namespacesUsable(QString *reason);
    QString newNamespace(const QString &role);
    // A namespace holding both ends, nkA and nkB, of a veth pair, both up.
    QString wireNamespace(const QString &role);
    // The scan's cards by MAC; fails the test on a MAC listed twice.
    QHash<QString, QJsonObject> cardsByMac(const QJsonArray &cards);
    void ip(const QStringList &arguments);
    QProcess *startInNamespace(const QString &ns, const QString &program, const QStringList &arguments);
    void startSimulator(const QString &ns, const CardGroup &group, const QStringList &transport,
                        const QString &dumpPath);
    // done, when given, is asked after each line of the trace ("report
    // SOURCE MAC"); once it holds, the scan is asked to end (SIGTERM) and
    // prints what it has.
    void runScan(const QString &ns, const QStringList &arguments, QJsonArray *cards, QStringList *reports,
                 const std::function<bool(const QStringList &reports)> &done = {});
    // The raw search alone on nkA (the UDP sweep kept to a two-address segment).
    void runRawScan(const QString &ns, const QString &segment, QJsonArray *cards,
                    const QStringList &extraArguments = {});
    QList<RawDumpLine> rawDumpLines(const QString &dumpPath);
    void checkCard(const QJsonObject &card, const CardGroup &group, int i);

    // Holds the simulators' dump files and removes them when the test object goes. Dump names must
    // differ between tests, since the directory is shared by the whole run.
    QTemporaryDir tempDir;
    // Only namespaces that were really created, in order of creation. cleanup empties the list.
    QStringList namespaces;
    // Owns every process started by startInNamespace. The processes are held by pointer because
    // QProcess cannot be copied, and so that the pointers handed out stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<QProcess>> children;
    std::vector<std::unique_ptr<CardSimProcess>> simulators;
    // Never reset between tests, so a namespace that could not be deleted does not block the name
    // of a later one.
    int namespaceCounter = 0;
    QByteArray lastScanErrors;   // what the last scan wrote to stderr
};

// A failure here makes QtTest leave out all the tests, which is right when either program has not
// been built. Both paths are string literals set at build time.
void tst_RawEndToEnd::initTestCase()
{
    QVERIFY(tempDir.isValid());
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_CARDSIM_PATH)).isExecutable(), NETKITE_CARDSIM_PATH);
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_SCAN_PATH)).isExecutable(), NETKITE_SCAN_PATH);
}

// QtTest runs this after each test function and each data row, also when the test failed or was
// skipped half way. The tests can therefore return at any point without stopping or deleting
// anything themselves.
void tst_RawEndToEnd::cleanup()
{
    // Processes first: a namespace only goes once nothing runs in it.
    for (const auto &simulator : simulators)
        simulator->stop(CommandTimeout);
    simulators.clear();
    for (const auto &child : children) {
        if (child->state() == QProcess::NotRunning)
            continue;
        // Asks first (SIGTERM), so that the program can end in its own way, and kills only what is
        // still running after the timeout. The final wait reaps the killed process before its
        // object is destroyed.
        child->terminate();
        if (!child->waitForFinished(CommandTimeout)) {
            child->kill();
            child->waitForFinished(CommandTimeout);
        }
    }
    children.clear();
    while (!namespaces.isEmpty()) {
        // Takes the name off the list before trying to delete it, so the loop ends even if a
        // deletion fails. Such a failure is only a warning and does not change the result of the
        // test.
        const QString ns = namespaces.takeLast();
        QProcess del;
        del.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), ns});
        if (!del.waitForFinished(CommandTimeout) || del.exitCode() != 0)
            qWarning("could not delete network namespace %s", qPrintable(ns));
    }
}

// Tells whether the namespace tests can run here at all. The reason is written only when the
// answer is false, and the callers pass it on as the skip or failure message.
bool tst_RawEndToEnd::namespacesUsable(QString *reason)
{
    if (::geteuid() != 0) {
        *reason = QStringLiteral("raw Ethernet in a network namespace needs root");
        return false;
    }
    QProcess probe;
    probe.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    // waitForFinished comes first: it returns false when "ip" could not be started. The exit
    // status is asked before the exit code because the code of a crashed process means nothing.
    if (!probe.waitForFinished(CommandTimeout) || probe.exitStatus() != QProcess::NormalExit
        || probe.exitCode() != 0) {
        *reason = QStringLiteral("\"ip netns\" is not available");
        return false;
    }
    return true;
}

// Creates a namespace named after this process, a running number and its role, such as
// nkraw-4242-3-cards, so that two runs of the test on one machine do not collide. Returns an empty
// string if it could not be created.
QString tst_RawEndToEnd::newNamespace(const QString &role)
{
    const QString ns = QStringLiteral("nkraw-%1-%2-%3").arg(::getpid()).arg(++namespaceCounter).arg(role);
    QProcess add;
    add.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns});
    if (!add.waitForFinished(CommandTimeout) || add.exitCode() != 0)
        return {};
    // Noted only after the creation succeeded, and before the next command that may fail, so
    // cleanup deletes exactly what exists.
    namespaces.append(ns);
    ip({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
        QStringLiteral("up")});
    return ns;
}

// Enough for tests of raw frames alone: what goes out of nkA comes in at nkB, with no IP address
// on either end. The fixed interface names can repeat in each test because names are separate for
// each namespace.
QString tst_RawEndToEnd::wireNamespace(const QString &role)
{
    const QString ns = newNamespace(role);
    if (ns.isEmpty())
        return {};
    ip({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("nkA"),
        QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
        QStringLiteral("nkB")});
    for (const QString &side : {QStringLiteral("nkA"), QStringLiteral("nkB")})
        ip({QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), side, QStringLiteral("up")});
    // ip() can report a failure only through the test's state, so that state is turned into the
    // empty string the callers check for.
    return QTest::currentTestFailed() ? QString() : ns;
}

// Calls qFail directly because QFAIL contains a bare return, which a function with a result cannot
// have. The failure is recorded and the loop goes on, with the later entry replacing the earlier,
// so the caller must look at the test's state afterwards.
QHash<QString, QJsonObject> tst_RawEndToEnd::cardsByMac(const QJsonArray &cards)
{
    QHash<QString, QJsonObject> byMac;
    for (const QJsonValue &value : cards) {
        const QJsonObject card = value.toObject();
        const QString mac = card.value(QStringLiteral("mac")).toString();
        if (byMac.contains(mac))
            QTest::qFail(qPrintable(QStringLiteral("listed twice: %1").arg(mac)), __FILE__, __LINE__);
        byMac.insert(mac, card);
    }
    return byMac;
}

// Runs one "ip" command to its end and fails the test with the command line and its error output
// if it did not succeed. Commands that follow in the same caller still run after a failure.
void tst_RawEndToEnd::ip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    QVERIFY2(process.waitForFinished(CommandTimeout), qPrintable(arguments.join(QLatin1Char(' '))));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(QStringLiteral("ip %1: %2")
                            .arg(arguments.join(QLatin1Char(' ')),
                                 QString::fromLocal8Bit(process.readAllStandardError()))));
}

// Does not wait for the program to start or check that it did: the caller does. The returned
// pointer belongs to children and is valid until cleanup.
QProcess *tst_RawEndToEnd::startInNamespace(const QString &ns, const QString &program, const QStringList &arguments)
{
    // "ip netns exec" becomes the program itself, so terminating the process
    // reaches the program.
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, program}
                                             + arguments);
    children.push_back(std::move(process));
    return children.back().get();
}

void tst_RawEndToEnd::startSimulator(const QString &ns, const CardGroup &group, const QStringList &transport,
                                     const QString &dumpPath)
{
    // Stored before it is started, so that cleanup also stops a simulator whose start failed or
    // timed out. start gets ReadyTimeout for the cards to become ready, and only then may a scan
    // begin.
    simulators.push_back(CardSimProcess::inNamespace(group.count, ns));
    CardSimProcess &simulator = *simulators.back();
    QVERIFY2(simulator.start(group.simulatorArguments() + transport + QStringList{QStringLiteral("--dump"), dumpPath},
                             ReadyTimeout),
             qPrintable(simulator.failure()));
}

// Runs one scan to its end and hands back its JSON list and its reports. Without done, the scan
// has to end by itself, through --until in the caller's arguments or the --time given here.
// Reports are appended to what the list already holds, and cards is written only when every check
// has passed.
void tst_RawEndToEnd::runScan(const QString &ns, const QStringList &arguments, QJsonArray *cards,
                              QStringList *reports, const std::function<bool(const QStringList &reports)> &done)
{
    QProcess *scan = startInNamespace(ns, QStringLiteral(NETKITE_SCAN_PATH),
                                      QStringList{QStringLiteral("--json"), QStringLiteral("--trace"),
                                                  QStringLiteral("--time"), QString::number(ScanSeconds)}
                                          + arguments);
    QVERIFY2(scan->waitForStarted(CommandTimeout), qPrintable(scan->errorString()));
    QByteArray errors;
    // Output arrives in arbitrary pieces. A line is taken only once its newline is in: after
    // "report raw 02-4e" nothing happens, and the next read finds the whole line from this same
    // position. The full text is kept for the failure messages.
    int parsed = 0;   // bytes of errors already split into lines
    const auto readTrace = [&] {
        errors += scan->readAllStandardError();
        for (int end = int(errors.indexOf('\n', parsed)); end >= 0; end = int(errors.indexOf('\n', parsed))) {
            const QByteArray line = errors.mid(parsed, end - parsed);
            parsed = end + 1;
            // Cuts off the seven characters of "report ", which leaves the source and the MAC,
            // such as "raw 02-4e-4b-10-00-01".
            if (line.startsWith("report "))
                reports->append(QString::fromLatin1(line.mid(7)));
        }
    };
    if (done) {
        // qWaitFor keeps the event loop running between the checks, which the QProcess needs to
        // take in output. The condition also holds once the scan is no longer running, so a scan
        // that dies early does not cost the whole timeout.
        const bool seen = QTest::qWaitFor(
            [&] {
                readTrace();
                return done(*reports) || scan->state() == QProcess::NotRunning;
            },
            ScanTimeout);
        // Asks done again, because the wait also counts as successful when the scan merely ended.
        QVERIFY2(seen && done(*reports), "the scan ended, or ran out of time, before the cards were all reported");
        scan->terminate();
    }
    QVERIFY(scan->waitForFinished(ScanTimeout));
    // Takes in what was written between the last look and the exit. For a scan without done this
    // is the only read, so all its reports are parsed here.
    readTrace();
    lastScanErrors = errors;
    // Holds after SIGTERM too: the scan has to treat it as a request to finish and exit with 0,
    // not die of the signal.
    QVERIFY2(scan->exitStatus() == QProcess::NormalExit && scan->exitCode() == 0, errors.constData());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(scan->readAllStandardOutput(), &parseError);
    QVERIFY2(document.isArray(), qPrintable(parseError.errorString()));
    *cards = document.array();
}

// For tests that judge the list alone: the trace is parsed by runScan but dropped here. Callers
// add --until with the number of cards they expect, or the scan lasts its full time.
void tst_RawEndToEnd::runRawScan(const QString &ns, const QString &segment, QJsonArray *cards,
                                 const QStringList &extraArguments)
{
    QStringList reports;
    runScan(ns,
            QStringList{QStringLiteral("--raw"), QStringLiteral("--interface"), QStringLiteral("nkA"),
                        QStringLiteral("--segment"), segment}
                + extraArguments,
            cards, &reports);
}

// Returns the raw frames a simulator noted, in file order. Lines of other kinds and the empty
// piece after the last newline are left out. A file that cannot be opened gives an empty list,
// which the callers notice because they look for particular frames.
QList<RawDumpLine> tst_RawEndToEnd::rawDumpLines(const QString &dumpPath)
{
    QList<RawDumpLine> lines;
    QFile file(dumpPath);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4 && fields.at(0) == "raw")
            lines.append({QString::fromLatin1(fields.at(1)), QString::fromLatin1(fields.at(2)),
                          QByteArray::fromHex(fields.at(3))});
    }
    return lines;
}

// Compares one listed card with what its simulator was told to be. An unknown MAC would arrive
// here as an empty object and fail with an unhelpful message, so the callers check that the card
// is present first.
void tst_RawEndToEnd::checkCard(const QJsonObject &card, const CardGroup &group, int i)
{
    const QString mac = group.mac(i);
    QCOMPARE(card.value(QStringLiteral("serialNo")).toString(), group.serial(i));
    QCOMPARE(card.value(QStringLiteral("ip")).toString(), group.ip(i));
    QCOMPARE(card.value(QStringLiteral("mask")).toString(), group.mask);
    QCOMPARE(card.value(QStringLiteral("gateway")).toString(), group.gateway);
    QCOMPARE(card.value(QStringLiteral("webPort")).toInt(), int(group.webPort));
    QCOMPARE(card.value(QStringLiteral("dhcp")).toBool(), group.dhcp);
    QCOMPARE(card.value(QStringLiteral("hardwareVersion")).toString(), group.hardwareVersion);
    QCOMPARE(card.value(QStringLiteral("softVersion")).toString(), group.softVersion);
}

// --- in-process -------------------------------------------------------------

void tst_RawEndToEnd::deviceIpQueryAnswer()
{
    // Takes a query through the card's side and the reply through the program's side, so both ends
    // must agree on the layout byte by byte.
    CardState card = sampleCard();
    const QByteArray query = RawFrames::buildDeviceIpQuery(CardMac, Requester);
    QCOMPARE(query.size(), 110);
    const std::optional<QByteArray> reply = CardProtocol::handleRequest(card, query, CardProtocol::Carrier::Raw);
    QVERIFY(reply.has_value());

    QByteArray expected(110, '\0');
    // The header is 18 bytes: the requester as destination, the card as source, then EtherType
    // 0806 (ARP), 0001 and the opcode ea06.
    expected.replace(0, 18, bytesOf(Requester) + bytesOf(CardMac) + QByteArray::fromHex("08060001ea06"));
    expected.replace(64, 20, QByteArray::fromHex("c0a80701" "ffffffff" "c0a80714" "ffffff00" "901f" "0000"));
    QCOMPARE(reply->toHex(), expected.toHex());

    // The program exchanges the two port bytes into its big-endian record, so
    // a card that sends them little-endian ends with the right port.
    recARP record = card.searchReply();
    // Address and port are cleared first, so the values compared below can only have come from the
    // device-IP reply and not from the search reply the record was made from.
    std::fill(std::begin(record.ip), std::end(record.ip), 0);
    std::fill(std::begin(record.webPort), std::end(record.webPort), 0);
    RawFrames::applyDeviceIpReply(record, reinterpret_cast<const std::uint8_t *>(reply->constData()),
                                  std::uint32_t(reply->size()));
    QCOMPARE(record.webPortValue(), quint16(8080));
    QCOMPARE(record.ipText(), QStringLiteral("192.168.7.20"));
    QCOMPARE(record.maskText(), QStringLiteral("255.255.255.0"));
    QCOMPARE(record.gatewayText(), QStringLiteral("192.168.7.1"));
}

void tst_RawEndToEnd::deviceIpQueryOnlyOnTheWire()
{
    CardState card = sampleCard();
    // The same bytes that are answered with Carrier::Raw get no answer when no carrier is named.
    QVERIFY(!CardProtocol::handleRequest(card, RawFrames::buildDeviceIpQuery(CardMac, Requester)).has_value());
    QVERIFY(!CardProtocol::handleRequest(card, RawFrames::buildDeviceIpQuery(OtherMac, Requester),
                                         CardProtocol::Carrier::Raw)
                 .has_value());
    // The header is all the card reads of it.
    QVERIFY(CardProtocol::handleRequest(card, RawFrames::buildDeviceIpQuery(CardMac, Requester).left(18),
                                        CardProtocol::Carrier::Raw)
                .has_value());
    // One byte less cuts off the low half of the opcode at offset 17, so the card cannot tell what
    // is asked.
    QVERIFY(!CardProtocol::handleRequest(card, RawFrames::buildDeviceIpQuery(CardMac, Requester).left(17),
                                         CardProtocol::Carrier::Raw)
                 .has_value());
}

void tst_RawEndToEnd::rawAddressing_data()
{
    // Gives 27 rows: three searches, and six commands with four destinations each. A search is
    // answered only when broadcast, the commands only when sent to the card's own MAC.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("answered");

    // Builds an ordinary search and then overwrites the first six bytes, the destination, leaving
    // all else as the program sends it.
    const auto search = [](const MacBytes &destination) {
        QByteArray frame = RawFrames::buildSearch(Requester);
        frame.replace(0, 6, bytesOf(destination));
        return frame;
    };
    QTest::newRow("search to broadcast") << search(Broadcast) << true;
    QTest::newRow("search to 01s") << search(SearchMac) << false;
    QTest::newRow("search to card MAC") << search(CardMac) << false;

    // Each command has its own builder with its own parameters, so each is wrapped in a function
    // that takes only the destination. A new command added here gets all four destinations tested.
    const struct {
        const char *name;
        std::function<QByteArray(const MacBytes &)> build;
    } commands[] = {
        {"check online", [](const MacBytes &to) { return RawFrames::buildCheckOnline(to, Requester); }},
        {"device IP", [](const MacBytes &to) { return RawFrames::buildDeviceIpQuery(to, Requester); }},
        {"restore", [](const MacBytes &to) { return RawFrames::buildRestore(to, Requester); }},
        {"set network", [](const MacBytes &to) { return RawFrames::buildSetNetwork(false, {}, {}, {}, to, Requester); }},
        {"serial",
         [](const MacBytes &to) {
             return RawFrames::buildSetSerialOrMac(FrameCodec::SetSerialNoRequest, to, Requester, QString(),
                                                   QStringLiteral("S"));
         }},
        {"mac",
         [](const MacBytes &to) {
             return RawFrames::buildSetSerialOrMac(FrameCodec::SetMacRequest, to, Requester,
                                                   QStringLiteral("02-4e-4b-00-00-09"), QString());
         }},
    };
    for (const auto &command : commands) {
        QTest::addRow("%s to card MAC", command.name) << command.build(CardMac) << true;
        QTest::addRow("%s to other MAC", command.name) << command.build(OtherMac) << false;
        QTest::addRow("%s to broadcast", command.name) << command.build(Broadcast) << false;
        QTest::addRow("%s to zero", command.name) << command.build(NoMac) << false;
    }
}

void tst_RawEndToEnd::rawAddressing()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, answered);

    // A fresh card for each row: the restore, network, serial and MAC rows change it, and no row
    // may depend on the ones before.
    CardState card = sampleCard();
    const std::optional<QByteArray> reply = CardProtocol::handleRequest(card, frame, CardProtocol::Carrier::Raw);
    QCOMPARE(reply.has_value(), answered);
    if (!answered)
        return;
    // Back to the requester, from the card (under its new MAC after a MAC write).
    QCOMPARE(reply->left(12).toHex(), (bytesOf(Requester) + bytesOf(card.mac)).toHex());
    // Each reply opcode is the request's plus one: a device-IP query ea05 is answered with ea06.
    QCOMPARE(opcodeAt(*reply), quint16(opcodeAt(frame) + 1));
}

void tst_RawEndToEnd::rawCommandsChangeTheCard()
{
    // One card goes through the whole sequence, and each step starts from the state the previous
    // one left. The order therefore matters when a step is added or moved.
    CardState card = sampleCard();
    const auto handle = [&card](const QByteArray &frame) {
        return CardProtocol::handleRequest(card, frame, CardProtocol::Carrier::Raw).has_value();
    };

    const QByteArray fixed = RawFrames::buildSetNetwork(true, {10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 0, 1}, CardMac,
                                                        Requester);
    QCOMPARE(fixed.size(), 92);
    QVERIFY(handle(fixed));
    QCOMPARE(card.ip, (FrameCodec::Ipv4Bytes{10, 1, 2, 3}));
    QCOMPARE(card.mask, (FrameCodec::Ipv4Bytes{255, 255, 0, 0}));
    QCOMPARE(card.gateway, (FrameCodec::Ipv4Bytes{10, 1, 0, 1}));
    QCOMPARE(card.addressMode, CardState::ModeFixed);

    QVERIFY(handle(RawFrames::buildSetNetwork(false, {}, {}, {}, CardMac, Requester)));
    QCOMPARE(card.addressMode, CardState::ModeDhcp);
    // Switching to DHCP changes the mode only: the zero addresses in the frame are not taken over,
    // and the card keeps 10.1.2.3.
    QCOMPARE(card.ip, (FrameCodec::Ipv4Bytes{10, 1, 2, 3}));

    const QByteArray restore = RawFrames::buildRestore(CardMac, Requester);
    QCOMPARE(restore.size(), 38);
    QVERIFY(handle(restore));
    // Back to what sampleCard remembered, both address and mode, although two network writes lie
    // in between.
    QCOMPARE(card.ip, (FrameCodec::Ipv4Bytes{192, 168, 7, 20}));
    QCOMPARE(card.addressMode, CardState::ModeFixed);
    // The repeats of a restore come from a zero source address.
    QVERIFY(handle(RawFrames::buildRestore(CardMac, NoMac)));

    // Both frames carry both fields; each applies only its own.
    const QString newMac = QStringLiteral("02-4e-4b-00-00-99");
    const QByteArray serial =
        RawFrames::buildSetSerialOrMac(FrameCodec::SetSerialNoRequest, CardMac, Requester, newMac, QStringLiteral("NEW-7"));
    QCOMPARE(serial.size(), 114);
    QVERIFY(handle(serial));
    QCOMPARE(card.shortSerial, QStringLiteral("NEW-7"));
    QCOMPARE(card.mac, CardMac);

    // Still sent to the old MAC, because the serial write before it left the card's MAC alone.
    // Once this one is handled, the card answers only under the new MAC.
    const QByteArray mac =
        RawFrames::buildSetSerialOrMac(FrameCodec::SetMacRequest, CardMac, Requester, newMac, QStringLiteral("NEW-8"));
    QCOMPARE(mac.size(), 114);
    QVERIFY(handle(mac));
    QCOMPARE(card.mac, (MacBytes{0x02, 0x4e, 0x4b, 0x00, 0x00, 0x99}));
    QCOMPARE(card.shortSerial, QStringLiteral("NEW-7"));

    // A new MAC that is not 17 characters travels as zeros: nothing to take.
    const QByteArray shortMac = RawFrames::buildSetSerialOrMac(
        FrameCodec::SetMacRequest, card.mac, Requester, QStringLiteral("02-4e-4b-00-00-1"), QString());
    // The frame goes to card.mac, the new address. Sent to CardMac it would be refused for its
    // destination, and the test would say nothing about the short MAC text, which has 16
    // characters here.
    QVERIFY(!handle(shortMac));
    QCOMPARE(card.mac, (MacBytes{0x02, 0x4e, 0x4b, 0x00, 0x00, 0x99}));
}

void tst_RawEndToEnd::searchReplyWithoutAddress()
{
    CardState card = sampleCard();
    // With the flag off, the reply still identifies the card by serial and MAC, but address, mask,
    // gateway and port are zero and the mode is 0xff. The scan has to get those from the device-IP
    // query.
    card.addressInSearchReply = false;
    const recARP record = card.searchReply(Requester);
    QCOMPARE(record.ipText(), QStringLiteral("0.0.0.0"));
    QCOMPARE(record.maskText(), QStringLiteral("0.0.0.0"));
    QCOMPARE(record.gatewayText(), QStringLiteral("0.0.0.0"));
    QCOMPARE(record.webPortValue(), quint16(0));
    QCOMPARE(record.serialText(), QStringLiteral("NK000007"));
    QCOMPARE(record.macText(), QStringLiteral("02-4e-4b-00-00-07"));
    QCOMPARE(record.serialKind, std::uint8_t(0));
    QCOMPARE(record.addressMode, std::uint8_t(0xff));
}

void tst_RawEndToEnd::rawDumpLine()
{
    const QByteArray search = RawFrames::buildSearch(Requester);
    QCOMPARE(TrafficLog::rawLine(search),
             QByteArray("raw ff-ff-ff-ff-ff-ff 0a-0b-0c-0d-0e-0f ") + search.toHex() + '\n');
    // Two bytes hold neither address, so a dash stands for each. The line keeps its four fields,
    // which is what rawDumpLines goes by.
    QCOMPARE(TrafficLog::rawLine(QByteArray::fromHex("0102")), QByteArray("raw - - 0102\n"));
}

void tst_RawEndToEnd::scanResultsKeepTheLastSource()
{
    // Both records have the same MAC and differ only in the last octet of the address, 20 against
    // 99. They must end as one entry that shows the record and the source of the latest report.
    recARP first = sampleCard().searchReply();
    recARP second = first;
    second.ip[3] = 99;
    CardList results;
    results.report(first, ReportPath::udp());
    results.report(second, ReportPath::raw(QStringLiteral("nkA")));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.cards().first().lastReporter.source(), int(SourceRaw));
    QCOMPARE(results.cards().first().record.ipText(), QStringLiteral("192.168.7.99"));
    results.report(first, ReportPath::udp());
    QCOMPARE(results.cards().first().lastReporter.source(), int(SourceUdp));
    QVERIFY(ScanListing::table(results).contains(QLatin1String("udp")));
}

// The raw search reports on its own thread: its reports are delivered into
// the list's thread, as the session delivers them.
void tst_RawEndToEnd::scanResultsFromTwoThreads()
{
    constexpr int Cards = 2000;
    CardList results;
    const auto report = [&results](const ReportPath &path) {
        // Each thread reports the same 2000 cards, told apart by the last two MAC bytes: card 1999
        // is 0x07cf and gets 07 and cf. One byte alone would repeat after 256 cards.
        for (int i = 0; i < Cards; ++i) {
            recARP record;
            record.mac[4] = std::uint8_t(i >> 8);
            record.mac[5] = std::uint8_t(i);
            // AutoConnection runs the call at once on the list's own thread and queues it from the
            // other one. Record and path are captured by value because a queued call runs after
            // the loop has moved on.
            QMetaObject::invokeMethod(
                &results, [&results, record, path] { results.report(record, path); }, Qt::AutoConnection);
        }
    };
    std::unique_ptr<QThread> raw(QThread::create(report, ReportPath::raw(QStringLiteral("nkA"))));
    raw->start();
    report(ReportPath::udp());
    // The thread must be done before the events are delivered, so that all its reports are in the
    // queue by then. Waiting here does not run the event loop, so none is delivered earlier.
    QVERIFY(raw->wait(CommandTimeout));
    QCoreApplication::sendPostedEvents(&results, QEvent::MetaCall);
    QCOMPARE(results.count(), Cards);
    QCOMPARE(QJsonDocument::fromJson(ScanListing::json(results)).array().size(), Cards);
    // The order of the paths is fixed in spite of the two threads: the UDP reports go in directly,
    // while the raw ones stay queued until sendPostedEvents.
    for (const Card &card : results.cards())
        QCOMPARE(card.paths, (QStringList{QStringLiteral("UDP"), QStringLiteral("nkA")}));
}

void tst_RawEndToEnd::scanOptions()
{
    QString error;
    QString help;
    // Puts the program name in front, as in a real argument list, and clears both texts so that
    // each check sees only what its own call wrote.
    const auto parse = [&](const QStringList &arguments) {
        error.clear();
        help.clear();
        return ScanOptions::parse(QStringList{QStringLiteral("netkite-scan")} + arguments, &error, &help);
    };
    std::optional<ScanOptions> options = parse({});
    QVERIFY(options);
    QVERIFY(!options->raw);
    QVERIFY(options->interfaces.isEmpty());

    options = parse({QStringLiteral("--raw"), QStringLiteral("--interface"), QStringLiteral("nkA"),
                     QStringLiteral("--interface"), QStringLiteral("nkC"), QStringLiteral("--interface"),
                     QStringLiteral("nkA"), QStringLiteral("--trace")});
    QVERIFY(options);
    QVERIFY(options->raw);
    QVERIFY(options->trace);
    // The repeated nkA is kept once, at its first place.
    QCOMPARE(options->interfaces, (QStringList{QStringLiteral("nkA"), QStringLiteral("nkC")}));

    // Naming an interface makes sense only for the raw search, so it is refused without --raw, and
    // the message has to name the missing option. An empty name is refused even with it.
    QVERIFY(!parse({QStringLiteral("--interface"), QStringLiteral("nkA")}));
    QVERIFY(error.contains(QLatin1String("--raw")));
    QVERIFY(!parse({QStringLiteral("--raw"), QStringLiteral("--interface"), QString()}));

    // Zero means that no count was given, which is why 0 is not accepted as a value below.
    QCOMPARE(parse({})->until, 0);
    QCOMPARE(parse({QStringLiteral("--until"), QStringLiteral("500")})->until, 500);
    for (const QString &bad : {QStringLiteral("0"), QStringLiteral("-3"), QStringLiteral("many")}) {
        QVERIFY(!parse({QStringLiteral("--until"), bad}));
        QVERIFY(error.contains(QLatin1String("--until")));
    }

    // Nothing to run: the one line to print, with the project's version.
    for (const QString &version : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        // parse returns no options both for an error and for a version request. An empty error
        // text is what tells the two apart.
        QVERIFY(!parse({QStringLiteral("--raw"), version}));
        QVERIFY(error.isEmpty());
        QCOMPARE(help, QStringLiteral("netkite-scan " NETKITE_VERSION "\n"));
    }
}

void tst_RawEndToEnd::namedAdapters()
{
    // A list of adapters held in memory takes the place of the machine's own. It is shared with
    // the filters below, so the test can make its query fail afterwards.
    auto system = std::make_shared<MemoryAdapterEnumerator>();
    system->setAdapters({MemoryAdapterEnumerator::adapter("eth0", {2, 0, 0, 0, 0, 1}, "192.0.2.5", 2),
                         MemoryAdapterEnumerator::adapter("nkA", {2, 0, 0, 0, 0, 2}, {}, 5),
                         MemoryAdapterEnumerator::adapter("nkC", {2, 0, 0, 0, 0, 3}, {}, 7)});
    NamedAdapterEnumerator named(system, {"nkC", "nkA", "nkZ"});

    QList<AdapterInfo> adapters;
    QVERIFY(named.queryAdapters(adapters));
    QCOMPARE(adapters.size(), 2);
    // The system's order, not the list's.
    QCOMPARE(adapters.at(0).name, QByteArray("nkA"));
    QCOMPARE(adapters.at(0).index, 5u);
    QCOMPARE(adapters.at(1).name, QByteArray("nkC"));
    // A name with no adapter does not fail the query as long as another one matches; it is only
    // kept here for the caller to report.
    QCOMPARE(named.missingNames(), QByteArrayList{"nkZ"});

    NamedAdapterEnumerator none(system, {"nkZ"});
    // When no name matches, the query fails, and it also empties the list, which still holds the
    // two adapters found above.
    QVERIFY(!none.queryAdapters(adapters));
    QVERIFY(adapters.isEmpty());

    system->setQueryFails(true);
    QVERIFY(!named.queryAdapters(adapters));
    QVERIFY(adapters.isEmpty());
}

// --- in namespaces ----------------------------------------------------------

void tst_RawEndToEnd::rawSearchFindsEveryCard()
{
    QString reason;
    if (!namespacesUsable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());

    const QString ns = wireNamespace(QStringLiteral("wire"));
    QVERIFY(!ns.isEmpty());
    // The system chooses the MAC of a veth end, so it has to be read before the expected frames
    // can be built.
    const QString scanMac = TestNamespaces::macOf(ns, QStringLiteral("nkA"));
    QVERIFY(!scanMac.isEmpty());

    // Two simulators on one wire, as two kinds of card on one segment.
    const CardGroup longCards = longSerialCards(0x0ac8000a, QStringLiteral("255.255.0.0"), QStringLiteral("10.200.0.1"));
    const CardGroup shortCards = shortSerialCards();
    const QString longDump = tempDir.filePath(QStringLiteral("raw-long.dump"));
    const QString shortDump = tempDir.filePath(QStringLiteral("raw-short.dump"));
    // Both simulators listen on nkB, so each of them sees every frame from nkA and has to pick out
    // its own. With UDP off, whatever is listed was found by raw frames.
    const QStringList rawOnly{QStringLiteral("--no-udp"), QStringLiteral("--raw-interface"), QStringLiteral("nkB")};
    startSimulator(ns, longCards, rawOnly, longDump);
    if (QTest::currentTestFailed())
        return;
    startSimulator(ns, shortCards, rawOnly, shortDump);
    if (QTest::currentTestFailed())
        return;

    // A serial-kind-0 card is listed once its follow-up exchanges are done.
    QJsonArray cards;
    // 16 and 4 cards: the scan ends at the twentieth. The segment holds only two addresses, to
    // keep the UDP sweep that runs alongside short.
    runRawScan(ns, QStringLiteral("10.200.0.1-10.200.0.2"), &cards,
               {QStringLiteral("--until"), QString::number(longCards.count + shortCards.count)});
    if (QTest::currentTestFailed())
        return;

    const QHash<QString, QJsonObject> byMac = cardsByMac(cards);
    if (QTest::currentTestFailed())
        return;
    for (const QJsonObject &card : byMac)
        QCOMPARE(card.value(QStringLiteral("source")).toString(), QStringLiteral("raw"));
    QCOMPARE(byMac.size(), longCards.count + shortCards.count);
    for (const CardGroup *group : {&longCards, &shortCards}) {
        for (int i = 0; i < group->count; ++i) {
            QVERIFY2(byMac.contains(group->mac(i)), qPrintable(group->mac(i)));
            checkCard(byMac.value(group->mac(i)), *group, i);
        }
    }

    // What the cards heard: the broadcast search from the scanning adapter
    // exactly as built, and for each serial-kind-0 card its check-online and
    // device-IP query.
    QByteArray search = QByteArray::fromHex("ffffffffffff") + FrameCodec::macTextToBytes(scanMac)
                        + QByteArray::fromHex("08060001ea01");
    // The 18-byte header and 24 zeros make the 42 bytes of a search.
    search.append(QByteArray(24, '\0'));
    const QList<RawDumpLine> heardByLong = rawDumpLines(longDump);
    // One exact match is enough, since the dump may also hold repeated searches and frames meant
    // for single cards.
    QVERIFY(std::any_of(heardByLong.cbegin(), heardByLong.cend(),
                        [&search](const RawDumpLine &line) { return line.frame == search; }));
    const QList<RawDumpLine> heardByShort = rawDumpLines(shortDump);
    for (int i = 0; i < shortCards.count; ++i) {
        const QString mac = shortCards.mac(i);
        // The length is compared before the opcode is read, which keeps opcodeAt away from frames
        // shorter than its 18 bytes.
        const auto heard = [&](quint16 opcode, int length) {
            return std::any_of(heardByShort.cbegin(), heardByShort.cend(), [&](const RawDumpLine &line) {
                return line.destination == mac && line.source == scanMac && line.frame.size() == length
                       && opcodeAt(line.frame) == opcode;
            });
        };
        QVERIFY2(heard(FrameCodec::CheckOnlineRequest, 42), qPrintable(mac));
        QVERIFY2(heard(FrameCodec::DeviceIpQuery, 110), qPrintable(mac));
    }
}

// A plant of several hundred cards on one wire, each answering only the
// first raw search it hears: everything listed comes from that one burst of
// replies, which the capture must take in whole.
void tst_RawEndToEnd::hundredsOfCardsFromOneSearch()
{
    QString reason;
    if (!namespacesUsable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());

    const QString ns = wireNamespace(QStringLiteral("plant"));
    QVERIFY(!ns.isEmpty());

    CardGroup plant = longSerialCards(0x0ac9000a, QStringLiteral("255.255.0.0"), QStringLiteral("10.201.0.1"));
    // Card 0 ends in 00-fe and card 2 in 01-00; the last, card 499, ends in 02-f1. An error in the
    // carry would show as missing or doubled MACs.
    plant.macBase = 0x024e4b3000fe; // counts across the fifth byte
    plant.count = 500;
    plant.serialPrefix = QStringLiteral("PLANT-");
    const QString dump = tempDir.filePath(QStringLiteral("raw-plant.dump"));
    // With one raw search answered per card, a reply lost in the burst is not made good by a later
    // search, so it shows in the count below.
    startSimulator(ns, plant,
                   {QStringLiteral("--no-udp"), QStringLiteral("--raw-interface"), QStringLiteral("nkB"),
                    QStringLiteral("--raw-searches"), QStringLiteral("1")},
                   dump);
    if (QTest::currentTestFailed())
        return;

    // The scan ends once it lists them all (or, having lost some, at its
    // time ceiling: the count below then says how many).
    QJsonArray cards;
    runRawScan(ns, QStringLiteral("10.201.0.1-10.201.0.2"), &cards,
               {QStringLiteral("--until"), QString::number(plant.count)});
    if (QTest::currentTestFailed())
        return;

    const QList<RawDumpLine> heard = rawDumpLines(dump);
    const auto searches = std::count_if(heard.cbegin(), heard.cend(), [](const RawDumpLine &line) {
        return opcodeAt(line.frame) == FrameCodec::SearchRequest;
    });
    // Checked before the cards, so that a search that never arrived is not mistaken for lost
    // replies.
    QVERIFY2(searches >= 1, "the cards heard no search");

    const QHash<QString, QJsonObject> byMac = cardsByMac(cards);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(byMac.size(), plant.count);
    for (int i = 0; i < plant.count; ++i) {
        QVERIFY2(byMac.contains(plant.mac(i)), qPrintable(plant.mac(i)));
        checkCard(byMac.value(plant.mac(i)), plant, i);
    }
}

void tst_RawEndToEnd::pairedNamespaces(const QString &scanAddress, const QString &cardAddress,
                                       const QStringList &extraAddresses, QString *scanSide, QString *cardSide)
{
    *scanSide = newNamespace(QStringLiteral("pc"));
    // The names are handed out as soon as they exist, so on a failure the caller may hold one or
    // both of them. Only the test's state tells whether the pair is complete.
    QVERIFY(!scanSide->isEmpty());
    *cardSide = newNamespace(QStringLiteral("cards"));
    QVERIFY(!cardSide->isEmpty());
    // The peer is created directly in the card namespace, so there is no need to move it there
    // afterwards.
    ip({QStringLiteral("-n"), *scanSide, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("nkA"),
        QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
        QStringLiteral("nkB"), QStringLiteral("netns"), *cardSide});
    ip({QStringLiteral("-n"), *scanSide, QStringLiteral("addr"), QStringLiteral("add"), scanAddress,
        QStringLiteral("dev"), QStringLiteral("nkA")});
    ip({QStringLiteral("-n"), *cardSide, QStringLiteral("addr"), QStringLiteral("add"), cardAddress,
        QStringLiteral("dev"), QStringLiteral("nkB")});
    for (const QString &address : extraAddresses) {
        // A /32 adds the address but no route of its own. The route back to the scan comes from
        // the prefix of cardAddress.
        ip({QStringLiteral("-n"), *cardSide, QStringLiteral("addr"), QStringLiteral("add"),
            address + QStringLiteral("/32"), QStringLiteral("dev"), QStringLiteral("nkB")});
    }
    ip({QStringLiteral("-n"), *scanSide, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("nkA"),
        QStringLiteral("up")});
    ip({QStringLiteral("-n"), *cardSide, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("nkB"),
        QStringLiteral("up")});
}

void tst_RawEndToEnd::udpAndRawTogether()
{
    QString reason;
    if (!namespacesUsable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());

    // The cards get a namespace of their own: addresses of one namespace are
    // local to each other, and datagrams between them would never cross the
    // wire.
    const CardGroup longCards = longSerialCards(0x0ac9000a, QStringLiteral("255.255.0.0"), QStringLiteral("10.201.0.1"));
    QStringList cardAddresses;
    for (int i = 0; i < longCards.count; ++i)
        cardAddresses.append(longCards.ip(i));
    QString scanSide;
    QString cardSide;
    pairedNamespaces(QStringLiteral("10.201.255.254/16"), QStringLiteral("10.201.0.1/16"), cardAddresses, &scanSide,
                     &cardSide);
    if (QTest::currentTestFailed())
        return;

    // The serial-kind-1 cards answer both ways; the serial-kind-0 cards only
    // on the wire (their addresses are outside the searched range).
    const CardGroup shortCards = shortSerialCards();
    const QString longDump = tempDir.filePath(QStringLiteral("both-long.dump"));
    const QString shortDump = tempDir.filePath(QStringLiteral("both-short.dump"));
    startSimulator(cardSide, longCards,
                   {QStringLiteral("--interface"), QStringLiteral("nkB"), QStringLiteral("--raw-interface"),
                    QStringLiteral("nkB")},
                   longDump);
    if (QTest::currentTestFailed())
        return;
    startSimulator(cardSide, shortCards,
                   {QStringLiteral("--no-udp"), QStringLiteral("--raw-interface"), QStringLiteral("nkB")}, shortDump);
    if (QTest::currentTestFailed())
        return;

    // Until every serial-kind-1 card was reported by both searches and every
    // serial-kind-0 card by the raw one.
    const auto everyReport = [&](const QStringList &reports) {
        // Needs 36 different reports: two for each of the 16 cards and one for each of the other
        // 4. Repeats fall together in the set and more reports than these do no harm.
        QSet<QString> seen(reports.cbegin(), reports.cend());
        for (int i = 0; i < longCards.count; ++i) {
            if (!seen.contains(QStringLiteral("raw ") + longCards.mac(i))
                || !seen.contains(QStringLiteral("udp ") + longCards.mac(i)))
                return false;
        }
        for (int i = 0; i < shortCards.count; ++i) {
            if (!seen.contains(QStringLiteral("raw ") + shortCards.mac(i)))
                return false;
        }
        return true;
    };
    QJsonArray cards;
    QStringList reports;
    // Ends on the condition above instead of --until, because a count of listed cards would be
    // reached even if some had been found by only one of the two searches.
    runScan(scanSide,
            {QStringLiteral("--raw"), QStringLiteral("--interface"), QStringLiteral("nkA"), QStringLiteral("--segment"),
             QStringLiteral("10.201.0.1-10.201.0.40")},
            &cards, &reports, everyReport);
    if (QTest::currentTestFailed())
        return;

    // The source each card was reported by last, and every source it had.
    QHash<QString, QString> lastSource;
    QHash<QString, QSet<QString>> sources;
    for (const QString &report : std::as_const(reports)) {
        const QStringList fields = report.split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 2);
        // insert replaces the earlier value, so after the loop the last report wins, while the set
        // beside it collects every source. The list's own "source" has to agree with the former.
        lastSource.insert(fields.at(1), fields.at(0));
        sources[fields.at(1)].insert(fields.at(0));
    }

    const QHash<QString, QJsonObject> byMac = cardsByMac(cards);
    if (QTest::currentTestFailed())
        return;
    for (auto it = byMac.cbegin(); it != byMac.cend(); ++it)
        QCOMPARE(it.value().value(QStringLiteral("source")).toString(), lastSource.value(it.key()));
    QCOMPARE(byMac.size(), longCards.count + shortCards.count);
    for (int i = 0; i < longCards.count; ++i) {
        const QString mac = longCards.mac(i);
        QVERIFY2(byMac.contains(mac), qPrintable(mac));
        checkCard(byMac.value(mac), longCards, i);
        QCOMPARE(sources.value(mac), (QSet<QString>{QStringLiteral("raw"), QStringLiteral("udp")}));
    }
    for (int i = 0; i < shortCards.count; ++i) {
        const QString mac = shortCards.mac(i);
        QVERIFY2(byMac.contains(mac), qPrintable(mac));
        checkCard(byMac.value(mac), shortCards, i);
        QCOMPARE(byMac.value(mac).value(QStringLiteral("source")).toString(), QStringLiteral("raw"));
    }

    // The datagrams crossed the wire: the cards saw them come from nkA.
    QFile dump(longDump);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QByteArray heard = dump.readAll();
    QVERIFY(heard.contains("udp " + longCards.ip(0).toLatin1() + " 10.201.255.254:"));
    // The line may come first in the dump or after another one. Looking for the newline avoids a
    // match in the middle of a line.
    QVERIFY(heard.contains("\nraw ff-ff-ff-ff-ff-ff ") || heard.startsWith("raw ff-ff-ff-ff-ff-ff "));
}

// Five /24 segments on the PC's own link, every address absent but the cards
// at the end of the last: the datagrams to absent addresses wait for address
// resolution, and the system refuses more than its buffers and neighbour
// table hold. One sweep still reaches every address and finds every card.
void tst_RawEndToEnd::udpSweepOverAbsentOnLinkAddresses()
{
    QString reason;
    if (!namespacesUsable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());

    constexpr int Segments = 5;
    // The cards take the last addresses of the sweep: the last of them can only
    // answer once the whole sweep has been sent.
    CardGroup cards = longSerialCards(0x0aca05f5, QStringLiteral("255.254.0.0"), QStringLiteral("10.202.0.1"));
    cards.count = 10;   // 10.202.5.245 to .254
    QStringList cardAddresses;
    for (int i = 0; i < cards.count; ++i)
        cardAddresses.append(cards.ip(i));
    QString scanSide;
    QString cardSide;
    pairedNamespaces(QStringLiteral("10.202.0.254/15"), QStringLiteral("10.202.0.1/15"), cardAddresses, &scanSide,
                     &cardSide);
    if (QTest::currentTestFailed())
        return;
    startSimulator(cardSide, cards, {QStringLiteral("--interface"), QStringLiteral("nkB")},
                   tempDir.filePath(QStringLiteral("sweep.dump")));
    if (QTest::currentTestFailed())
        return;

    QStringList arguments{QStringLiteral("--verbose"), QStringLiteral("--until"), QString::number(cards.count)};
    for (int k = 1; k <= Segments; ++k)
        arguments << QStringLiteral("--segment") << QStringLiteral("10.202.%1.1-10.202.%1.255").arg(k);
    QJsonArray found;
    QStringList reports;
    runScan(scanSide, arguments, &found, &reports);
    if (QTest::currentTestFailed())
        return;

    const QHash<QString, QJsonObject> byMac = cardsByMac(found);
    QCOMPARE(byMac.size(), cards.count);
    for (int i = 0; i < cards.count; ++i) {
        QVERIFY2(byMac.contains(cards.mac(i)), qPrintable(cards.mac(i)));
        checkCard(byMac.value(cards.mac(i)), cards, i);
    }
    // The first sweep: every address, every datagram taken by the system.
    const QString expected = QStringLiteral("udp sweep: %1 addresses, %1 datagrams accepted,").arg(Segments * 254);
    // Each segment counts 254 addresses, though the range is written up to .255: five of them make
    // 1270 addresses, and as many datagrams accepted. Together with " 0 given up" this shows that
    // nothing was silently left out.
    QVERIFY2(lastScanErrors.contains(expected.toLatin1()), lastScanErrors.constData());
    QVERIFY2(lastScanErrors.contains(" 0 given up"), lastScanErrors.constData());
}

// An ordinary user: the raw search cannot capture. One clear line names the
// missing capabilities, the UDP search still runs, and the exit status says
// so (3).
void tst_RawEndToEnd::scanWithoutCaptureRights()
{
    QString reason;
    if (!namespacesUsable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());
    const QString ns = wireNamespace(QStringLiteral("norights"));
    QVERIFY(!ns.isEmpty());
    // Started directly because runScan insists on exit status 0. Entering the namespace needs
    // root, so setpriv gives the rights up only after that, and then becomes the scan, whose exit
    // status is the one seen here.
    QProcess *scan = startInNamespace(
        ns, QStringLiteral("setpriv"),
        {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
         QStringLiteral(NETKITE_SCAN_PATH), QStringLiteral("--raw"), QStringLiteral("--interface"),
         QStringLiteral("nkA"), QStringLiteral("--segment"), QStringLiteral("127.0.0.1-127.0.0.2"),
         QStringLiteral("--time"), QStringLiteral("2")});
    QVERIFY(scan->waitForFinished(ScanTimeout));
    const QString errors = QString::fromLocal8Bit(scan->readAllStandardError());
    QCOMPARE(scan->exitStatus(), QProcess::NormalExit);
    QCOMPARE(scan->exitCode(), 3);
    // Counted, not merely searched for: each message has to appear exactly once.
    QCOMPARE(errors.count(QLatin1String("needs the capabilities CAP_NET_RAW and CAP_NET_ADMIN")), 1);
    QCOMPARE(errors.count(QLatin1String("cannot be opened for the raw search")), 1);
    // Without --json the scan prints its text listing. That it gets this far shows that the
    // missing rights did not end the run early.
    QVERIFY(scan->readAllStandardOutput().contains("0 card(s)"));
}

// Needs no display, but it does create the application object that the event handling in qWaitFor
// and sendPostedEvents relies on. The moc include after it is required because the Q_OBJECT class
// is declared in a source file.
QTEST_GUILESS_MAIN(tst_RawEndToEnd)
#include "tst_raw_endtoend.moc"
