// The single-instance guard between real processes: each instance is a
// netkite-singleinstance-probe under an application name of this run's own,
// and the test speaks the activation protocol itself as a local client.

#include "app/ea_singleapplication.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int Timeout = 10000;

// The probe's lines go to a file, not a pipe: under Wine a pipe from a child
// that stays quiet for a while may never report what it writes later.
class Probe
{
public:
    explicit Probe(const QString &name, const QStringList &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        outputPath = folder.filePath(QStringLiteral("probe.out"));
        process.setStandardOutputFile(outputPath);
        process.start(QStringLiteral(NETKITE_SINGLEINSTANCE_PROBE_PATH), QStringList{name} + extra);
    }

    ~Probe()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(Timeout);
        }
    }

    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    QStringList lines() const
    {
        QFile file(outputPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Text-mode output on Windows ends its lines with CR LF.
        return QString::fromLatin1(file.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'),
                                                                                     Qt::SkipEmptyParts);
    }
    int count(const QString &line) const { return int(lines().count(line)); }

    QProcess process;

private:
    QTemporaryDir folder;
    QString outputPath;
};

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void secondStartActivatesTheFirst();
    void otherRequestsActivateNothing_data();
    void otherRequestsActivateNothing();
    void silentClientIsDropped();
    void staleEntryOfKilledInstance();

private:
    // requestWaitMs: the time a client has to send its request, when not
    // the program's own second.
    std::unique_ptr<Probe> startFirst(int requestWaitMs = -1);
    bool request(qint32 value, QLocalSocket *socket);

    QString name;        // this test's application name
    QString serverName;
};

void tst_SingleInstance::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_SINGLEINSTANCE_PROBE_PATH)).isExecutable(),
             NETKITE_SINGLEINSTANCE_PROBE_PATH);
}

void tst_SingleInstance::init()
{
    static int sequence = 0;
    name = QStringLiteral("nkprobe-%1-%2").arg(QCoreApplication::applicationPid()).arg(++sequence);
    serverName = EA_SingleApplication::serverNameFor(name);
    QCOMPARE(serverName, QStringLiteral("app_id_") + name);
}

void tst_SingleInstance::cleanup()
{
    // Killed instances leave their entry behind.
    QLocalServer::removeServer(serverName);
}

std::unique_ptr<Probe> tst_SingleInstance::startFirst(int requestWaitMs)
{
    auto probe = std::make_unique<Probe>(
        name, requestWaitMs < 0 ? QStringList{} : QStringList{QString::number(requestWaitMs)});
    if (!probe->process.waitForStarted(Timeout))
        return nullptr;
    const bool answered = QTest::qWaitFor(
        [&] { return !probe->lines().isEmpty() || probe->process.state() == QProcess::NotRunning; }, Timeout);
    if (!answered || probe->lines() != QStringList{QStringLiteral("first")})
        return nullptr;
    return probe;
}

// Connects as a later start would and sends value, unless value is negative
// (then it sends nothing).
bool tst_SingleInstance::request(qint32 value, QLocalSocket *socket)
{
    socket->connectToServer(serverName);
    if (!socket->waitForConnected(Timeout))
        return false;
    if (value < 0)
        return true;
    QDataStream stream(socket);
    stream << value;
    return socket->waitForBytesWritten(Timeout);
}

void tst_SingleInstance::secondStartActivatesTheFirst()
{
    std::unique_ptr<Probe> first = startFirst();
    QVERIFY(first);

    Probe second(name);
    QVERIFY(second.process.waitForFinished(Timeout));
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    QCOMPARE(second.lines(), QStringList{QStringLiteral("running")});

    QTRY_COMPARE_WITH_TIMEOUT(first->count(QStringLiteral("activated")), 1, Timeout);
    // One request more: once it is answered, any second answer to the start
    // above would have shown too.
    QLocalSocket client;
    QVERIFY(request(1, &client));
    QTRY_COMPARE_WITH_TIMEOUT(first->count(QStringLiteral("activated")), 2, Timeout);
    QCOMPARE(first->process.state(), QProcess::Running);
}

void tst_SingleInstance::otherRequestsActivateNothing_data()
{
    QTest::addColumn<qint32>("value");
    QTest::newRow("2") << qint32(2);
    QTest::newRow("0") << qint32(0);
    QTest::newRow("-1") << qint32(-1);
}

void tst_SingleInstance::otherRequestsActivateNothing()
{
    QFETCH(qint32, value);
    std::unique_ptr<Probe> first = startFirst();
    QVERIFY(first);

    QLocalSocket client;
    client.connectToServer(serverName);
    QVERIFY(client.waitForConnected(Timeout));
    QDataStream stream(&client);
    stream << value;
    QVERIFY(client.waitForBytesWritten(Timeout));
    // The first instance reads the value and closes the connection.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, Timeout);

    QLocalSocket sentinel;
    QVERIFY(request(1, &sentinel));
    QTRY_COMPARE_WITH_TIMEOUT(first->count(QStringLiteral("activated")), 1, Timeout);
    QCOMPARE(first->lines(), (QStringList{QStringLiteral("first"), QStringLiteral("activated")}));
}

void tst_SingleInstance::silentClientIsDropped()
{
    // The silent client is waited for longer than the program's second, so
    // that a loaded machine answers the other request well inside it.
    constexpr int RequestWaitMs = 8000;
    std::unique_ptr<Probe> first = startFirst(RequestWaitMs);
    QVERIFY(first);

    QElapsedTimer sinceConnect;
    sinceConnect.start();
    QLocalSocket silent;
    QVERIFY(request(-1, &silent));

    // While the silent client is still waited for, the first instance
    // answers another request.
    QLocalSocket other;
    QVERIFY(request(1, &other));
    QTRY_COMPARE_WITH_TIMEOUT(first->count(QStringLiteral("activated")), 1, Timeout);
    QCOMPARE(silent.state(), QLocalSocket::ConnectedState);

    // It is given its time, then dropped (a coarse timer may fire up to 5 %
    // early).
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, RequestWaitMs + Timeout);
    QVERIFY2(sinceConnect.elapsed() >= RequestWaitMs * 9 / 10, qPrintable(QString::number(sinceConnect.elapsed())));

    QLocalSocket sentinel;
    QVERIFY(request(1, &sentinel));
    QTRY_COMPARE_WITH_TIMEOUT(first->count(QStringLiteral("activated")), 2, Timeout);
    QCOMPARE(first->lines().size(), 3);
}

void tst_SingleInstance::staleEntryOfKilledInstance()
{
    std::unique_ptr<Probe> crashed = startFirst();
    QVERIFY(crashed);
    crashed->process.kill();
    QVERIFY(crashed->process.waitForFinished(Timeout));
#ifndef Q_OS_WIN
    // A local socket's file outlives its process; a Windows named pipe does
    // not, so there the entry goes with the process.
    const QString entry = QDir(QDir::tempPath()).filePath(serverName);
    QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
#endif

    std::unique_ptr<Probe> next = startFirst();
    QVERIFY(next);
    QLocalSocket client;
    QVERIFY(request(1, &client));
    QTRY_COMPARE_WITH_TIMEOUT(next->count(QStringLiteral("activated")), 1, Timeout);

    // And a later start finds it.
    Probe later(name);
    QVERIFY(later.process.waitForFinished(Timeout));
    QCOMPARE(later.lines(), QStringList{QStringLiteral("running")});
    QTRY_COMPARE_WITH_TIMEOUT(next->count(QStringLiteral("activated")), 2, Timeout);
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
