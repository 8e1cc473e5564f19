// The whole main window on the real backends, with simulated cards on a wire
// of its own: two network namespaces joined by a veth pair, the program's side
// (nkA) and the cards' side (nkB). One netkite-cardsim plays cards on UDP at
// nkB, another plays cards on raw Ethernet at nkB. This test runs again inside
// the program's namespace ("--inside"), builds the window there with the
// default backends and the start-up probe, and reports what the table holds.
// A second test starts the real program there, under an X server and window
// manager of its own in that namespace, and closes it while the raw worker is
// busy with its exchanges: the sanitizer build runs it too. Nothing of this
// reaches the machine's own interfaces.

#include "cardsimprocess.h"
#include "requiredinci.h"
#include "ui/search_deviceinfotable.h"
#include "ui/search_mframe.h"
#include "ui/tipbox.h"
#include "core/search_settings.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int CommandTimeout = 10000;
constexpr int InsideTimeout = 60000;

const QString ProgramAddress = QStringLiteral("10.211.0.1/24");
const QString CardsSideAddress = QStringLiteral("10.211.0.2/24");
const QString FirstUdpCard = QStringLiteral("10.211.0.10");
const QString SecondUdpCard = QStringLiteral("10.211.0.11");
const QString SweepEnd = QStringLiteral("10.211.0.12");   // not swept itself
const QString UdpMacBase = QStringLiteral("02-4e-4b-10-00-01");
const QString RawMacBase = QStringLiteral("02-4e-4b-20-00-01");

// "mac/source" of every row, sorted.
QStringList rowsOf(const Search_Mframe &window)
{
    const Search_DeviceInfoTable *table = window.deviceTable();
    QStringList rows;
    for (int row = 0; row < table->view()->model()->rowCount(); ++row) {
        const Card card = table->cardAtRow(row).value_or(Card());
        rows.append(QStringLiteral("%1/%2").arg(card.macText()).arg(card.lastReporter.source()));
    }
    rows.sort();
    return rows;
}

// Inside the program's namespace: tst_program_endtoend --inside BEGIN END
// ROW... where each ROW is "mac/source". Prints "result" and the rows found.
int runInside(const QStringList &arguments)
{
    if (arguments.size() < 5)
        return 2;
    QStringList expected = arguments.mid(4);
    expected.sort();

    Search_Settings::instance()->setNetworkSegment({{arguments.at(2), arguments.at(3)}});
    Search_Mframe window{Search_Mframe::Environment()};
    window.show();
    QStringList rows;
    const bool complete = QTest::qWaitFor(
        [&] {
            rows = rowsOf(window);
            return rows == expected;
        },
        InsideTimeout);
    std::printf("result %s\n", qPrintable(rows.join(QLatin1Char(' '))));
    std::fflush(stdout);
    return complete ? 0 : 1;
}

// Inside the program's namespace: tst_program_endtoend --inside-change MAC
// HELD FREE. Waits for the card MAC, asks for the fixed address HELD (which
// another host answers for) and then FREE, as the network dialog's OK does;
// prints the question asked, whether each was sent, and the status line once
// the card answers at FREE.
int runInsideChange(const QStringList &arguments)
{
    if (arguments.size() != 5)
        return 2;
    const QString mac = arguments.at(2);
    QStringList questions;
    TipBox::setAskHandlerForTesting([&](const QString &, const QString &text) {
        questions << text;
        return false;
    });
    Search_Mframe window{Search_Mframe::Environment()};
    window.show();
    const CardList &cards = window.session().cards();
    if (!QTest::qWaitFor([&] { return cards.find(mac) != nullptr; }, InsideTimeout))
        return 1;
    const quint64 key = cards.find(mac)->mac;

    // Whether each command went out, once it has ended.
    QHash<int, bool> sent;
    QObject::connect(&window, &Search_Mframe::commandFinished, &window, [&](int id, const CardOutcome &outcome) {
        sent.insert(id, outcome.result != CardOutcome::Result::Refused
                            && outcome.result != CardOutcome::Result::Conflict);
    });
    NetWorkSet::Choice requested;
    requested.dhcp = false;
    requested.mask = 0xffffff00;
    requested.gateway = NetWorkSet::addressValue(QStringLiteral("10.211.0.1"));
    requested.ip = NetWorkSet::addressValue(arguments.at(3));
    const int held = window.changeNetworkSettings(key, requested);
    if (!QTest::qWaitFor([&] { return sent.contains(held); }, InsideTimeout))
        return 1;
    std::printf("question %s\nheld-sent %d\n", qPrintable(questions.join(u'|')), int(sent.value(held)));
    requested.ip = NetWorkSet::addressValue(arguments.at(4));
    const int free = window.changeNetworkSettings(key, requested);
    const QString confirmed = mac + QStringLiteral(" now answers at ") + arguments.at(4) + u'.';
    const bool answered = QTest::qWaitFor([&] { return window.statusText() == confirmed; }, InsideTimeout);
    const bool freeEnded = QTest::qWaitFor([&] { return sent.contains(free); }, InsideTimeout);
    std::printf("free-sent %d\n", int(freeEnded && sent.value(free)));
    const Card *now = cards.find(mac);
    std::printf("status %s\nlisted-at %s\n", qPrintable(window.statusText()),
                qPrintable(now != nullptr ? now->ipText() : QString()));
    std::fflush(stdout);
    return answered ? 0 : 1;
}

// The IP cell's tooltip of the card mac, as plain text, its lines joined by
// "|"; empty while the card is not listed.
QString addressTip(const Search_Mframe &window, const QString &mac)
{
    const Search_DeviceInfoTable *table = window.deviceTable();
    const QAbstractItemModel *model = table->view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (table->cardAtRow(row).value_or(Card()).macText() != mac)
            continue;
        const QString tip = model->index(row, Search_DeviceInfoTable::ColIp).data(Qt::ToolTipRole).toString();
        return QTextDocumentFragment::fromHtml(tip).toPlainText().replace(u'\n', u'|');
    }
    return {};
}

// Inside the program's namespace: tst_program_endtoend --inside-held MAC
// HOST SUGGESTION. Prints "listening" once the card MAC is listed, then waits
// for its address cell to name HOST and to suggest SUGGESTION, and prints
// the tooltip.
int runInsideHeld(const QStringList &arguments)
{
    if (arguments.size() != 5)
        return 2;
    const QString mac = arguments.at(2);
    Search_Mframe window{Search_Mframe::Environment()};
    window.show();
    if (!QTest::qWaitFor([&] { return !addressTip(window, mac).isEmpty(); }, InsideTimeout))
        return 1;
    std::printf("listening\n");
    std::fflush(stdout);
    QString tip;
    const bool told = QTest::qWaitFor(
        [&] {
            tip = addressTip(window, mac);
            return tip.contains(arguments.at(3)) && tip.contains(arguments.at(4));
        },
        InsideTimeout);
    std::printf("tip %s\n", qPrintable(tip));
    std::fflush(stdout);
    return told ? 0 : 1;
}

} // namespace

class tst_ProgramEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void cardsOfBothWorkersReachTheTable();
    void addressChangeOnTheWire();
    void hostAtACardsAddress();
    void realProgramClosesDuringExchanges();
    void realProgramRefusesUnusableScale();
    void secondStartAsksNothing();

private:
    // An X server and openbox in space, for the real program; their
    // environment (display, a home of its own) in desktop.
    void startDesktop(const QString &space, const QString &home);
    // The real program, copied into directory with a "conf" of its own.
    QProcess *startRealProgram(const QString &space, const QString &directory, const QStringList &arguments);
    QByteArray waitForWindow(const QString &space, const QString &title);
    bool keyTo(const QString &space, const QByteArray &window, const QString &key);
    // Answers the language chooser; the main window that follows it.
    QByteArray chooseLanguage(const QString &space);
    // The program's and the cards' namespaces, named after tag, joined by the
    // veth pair, addressed and up. Skips the test (and leaves the names empty)
    // where no namespace can be made.
    void makeWire(const QString &tag, QString *programSide, QString *cardSide);
    // Starts a helper program in a namespace; it is killed at cleanup.
    QProcess *startHelper(const QString &space, const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment);
    // The first visible window whose title is exactly title, on display.
    QByteArray findWindow(const QString &space, const QProcessEnvironment &display, const QString &title);
    bool xdotool(const QString &space, const QProcessEnvironment &display, const QStringList &arguments,
                 QByteArray *output = nullptr);

    bool ip(const QStringList &arguments, QByteArray *output = nullptr);
    // The MAC of nkB, the cards' side of the wire, as "02-4e-4b-00-00-01".
    QString cardSideMac(const QString &cardSide);
    bool addNamespace(const QString &name);
    std::unique_ptr<QProcess> startInNamespace(const QString &space, const QString &program,
                                               const QStringList &arguments);
    bool startSimulator(const QString &space, const QStringList &arguments);
    void stop(QProcess *process);

    QString ipTool;
    QStringList namespaces;
    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<std::unique_ptr<CardSimProcess>> simulators;
    QProcessEnvironment desktop;
};

void tst_ProgramEndToEnd::initTestCase()
{
    if (::geteuid() != 0)
        SKIP_OR_FAIL_IN_CI("needs root to create network namespaces");
    ipTool = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (ipTool.isEmpty())
        ipTool = QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (ipTool.isEmpty() || !ip({QStringLiteral("netns"), QStringLiteral("list")}))
        SKIP_OR_FAIL_IN_CI("no 'ip netns' on this machine");
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_CARDSIM_PATH)).isExecutable(), NETKITE_CARDSIM_PATH);
}

bool tst_ProgramEndToEnd::ip(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.start(ipTool, arguments);
    if (!process.waitForFinished(CommandTimeout)) {
        process.kill();
        process.waitForFinished(CommandTimeout);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        qWarning().noquote() << "ip" << arguments.join(QLatin1Char(' ')) << ":" << process.readAllStandardError();
    return ok;
}

QString tst_ProgramEndToEnd::cardSideMac(const QString &cardSide)
{
    QByteArray link;
    if (!ip({QStringLiteral("-n"), cardSide, QStringLiteral("-br"), QStringLiteral("link"), QStringLiteral("show"),
             QStringLiteral("nkB")},
            &link))
        return {};
    return QString::fromLatin1(link.simplified().split(' ').value(2)).replace(u':', u'-');
}

bool tst_ProgramEndToEnd::addNamespace(const QString &name)
{
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), name}))
        return false;
    namespaces.append(name);
    return true;
}

std::unique_ptr<QProcess> tst_ProgramEndToEnd::startInNamespace(const QString &space, const QString &program,
                                                                const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->start(ipTool, QStringList{QStringLiteral("netns"), QStringLiteral("exec"), space, program} + arguments);
    return process;
}

bool tst_ProgramEndToEnd::startSimulator(const QString &space, const QStringList &arguments)
{
    simulators.push_back(CardSimProcess::inNamespace(2, space, ipTool));
    CardSimProcess &simulator = *simulators.back();
    if (simulator.start(arguments + QStringList{QStringLiteral("--duration"), QStringLiteral("180")}, CommandTimeout))
        return true;
    qWarning().noquote() << simulator.failure();
    return false;
}

void tst_ProgramEndToEnd::stop(QProcess *process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    // Asked first, so that an X server removes its socket and lock files.
    process->terminate();
    if (process->waitForFinished(2000))
        return;
    process->kill();
    process->waitForFinished(CommandTimeout);
}

void tst_ProgramEndToEnd::cleanup()
{
    desktop = QProcessEnvironment();
    simulators.clear(); // killed as they go
    for (const std::unique_ptr<QProcess> &process : processes)
        stop(process.get());
    processes.clear();
    for (const QString &space : std::as_const(namespaces)) {
        QByteArray pids;
        if (ip({QStringLiteral("netns"), QStringLiteral("pids"), space}, &pids)) {
            for (const QByteArray &pid : pids.split('\n')) {
                if (!pid.trimmed().isEmpty())
                    ::kill(pid.trimmed().toInt(), SIGKILL);
            }
        }
        QVERIFY2(ip({QStringLiteral("netns"), QStringLiteral("del"), space}), qPrintable(space));
    }
    namespaces.clear();
}

void tst_ProgramEndToEnd::makeWire(const QString &tag, QString *programSideOut, QString *cardSideOut)
{
    const QString programSide = tag + QStringLiteral("-p");
    const QString cardSide = tag + QStringLiteral("-c");
    if (!addNamespace(programSide))
        SKIP_OR_FAIL_IN_CI("cannot create network namespaces here");
    QVERIFY(addNamespace(cardSide));
    const auto in = [](const QString &space, const QStringList &rest) {
        return QStringList{QStringLiteral("-n"), space} + rest;
    };
    const QString link = QStringLiteral("link");
    const QString addr = QStringLiteral("addr");
    QVERIFY(ip(in(programSide, {link, QStringLiteral("add"), QStringLiteral("nkA"), QStringLiteral("type"),
                                QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                                QStringLiteral("nkB"), QStringLiteral("netns"), cardSide})));
    QVERIFY(ip(in(programSide, {addr, QStringLiteral("add"), ProgramAddress, QStringLiteral("dev"), QStringLiteral("nkA")})));
    // The cards' addresses belong to nkB, so that nkB answers the program's
    // address resolution for them.
    for (const QString &address : {CardsSideAddress, FirstUdpCard + QStringLiteral("/32"), SecondUdpCard + QStringLiteral("/32")})
        QVERIFY(ip(in(cardSide, {addr, QStringLiteral("add"), address, QStringLiteral("dev"), QStringLiteral("nkB")})));
    for (const auto &[space, device] : {std::pair{programSide, QStringLiteral("nkA")}, std::pair{cardSide, QStringLiteral("nkB")},
                                        std::pair{programSide, QStringLiteral("lo")}, std::pair{cardSide, QStringLiteral("lo")}})
        QVERIFY(ip(in(space, {link, QStringLiteral("set"), device, QStringLiteral("up")})));
    *programSideOut = programSide;
    *cardSideOut = cardSide;
}

void tst_ProgramEndToEnd::cardsOfBothWorkersReachTheTable()
{
    QString programSide;
    QString cardSide;
    makeWire(QStringLiteral("nke2e-%1").arg(QCoreApplication::applicationPid()), &programSide, &cardSide);
    if (programSide.isEmpty())
        return;

    QVERIFY(startSimulator(cardSide, {QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--interface"),
                                      QStringLiteral("nkB"), QStringLiteral("--first-ip"), FirstUdpCard,
                                      QStringLiteral("--mask"), QStringLiteral("255.255.255.0"),
                                      QStringLiteral("--gateway"), QStringLiteral("10.211.0.1"),
                                      QStringLiteral("--mac-base"), UdpMacBase}));
    QVERIFY(startSimulator(cardSide, {QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--no-udp"),
                                      QStringLiteral("--raw-interface"), QStringLiteral("nkB"),
                                      QStringLiteral("--first-ip"), QStringLiteral("10.211.0.20"),
                                      QStringLiteral("--mac-base"), RawMacBase}));

    // The window reads its search segments from "conf" beside its executable:
    // a copy of this test in a scratch directory has a file of its own.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString copy = scratch.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner));

    const QStringList expected{QStringLiteral("02-4e-4b-10-00-01/2"), QStringLiteral("02-4e-4b-10-00-02/2"),
                               QStringLiteral("02-4e-4b-20-00-01/1"), QStringLiteral("02-4e-4b-20-00-02/1")};
    std::unique_ptr<QProcess> inside = startInNamespace(
        programSide, copy, QStringList{QStringLiteral("--inside"), FirstUdpCard, SweepEnd} + expected);
    QProcess *program = inside.get();
    processes.push_back(std::move(inside));
    QVERIFY2(program->waitForStarted(CommandTimeout), qPrintable(program->errorString()));
    QVERIFY(program->waitForFinished(InsideTimeout + 30000));
    const QByteArray output = program->readAllStandardOutput();
    QByteArray result;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("result"))
            result = line;
    }
    QCOMPARE(QString::fromLatin1(result), QStringLiteral("result ") + expected.join(QLatin1Char(' ')));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

// Cards at their factory addresses, outside the PC's network, seen only on
// the wire. The window's address change is first refused because a host of the
// cards' side (nkB itself) answers ARP for the address, so nothing is sent;
// then the card is moved to a free address and found there again.
void tst_ProgramEndToEnd::addressChangeOnTheWire()
{
    QString programSide;
    QString cardSide;
    makeWire(QStringLiteral("nkchg-%1").arg(QCoreApplication::applicationPid()), &programSide, &cardSide);
    if (programSide.isEmpty())
        return;
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString dump = scratch.filePath(QStringLiteral("cards.dump"));
    const QString mac = QStringLiteral("02-4e-4b-30-00-01");
    QVERIFY(startSimulator(cardSide, {QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--no-udp"),
                                      QStringLiteral("--raw-interface"), QStringLiteral("nkB"),
                                      QStringLiteral("--first-ip"), QStringLiteral("192.168.1.100"),
                                      QStringLiteral("--mask"), QStringLiteral("255.255.255.0"),
                                      QStringLiteral("--gateway"), QStringLiteral("192.168.1.1"),
                                      QStringLiteral("--mac-base"), mac, QStringLiteral("--dump"), dump}));
    const QString holder = cardSideMac(cardSide);
    QVERIFY(!holder.isEmpty());

    const QString held = CardsSideAddress.section(u'/', 0, 0);
    const QString free = QStringLiteral("10.211.0.77");
    std::unique_ptr<QProcess> inside = startInNamespace(
        programSide, QCoreApplication::applicationFilePath(), {QStringLiteral("--inside-change"), mac, held, free});
    QProcess *program = inside.get();
    processes.push_back(std::move(inside));
    QVERIFY2(program->waitForStarted(CommandTimeout), qPrintable(program->errorString()));
    QVERIFY(program->waitForFinished(3 * InsideTimeout));
    QCOMPARE(program->exitCode(), 0);
    QMap<QByteArray, QString> said;
    for (const QByteArray &line : program->readAllStandardOutput().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0)
            said.insert(line.left(space), QString::fromUtf8(line.mid(space + 1)));
    }
    QCOMPARE(said.value("question"),
             QStringLiteral("Another device already uses %1 (MAC %2). Give %3 the same address anyway?")
                 .arg(held, holder, mac));
    QCOMPARE(said.value("held-sent"), QStringLiteral("0"));
    QCOMPARE(said.value("free-sent"), QStringLiteral("1"));
    QCOMPARE(said.value("status"), mac + QStringLiteral(" now answers at ") + free + u'.');
    QCOMPARE(said.value("listed-at"), free);

    // On the wire: the three set-network frames of the second change only,
    // each for the free address.
    QFile heard(dump);
    QVERIFY(heard.open(QIODevice::ReadOnly));
    QList<QByteArray> commands;
    for (const QByteArray &line : heard.readAll().split('\n')) {
        if (line.startsWith("raw ") && line.contains("08060001ea07"))
            commands.append(line);
    }
    QCOMPARE(commands.size(), 3);
    for (const QByteArray &line : std::as_const(commands))
        QVERIFY2(line.contains("0ad3004d"), line.constData());   // 10.211.0.77
}

QProcess *tst_ProgramEndToEnd::startHelper(const QString &space, const QString &program,
                                           const QStringList &arguments, const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(ipTool, QStringList{QStringLiteral("netns"), QStringLiteral("exec"), space, program} + arguments);
    // Running from here on, not Starting: a helper found at work (a window
    // manager whose window is already there) before the start was reported
    // would otherwise look as if it had never run.
    process->waitForStarted(CommandTimeout);
    QProcess *started = process.get();
    processes.push_back(std::move(process));
    return started;
}

bool tst_ProgramEndToEnd::xdotool(const QString &space, const QProcessEnvironment &display,
                                  const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(display);
    process.start(ipTool, QStringList{QStringLiteral("netns"), QStringLiteral("exec"), space,
                                      QStringLiteral("xdotool")} + arguments);
    if (!process.waitForFinished(CommandTimeout)) {
        process.kill();
        process.waitForFinished(CommandTimeout);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray tst_ProgramEndToEnd::findWindow(const QString &space, const QProcessEnvironment &display,
                                           const QString &title)
{
    QByteArray ids;
    // By class: the program's windows; then by their exact titles, the
    // chooser "netkite" and the main window "Netkite".
    const QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                             QStringLiteral("netkite")};
    if (!xdotool(space, display, search, &ids))
        return {};
    for (QByteArray id : ids.split('\n')) {
        id = id.trimmed();
        QByteArray name;
        if (!id.isEmpty() && xdotool(space, display, {QStringLiteral("getwindowname"), QString::fromLatin1(id)}, &name)
            && name.trimmed() == title.toUtf8())
            return id;
    }
    return {};
}

void tst_ProgramEndToEnd::startDesktop(const QString &space, const QString &home)
{
    for (const char *tool : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            SKIP_OR_FAIL_IN_CI(QStringLiteral("no %1 on this machine").arg(QLatin1String(tool)).toUtf8());
    }
    // A desktop of its own: nothing of the environment the tests run in (a
    // data or configuration search path without openbox's themes, a session
    // manager, a display, a locale) decides whether it comes up. Only the
    // search path for programs and the sanitizers' settings pass.
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    desktop = QProcessEnvironment();
    for (const QString &name : inherited.keys()) {
        if (name == QLatin1String("PATH") || name == QLatin1String("LD_LIBRARY_PATH")
            || name.endsWith(QLatin1String("SAN_OPTIONS")))
            desktop.insert(name, inherited.value(name));
    }
    desktop.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    desktop.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    desktop.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
    QProcess *xserver = startHelper(space, QStringLiteral("Xvfb"),
                                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                     QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                                     QStringLiteral("0"), QStringLiteral("1280x800x24")},
                                    desktop);
    QVERIFY(QTest::qWaitFor([&] { return xserver->canReadLine() || xserver->state() == QProcess::NotRunning; },
                            CommandTimeout));
    const QByteArray displayNumber = xserver->readLine().trimmed();
    QVERIFY2(!displayNumber.isEmpty(), "Xvfb did not start");
    desktop.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(displayNumber));
    desktop.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    desktop.insert(QStringLiteral("HOME"), home);
    desktop.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    desktop.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    desktop.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    desktop.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    // The single-instance channel lives in the temporary directory: one of
    // its own, so that a Netkite running elsewhere on the machine is not it.
    desktop.insert(QStringLiteral("TMPDIR"), home);
    // The window says when both workers have stopped.
    desktop.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("netkite.ui.debug=true"));
    // The server takes clients before the window manager comes: a display
    // that refuses them is told as such, not as a window manager's end.
    QVERIFY2(QTest::qWaitFor([&] { return xdotool(space, desktop, {QStringLiteral("getdisplaygeometry")}); },
                             CommandTimeout),
             qPrintable(QStringLiteral("the X server on :%1 takes no clients (%2): %3")
                            .arg(QString::fromLatin1(displayNumber),
                                 xserver->state() == QProcess::Running ? QStringLiteral("running")
                                                                       : QStringLiteral("ended"),
                                 QString::fromLocal8Bit(xserver->readAllStandardError()))));
    // A window mapped while the window manager is still starting may never
    // show: the program starts once the manager runs.
    // Once in a long while openbox ends at once on a loaded machine: it is
    // started again, and every end is told (openbox writes its messages to
    // stdout and its log) if none of the starts holds.
    QString ends;
    bool managed = false;
    for (int attempt = 0; attempt < 3 && !managed; ++attempt) {
        // --sm-disable: a session manager in the inherited environment is
        // not this desktop's.
        QProcess *windowManager = startHelper(space, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, desktop);
        managed = QTest::qWaitFor(
            [&] {
                return windowManager->state() == QProcess::NotRunning
                    || xdotool(space, desktop,
                               {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("openbox")});
            },
            InsideTimeout)
            && windowManager->state() == QProcess::Running;
        if (!managed && windowManager->state() == QProcess::NotRunning) {
            QFile log(home + QStringLiteral("/cache/openbox/openbox.log"));
            ends += QStringLiteral("openbox %1 %2; stdout: %3; stderr: %4; log: %5\n")
                        .arg(windowManager->exitStatus() == QProcess::CrashExit ? QStringLiteral("killed by signal")
                                                                                : QStringLiteral("ended with status"))
                        .arg(windowManager->exitCode())
                        .arg(QString::fromLocal8Bit(windowManager->readAllStandardOutput()).trimmed(),
                             QString::fromLocal8Bit(windowManager->readAllStandardError()).trimmed(),
                             log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()).trimmed()
                                                           : QStringLiteral("none"));
            qWarning().noquote() << ends.section(QLatin1Char('\n'), -2, -2);
        } else if (!managed) {
            break;
        }
    }
    QVERIFY2(managed, qPrintable(QStringLiteral("openbox did not start: %1 Xvfb: %2")
                                     .arg(ends, QString::fromLocal8Bit(xserver->readAllStandardError()))));
}

QProcess *tst_ProgramEndToEnd::startRealProgram(const QString &space, const QString &directory,
                                                const QStringList &arguments)
{
    // The program reads its search segments beside itself.
    const QString copy = directory + QStringLiteral("/netkite");
    if (!QFile::exists(copy)) {
        if (!QFile::copy(QStringLiteral(NETKITE_PROGRAM_PATH), copy)
            || !QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner))
            return nullptr;
        QFile conf(directory + QStringLiteral("/conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return nullptr;
        conf.write("[General]\nNetworkSegment=" + FirstUdpCard.toLatin1() + '#' + SweepEnd.toLatin1() + '\n');
    }
    QProcess *program = startHelper(space, copy, arguments, desktop);
    // Its stderr is read once it has ended; until then only peeked at.
    program->setReadChannel(QProcess::StandardError);
    return program->waitForStarted(CommandTimeout) ? program : nullptr;
}

QByteArray tst_ProgramEndToEnd::waitForWindow(const QString &space, const QString &title)
{
    QByteArray window;
    const bool shown = QTest::qWaitFor([&] { return !(window = findWindow(space, desktop, title)).isEmpty(); },
                                       InsideTimeout);
    return shown ? window : QByteArray();
}

QByteArray tst_ProgramEndToEnd::chooseLanguage(const QString &space)
{
    // The chooser's default button answers Return. A key that arrives
    // before the chooser has the focus is lost: pressed again while the
    // chooser is still there.
    QByteArray main;
    for (int attempt = 0; attempt < InsideTimeout / 2000 && main.isEmpty(); ++attempt) {
        const QByteArray chooser = findWindow(space, desktop, QStringLiteral("netkite"));
        if (!chooser.isEmpty())
            keyTo(space, chooser, QStringLiteral("Return"));
        if (QTest::qWaitFor([&] { return !(main = findWindow(space, desktop, QStringLiteral("Netkite"))).isEmpty(); },
                            2000))
            break;
    }
    return main;
}

bool tst_ProgramEndToEnd::keyTo(const QString &space, const QByteArray &window, const QString &key)
{
    return xdotool(space, desktop, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(window)})
        && xdotool(space, desktop, {QStringLiteral("key"), key});
}

// A host on the cards' side answers ARP for a raw card's address, and
// another address of the PC's network is heard on the wire: the card's row
// names the host, and the address suggested for it is neither.
void tst_ProgramEndToEnd::hostAtACardsAddress()
{
    QString programSide;
    QString cardSide;
    makeWire(QStringLiteral("nkarp-%1").arg(QCoreApplication::applicationPid()), &programSide, &cardSide);
    if (programSide.isEmpty())
        return;
    const QString mac = QStringLiteral("02-4e-4b-40-00-01");
    const QString cardAddress = QStringLiteral("192.168.1.100");
    QVERIFY(ip({QStringLiteral("-n"), cardSide, QStringLiteral("addr"), QStringLiteral("add"),
                cardAddress + QStringLiteral("/32"), QStringLiteral("dev"), QStringLiteral("nkB")}));
    QVERIFY(startSimulator(cardSide, {QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--no-udp"),
                                      QStringLiteral("--raw-interface"), QStringLiteral("nkB"),
                                      QStringLiteral("--first-ip"), cardAddress, QStringLiteral("--mask"),
                                      QStringLiteral("255.255.255.0"), QStringLiteral("--gateway"),
                                      QStringLiteral("192.168.1.1"), QStringLiteral("--mac-base"), mac}));
    const QString host = cardSideMac(cardSide);
    QVERIFY(!host.isEmpty());
    const QString named = QStringLiteral("A host answers ARP for this address too: %1.").arg(host);
    const QString suggested = QStringLiteral("for example to 10.211.0.3,");

    std::unique_ptr<QProcess> inside = startInNamespace(
        programSide, QCoreApplication::applicationFilePath(), {QStringLiteral("--inside-held"), mac, named, suggested});
    QProcess *program = inside.get();
    processes.push_back(std::move(inside));
    QVERIFY2(program->waitForStarted(CommandTimeout), qPrintable(program->errorString()));
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += program->readAllStandardOutput();
            return said.contains("listening\n") || program->state() == QProcess::NotRunning;
        },
        InsideTimeout));
    QVERIFY2(said.contains("listening\n"), program->readAllStandardError().constData());
    // The cards' side speaks from 10.211.0.2 once the raw search listens: it
    // asks for the PC's address, which it has to look up afresh.
    QVERIFY(ip({QStringLiteral("-n"), cardSide, QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("dev"),
                QStringLiteral("nkB")}));
    QProcess speak;
    speak.start(ipTool, {QStringLiteral("netns"), QStringLiteral("exec"), cardSide, QStringLiteral("bash"),
                         QStringLiteral("-c"), QStringLiteral("echo hello > /dev/udp/10.211.0.1/9")});
    QVERIFY(speak.waitForFinished(CommandTimeout));

    QVERIFY(program->waitForFinished(InsideTimeout + 30000));
    said += program->readAllStandardOutput();
    QByteArray tip;
    for (const QByteArray &line : said.split('\n')) {
        if (line.startsWith("tip "))
            tip = line.mid(4);
    }
    QCOMPARE(QString::fromUtf8(tip),
             named + QStringLiteral("|The address 192.168.1.100 is outside every network of this PC, so the card's "
                                    "web page cannot be opened from here. \"Configure NetWork\" can move it into the "
                                    "network of adapter nkA, ")
                 + suggested
                 + QStringLiteral(" which no card or host is known to hold; it is checked on the wire before it is "
                                  "used."));
    QCOMPARE(program->exitCode(), 0);
}

void tst_ProgramEndToEnd::realProgramClosesDuringExchanges()
{
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_PROGRAM_PATH)).isExecutable(), NETKITE_PROGRAM_PATH);
    QString programSide;
    QString cardSide;
    makeWire(QStringLiteral("nkexit-%1").arg(QCoreApplication::applicationPid()), &programSide, &cardSide);
    if (programSide.isEmpty())
        return;

    // Cards without their address in the search reply keep the raw worker in
    // its check-online and device-IP exchanges, tick after tick.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString dump = scratch.filePath(QStringLiteral("raw.dump"));
    QVERIFY(startSimulator(cardSide, {QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--no-udp"),
                                      QStringLiteral("--raw-interface"), QStringLiteral("nkB"),
                                      QStringLiteral("--first-ip"), QStringLiteral("10.211.0.20"),
                                      QStringLiteral("--mac-base"), RawMacBase, QStringLiteral("--serial-kind"),
                                      QStringLiteral("0"), QStringLiteral("--no-address-in-search"),
                                      QStringLiteral("--dump"), dump}));
    QVERIFY(startSimulator(cardSide, {QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--interface"),
                                      QStringLiteral("nkB"), QStringLiteral("--first-ip"), FirstUdpCard,
                                      QStringLiteral("--mac-base"), UdpMacBase}));

    startDesktop(programSide, scratch.path());
    if (QTest::currentTestFailed() || desktop.isEmpty())
        return;
    QProcess *netkite = startRealProgram(programSide, scratch.path(), {});
    QVERIFY(netkite != nullptr);

    QVERIFY2(!waitForWindow(programSide, QStringLiteral("netkite")).isEmpty(), netkite->peek(1 << 16).constData());
    const QByteArray window = chooseLanguage(programSide);
    QVERIFY2(!window.isEmpty(), netkite->peek(1 << 16).constData());

    // Close while the device-IP queries are going on.
    const auto queries = [&dump] {
        QFile file(dump);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("ea05")) : 0;
    };
    QVERIFY2(QTest::qWaitFor([&] { return queries() >= 4; }, InsideTimeout), "no device-IP exchanges seen");
    QVERIFY(keyTo(programSide, window, QStringLiteral("alt+F4")));

    QVERIFY2(netkite->waitForFinished(InsideTimeout), "the program did not end after its window was closed");
    const QByteArray errors = netkite->readAllStandardError();
    QVERIFY2(!errors.contains("AddressSanitizer") && !errors.contains("runtime error"), errors.constData());
    QVERIFY2(errors.contains("both workers stopped"), errors.constData());
    QCOMPARE(netkite->exitStatus(), QProcess::NormalExit);
    QCOMPARE(netkite->exitCode(), 0);
}

// A scale factor the toolkit cannot use (a negative one crashed under a
// window manager, zero hid every window) is refused: one line on stderr, the
// chooser and the window at scale 1, and a normal end.
void tst_ProgramEndToEnd::realProgramRefusesUnusableScale()
{
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_PROGRAM_PATH)).isExecutable(), NETKITE_PROGRAM_PATH);
    QString programSide;
    QString cardSide;
    makeWire(QStringLiteral("nkscale-%1").arg(QCoreApplication::applicationPid()), &programSide, &cardSide);
    if (programSide.isEmpty())
        return;
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    startDesktop(programSide, scratch.path());
    if (QTest::currentTestFailed() || desktop.isEmpty())
        return;

    for (const QString &scale : {QStringLiteral("-1"), QStringLiteral("0")}) {
        QProcess *netkite = startRealProgram(programSide, scratch.path(), {scale});
        QVERIFY(netkite != nullptr);
        QVERIFY2(!waitForWindow(programSide, QStringLiteral("netkite")).isEmpty(), netkite->peek(1 << 16).constData());
        const QByteArray window = chooseLanguage(programSide);
        QVERIFY2(!window.isEmpty(), netkite->peek(1 << 16).constData());
        QVERIFY(keyTo(programSide, window, QStringLiteral("alt+F4")));
        QVERIFY2(netkite->waitForFinished(InsideTimeout), qPrintable(scale));
        const QByteArray errors = netkite->readAllStandardError();
        const QByteArray refusal = "netkite: scale factor \"" + scale.toLatin1() + "\" refused: use a number from 0.5 to 4";
        QVERIFY2(errors.contains(refusal), errors.constData());
        QCOMPARE(netkite->exitStatus(), QProcess::NormalExit);
        QCOMPARE(netkite->exitCode(), 0);
    }
}

// A second start hands over to the running program before it asks anything:
// it ends at once, and the running program's language chooser stays the only
// question on the screen.
void tst_ProgramEndToEnd::secondStartAsksNothing()
{
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_PROGRAM_PATH)).isExecutable(), NETKITE_PROGRAM_PATH);
    // A namespace without a wire: neither start sends anything anywhere.
    const QString space = QStringLiteral("nktwice-%1").arg(QCoreApplication::applicationPid());
    if (!addNamespace(space))
        SKIP_OR_FAIL_IN_CI("cannot create network namespaces here");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        environment.insert(QLatin1String(name), scratch.path());

    QProcess *first = startHelper(space, QStringLiteral(NETKITE_PROGRAM_PATH), {}, environment);
    QCOMPARE(first->state(), QProcess::Running);
    // It takes requests once its channel is there; its chooser is open.
    const QString channel = scratch.filePath(QStringLiteral("app_id_netkite"));
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(channel); }, InsideTimeout), qPrintable(channel));

    QProcess *second = startHelper(space, QStringLiteral(NETKITE_PROGRAM_PATH), {}, environment);
    QVERIFY2(second->waitForFinished(CommandTimeout), "the second start waits for an answer instead of handing over");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
}

int main(int argc, char **argv)
{
    // Run again inside the program's namespace: the window, offscreen unless
    // a display is given.
    const std::pair<const char *, int (*)(const QStringList &)> insideModes[] = {
        {"--inside", runInside}, {"--inside-change", runInsideChange}, {"--inside-held", runInsideHeld}};
    for (const auto &[mode, run] : insideModes) {
        if (argc < 2 || qstrcmp(argv[1], mode) != 0)
            continue;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        registerRecArpMetaType();
        return run(QCoreApplication::arguments());
    }
    QCoreApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_ProgramEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program_endtoend.moc"
