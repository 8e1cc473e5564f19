// netkite-scan's commands end to end: netkite-scan against netkite-cardsim,
// each a process of its own, inside network namespaces this test creates
// and deletes: UDP on the namespace's own loopback, raw Ethernet on a veth
// pair in it. The card list as CSV, and the results it comes from; the
// change log the commands write and netkite-scan log reads; assign over
// cards fresh from the factory.

#include "cardsimprocess.h"
#include "core/factoryaccess.h"
#include "protocol/cardcsv.h"
#include "protocol/framecodec.h"
#include "requiredinci.h"
#include "testnamespaces.h"
#include "session/cardlist.h"
#include "session/changelog.h"
#include "tools/scan/scanlisting.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Both limits are in milliseconds. runScan() applies ScanTimeout to each of its waits separately,
// so a scan that is ended on a condition may take it once for the condition and once more for the
// exit.
constexpr int ReadyTimeout = 10000;
constexpr int ScanTimeout = 60000;
// Ends a simulator even if this test dies before its cleanup.
constexpr int SimulatorSeconds = 120;

// Mac0 is handed to the simulator as --mac-base, so the first card has this MAC and the second has
// Mac1. A third card, as in assignRange(), gets its MAC from cardSimMac() instead of a constant.
const QString Mac0 = QStringLiteral("02-4e-4b-00-00-01");
const QString Mac1 = QStringLiteral("02-4e-4b-00-00-02");
// Lies well past the two or three MACs a plant counts up from Mac0, so no simulated card has it.
const QString AbsentMac = QStringLiteral("02-4e-4b-00-00-77");
// Becomes a card's MAC only through set-mac, so finding it in a listing proves that the change
// took place.
const QString NewMac = QStringLiteral("02-4e-4b-00-00-99");
// In a row: the factory access code, the file that holds it, the MAC of the
// card-side veth end.
const QString Code = QStringLiteral("@code");
// withPlaceholders() puts the real path in while the test function runs. The rows themselves hold
// just this token.
const QString CodeFile = QStringLiteral("@file");
// A row cannot hold the real MAC: the veth pair does not exist until startPlant() has created the
// row's namespace, which happens after the data function has run.
const QString HostMac = QStringLiteral("@nkB");

// How the cards are reached: their side of netkite-cardsim and the scan's
// search options.
struct Carrier
{
    // Both lists are plain argument lists. startPlant() appends a test's own simulator options
    // after the first, and the tests append the command after the second.
    QStringList simulator;
    QStringList scan;
};

// Any name other than "udp" gets the raw settings. Test functions fetch a column that is also
// called carrier, and that local variable hides this function, which is why they write
// ::carrier().
Carrier carrier(const QString &name)
{
    if (name == QLatin1String("udp"))
        return {{QStringLiteral("--first-ip"), QStringLiteral("127.0.0.10")},
                {QStringLiteral("--segment"), QStringLiteral("127.0.0.1-127.0.0.30")}};
    // The UDP sweep kept to two empty loopback addresses.
    return {{QStringLiteral("--no-udp"), QStringLiteral("--raw-interface"), QStringLiteral("nkB"),
             QStringLiteral("--first-ip"), QStringLiteral("10.210.0.10"), QStringLiteral("--mask"),
             QStringLiteral("255.255.255.0"), QStringLiteral("--gateway"), QStringLiteral("10.210.0.1")},
            {QStringLiteral("--raw"), QStringLiteral("--interface"), QStringLiteral("nkA"), QStringLiteral("--segment"),
             QStringLiteral("127.0.0.1-127.0.0.2")}};
}

// The MAC is the second element. commandFails() relies on that for every command it runs: it
// compares command.at(1) with the MAC in the result.
QStringList fixed(const QString &mac, const QString &ip, const QString &mask, const QString &gateway)
{
    return {QStringLiteral("set-network"), mac, QStringLiteral("--ip"), ip, QStringLiteral("--mask"), mask,
            QStringLiteral("--gateway"), gateway};
}

// Use a fresh one for each run: runScan() appends to err and does not clear it first.
struct ScanRun
{
    // Stays -1 when runScan() gives up before the process has ended normally, so a check for exit
    // code 0 also catches a run that did not get that far.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The opcodes of the card protocol's frames in a simulator's dump, UDP and raw.
QList<quint16> dumpedOpcodes(const QString &path)
{
    // A file that cannot be opened gives an empty list, the same as a dump without frames.
    QFile file(path);
    QList<quint16> opcodes;
    if (!file.open(QIODevice::ReadOnly))
        return opcodes;
    // A frame's line has four fields separated by single spaces, with the kind first and the frame
    // in hex last. Other lines are passed over, as is the empty piece that split() leaves after
    // the last newline.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 4 || (fields.at(0) != "udp" && fields.at(0) != "raw"))
            continue;
        const QByteArray frame = QByteArray::fromHex(fields.at(3));
        // The opcode is in bytes 16 and 17, high byte first, so a frame needs at least 18 bytes to
        // have one. Bytes 0x12 and 0x34 give 0x12 << 8 | 0x34 = 0x1234. The casts to quint8 matter
        // because char may be signed: a low byte of 0x90 would otherwise be extended with ones and
        // overwrite the high byte.
        if (frame.size() >= 18)
            opcodes.append(quint16(quint8(frame.at(16)) << 8 | quint8(frame.at(17))));
    }
    return opcodes;
}

// Counts the frames that would change a card and leaves out the rest. A search puts frames into
// the dump too, so a test that allows searching but no change must use this and not the length of
// dumpedOpcodes().
int commandsIn(const QString &dumpPath)
{
    // The requests behind set-network, restore, set-serial and set-mac. A new command that changes
    // a card has to be added here, or the checks that nothing was sent will not notice it.
    const QList<quint16> commands{FrameCodec::SetDeviceIpRequest, FrameCodec::RestoreRequest,
                                  FrameCodec::SetSerialNoRequest, FrameCodec::SetMacRequest};
    const QList<quint16> opcodes = dumpedOpcodes(dumpPath);
    return int(std::count_if(opcodes.cbegin(), opcodes.cend(),
                             [&commands](quint16 opcode) { return commands.contains(opcode); }));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a test once for each
// row of its _data slot. The helpers below use QVERIFY and QCOMPARE themselves, and a failure
// there returns from the helper alone. Callers therefore check QTest::currentTestFailed() after a
// helper and leave, or they would go on with an empty namespace or a half-filled ScanRun.
class tst_ScanCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Runs after every row, including failed and skipped ones, so each row builds its own plant
    // and finds an empty change log.
    void cleanup();
    void cleanupTestCase();

    // In-process.
    void resultsKeepPathsAndLastSeen();
    // netkite-scan log on a log written here; no search.
    void logPrintsTheChanges();
    void logBadArguments_data();
    void logBadArguments();

    // Processes in namespaces of their own.
    void commandChangesTheCard_data();
    void commandChangesTheCard();
    void commandFails_data();
    void commandFails();
    void badArguments_data();
    void badArguments();
    void csvListing();
    void assignRange();
    void assignPlan_data();
    void assignPlan();

private:
    // A namespace with a wire and cards (Mac0, Mac1, ...) on the carrier.
    void startPlant(const QString &carrierName, const QStringList &simulatorOptions, QString *ns, int cards = 2);
    // A raw plant of cards fresh from the factory (all at 10.210.0.10, which
    // none of the namespace's networks holds), and a host on their side of
    // the wire that holds 10.211.0.11 and answers ARP for it.
    void startFactoryPlant(int cards, const QStringList &simulatorOptions, QString *ns);
    // netkite-scan in ns, input on its stdin. done, when given, is asked
    // after each read of stderr; once it holds the scan is asked to end.
    void runScan(const QString &ns, const QStringList &arguments, const QByteArray &input, ScanRun *run,
                 bool unprivileged = false, const std::function<bool(const QByteArray &)> &done = {});
    // The listing's cards by MAC.
    void listCards(const QString &ns, const QString &carrierName, QHash<QString, QJsonObject> *cards);
    QStringList withPlaceholders(QStringList arguments, const QString &ns) const;
    QByteArray inputFor(const QString &input) const;

    // Holds the access code file, the simulators' dumps, the plan files and the scans' data
    // directory. As the first member it is destroyed last, after the simulators that write into
    // it.
    QTemporaryDir tempDir;
    // Filled once by initTestCase(). Besides being fed to the scans, it is what runScan() looks
    // for in their output.
    QString accessCode;
    QString codeFile;
    TestNamespaces namespaces{QStringLiteral("nkcmd")};
    // Belongs to the current row: startPlant() sets it and cleanup() stops it and lets it go. It
    // is null in the tests that start no plant.
    std::unique_ptr<CardSimProcess> simulator;
    // The dump of the plant started last by startPlant(). The shared plant of badArguments()
    // writes to a file of its own, args.dump, and does not touch this.
    QString dumpPath;
    // badArguments keeps one plant for all its rows.
    TestNamespaces sharedNamespace{QStringLiteral("nkargs")};
    // Outlives the rows, unlike simulator: cleanup() leaves it alone and cleanupTestCase() stops
    // it.
    std::unique_ptr<CardSimProcess> sharedSimulator;
    // Empty until the first row of badArguments() has created the namespace; later rows take a
    // filled name as the sign that the plant is there.
    QString sharedNs;

    // The log the scans write, emptied after each test.
    ChangeLog changeLog() const
    {
        // Has to name the same directory the scans use: initTestCase() points XDG_DATA_HOME at
        // "data" in tempDir, and the program keeps its log in "netkite" below that. Each call
        // builds a new object, so read() is asked after the scan has ended.
        return ChangeLog(tempDir.filePath(QStringLiteral("data/netkite")), ChangeLogEntry::Program::Scan, {});
    }
};

// A failure here makes Qt Test skip all the tests, so what each of them depends on is checked at
// this point: the directory, both programs and the access code.
void tst_ScanCommands::initTestCase()
{
    QVERIFY(tempDir.isValid());
    // The scans write their change log here, not into the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tempDir.filePath(QStringLiteral("data"))));
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_CARDSIM_PATH)).isExecutable(), NETKITE_CARDSIM_PATH);
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_SCAN_PATH)).isExecutable(), NETKITE_SCAN_PATH);
    // The code this machine's window would take, read the same way.
    accessCode = factoryAccessCode();
    // An empty code would make every later run fail for a misleading reason, because any output
    // contains the empty string and runScan() checks that the code is not in it.
    QVERIFY2(!accessCode.isEmpty(), qPrintable(factoryAccessFilePath()));
    codeFile = tempDir.filePath(QStringLiteral("code"));
    // The local QFile is closed, and so flushed, when this function returns, which is before any
    // test hands the path to a scan.
    QFile file(codeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(accessCode.toUtf8() + '\n');
}

// The simulator goes before the namespaces because it runs inside one of them.
void tst_ScanCommands::cleanup()
{
    // Several tests compare the exact number of entries; commandChangesTheCard(), for one, expects
    // one, or two with a setup command. Entries left by an earlier row would break that count.
    QFile::remove(changeLog().filePath());
    if (simulator)
        simulator->stop(TestNamespaces::CommandTimeout);
    simulator.reset();
    namespaces.removeAll();
}

// Undoes the plant that badArguments() keeps across its rows, again with the simulator first. If
// no row got as far as starting it, there is no simulator to stop.
void tst_ScanCommands::cleanupTestCase()
{
    if (sharedSimulator)
        sharedSimulator->stop(TestNamespaces::CommandTimeout);
    sharedSimulator.reset();
    sharedNamespace.removeAll();
}

// Sets *ns, dumpPath and simulator. On failure it only marks the test as failed and returns, so
// the caller must check currentTestFailed() before using *ns.
void tst_ScanCommands::startPlant(const QString &carrierName, const QStringList &simulatorOptions, QString *ns,
                                  int cards)
{
    QString error;
    *ns = namespaces.create(carrierName, true, &error);
    QVERIFY2(!ns->isEmpty(), qPrintable(error));
    // Named after the namespace, so that what a test counts comes from its own plant's dump.
    dumpPath = tempDir.filePath(QStringLiteral("%1.dump").arg(*ns));
    simulator = CardSimProcess::inNamespace(cards, *ns);
    // The order is the common options, then the carrier's, then the test's own. The MACs count up
    // from Mac0, which is what lets the tests name the cards in advance.
    const QStringList arguments = QStringList{QStringLiteral("--cards"), QString::number(cards),
                                              QStringLiteral("--mac-base"), Mac0, QStringLiteral("--dump"), dumpPath,
                                              QStringLiteral("--duration"), QString::number(SimulatorSeconds)}
                                  + carrier(carrierName).simulator + simulatorOptions;
    // Waits until the simulator reports that it is ready or ReadyTimeout has passed, so a scan
    // started afterwards does not search for cards that are not up yet.
    QVERIFY2(simulator->start(arguments, ReadyTimeout), qPrintable(simulator->failure()));
}

void tst_ScanCommands::startFactoryPlant(int cards, const QStringList &simulatorOptions, QString *ns)
{
    startPlant(QStringLiteral("raw"), QStringList{QStringLiteral("--same-address")} + simulatorOptions, ns, cards);
    // *ns may be empty here, and the ip command below needs an existing namespace.
    if (QTest::currentTestFailed())
        return;
    QString error;
    QVERIFY2(TestNamespaces::ip(*ns, {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.211.0.11/24"),
                                      QStringLiteral("dev"), QStringLiteral("nkB")},
                                &error),
             qPrintable(error));
}

// Runs the program to its end and fills *run. With a done function it reads stderr while the scan
// is running and ends the scan once done is satisfied; without one it just waits for the exit. The
// exit code is left for the caller to judge, since many rows expect a failure.
void tst_ScanCommands::runScan(const QString &ns, const QStringList &arguments, const QByteArray &input, ScanRun *run,
                               bool unprivileged, const std::function<bool(const QByteArray &)> &done)
{
    // The command grows from the outside in: ip netns exec, then setpriv if wanted, then
    // netkite-scan. Entering the namespace takes privileges, so they can be dropped only after
    // that step.
    QStringList command{QStringLiteral("netns"), QStringLiteral("exec"), ns};
    if (unprivileged)
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=nobody") << QStringLiteral("--regid=nogroup")
                << QStringLiteral("--clear-groups");
    QProcess scan;
    scan.start(QStringLiteral("ip"), command + QStringList{QStringLiteral(NETKITE_SCAN_PATH)} + arguments);
    // Tells only that ip was started. If the namespace or netkite-scan cannot be used, that shows
    // up later as an exit code and text on stderr.
    QVERIFY2(scan.waitForStarted(TestNamespaces::CommandTimeout), qPrintable(scan.errorString()));
    scan.write(input);
    // Gives the scan an end of file after the input. With empty input, a command that reads the
    // access code from stdin gets nothing and refuses instead of waiting for more.
    scan.closeWriteChannel();
    if (done) {
        // Also stops waiting when the process has ended by itself, so an early exit does not use
        // up the whole timeout. That is why done is asked again below: leaving the wait does not
        // yet mean that the condition was met.
        const bool seen = QTest::qWaitFor(
            [&] {
                run->err += scan.readAllStandardError();
                return done(run->err) || scan.state() == QProcess::NotRunning;
            },
            ScanTimeout);
        QVERIFY2(seen && done(run->err), run->err.constData());
        // Sends SIGTERM. ip netns exec replaces itself with the command it runs, so the signal
        // reaches netkite-scan, which is expected to finish its output and exit normally.
        scan.terminate();
    }
    if (!scan.waitForFinished(ScanTimeout)) {
        // The killed process still has to be collected before the QProcess goes out of scope,
        // hence the second, shorter wait.
        scan.kill();
        scan.waitForFinished(TestNamespaces::CommandTimeout);
        QFAIL("netkite-scan did not end");
    }
    // Has to come before the exit code is read, because the code has no meaning for a process that
    // crashed.
    QCOMPARE(scan.exitStatus(), QProcess::NormalExit);
    run->exitCode = scan.exitCode();
    run->out = scan.readAllStandardOutput();
    // Added to what the loop above has already read; assigning here would lose those lines when
    // done is used.
    run->err += scan.readAllStandardError();
    // Whatever it printed, the access code is not in it.
    QVERIFY2(!run->out.contains(accessCode.toUtf8()) && !run->err.contains(accessCode.toUtf8()),
             "the access code was printed");
}

// Searches again in a process of its own, so the result shows what the cards now say and not what
// the command's process believed.
void tst_ScanCommands::listCards(const QString &ns, const QString &carrierName, QHash<QString, QJsonObject> *cards)
{
    ScanRun run;
    // The 2 after --until matches the default number of cards in startPlant(). A plant of another
    // size would need another value here.
    runScan(ns,
            carrier(carrierName).scan
                + QStringList{QStringLiteral("--json"), QStringLiteral("--until"), QStringLiteral("2"),
                              QStringLiteral("--time"), QStringLiteral("30")},
            {}, &run);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.exitCode, 0);
    // The listing is one JSON array, unlike the commands, which print an object per line. Output
    // that does not parse gives an empty array, so *cards stays empty and the caller's checks on
    // it fail.
    for (const QJsonValue &value : QJsonDocument::fromJson(run.out).array()) {
        const QJsonObject card = value.toObject();
        cards->insert(card.value(QStringLiteral("mac")).toString(), card);
    }
}

// Works on its own copy of the list, so the row's data stays as it was. Tokens are replaced inside
// longer strings too: "held by the host @nkB" becomes the same sentence with the MAC in it.
QStringList tst_ScanCommands::withPlaceholders(QStringList arguments, const QString &ns) const
{
    // Looked up on every call, whether or not a token needs it, so the namespace must exist by
    // then.
    const QString hostMac = TestNamespaces::macOf(ns, QStringLiteral("nkB"));
    for (QString &argument : arguments)
        argument.replace(CodeFile, codeFile).replace(Code, accessCode).replace(HostMac, hostMac);
    return arguments;
}

// Turns the short word in a row into the bytes for stdin. A word other than "code" and "wrong",
// including the empty one, gives no input.
QByteArray tst_ScanCommands::inputFor(const QString &input) const
{
    if (input == QLatin1String("code"))
        return accessCode.toUtf8() + '\n';
    // One more character after the real code makes it wrong on any machine, whatever the code is
    // there.
    if (input == QLatin1String("wrong"))
        return accessCode.toUtf8() + "0\n";
    return {};
}

// --- in-process -------------------------------------------------------------

void tst_ScanCommands::logPrintsTheChanges()
{
    // A data directory of its own, apart from the one the other scans write to, so the test knows
    // every entry in the log.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    ChangeLog log(home.filePath(QStringLiteral("netkite")), ChangeLogEntry::Program::Window, QStringLiteral("1.2.3"));
    // The fixed offset of one hour keeps the expected texts the same whatever time zone the test
    // runs in.
    const QDateTime at = QDateTime::fromString(QStringLiteral("2027-01-02T10:00:00+01:00"), Qt::ISODate);
    ChangeLogEntry network;
    network.time = at;
    // macKey() gives a value that may be absent. It is dereferenced unchecked because the constant
    // is a well-formed MAC.
    network.mac = *Card::macKey(Mac0);
    network.serial = QStringLiteral("SN-1");
    network.what = ChangeLogEntry::What::SetNetwork;
    network.before = ChangeLogEntry::networkValue(false, 0x0a000001, 0xff000000, 0x0a000001);
    network.after = ChangeLogEntry::networkValue(true, 0, 0, 0);
    network.path = QStringList{QStringLiteral("eth1"), QStringLiteral("UDP")};
    // Kept to attach the result later. The entry stays "unknown" until recordResult() is called
    // with this id.
    const QString networkId = log.recordSent(network);
    // The copy still carries the network entry's before and after values. The checks below expect
    // "-" and "changed" for it, so they also show that values given with a password change do not
    // come out again.
    ChangeLogEntry password = network;
    password.mac = *Card::macKey(Mac1);
    password.what = ChangeLogEntry::What::Password;
    password.time = at.addSecs(60);
    QVERIFY(!log.recordSent(password).isEmpty());
    ChangeLogEntry serial = network;
    serial.what = ChangeLogEntry::What::Serial;
    serial.before = QStringLiteral("SN-1");
    serial.after = QStringLiteral("SN-22");
    serial.time = at.addSecs(120);
    QVERIFY(!log.recordSent(serial).isEmpty());
    // Recorded after two more changes were sent, so the result has to find its entry by id; the
    // other two must still read "unknown".
    QVERIFY(log.recordResult(networkId, ChangeLogEntry::Result::Confirmed, QStringLiteral("answers"), at.addSecs(3)));

    // The checks in this lambda return from the lambda alone, which is why the test looks at
    // currentTestFailed() after the first call.
    const auto scanLog = [&home](const QStringList &arguments, QByteArray *out) {
        QProcess scan;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Overrides the value initTestCase() put into the environment, and for this child process
        // only.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        scan.setProcessEnvironment(environment);
        scan.start(QStringLiteral(NETKITE_SCAN_PATH), QStringList{QStringLiteral("log")} + arguments);
        QVERIFY(scan.waitForFinished(ScanTimeout));
        QCOMPARE(scan.exitCode(), 0);
        QCOMPARE(scan.readAllStandardError(), QByteArray());
        *out = scan.readAllStandardOutput();
    };
    // --json prints an object per line, so the output is parsed line by line; the empty piece
    // after the last newline is dropped.
    const auto objects = [](const QByteArray &out) {
        QList<QJsonObject> lines;
        for (const QByteArray &line : out.split('\n')) {
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    };

    QByteArray out;
    scanLog({QStringLiteral("--json")}, &out);
    if (QTest::currentTestFailed())
        return;
    QList<QJsonObject> lines = objects(out);
    // Three lines for four calls: the result recorded separately is merged into the line of the
    // change it belongs to.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].value(QStringLiteral("time")).toString(), QStringLiteral("2027-01-02T10:00:00.000+01:00"));
    QCOMPARE(lines[0].value(QStringLiteral("program")).toString(), QStringLiteral("window"));
    QCOMPARE(lines[0].value(QStringLiteral("version")).toString(), QStringLiteral("1.2.3"));
    QCOMPARE(lines[0].value(QStringLiteral("mac")).toString(), Mac0);
    QCOMPARE(lines[0].value(QStringLiteral("what")).toString(), QStringLiteral("set-network"));
    QCOMPARE(lines[0].value(QStringLiteral("before")).toObject().value(QStringLiteral("ip")).toString(),
             QStringLiteral("10.0.0.1"));
    QCOMPARE(lines[0].value(QStringLiteral("after")).toObject(), (QJsonObject{{QStringLiteral("dhcp"), true}}));
    QCOMPARE(lines[0].value(QStringLiteral("path")).toVariant().toStringList(), network.path);
    QCOMPARE(lines[0].value(QStringLiteral("result")).toString(), QStringLiteral("confirmed"));
    QCOMPARE(lines[0].value(QStringLiteral("resultTime")).toString(), QStringLiteral("2027-01-02T10:00:03.000+01:00"));
    QCOMPARE(lines[0].value(QStringLiteral("detail")).toString(), QStringLiteral("answers"));
    QVERIFY(!lines[0].contains(QStringLiteral("event")));
    QCOMPARE(lines[1].value(QStringLiteral("mac")).toString(), Mac1);
    QCOMPARE(lines[1].value(QStringLiteral("after")).toString(), QStringLiteral("changed"));
    QCOMPARE(lines[2].value(QStringLiteral("what")).toString(), QStringLiteral("serial"));
    QCOMPARE(lines[2].value(QStringLiteral("result")).toString(), QStringLiteral("unknown"));
    // The key has to be there with the value null. For a missing key value() returns an undefined
    // value, and isNull() is false for that.
    QVERIFY(lines[2].value(QStringLiteral("resultTime")).isNull());

    // One card's, by its MAC however written.
    scanLog({QStringLiteral("--mac"), Mac0.toUpper().replace(QLatin1Char('-'), QLatin1Char(':')),
             QStringLiteral("--json")},
            &out);
    lines = objects(out);
    // The filter was given as 02:4E:4B:00:00:01 and still matches Mac0. The password entry belongs
    // to Mac1 and drops out, which leaves two.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].value(QStringLiteral("what")).toString(), QStringLiteral("set-network"));
    QCOMPARE(lines[1].value(QStringLiteral("what")).toString(), QStringLiteral("serial"));

    // For a person: aligned columns, the result last.
    scanLog({}, &out);
    const QStringList text = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three changes and a closing line with their number.
    QCOMPARE(text.size(), 4);
    // simplified() reduces the padding between columns to single spaces, so these comparisons
    // cover the words, and the alignment is checked on its own below.
    QCOMPARE(text[0].simplified(), QStringLiteral("2027-01-02T10:00:00.000+01:00 %1 set-network "
                                                  "10.0.0.1/255.0.0.0 via 10.0.0.1 -> DHCP confirmed").arg(Mac0));
    QCOMPARE(text[1].simplified(), QStringLiteral("2027-01-02T10:01:00.000+01:00 %1 password - -> changed unknown")
                                       .arg(Mac1));
    QCOMPARE(text[2].simplified(), QStringLiteral("2027-01-02T10:02:00.000+01:00 %1 serial SN-1 -> SN-22 unknown")
                                       .arg(Mac0));
    for (const QString &line : text.first(3)) {
        // The last pair of spaces in a line is the gap in front of the result. If it ends at the
        // same position in all three lines, the results start in one column.
        QCOMPARE(line.lastIndexOf(QLatin1String("  ")), text[0].lastIndexOf(QLatin1String("  ")));
    }
    QVERIFY2(text[3].startsWith(QLatin1String("3 change(s) in ")), qPrintable(text[3]));
}

// The message is compared as the beginning of the error, right after "netkite-scan: ", so a row
// need not give the whole sentence.
void tst_ScanCommands::logBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString log = QStringLiteral("log");
    QTest::newRow("a card by argument") << QStringList{log, Mac0} << "too many arguments for log";
    QTest::newRow("a search option") << QStringList{log, QStringLiteral("--time"), QStringLiteral("3")}
                                     << "--time belongs to a search";
    QTest::newRow("a command option") << QStringList{log, QStringLiteral("--dhcp")} << "--dhcp needs a command";
    QTest::newRow("CSV") << QStringList{log, QStringLiteral("--csv")} << "--csv belongs to the listing";
    QTest::newRow("a bad MAC") << QStringList{log, QStringLiteral("--mac"), QStringLiteral("02-4e-4b")}
                               << "invalid MAC for --mac";
}

// Refused before the log is read: exit code 2 and a sentence.
void tst_ScanCommands::logBadArguments()
{
    QFETCH(QStringList, arguments);
    QProcess scan;
    scan.start(QStringLiteral(NETKITE_SCAN_PATH), arguments);
    QVERIFY(scan.waitForFinished(ScanTimeout));
    QCOMPARE(scan.exitCode(), 2);
    QVERIFY(scan.readAllStandardOutput().isEmpty());
    const QByteArray err = scan.readAllStandardError();
    QFETCH(QString, message);
    QVERIFY2(err.startsWith("netkite-scan: " + message.toUtf8()), err.constData());
}

void tst_ScanCommands::resultsKeepPathsAndLastSeen()
{
    // The two records differ in the last byte of the MAC, which gives 00-00-00-00-00-01 and
    // 00-00-00-00-00-02 as keys.
    recARP card;
    card.mac[5] = 1;
    recARP other = card;
    other.mac[5] = 2;
    CardList results;
    const QDateTime before = QDateTime::currentDateTime();
    // The first card is reported by nkA, UDP, nkC and nkA again, with a report for the other card
    // in between. The second one from nkA must not add a path, but it does make a raw report the
    // last one.
    results.report(card, ReportPath::raw(QStringLiteral("nkA")));
    results.report(other, ReportPath::raw(QStringLiteral("nkC")));
    results.report(card, ReportPath::udp());
    results.report(card, ReportPath::raw(QStringLiteral("nkC")));
    results.report(card, ReportPath::raw(QStringLiteral("nkA")));
    const QDateTime after = QDateTime::currentDateTime();

    const Card *entry = results.find(QStringLiteral("00-00-00-00-00-01"));
    QVERIFY(entry);
    // UDP first, then the adapters in the order they first reported it.
    QCOMPARE(entry->paths, (QStringList{QStringLiteral("UDP"), QStringLiteral("nkA"), QStringLiteral("nkC")}));
    QCOMPARE(entry->lastReporter.source(), int(SourceRaw));
    QVERIFY(entry->lastSeen() >= before && entry->lastSeen() <= after);
    QCOMPARE(results.find(QStringLiteral("00-00-00-00-00-02"))->paths, QStringList{QStringLiteral("nkC")});
    QVERIFY(!results.find(QStringLiteral("00-00-00-00-00-03")));

    // Rebuilds the rows from the list in its own order, so the comparison also fails if the
    // listing sorts or drops cards.
    QList<CardCsv::Row> rows;
    for (const Card &e : results.cards())
        rows.append({e.record, e.paths, e.lastSeen()});
    QCOMPARE(ScanListing::csv(results), CardCsv::document(rows));
}

// --- in namespaces ----------------------------------------------------------

void tst_ScanCommands::commandChangesTheCard_data()
{
    // "listed" names just the fields that matter to a row, and the test compares those and no
    // others. "gone" is empty except where the MAC itself changes.
    QTest::addColumn<QString>("carrier");
    QTest::addColumn<QStringList>("setUp");     // a command run first
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("input");         // "code": the access code on stdin
    QTest::addColumn<QStringList>("sentVia");
    QTest::addColumn<QString>("answeredIp");
    QTest::addColumn<QJsonObject>("listed");    // fields of the card in the listing afterwards
    QTest::addColumn<QString>("gone");          // a MAC no longer listed

    const QStringList udp{QStringLiteral("udp")};
    const QStringList raw{QStringLiteral("raw")};
    const QString mask8 = QStringLiteral("255.0.0.0");
    const QString mask24 = QStringLiteral("255.255.255.0");
    const QString loopGateway = QStringLiteral("127.0.0.1");
    const QString rawGateway = QStringLiteral("10.210.0.1");
    const auto card = [](const QString &mac, const QString &ip, const QString &mask, const QString &gateway,
                         bool dhcp) {
        return QJsonObject{{QStringLiteral("mac"), mac},
                           {QStringLiteral("ip"), ip},
                           {QStringLiteral("mask"), mask},
                           {QStringLiteral("gateway"), gateway},
                           {QStringLiteral("dhcp"), dhcp}};
    };
    const auto serial = [](const QString &mac, const QString &serialNo) {
        return QJsonObject{{QStringLiteral("mac"), mac}, {QStringLiteral("serialNo"), serialNo}};
    };

    QTest::newRow("udp: fixed address")
        << "udp" << QStringList() << fixed(Mac0, QStringLiteral("127.0.0.20"), mask24, loopGateway) << "" << udp
        << "127.0.0.20" << card(Mac0, QStringLiteral("127.0.0.20"), mask24, loopGateway, false) << "";
    QTest::newRow("udp: DHCP") << "udp" << QStringList() << QStringList{QStringLiteral("set-network"), Mac0,
                                                                         QStringLiteral("--dhcp")}
                               << "" << udp << "127.0.0.10"
                               << card(Mac0, QStringLiteral("127.0.0.10"), mask8, loopGateway, true) << "";
    QTest::newRow("udp: restore") << "udp" << fixed(Mac0, QStringLiteral("127.0.0.20"), mask24, loopGateway)
                                  << QStringList{QStringLiteral("restore"), Mac0} << "" << udp << "127.0.0.10"
                                  << card(Mac0, QStringLiteral("127.0.0.10"), mask8, loopGateway, false) << "";
    QTest::newRow("udp: serial number, code on stdin")
        << "udp" << QStringList() << QStringList{QStringLiteral("set-serial"), Mac0, QStringLiteral("QA-NEW 7")}
        << "code" << udp << "127.0.0.10" << serial(Mac0, QStringLiteral("QA-NEW 7")) << "";
    // The new MAC is given in capitals and expected in small letters, so the row also covers the
    // way a MAC is normalised.
    QTest::newRow("udp: MAC, code in a file")
        << "udp" << QStringList()
        << QStringList{QStringLiteral("set-mac"), Mac0, NewMac.toUpper(), QStringLiteral("--access-code-file"), CodeFile}
        << "" << udp << "127.0.0.10" << card(NewMac, QStringLiteral("127.0.0.10"), mask8, loopGateway, false) << Mac0;
    QTest::newRow("udp: another card's address, forced")
        << "udp" << QStringList() << fixed(Mac0, QStringLiteral("127.0.0.11"), mask8, loopGateway) + QStringList{
                                         QStringLiteral("--force")}
        << "" << udp << "127.0.0.11" << card(Mac0, QStringLiteral("127.0.0.11"), mask8, loopGateway, false) << "";

    QTest::newRow("raw: fixed address")
        << "raw" << QStringList() << fixed(Mac0, QStringLiteral("10.210.0.20"), mask24, rawGateway) << "" << raw
        << "10.210.0.20" << card(Mac0, QStringLiteral("10.210.0.20"), mask24, rawGateway, false) << "";
    QTest::newRow("raw: DHCP") << "raw" << QStringList() << QStringList{QStringLiteral("set-network"), Mac0,
                                                                         QStringLiteral("--dhcp")}
                               << "" << raw << "10.210.0.10"
                               << card(Mac0, QStringLiteral("10.210.0.10"), mask24, rawGateway, true) << "";
    // The setup switches DHCP on, and the restored card must show it off again. Its address is the
    // same before and after, so the flag is what proves the restore.
    QTest::newRow("raw: restore") << "raw" << QStringList{QStringLiteral("set-network"), Mac0, QStringLiteral("--dhcp")}
                                  << QStringList{QStringLiteral("restore"), Mac0} << "" << raw << "10.210.0.10"
                                  << card(Mac0, QStringLiteral("10.210.0.10"), mask24, rawGateway, false) << "";
    QTest::newRow("raw: serial number, code on stdin")
        << "raw" << QStringList() << QStringList{QStringLiteral("set-serial"), Mac0, QStringLiteral("RAW-SERIAL-1")}
        << "code" << raw << "10.210.0.10" << serial(Mac0, QStringLiteral("RAW-SERIAL-1")) << "";
    QTest::newRow("raw: MAC, code in a file")
        << "raw" << QStringList()
        << QStringList{QStringLiteral("set-mac"), Mac0, NewMac, QStringLiteral("--access-code-file"), CodeFile} << ""
        << raw << "10.210.0.10" << card(NewMac, QStringLiteral("10.210.0.10"), mask24, rawGateway, false) << Mac0;
}

// Checks one change from four sides: the exit code, the JSON result, a new scan of the cards and
// the change log.
void tst_ScanCommands::commandChangesTheCard()
{
    QFETCH(QString, carrier);
    QFETCH(QStringList, setUp);
    QFETCH(QStringList, command);
    QFETCH(QString, input);
    QFETCH(QStringList, sentVia);
    QFETCH(QString, answeredIp);
    QFETCH(QJsonObject, listed);
    QFETCH(QString, gone);

    QString reason;
    if (!TestNamespaces::usable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());
    QString ns;
    startPlant(carrier, {}, &ns);
    if (QTest::currentTestFailed())
        return;
    const QStringList search = ::carrier(carrier).scan;

    if (!setUp.isEmpty()) {
        ScanRun first;
        // The setup command gets no input and its tokens are not replaced, so it has to be one
        // that needs no access code.
        runScan(ns, search + setUp, {}, &first);
        QVERIFY2(first.exitCode == 0, first.err.constData());
    }
    ScanRun run;
    // Search options come before the command and --json after it. The tokens are replaced only
    // now, when the namespace exists.
    runScan(ns, search + withPlaceholders(command, ns) + QStringList{QStringLiteral("--json")}, inputFor(input), &run);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(run.exitCode == 0, run.err.constData());

    // The result, as one JSON object on one line.
    QCOMPARE(run.out.count('\n'), 1);
    QJsonParseError error;
    const QJsonObject result = QJsonDocument::fromJson(run.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, run.out.constData());
    QCOMPARE(result.value(QStringLiteral("command")).toString(), command.first());
    // The result goes under the MAC the command was given, also for set-mac, where the card
    // already has the new one.
    QCOMPARE(result.value(QStringLiteral("mac")).toString(), Mac0);
    QCOMPARE(result.value(QStringLiteral("result")).toString(), QStringLiteral("confirmed"));
    QVERIFY(!result.value(QStringLiteral("reason")).toString().isEmpty());
    QCOMPARE(result.value(QStringLiteral("ip")).toString(), answeredIp);
    // Must be present and null, as the key may not simply be missing: isNull() is false for an
    // undefined value.
    QVERIFY(result.value(QStringLiteral("conflictMac")).isNull());
    QCOMPARE(result.value(QStringLiteral("sentVia")).toVariant().toStringList(), sentVia);
    const bool viaRaw = carrier == QLatin1String("raw");
    QCOMPARE(result.value(QStringLiteral("seenViaRaw")).toBool(), viaRaw);
    // sentVia names the kind of path, "udp" or "raw", whereas seenVia names the adapter for raw,
    // so the expected values are "nkA" and "UDP".
    QCOMPARE(result.value(QStringLiteral("seenVia")).toVariant().toStringList(),
             QStringList{viaRaw ? QStringLiteral("nkA") : QStringLiteral("UDP")});
    const qint64 elapsed = qint64(result.value(QStringLiteral("elapsedMs")).toDouble());
    QVERIFY2(elapsed > 0 && elapsed < 25000, qPrintable(QString::number(elapsed)));

    // The card really changed: another scan lists it so.
    QHash<QString, QJsonObject> cards;
    listCards(ns, carrier, &cards);
    if (QTest::currentTestFailed())
        return;
    // For set-mac this is the new MAC; in the other rows it is still Mac0.
    const QString mac = listed.value(QStringLiteral("mac")).toString();
    QVERIFY2(cards.contains(mac), qPrintable(mac));
    for (auto it = listed.constBegin(); it != listed.constEnd(); ++it)
        QCOMPARE(cards.value(mac).value(it.key()), it.value());
    if (!gone.isEmpty())
        QVERIFY(!cards.contains(gone));
    // A changed MAC must replace the old entry and not add a third card.
    QCOMPARE(cards.size(), 2);

    // On record, last: to the card as it was, by the way it went, confirmed.
    const QList<ChangeLogEntry> changes = changeLog().read();
    QVERIFY(!changes.isEmpty());
    const ChangeLogEntry &change = changes.last();
    // The log has names of its own for two of the commands: set-serial is logged as "serial" and
    // set-mac as "mac".
    const QHash<QString, QString> what{{QStringLiteral("set-network"), QStringLiteral("set-network")},
                                       {QStringLiteral("restore"), QStringLiteral("restore")},
                                       {QStringLiteral("set-serial"), QStringLiteral("serial")},
                                       {QStringLiteral("set-mac"), QStringLiteral("mac")}};
    QCOMPARE(ChangeLogEntry::whatName(change.what), what.value(command.first()));
    QCOMPARE(change.program, ChangeLogEntry::Program::Scan);
    // The entry keeps the MAC the card had when the command was sent, so this is Mac0 even after
    // set-mac.
    QCOMPARE(Card::macText(change.mac), Mac0);
    QCOMPARE(change.path, QStringList{viaRaw ? QStringLiteral("raw") : QStringLiteral("UDP")});
    QCOMPARE(change.result, ChangeLogEntry::Result::Confirmed);
    // The setup command is a change as well and leaves an entry of its own before this one.
    QCOMPARE(changes.size(), setUp.isEmpty() ? 1 : 2);
}

void tst_ScanCommands::commandFails_data()
{
    QTest::addColumn<QString>("carrier");
    QTest::addColumn<QStringList>("simulatorOptions");
    QTest::addColumn<QString>("hostAddress");   // added to nkB, so that the kernel answers for it
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("input");
    // The codes in these rows: 2 for bad arguments, 3 for missing capture rights, 4 for a card not
    // found, 5 for no answer, 6 for an address in conflict or unchecked, 7 for a refused access
    // code.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("reason");        // a piece of it
    QTest::addColumn<QString>("conflictMac");
    // 0 allows search frames but no command frame. A positive number stands for at least one,
    // since the same command may be sent again; the test does not compare it exactly.
    QTest::addColumn<int>("commands");          // command frames the cards got; -1: no frame at all

    // The card still answers searches, so it is found and the command goes out, but it is
    // afterwards seen without the change.
    const QStringList ignoring{QStringLiteral("--ignore-commands"), Mac0};
    const QString mask24 = QStringLiteral("255.255.255.0");
    const QString rawGateway = QStringLiteral("10.210.0.1");
    const QStringList oneSecond{QStringLiteral("--time"), QStringLiteral("1")};
    // Long enough for the UDP worker's next tick to send the command and the
    // one after to search.
    const QStringList briefFollow{QStringLiteral("--follow-time"), QStringLiteral("4")};

    QTest::newRow("udp: card not found")
        << "udp" << QStringList() << "" << false
        << QStringList{QStringLiteral("set-network"), AbsentMac, QStringLiteral("--dhcp")} + oneSecond << "" << 4
        << "not-found" << "no card with MAC " + AbsentMac << "" << 0;
    QTest::newRow("raw: card not found")
        << "raw" << QStringList() << "" << false << QStringList{QStringLiteral("restore"), AbsentMac} + oneSecond
        << "" << 4 << "not-found" << "no card with MAC " + AbsentMac << "" << 0;
    QTest::newRow("udp: no answer") << "udp" << ignoring << "" << false
                                    << QStringList{QStringLiteral("set-serial"), Mac0, QStringLiteral("QA-NEVER")}
                                           + briefFollow
                                    << "code" << 5 << "no-answer" << "not with the change" << "" << 1;
    QTest::newRow("raw: no answer") << "raw" << ignoring << "" << false
                                    << QStringList{QStringLiteral("set-network"), Mac0, QStringLiteral("--dhcp")}
                                           + briefFollow
                                    << "" << 5 << "no-answer" << "not with the change" << "" << 1;
    QTest::newRow("udp: another card's address")
        << "udp" << QStringList() << "" << false
        << fixed(Mac0, QStringLiteral("127.0.0.11"), QStringLiteral("255.0.0.0"), QStringLiteral("127.0.0.1")) << ""
        << 6 << "conflict" << "127.0.0.11 is held by the card " + Mac1 << Mac1 << 0;
    // The address belongs to the namespace's own loopback, so no other device holds it and
    // conflictMac stays empty.
    QTest::newRow("udp: this PC's address")
        << "udp" << QStringList() << "" << false
        << fixed(Mac0, QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"), QStringLiteral("0.0.0.0")) << "" << 6
        << "conflict" << "127.0.0.1 is held by this PC" << "" << 0;
    // A raw search with no adapter to probe on: the check got no answer.
    QTest::newRow("udp: no adapter to probe on")
        << "udp" << QStringList() << "" << false
        << fixed(Mac0, QStringLiteral("127.0.0.20"), mask24, QStringLiteral("127.0.0.1"))
               + QStringList{QStringLiteral("--raw"), QStringLiteral("--interface"), QStringLiteral("nkX")}
        << "" << 6 << "unchecked" << "no raw adapter was open to send the ARP probe on" << "" << 0;
    QTest::newRow("raw: another card's address")
        << "raw" << QStringList() << "" << false << fixed(Mac0, QStringLiteral("10.210.0.11"), mask24, rawGateway)
        << "" << 6 << "conflict" << "10.210.0.11 is held by the card " + Mac1 << Mac1 << 0;
    // nkB gets this address before the scan and the kernel answers ARP for it. The MAC in the
    // reason and in conflictMac is therefore that of nkB.
    QTest::newRow("raw: a host's address")
        << "raw" << QStringList() << "10.210.0.50" << false
        << fixed(Mac0, QStringLiteral("10.210.0.50"), mask24, rawGateway) << "" << 6 << "conflict"
        << "10.210.0.50 is held by the host " + HostMac << HostMac << 0;
    // The arguments fit a card with the long field; the card found has the short one.
    QTest::newRow("udp: serial number too long for the card")
        << "udp" << QStringList{QStringLiteral("--serial-kind"), QStringLiteral("0")} << "" << false
        << QStringList{QStringLiteral("set-serial"), Mac0, QString(30, QLatin1Char('S'))} << "code" << 2
        << "bad-arguments" << "invalid serial number: the card keeps at most 20 characters; nothing sent" << "" << 0;
    // The code is checked before the search begins, so the cards get no frame at all, not even a
    // search. The row without a code expects the same.
    QTest::newRow("udp: wrong access code")
        << "udp" << QStringList() << "" << false
        << QStringList{QStringLiteral("set-serial"), Mac0, QStringLiteral("QA-NEVER")} << "wrong" << 7
        << "access-refused" << "factory access code refused" << "" << -1;
    QTest::newRow("udp: no access code") << "udp" << QStringList() << "" << false
                                         << QStringList{QStringLiteral("set-mac"), Mac0, NewMac} << "" << 7
                                         << "access-refused" << "no factory access code given" << "" << -1;
    // Runs as nobody, without the right to open raw sockets, so it stops before any frame goes
    // out.
    QTest::newRow("raw: no capture rights")
        << "raw" << QStringList() << "" << true
        << QStringList{QStringLiteral("set-network"), Mac0, QStringLiteral("--dhcp")} << "" << 3
        << "no-capture-rights" << "CAP_NET_RAW" << "" << -1;
}

void tst_ScanCommands::commandFails()
{
    QFETCH(QString, carrier);
    QFETCH(QStringList, simulatorOptions);
    QFETCH(QString, hostAddress);
    QFETCH(bool, unprivileged);
    QFETCH(QStringList, command);
    QFETCH(QString, input);
    QFETCH(int, exitCode);
    QFETCH(QString, result);
    QFETCH(QString, reason);
    QFETCH(QString, conflictMac);
    QFETCH(int, commands);

    // Not called reason, because that name is taken by the column of expected text.
    QString why;
    if (!TestNamespaces::usable(&why))
        SKIP_OR_FAIL_IN_CI(why.toUtf8());
    QString ns;
    startPlant(carrier, simulatorOptions, &ns);
    if (QTest::currentTestFailed())
        return;
    // Added with /32, so the interface holds this one address and gets no route to a network with
    // it.
    if (!hostAddress.isEmpty()) {
        QString error;
        QVERIFY2(TestNamespaces::ip(ns, {QStringLiteral("addr"), QStringLiteral("add"), hostAddress + "/32",
                                         QStringLiteral("dev"), QStringLiteral("nkB")},
                                    &error),
                 qPrintable(error));
    }

    ScanRun run;
    runScan(ns, ::carrier(carrier).scan + command + QStringList{QStringLiteral("--json")}, inputFor(input), &run,
            unprivileged);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.exitCode, exitCode);

    const QJsonObject outcome = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(outcome.value(QStringLiteral("command")).toString(), command.first());
    QCOMPARE(outcome.value(QStringLiteral("mac")).toString(), command.at(1));
    QCOMPARE(outcome.value(QStringLiteral("result")).toString(), result);
    // The reason and the conflicting MAC may hold the token for nkB's MAC, which is known only
    // now.
    const QStringList expected = withPlaceholders({reason, conflictMac}, ns);
    QVERIFY2(outcome.value(QStringLiteral("reason")).toString().contains(expected.at(0)), run.out.constData());
    // A null conflictMac reads as an empty string here, which is what the rows without another
    // device expect.
    QCOMPARE(outcome.value(QStringLiteral("conflictMac")).toString(), expected.at(1));
    // The list of paths must be empty exactly when no command was to be sent, so the program's own
    // account has to agree with the dump checked below.
    QCOMPARE(outcome.value(QStringLiteral("sentVia")).toArray().isEmpty(), commands <= 0);
    // One line on stderr says why.
    const QByteArray line = "netkite-scan: " + command.first().toUtf8() + ' ' + command.at(1).toUtf8() + ": "
                            + result.toUtf8() + ": ";
    QVERIFY2(run.err.contains(line), run.err.constData());

    // Nothing sent that should not have been; a frame still on its way has
    // a moment to reach the dump.
    QTest::qWait(200);
    if (commands < 0)
        QCOMPARE(dumpedOpcodes(dumpPath), QList<quint16>());
    else if (commands == 0)
        QCOMPARE(commandsIn(dumpPath), 0);
    else
        QVERIFY(commandsIn(dumpPath) > 0);
}

void tst_ScanCommands::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");

    // These pieces are valid by themselves and fit together, so a row that spoils or leaves out
    // one of them is refused for that one reason. Keep it so when adding rows.
    const QStringList network{QStringLiteral("set-network"), Mac0};
    const QStringList ip{QStringLiteral("--ip"), QStringLiteral("127.0.0.20")};
    const QStringList mask{QStringLiteral("--mask"), QStringLiteral("255.255.255.0")};
    const QStringList gateway{QStringLiteral("--gateway"), QStringLiteral("127.0.0.1")};
    const QStringList restore{QStringLiteral("restore"), Mac0};
    const QStringList serial{QStringLiteral("set-serial"), Mac0, QStringLiteral("QA-1")};

    QTest::newRow("unknown command") << QStringList{QStringLiteral("reboot"), Mac0};
    QTest::newRow("MAC of five parts") << QStringList{QStringLiteral("restore"), QStringLiteral("02-4e-4b-00-00")};
    QTest::newRow("MAC of mixed separators")
        << QStringList{QStringLiteral("restore"), QStringLiteral("02-4e:4b-00-00-01")};
    QTest::newRow("no MAC") << QStringList{QStringLiteral("restore")};
    QTest::newRow("one argument too many") << restore + QStringList{QStringLiteral("now")};
    QTest::newRow("network without settings") << network;
    QTest::newRow("DHCP and an address") << network + QStringList{QStringLiteral("--dhcp")} + ip;
    QTest::newRow("DHCP forced") << network + QStringList{QStringLiteral("--dhcp"), QStringLiteral("--force")};
    QTest::newRow("no gateway") << network + ip + mask;
    QTest::newRow("missing value") << network + mask + gateway + QStringList{QStringLiteral("--ip")};
    QTest::newRow("octet too large")
        << network + QStringList{QStringLiteral("--ip"), QStringLiteral("127.0.0.300")} + mask + gateway;
    QTest::newRow("multicast address")
        << network + QStringList{QStringLiteral("--ip"), QStringLiteral("224.0.0.5")} + mask + gateway;
    QTest::newRow("mask with a gap")
        << network + ip + QStringList{QStringLiteral("--mask"), QStringLiteral("255.0.255.0")} + gateway;
    QTest::newRow("network's own address")
        << network + QStringList{QStringLiteral("--ip"), QStringLiteral("127.0.0.0")} + mask + gateway;
    QTest::newRow("gateway outside the network")
        << network + ip + mask + QStringList{QStringLiteral("--gateway"), QStringLiteral("127.0.1.1")};
    QTest::newRow("address without a command") << ip;
    QTest::newRow("empty serial number") << QStringList{QStringLiteral("set-serial"), Mac0, QString()};
    QTest::newRow("serial number too long") << QStringList{QStringLiteral("set-serial"), Mac0, QString(65, 'S')};
    QTest::newRow("serial number outside Latin-1")
        << QStringList{QStringLiteral("set-serial"), Mac0, QStringLiteral("NK\u536101")};
    QTest::newRow("all-zero new MAC") << QStringList{QStringLiteral("set-mac"), Mac0, QStringLiteral("00-00-00-00-00-00")};
    // The lowest bit of the first byte marks a group address. It is set in 03 and clear in the 02
    // of the other MACs.
    QTest::newRow("multicast new MAC") << QStringList{QStringLiteral("set-mac"), Mac0, QStringLiteral("03-00-00-00-00-01")};
    // The same MAC in capitals and with colons, so the two must be compared as values and not as
    // text.
    QTest::newRow("new MAC is the card's")
        << QStringList{QStringLiteral("set-mac"), Mac0, Mac0.toUpper().replace(QLatin1Char('-'), QLatin1Char(':'))};
    QTest::newRow("code file with restore") << restore + QStringList{QStringLiteral("--access-code-file"), CodeFile};
    // The code itself is right; giving it on the command line is what is refused. runScan() also
    // checks that the error message does not repeat it.
    QTest::newRow("code as an argument") << serial + QStringList{Code};
    QTest::newRow("code as an option") << serial + QStringList{QStringLiteral("--access-code"), Code};
    QTest::newRow("follow time zero") << restore + QStringList{QStringLiteral("--follow-time"), QStringLiteral("0")};
    QTest::newRow("until with a command") << restore + QStringList{QStringLiteral("--until"), QStringLiteral("1")};
    QTest::newRow("CSV with a command") << restore + QStringList{QStringLiteral("--csv")};
    QTest::newRow("CSV and JSON") << QStringList{QStringLiteral("--csv"), QStringLiteral("--json")};
    QTest::newRow("--mac with a command") << restore + QStringList{QStringLiteral("--mac"), Mac1};
    QTest::newRow("raw, bad MAC")
        << QStringList{QStringLiteral("--raw"), QStringLiteral("--interface"), QStringLiteral("nkA"),
                       QStringLiteral("restore"), QStringLiteral("zz")};

    // assign: never every card found, one kind of settings, a range that
    // is one.
    const QStringList assign{QStringLiteral("assign")};
    const QStringList range{QStringLiteral("--range"), QStringLiteral("127.0.0.20-127.0.0.29")};
    QTest::newRow("assign without cards") << assign + range + mask + gateway;
    QTest::newRow("assign MACs and unreachable")
        << assign + QStringList{Mac0, QStringLiteral("--unreachable")} + range + mask + gateway;
    QTest::newRow("assign without settings") << assign + QStringList{Mac0};
    QTest::newRow("assign range and DHCP") << assign + QStringList{Mac0, QStringLiteral("--dhcp")} + range + mask + gateway;
    QTest::newRow("assign range without gateway") << assign + QStringList{Mac0} + range + mask;
    QTest::newRow("assign mask with DHCP") << assign + QStringList{Mac0, QStringLiteral("--dhcp")} + mask;
    QTest::newRow("assign range backwards")
        << assign + QStringList{Mac0, QStringLiteral("--range"), QStringLiteral("127.0.0.29-127.0.0.20")} + mask + gateway;
    QTest::newRow("assign range across networks")
        << assign + QStringList{Mac0, QStringLiteral("--range"), QStringLiteral("127.0.0.250+10")} + mask + gateway;
    QTest::newRow("assign plan and MAC")
        << assign + QStringList{Mac0, QStringLiteral("--plan"), QStringLiteral("plan.csv")};
    QTest::newRow("assign forced") << assign + QStringList{Mac0, QStringLiteral("--dhcp"), QStringLiteral("--force")};
    QTest::newRow("assign bad MAC") << assign + QStringList{QStringLiteral("zz"), QStringLiteral("--dhcp")};
    QTest::newRow("dry run without assign") << restore + QStringList{QStringLiteral("--dry-run")};
}

// Refused before anything is sent, with the right code on stdin: the cards
// hear nothing, on UDP or on the wire.
void tst_ScanCommands::badArguments()
{
    QFETCH(QStringList, arguments);

    QString reason;
    if (!TestNamespaces::usable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());
    // Only the first row gets here with an empty name. Sharing the plant works because no row may
    // change it: none of them is meant to send a frame.
    if (sharedNs.isEmpty()) {
        QString error;
        sharedNs = sharedNamespace.create(QStringLiteral("args"), true, &error);
        QVERIFY2(!sharedNs.isEmpty(), qPrintable(error));
        sharedSimulator = CardSimProcess::inNamespace(2, sharedNs);
        // The simulator listens on UDP and on nkB alike, so a frame sent either way would get into
        // the dump.
        QVERIFY2(sharedSimulator->start({QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--mac-base"),
                                         Mac0, QStringLiteral("--raw-interface"), QStringLiteral("nkB"),
                                         QStringLiteral("--dump"), tempDir.filePath(QStringLiteral("args.dump")),
                                         QStringLiteral("--duration"), QString::number(SimulatorSeconds)},
                                        ReadyTimeout),
                 qPrintable(sharedSimulator->failure()));
    }
    ScanRun run;
    // The right code is on stdin in every row, so a refusal cannot come from a missing one.
    runScan(sharedNs,
            QStringList{QStringLiteral("--segment"), QStringLiteral("127.0.0.1-127.0.0.30")}
                + withPlaceholders(arguments, sharedNs),
            inputFor(QStringLiteral("code")), &run);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.exitCode, 2);
    // Bad arguments found at the start give no JSON result, unlike the serial number that turns
    // out too long for the card in commandFails(). The error is exactly two lines on stderr.
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("netkite-scan: ") && run.err.count('\n') == 2, run.err.constData());
    QTest::qWait(100);
    // The dump is shared by all rows, so a frame sent in one row makes the rows after it fail too;
    // look at the first failure.
    QCOMPARE(dumpedOpcodes(tempDir.filePath(QStringLiteral("args.dump"))), QList<quint16>());
}

// The listing as CSV: each card once, seen on UDP and on the adapter nkA,
// with the local time of its last report.
void tst_ScanCommands::csvListing()
{
    QString reason;
    if (!TestNamespaces::usable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());
    QString ns;
    // The UDP plant with nkB added: the cards answer on both ways, which the column of paths
    // needs.
    startPlant(QStringLiteral("udp"), {QStringLiteral("--raw-interface"), QStringLiteral("nkB")}, &ns);
    if (QTest::currentTestFailed())
        return;

    // One second of room on either side allows for times written without fractions, which can lie
    // slightly before the moment they stand for.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ScanRun run;
    runScan(ns,
            {QStringLiteral("--csv"), QStringLiteral("--trace"), QStringLiteral("--raw"), QStringLiteral("--interface"),
             QStringLiteral("nkA"), QStringLiteral("--segment"), QStringLiteral("127.0.0.1-127.0.0.30"),
             QStringLiteral("--time"), QStringLiteral("30")},
            {}, &run, false, [](const QByteArray &err) {
                // Ends the scan once stderr has a report of both cards on both ways. Stopping
                // sooner could leave a card with one path, and the comparison with "UDP; nkA"
                // would fail. The report lines are there because of --trace.
                for (const QString &mac : {Mac0, Mac1}) {
                    if (!err.contains("report udp " + mac.toLatin1()) || !err.contains("report raw " + mac.toLatin1()))
                        return false;
                }
                return true;
            });
    if (QTest::currentTestFailed())
        return;
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QCOMPARE(run.exitCode, 0);

    QList<QByteArray> lines = run.out.split('\n');
    // The output ends in a newline, so the last piece is empty. What remains is the header and one
    // line per card.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0) + '\n', CardCsv::headerLine());
    for (int i = 0; i < 2; ++i) {
        // Lines end in CR LF. split() took the LF, and the CR is cut off before the fields are
        // compared.
        QVERIFY(lines.at(i + 1).endsWith('\r'));
        // A plain split at commas is enough because no value in these two lines contains one; the
        // paths are joined with a semicolon.
        const QList<QByteArray> fields = lines.at(i + 1).chopped(1).split(',');
        QCOMPARE(fields.size(), CardCsv::columnNames().size());
        // The simulator numbers its cards from 1 with six digits: i = 0 gives NK000001 and i = 1
        // gives NK000002.
        QCOMPARE(fields.at(0), QStringLiteral("NK%1").arg(i + 1, 6, 10, QLatin1Char('0')).toLatin1());
        QCOMPARE(fields.at(1), (i == 0 ? Mac0 : Mac1).toLatin1());
        QCOMPARE(fields.at(2), QStringLiteral("127.0.0.%1").arg(10 + i).toLatin1());
        QCOMPARE(fields.at(9), QByteArray("UDP; nkA"));
        const QDateTime lastSeen = QDateTime::fromString(QString::fromLatin1(fields.at(10)), Qt::ISODate);
        QVERIFY2(lastSeen >= before && lastSeen <= after, fields.at(10).constData());
    }
}


namespace {

// assign --json's result objects by MAC; its summary (or preview) object.
QHash<QString, QJsonObject> assignResults(const QByteArray &out, QJsonObject *summary)
{
    // An object with a MAC is the result of a card, and any other object that is not empty is the
    // summary. Empty lines parse to an empty object and are passed over.
    QHash<QString, QJsonObject> results;
    for (const QByteArray &line : out.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("mac")))
            results.insert(object.value(QStringLiteral("mac")).toString(), object);
        else if (!object.isEmpty())
            *summary = object;
    }
    return results;
}

QString resultOf(const QHash<QString, QJsonObject> &results, const QString &mac, const QString &field)
{
    // A card or field that is not there gives an empty string, which the plan refused as a whole
    // uses as its expected result.
    return results.value(mac).value(field).toString();
}

// Ends with the command itself, so a test just appends the options of assign. The search is raw
// because the cards share one address in a network this host is not part of; the short times keep
// the wait for a silent card brief.
const QStringList FactoryScan{QStringLiteral("--raw"), QStringLiteral("--interface"), QStringLiteral("nkA"),
                              QStringLiteral("--segment"), QStringLiteral("127.0.0.1-127.0.0.2"),
                              QStringLiteral("--time"), QStringLiteral("2"), QStringLiteral("--follow-time"),
                              QStringLiteral("2"), QStringLiteral("--json"), QStringLiteral("assign")};

} // namespace

// A range over cards fresh from the factory: the address a host answers ARP
// for is not handed out; the dry run sends nothing; the card that ignores
// commands ends as no answer; each card sent is on record once.
void tst_ScanCommands::assignRange()
{
    QString reason;
    if (!TestNamespaces::usable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());
    // Index 2 counted from Mac0 is the third card, the one told to ignore commands.
    const QString mac2 = cardSimMac(*Card::macKey(Mac0), 2);
    QString ns;
    startFactoryPlant(3, {QStringLiteral("--ignore-commands"), mac2}, &ns);
    if (QTest::currentTestFailed())
        return;
    // .11 lies inside this range and is held by nkB. The cards therefore get .10, .12 and .13, in
    // the order of their MACs.
    const QStringList range{QStringLiteral("--unreachable"), QStringLiteral("--range"),
                            QStringLiteral("10.211.0.10-10.211.0.40"), QStringLiteral("--mask"),
                            QStringLiteral("255.255.255.0"), QStringLiteral("--gateway"), QStringLiteral("10.211.0.1")};

    ScanRun preview;
    runScan(ns, FactoryScan + range + QStringList{QStringLiteral("--dry-run")}, {}, &preview);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(preview.exitCode, 0);
    QJsonObject previewSummary;
    QHash<QString, QJsonObject> planned = assignResults(preview.out, &previewSummary);
    QCOMPARE(planned.size(), 3);
    QCOMPARE(resultOf(planned, Mac0, QStringLiteral("to")), QStringLiteral("10.211.0.10"));
    QCOMPARE(resultOf(planned, Mac1, QStringLiteral("to")), QStringLiteral("10.211.0.12"));
    QCOMPARE(resultOf(planned, mac2, QStringLiteral("to")), QStringLiteral("10.211.0.13"));
    for (const QJsonObject &row : std::as_const(planned)) {
        QCOMPARE(row.value(QStringLiteral("result")).toString(), QStringLiteral("ready"));
        QCOMPARE(row.value(QStringLiteral("from")).toString(), QStringLiteral("10.210.0.10"));
    }
    QVERIFY2(preview.err.contains("10.211.0.11 skipped: held by the host"), preview.err.constData());
    QCOMPARE(previewSummary.value(QStringLiteral("preview")).toObject().value(QStringLiteral("ready")).toInt(), 3);
    QTest::qWait(100);
    // The dry run does search, so the dump is not empty; it must just hold no command, and the
    // change log no entry.
    QCOMPARE(commandsIn(dumpPath), 0);
    QVERIFY(changeLog().read().isEmpty());

    ScanRun run;
    runScan(ns, FactoryScan + range, {}, &run);
    if (QTest::currentTestFailed())
        return;
    // One card without an answer decides the exit code, although the other two are confirmed.
    QCOMPARE(run.exitCode, 5);
    QJsonObject summary;
    const QHash<QString, QJsonObject> results = assignResults(run.out, &summary);
    QCOMPARE(resultOf(results, Mac0, QStringLiteral("result")), QStringLiteral("confirmed"));
    QCOMPARE(resultOf(results, Mac1, QStringLiteral("result")), QStringLiteral("confirmed"));
    QCOMPARE(resultOf(results, Mac1, QStringLiteral("to")), QStringLiteral("10.211.0.12"));
    QCOMPARE(resultOf(results, mac2, QStringLiteral("result")), QStringLiteral("no-answer"));
    QVERIFY(results.value(Mac0).value(QStringLiteral("elapsedMs")).toInt() >= 0);
    const QJsonObject counts = summary.value(QStringLiteral("summary")).toObject();
    QCOMPARE(counts.value(QStringLiteral("confirmed")).toInt(), 2);
    QCOMPARE(counts.value(QStringLiteral("noAnswer")).toInt(), 1);

    const QList<ChangeLogEntry> changes = changeLog().read();
    // The dry run left nothing behind, so these are the entries of the second run. The set of MACs
    // below shows that they are three different cards and not one logged three times.
    QCOMPARE(changes.size(), 3);
    QSet<quint64> macs;
    for (const ChangeLogEntry &change : changes) {
        macs.insert(change.mac);
        QCOMPARE(change.path, QStringList{QStringLiteral("raw")});
        QCOMPARE(change.result, change.mac == *Card::macKey(mac2) ? ChangeLogEntry::Result::NoAnswer
                                                                  : ChangeLogEntry::Result::Confirmed);
    }
    QCOMPARE(macs.size(), 3);
}

void tst_ScanCommands::assignPlan_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("results");   // Mac0's, Mac1's, AbsentMac's
    QTest::addColumn<QString>("error");         // on stderr

    const QByteArray header = "MAC Address;IP Address;Mask;Gateway;DHCP\r\n";
    // Mask, gateway and DHCP are the same in every row; what varies is the card and the address it
    // is to get.
    const auto row = [](const QString &mac, const char *ip) {
        return (mac + QLatin1Char(';') + QLatin1String(ip) + QStringLiteral(";255.255.255.0;10.211.0.1;no\r\n")).toLatin1();
    };
    // The free address is assigned although the other two rows fail. Of a conflict and a card not
    // found, the exit code reports the conflict.
    QTest::newRow("one free, one held by a host, one unknown")
        << header + row(Mac0, "10.211.0.20") + row(Mac1, "10.211.0.11") + row(AbsentMac, "10.211.0.21") << 6
        << QStringList{"confirmed", "conflict", "not-found"} << QString();
    QTest::newRow("a malformed row: nothing sent")
        << header + row(Mac0, "10.211.0.20") + row(Mac1, "10.211.0.300") << 2 << QStringList{"", "", ""}
        << QStringLiteral("Line 3: IP Address");
}

void tst_ScanCommands::assignPlan()
{
    QFETCH(QByteArray, plan);
    QFETCH(int, exitCode);
    QFETCH(QStringList, results);
    QFETCH(QString, error);

    QString reason;
    if (!TestNamespaces::usable(&reason))
        SKIP_OR_FAIL_IN_CI(reason.toUtf8());
    QString ns;
    startFactoryPlant(2, {}, &ns);
    if (QTest::currentTestFailed())
        return;
    const QString planPath = tempDir.filePath(QStringLiteral("plan.csv"));
    QFile file(planPath);
    // Both rows write the same path, so the earlier plan has to be cut off first.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(plan);
    // Flushes the plan to disk before the scan, another process, reads it.
    file.close();

    ScanRun run;
    runScan(ns, FactoryScan + QStringList{QStringLiteral("--plan"), planPath}, {}, &run);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.exitCode, exitCode);
    QJsonObject summary;
    const QHash<QString, QJsonObject> out = assignResults(run.out, &summary);
    QCOMPARE((QStringList{resultOf(out, Mac0, QStringLiteral("result")), resultOf(out, Mac1, QStringLiteral("result")),
                          resultOf(out, AbsentMac, QStringLiteral("result"))}),
             results);
    // The row without an expected error passes here, since any text contains the empty string.
    QVERIFY2(run.err.contains(error.toUtf8()), run.err.constData());
    const QList<ChangeLogEntry> changes = changeLog().read();
    // A card in conflict or not found is sent nothing and gets no entry. In these rows the cards
    // sent to are the confirmed ones, so the two numbers must match.
    QCOMPARE(changes.size(), results.count(QStringLiteral("confirmed")));
    QTest::qWait(100);
    // The dump and the log must agree: command frames on the wire if there are entries, and none
    // if there are not.
    QCOMPARE(commandsIn(dumpPath) > 0, !changes.isEmpty());
}

// No GUI application object is created, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_ScanCommands)
#include "tst_scancommands.moc"
