// Installation of the packet-capture driver service against the in-memory
// registry and service manager: what is written, byte for byte, when the
// service is stopped and started, and that every handle is closed again.

#include "platform/installpacketdriver.h"
#include "platform/memoryservicecontrol.h"
#include "platform/unavailableservicecontrol.h"

#include <QByteArray>
#include <QStringList>
#include <QtTest>

namespace {

using State = ServiceControl::ServiceState;

// Forward slashes on purpose of the test: the expected driver paths below have backslashes, so the
// conversion is covered wherever AppDir is passed.
const QString AppDir = QStringLiteral("C:/Program Files/Netkite");
const QString Driver32 = QStringLiteral("C:\\Program Files\\Netkite\\32\\npf.sys");
const QString Driver64 = QStringLiteral("C:\\Program Files\\Netkite\\64\\npf.sys");
// Key paths carry no hive. Only the read of a value puts HKEY_LOCAL_MACHINE in front, as the call
// list in existingKey shows.
const QString NpfKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\NPF");
const QString SecurityKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\NPF\\Security");
const QString Npf = QStringLiteral("npf");

// The service's security descriptor, written out by hand.
const char DescriptorHex[] =
    // revision, control, owner / group / SACL / DACL offsets
    "01001480" "90000000" "9c000000" "14000000" "30000000"
    // SACL: header, audit ACE (failed access) 0xF01FF for S-1-1-0
    "02001c00" "01000000"
    "02801400" "ff010f00" "010100000000000100000000"
    // DACL: header, four allowed ACEs
    "02006000" "04000000"
    "00001400" "fd010200" "010100000000000512000000"
    "00001800" "ff010f00" "01020000000000052000000020020000"
    "00001400" "8d010200" "01010000000000050b000000"
    "00001800" "fd010200" "01020000000000052000000023020000"
    // owner and group: S-1-5-18
    "010100000000000512000000"
    "010100000000000512000000";

QByteArray imagePath(const QString &driver)
{
    return "\\??\\" + driver.toLatin1();
}

// "name type hex" for each value of the key, in its order.
QStringList valuesOf(const MemoryServiceControl::Key *key)
{
    QStringList values;
    // An absent key gives an empty list, just like a key without values; a test that must tell
    // them apart checks the pointer or keyPaths() as well.
    if (key != nullptr) {
        for (const auto &value : key->values)
            values.append(QStringLiteral("%1 %2 %3").arg(value.name).arg(int(value.type)).arg(QString(value.data.toHex())));
    }
    return values;
}

int callsStartingWith(const MemoryServiceControl &services, const QString &prefix)
{
    int count = 0;
    // A call is logged as text with its arguments, so the prefix decides how narrow the count is:
    // "sleep" takes every wait, "sleep 4" only those whose logged duration begins with 4.
    for (const QString &call : services.calls())
        count += call.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace

// The Linux backend, with every call noted on its way through.
class RecordingUnavailableServiceControl : public UnavailableServiceControl
{
public:
    // Mutable because lastError() is const and still has to be noted.
    mutable QStringList calls;

    // Each override notes the bare name first and then calls the base class by its qualified name,
    // which avoids calling itself again. An operation added to the interface needs an override
    // here too, or its use would not show up in the list.
    Handle regCreateKey(const QString &path, bool *created) override
    {
        calls << QStringLiteral("regCreateKey");
        return UnavailableServiceControl::regCreateKey(path, created);
    }
    bool regSetValue(Handle key, const QString &name, ValueType type, const QByteArray &data) override
    {
        calls << QStringLiteral("regSetValue");
        return UnavailableServiceControl::regSetValue(key, name, type, data);
    }
    bool regFlushKey(Handle key) override
    {
        calls << QStringLiteral("regFlushKey");
        return UnavailableServiceControl::regFlushKey(key);
    }
    void regCloseKey(Handle key) override
    {
        calls << QStringLiteral("regCloseKey");
        UnavailableServiceControl::regCloseKey(key);
    }
    QString readValueText(const QString &path, const QString &name) override
    {
        calls << QStringLiteral("readValueText");
        return UnavailableServiceControl::readValueText(path, name);
    }
    Handle openServiceManager() override
    {
        calls << QStringLiteral("openServiceManager");
        return UnavailableServiceControl::openServiceManager();
    }
    Handle openService(Handle manager, const QString &name) override
    {
        calls << QStringLiteral("openService");
        return UnavailableServiceControl::openService(manager, name);
    }
    Handle createKernelDriverService(Handle manager, const QString &name, const QString &displayName,
                                     const QByteArray &binaryPath) override
    {
        calls << QStringLiteral("createKernelDriverService");
        return UnavailableServiceControl::createKernelDriverService(manager, name, displayName, binaryPath);
    }
    bool controlService(Handle service, Control control, ServiceState *state) override
    {
        calls << QStringLiteral("controlService");
        return UnavailableServiceControl::controlService(service, control, state);
    }
    bool startService(Handle service) override
    {
        calls << QStringLiteral("startService");
        return UnavailableServiceControl::startService(service);
    }
    void closeServiceHandle(Handle handle) override
    {
        calls << QStringLiteral("closeServiceHandle");
        UnavailableServiceControl::closeServiceHandle(handle);
    }
    // An error query is noted like the other operations, so the one-entry list expected of this
    // backend also shows that the installer does not ask for the error.
    std::uint32_t lastError() const override
    {
        calls << QStringLiteral("lastError");
        return UnavailableServiceControl::lastError();
    }
    void sleep(int milliseconds) override
    {
        calls << QStringLiteral("sleep");
        UnavailableServiceControl::sleep(milliseconds);
    }
    bool isWow64() override
    {
        calls << QStringLiteral("isWow64");
        return UnavailableServiceControl::isWow64();
    }
};

// The tests go from the parts to the whole and back: descriptor and path first, then
// installPacketDriver on a missing, an existing and a refused key, then ensureDriverService and
// startDriverService alone. Each test makes its own backend, so no registry or service state
// passes from one row to the next. The usual pattern is to prepare the backend, make one call, and
// then check its state, its call log and its handles.
class TestInstallPacketDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void securityDescriptor();

    void driverPath_data();
    void driverPath();

    void freshInstall_data();
    void freshInstall();
    void freshInstallCallOrder();
    void securityKeyRefused();

    void existingKey_data();
    void existingKey();

    void withoutAdministrativeRights_data();
    void withoutAdministrativeRights();
    void unavailableBackendStopsAtFirstStep();

    void ensureService_data();
    void ensureService();

    void startService_data();
    void startService();

private:
    static void verifyHandlesClosed(const MemoryServiceControl &services);
};

// A failing QCOMPARE returns only from this helper, not from the test that called it. The callers
// have it as their last statement, so nothing runs on after a failure.
void TestInstallPacketDriver::verifyHandlesClosed(const MemoryServiceControl &services)
{
    // The list of open handles catches a missing close on any path, early returns included; the
    // count catches a handle used when it was not valid.
    QCOMPARE(services.openHandles(), QStringList());
    QCOMPARE(services.invalidHandleUses(), 0);
}

void TestInstallPacketDriver::securityDescriptor()
{
    const QByteArray descriptor = packetDriverSecurityDescriptor();
    // The size is checked first, so a missing or extra piece shows as a number. The hand-written
    // parts add up to it: 20 bytes of header, 28 of SACL, 96 of DACL, and 12 each for owner and
    // group.
    QCOMPARE(descriptor.size(), 168);
    QCOMPARE(descriptor.toHex(), QByteArray(DescriptorHex));
}

void TestInstallPacketDriver::driverPath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("wow64");
    QTest::addColumn<QString>("expected");

    QTest::newRow("32-bit system") << AppDir << false << Driver32;
    // The flag picks the subdirectory: 32 without WOW64, 64 with it. The rest of the path is the
    // same.
    QTest::newRow("32-bit process on 64-bit system") << AppDir << true << Driver64;
    QTest::newRow("backslashes kept") << QStringLiteral("D:\\Tools\\Netkite") << false
                                      << QStringLiteral("D:\\Tools\\Netkite\\32\\npf.sys");
}

void TestInstallPacketDriver::driverPath()
{
    QFETCH(QString, dir);
    QFETCH(bool, wow64);
    QFETCH(QString, expected);
    QCOMPARE(packetDriverPath(dir, wow64), expected);
}

// In every row the registry key is missing at the start. What varies is the driver variant and
// whether the service manager already knows the service.
void TestInstallPacketDriver::freshInstall_data()
{
    QTest::addColumn<bool>("wow64");
    QTest::addColumn<bool>("serviceKnown");

    QTest::newRow("32-bit, service created") << false << false;
    QTest::newRow("WOW64, service created") << true << false;
    // The registry key and the service are looked up separately, so a service can be known while
    // its key in this backend is absent. It must then be started without being created again.
    QTest::newRow("service already known, stopped") << false << true;
}

void TestInstallPacketDriver::freshInstall()
{
    QFETCH(bool, wow64);
    QFETCH(bool, serviceKnown);
    const QString driver = wow64 ? Driver64 : Driver32;

    MemoryServiceControl services;
    services.setWow64(wow64);
    if (serviceKnown)
        services.addService(Npf, driver.toLatin1(), State::Stopped);

    installPacketDriver(services, AppDir);

    const auto *key = services.key(NpfKey);
    QVERIFY(key != nullptr);
    // The key being new is what makes the installer write all six values; existingKey shows that
    // only ImagePath is touched otherwise.
    QVERIFY(key->created);
    QCOMPARE(key->flushes, 1);
    // Text is stored one byte per character without a closing NUL, so npf is 6e7066. Numbers are
    // four bytes with the low byte first, so 2 is 02000000.
    QCOMPARE(valuesOf(key), QStringList({
                                QStringLiteral("DisplayName 1 6e7066"),
                                QStringLiteral("ErrorControl 4 01000000"),
                                QStringLiteral("ImagePath 2 ") + QString(imagePath(driver).toHex()),
                                QStringLiteral("Start 4 02000000"),
                                QStringLiteral("TimestampMode 4 00000000"),
                                QStringLiteral("Type 4 01000000"),
                            }));

    const auto *security = services.key(SecurityKey);
    QVERIFY(security != nullptr);
    QVERIFY(security->created);
    QCOMPARE(security->flushes, 1);
    QCOMPARE(valuesOf(security), QStringList{QStringLiteral("Security 3 ") + DescriptorHex});

    auto *npf = services.service(Npf);
    QVERIFY(npf != nullptr);
    // A service the manager already knew is reused, not created a second time.
    QCOMPARE(npf->created, !serviceKnown);
    QCOMPARE(npf->displayName, Npf);
    QCOMPARE(npf->binaryPath, driver.toLatin1());
    QCOMPARE(npf->state, State::Running);
    // The service was stopped or absent at the start, so no stop is sent and no wait is needed;
    // one start is enough in all three rows.
    QCOMPARE(npf->stops, 0);
    QCOMPARE(npf->starts, 1);
    QCOMPARE(callsStartingWith(services, QStringLiteral("sleep")), 0);
    verifyHandlesClosed(services);
}

// The other tests look at the final state, which would be the same for many orders. This one pins
// the whole sequence: a close moved before a flush, or a service touched before its key is
// written, fails here.
void TestInstallPacketDriver::freshInstallCallOrder()
{
    MemoryServiceControl services;
    installPacketDriver(services, AppDir);

    const QString descriptor = QString::fromLatin1(DescriptorHex);
    // A key that was just created has no earlier ImagePath, so no readValueText appears. The
    // Security key is opened, flushed and closed while the NPF key is still open. The service part
    // then opens the manager twice, once to create the service and once to start it, and closes
    // the service handle before the manager each time.
    QCOMPARE(services.calls(), QStringList({
        "regCreateKey " + NpfKey,
        "isWow64",
        "regSetValue " + NpfKey + " DisplayName REG_SZ 6e7066",
        "regSetValue " + NpfKey + " ErrorControl REG_DWORD 01000000",
        "regSetValue " + NpfKey + " ImagePath REG_EXPAND_SZ " + QString(imagePath(Driver32).toHex()),
        "regSetValue " + NpfKey + " Start REG_DWORD 02000000",
        "regSetValue " + NpfKey + " TimestampMode REG_DWORD 00000000",
        "regSetValue " + NpfKey + " Type REG_DWORD 01000000",
        "regCreateKey " + SecurityKey,
        "regSetValue " + SecurityKey + " Security REG_BINARY " + descriptor,
        "regFlushKey " + SecurityKey,
        "regCloseKey " + SecurityKey,
        "regFlushKey " + NpfKey,
        "regCloseKey " + NpfKey,
        // ensure: unknown to the manager, so created
        "openServiceManager",
        "openService npf",
        "createKernelDriverService npf npf " + Driver32,
        "closeServiceHandle npf",
        "closeServiceHandle manager",
        // start: a stopped service refuses interrogation as not active
        "openServiceManager",
        "openService npf",
        "controlService npf interrogate",
        "startService npf",
        "controlService npf interrogate",
        "closeServiceHandle npf",
        "closeServiceHandle manager",
    }));
    verifyHandlesClosed(services);
}

// Losing the subkey costs only the descriptor: the six values of the main key are still written
// and the service still starts.
void TestInstallPacketDriver::securityKeyRefused()
{
    MemoryServiceControl services;
    // Only this path is refused. Called without an argument, as in withoutAdministrativeRights,
    // the refusal covers the main key too.
    services.denyKeyCreation(SecurityKey);

    installPacketDriver(services, AppDir);

    QCOMPARE(services.keyPaths(), QStringList{NpfKey});
    QCOMPARE(valuesOf(services.key(NpfKey)).size(), 6);
    const QStringList calls = services.calls();
    const auto refused = calls.indexOf("regCreateKey " + SecurityKey);
    // indexOf gives -1 when the call is absent, and index 0 belongs to the main key. The check
    // also keeps the next line from comparing the wrong entry.
    QVERIFY(refused > 0);
    // The next call is already the flush of the main key, so nothing was set, flushed or closed
    // through the refused handle.
    QCOMPARE(calls.at(refused + 1), "regFlushKey " + NpfKey);
    // The service is restarted all the same.
    QVERIFY(services.service(Npf) != nullptr);
    QCOMPARE(services.service(Npf)->state, State::Running);
    QCOMPARE(services.service(Npf)->starts, 1);
    verifyHandlesClosed(services);
}

// The rows settle when an existing ImagePath is left alone: it names the system-wide drivers
// directory, or it is exactly this program's path for the current system. Anything else is
// rewritten, and the service is then stopped if it runs and started again.
void TestInstallPacketDriver::existingKey_data()
{
    QTest::addColumn<QString>("current");   // null: no ImagePath value
    QTest::addColumn<int>("serviceState");  // 0: unknown to the manager
    QTest::addColumn<int>("pendingStop");
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<int>("stops");
    QTest::addColumn<int>("sleeps");

    // QtTest compares the type of each value with that of its column, so the states are turned
    // into int here before they go into int columns.
    const int running = State::Running;
    const int stopped = State::Stopped;
    const QString elsewhere = QStringLiteral("\\??\\C:\\Old\\Tool\\npf.sys");

    QTest::newRow("system-wide driver") << QStringLiteral("\\SystemRoot\\system32\\drivers\\npf.sys") << running << 0
                                        << false << 0 << 0;
    QTest::newRow("system-wide driver, full path")
        << QStringLiteral("\\??\\C:\\Windows\\system32\\drivers\\npf.sys") << running << 0 << false << 0 << 0;
    QTest::newRow("this program's driver") << QString::fromLatin1(imagePath(Driver32)) << running << 0 << false << 0
                                           << 0;
    // A path that is already right ends the work, even if the service is stopped: it is not
    // started, and it stays stopped.
    QTest::newRow("this program's driver, service stopped") << QString::fromLatin1(imagePath(Driver32)) << stopped
                                                            << 0 << false << 0 << 0;
    QTest::newRow("elsewhere, running") << elsewhere << running << 0 << true << 1 << 0;
    // The backend answers three interrogations with a pending stop, and each of them costs one
    // wait, so 3 in pendingStop gives 3 in sleeps.
    QTest::newRow("elsewhere, running, stops after 3 waits") << elsewhere << running << 3 << true << 1 << 3;
    QTest::newRow("elsewhere, stopped") << elsewhere << stopped << 0 << true << 0 << 0;
    QTest::newRow("elsewhere, service unknown") << elsewhere << 0 << 0 << true << 0 << 0;
    QTest::newRow("this program's driver in other case")
        << QStringLiteral("\\??\\c:\\program files\\netkite\\32\\npf.sys") << running << 0 << true << 1 << 0;
    // A null QString leaves the value out altogether. There is then nothing to recognise as right,
    // so the path is written.
    QTest::newRow("no ImagePath value") << QString() << running << 0 << true << 1 << 0;
    // The substring tests are case-sensitive.
    QTest::newRow("System32\\Drivers in other case") << QStringLiteral("\\SystemRoot\\System32\\Drivers\\npf.sys")
                                                      << running << 0 << true << 1 << 0;
    // The comparison is with the variant for this system, not with the program's directory, so the
    // 64 subdirectory counts as wrong here.
    QTest::newRow("this program's 64-bit driver on a 32-bit system")
        << QString::fromLatin1(imagePath(Driver64)) << running << 0 << true << 1 << 0;
}

void TestInstallPacketDriver::existingKey()
{
    QFETCH(QString, current);
    QFETCH(int, serviceState);
    QFETCH(int, pendingStop);
    QFETCH(bool, rewritten);
    QFETCH(int, stops);
    QFETCH(int, sleeps);

    MemoryServiceControl services;
    // This value makes the key exist in every row, including the one without an ImagePath, so the
    // installer finds a key it did not create.
    services.addValue(NpfKey, QStringLiteral("DisplayName"), ServiceControl::RegSz, "npf");
    if (!current.isNull())
        services.addValue(NpfKey, QStringLiteral("ImagePath"), ServiceControl::RegExpandSz, current.toLatin1());
    // State 0 means the manager does not know the service. For the other rows the returned entry
    // is changed in place to set how slowly it stops.
    if (serviceState != 0)
        services.addService(Npf, current.toLatin1(), State(serviceState)).pendingStopInterrogations = pendingStop;

    installPacketDriver(services, AppDir);

    const QStringList calls = services.calls();
    // regCreateKey serves for opening as well: it is the first call even though the key is there.
    // The WOW64 question comes before the read, and the expected path depends on its answer.
    QCOMPARE(calls.mid(0, 3), QStringList({
                                  "regCreateKey " + NpfKey,
                                  QStringLiteral("isWow64"),
                                  "readValueText HKEY_LOCAL_MACHINE\\" + NpfKey + " ImagePath",
                              }));
    const QString rewrite = "regSetValue " + NpfKey + " ImagePath REG_EXPAND_SZ " + QString(imagePath(Driver32).toHex());
    // mid() stops at the end of the list, so where nothing is rewritten it returns just the last
    // two of the five calls. The key is flushed in both cases.
    QCOMPARE(calls.mid(3, 3), rewritten ? QStringList({rewrite, "regFlushKey " + NpfKey, "regCloseKey " + NpfKey})
                                        : QStringList({"regFlushKey " + NpfKey, "regCloseKey " + NpfKey}));
    // One write at most: the other values of an existing key are neither corrected nor filled in.
    QCOMPARE(callsStartingWith(services, QStringLiteral("regSetValue")), rewritten ? 1 : 0);
    QCOMPARE(services.value(NpfKey, QStringLiteral("ImagePath")) != nullptr, rewritten || !current.isNull());
    // The Security subkey is not added to a key that was already there.
    QCOMPARE(services.keyPaths(), QStringList{NpfKey});
    QVERIFY(!services.key(NpfKey)->created);
    QCOMPARE(services.key(NpfKey)->flushes, 1);

    if (!rewritten) {
        QCOMPARE(calls.size(), 5);   // not even the service manager was opened
    } else {
        // The state is checked only after a rewrite, since that is the case in which the service
        // is touched. It must run at the end with exactly one start, whether it was running,
        // stopped or unknown before.
        QCOMPARE(services.value(NpfKey, QStringLiteral("ImagePath"))->data, imagePath(Driver32));
        const auto *npf = services.service(Npf);
        QVERIFY(npf != nullptr);
        QCOMPARE(npf->created, serviceState == 0);
        QCOMPARE(npf->state, State::Running);
        QCOMPARE(npf->stops, stops);
        QCOMPARE(npf->starts, 1);
    }
    // A service that was left alone must still be in the state the row gave it.
    if (serviceState != 0 && !rewritten)
        QCOMPARE(int(services.service(Npf)->state), serviceState);
    // Equal counts for both prefixes mean that no wait of another kind slipped in between.
    QCOMPARE(callsStartingWith(services, QStringLiteral("sleep 4")), sleeps);
    QCOMPARE(callsStartingWith(services, QStringLiteral("sleep")), sleeps);
    verifyHandlesClosed(services);
}

// Opening an existing key goes through the same call as creating one, so the refusal has to stop
// the installer in both rows.
void TestInstallPacketDriver::withoutAdministrativeRights_data()
{
    QTest::addColumn<bool>("existing");

    QTest::newRow("no key yet") << false;
    QTest::newRow("key pointing elsewhere, service running") << true;
}

void TestInstallPacketDriver::withoutAdministrativeRights()
{
    QFETCH(bool, existing);

    MemoryServiceControl services;
    const QByteArray elsewhere = "\\??\\C:\\Old\\npf.sys";
    if (existing) {
        services.addValue(NpfKey, QStringLiteral("ImagePath"), ServiceControl::RegExpandSz, elsewhere);
        services.addService(Npf, elsewhere, State::Running);
    }
    // The refusal comes after the key and service have been added, so the second row still has
    // something the installer could damage.
    services.denyKeyCreation();

    installPacketDriver(services, AppDir);

    // One call in all: after the refusal there is no handle to close, no value is read and the
    // service manager is not opened.
    QCOMPARE(services.calls(), QStringList{"regCreateKey " + NpfKey});
    if (existing) {
        QCOMPARE(services.keyPaths(), QStringList{NpfKey});
        QCOMPARE(valuesOf(services.key(NpfKey)), QStringList{"ImagePath 2 " + QString(elsewhere.toHex())});
        QCOMPARE(services.service(Npf)->state, State::Running);
        // The running service was not even asked for its state, let alone stopped.
        QCOMPARE(services.service(Npf)->interrogations, 0);
    } else {
        QCOMPARE(services.keyPaths(), QStringList());
        QCOMPARE(services.serviceNames(), QStringList());
    }
    verifyHandlesClosed(services);
}

// With this backend the first call already fails, and the installer must end there quietly. A
// second entry, even a close, would mean it went on without a key.
void TestInstallPacketDriver::unavailableBackendStopsAtFirstStep()
{
    RecordingUnavailableServiceControl services;
    installPacketDriver(services, AppDir);
    QCOMPARE(services.calls, QStringList{QStringLiteral("regCreateKey")});
}

// A result of 0 promises that the service is known and was found or taken to be stopped; -1 covers
// every failure. The columns up to stopError set up the backend, and the last four say what must
// come of it.
void TestInstallPacketDriver::ensureService_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<quint32>("managerError");
    QTest::addColumn<quint32>("createError");
    QTest::addColumn<int>("initialState");   // 0: unknown to the manager
    QTest::addColumn<int>("pendingStop");
    QTest::addColumn<quint32>("interrogateError");
    QTest::addColumn<bool>("stoppedAnswers");
    QTest::addColumn<quint32>("stopError");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("finalState");     // 0: still unknown
    QTest::addColumn<int>("stops");
    QTest::addColumn<int>("sleeps");

    const QByteArray path = Driver32.toLatin1();
    // These constants are quint32 to match the error columns. ErrorSuccess in such a column means
    // that the call is not made to fail.
    const quint32 ok = ServiceControl::ErrorSuccess;
    const quint32 denied = ServiceControl::ErrorAccessDenied;
    const int running = State::Running;
    const int stopped = State::Stopped;
    const int stopPending = State::StopPending;

    // name, path, manager, create, state, pending stop, interrogate, stopped answers, stop
    //   -> result, final state, stops, sleeps
    QTest::newRow("empty name") << QString() << path << ok << ok << 0 << 0 << ok << false << ok
                                << -1 << 0 << 0 << 0;
    QTest::newRow("empty path") << Npf << QByteArray() << ok << ok << 0 << 0 << ok << false << ok
                                << -1 << 0 << 0 << 0;
    QTest::newRow("manager refused") << Npf << path << denied << ok << 0 << 0 << ok << false << ok
                                     << -1 << 0 << 0 << 0;
    QTest::newRow("unknown: created") << Npf << path << ok << ok << 0 << 0 << ok << false << ok
                                      << 0 << stopped << 0 << 0;
    QTest::newRow("unknown: creation refused") << Npf << path << ok << denied << 0 << 0 << ok << false << ok
                                               << -1 << 0 << 0 << 0;
    // A stopped service refuses interrogation as not active. That refusal is counted as stopped,
    // so no stop is sent.
    QTest::newRow("stopped") << Npf << path << ok << ok << stopped << 0 << ok << false << ok
                             << 0 << stopped << 0 << 0;
    // Here the backend answers and reports the stopped state instead of refusing. Both ways of
    // learning it must lead to the same result.
    QTest::newRow("stopped, answering interrogation") << Npf << path << ok << ok << stopped << 0 << ok << true << ok
                                                      << 0 << stopped << 0 << 0;
    QTest::newRow("running, stops at once") << Npf << path << ok << ok << running << 0 << ok << false << ok
                                            << 0 << stopped << 1 << 0;
    // Nine answers say pending, each followed by a wait, and the tenth finds the service stopped.
    // This is the longest stop that still succeeds.
    QTest::newRow("running, stops after 9 waits") << Npf << path << ok << ok << running << 9 << ok << false << ok
                                                  << 0 << stopped << 1 << 9;
    QTest::newRow("running, stopped state answered") << Npf << path << ok << ok << running << 2 << ok << true << ok
                                                     << 0 << stopped << 1 << 2;
    // One pending answer more uses up the limit of 10 waits. The stop has been sent and is not
    // taken back, so the service is left in its pending state.
    QTest::newRow("running, 10 waits not enough") << Npf << path << ok << ok << running << 10 << ok << false << ok
                                                  << -1 << stopPending << 1 << 10;
    QTest::newRow("running, never stops") << Npf << path << ok << ok << running << -1 << ok << false << ok
                                          << -1 << stopPending << 1 << 10;
    // A refused stop ends the attempt at once: no waiting, and the service keeps running.
    QTest::newRow("stop refused") << Npf << path << ok << ok << running << 0 << ok << false << denied
                                  << -1 << running << 0 << 0;
    QTest::newRow("interrogation refused: taken as stopped") << Npf << path << ok << ok << running << 0 << denied
                                                             << false << ok << 0 << running << 0 << 0;
}

void TestInstallPacketDriver::ensureService()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    QFETCH(quint32, managerError);
    QFETCH(quint32, createError);
    QFETCH(int, initialState);
    QFETCH(int, pendingStop);
    QFETCH(quint32, interrogateError);
    QFETCH(bool, stoppedAnswers);
    QFETCH(quint32, stopError);
    QFETCH(int, result);
    QFETCH(int, finalState);
    QFETCH(int, stops);
    QFETCH(int, sleeps);

    MemoryServiceControl services;
    services.setManagerOpenError(managerError);
    services.setServiceCreationError(createError);
    // With state 0 no entry is added, so the remaining service columns of that row have no effect.
    if (initialState != 0) {
        // The reference matters: the lines below must change the entry inside the backend, not a
        // copy of it.
        auto &npf = services.addService(Npf, path, State(initialState));
        npf.pendingStopInterrogations = pendingStop;
        npf.interrogateError = interrogateError;
        npf.stoppedAnswersInterrogation = stoppedAnswers;
        npf.stopError = stopError;
    }

    QCOMPARE(ensureDriverService(services, name, path), result);

    // Empty arguments are turned down before the manager is opened, so the log must be empty.
    if (name.isEmpty() || path.isEmpty())
        QCOMPARE(services.calls(), QStringList());
    const auto *npf = services.service(Npf);
    QCOMPARE(npf != nullptr, finalState != 0);
    if (npf != nullptr) {
        QCOMPARE(int(npf->state), finalState);
        QCOMPARE(npf->stops, stops);
        // This function only prepares the service; starting it is left to startDriverService.
        QCOMPARE(npf->starts, 0);
        QCOMPARE(npf->binaryPath, path);
        // Created is true only for a service that was unknown at first, so a known one has not
        // been replaced by a new entry.
        QCOMPARE(npf->created, initialState == 0);
    }
    QCOMPARE(callsStartingWith(services, QStringLiteral("sleep 4")), sleeps);
    QCOMPARE(callsStartingWith(services, QStringLiteral("sleep")), sleeps);
    verifyHandlesClosed(services);
}

// Starting has two phases, each with its own interrogations: first the service is created or
// brought to a stop as in ensureService, then it is started and watched until it runs. The sleeps
// column adds up the waits of both.
void TestInstallPacketDriver::startService_data()
{
    QTest::addColumn<quint32>("managerError");
    QTest::addColumn<int>("initialState");   // 0: unknown to the manager
    QTest::addColumn<int>("pendingStop");
    QTest::addColumn<int>("pendingStart");
    QTest::addColumn<quint32>("interrogateError");
    QTest::addColumn<int>("failingInterrogations");   // -1: all
    QTest::addColumn<quint32>("startError");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("finalState");     // 0: still unknown
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("sleeps");

    const quint32 ok = ServiceControl::ErrorSuccess;
    const quint32 denied = ServiceControl::ErrorAccessDenied;
    const quint32 notActive = ServiceControl::ErrorServiceNotActive;
    const quint32 fileNotFound = 2;
    const int running = State::Running;
    const int stopped = State::Stopped;
    const int stopPending = State::StopPending;
    const int startPending = State::StartPending;

    // manager, state, pending stop, pending start, interrogate error, failing interrogations, start
    //   -> result, final state, starts, sleeps
    QTest::newRow("manager refused") << denied << 0 << 0 << 0 << ok << -1 << ok
                                     << -1 << 0 << 0 << 0;
    // No separate call to ensureDriverService is needed beforehand: an unknown service is created
    // on the way.
    QTest::newRow("unknown: created and started") << ok << 0 << 0 << 0 << ok << -1 << ok
                                                  << 0 << running << 1 << 0;
    QTest::newRow("stopped: started") << ok << stopped << 0 << 0 << ok << -1 << ok
                                      << 0 << running << 1 << 0;
    // A running service is not accepted as it is. It is stopped first and started afresh, which is
    // why starts is 1.
    QTest::newRow("running: stopped, started again") << ok << running << 0 << 0 << ok << -1 << ok
                                                     << 0 << running << 1 << 0;
    // Two waits for the stop and three for the start make the 5.
    QTest::newRow("slow stop, slow start") << ok << running << 2 << 3 << ok << -1 << ok
                                           << 0 << running << 1 << 5;
    // The start has the same limit as the stop: nine pending answers still succeed, and ten, in
    // the next row, do not.
    QTest::newRow("runs after 9 waits") << ok << stopped << 0 << 9 << ok << -1 << ok
                                        << 0 << running << 1 << 9;
    QTest::newRow("10 waits not enough") << ok << stopped << 0 << 10 << ok << -1 << ok
                                         << -1 << startPending << 1 << 10;
    QTest::newRow("never runs") << ok << stopped << 0 << -1 << ok << -1 << ok
                                << -1 << startPending << 1 << 10;
    // All 10 waits belong to the stop. Its failure ends the call, so no start is sent to a service
    // that is still stopping.
    QTest::newRow("never stops: not started") << ok << running << -1 << 0 << ok << -1 << ok
                                              << -1 << stopPending << 0 << 10;
    // A refused start is reported at once, without waiting for a state that cannot come.
    QTest::newRow("start refused") << ok << stopped << 0 << 0 << ok << -1 << fileNotFound
                                   << -1 << stopped << 0 << 0;
    // The first phase takes the refusal as stopped, but the second starts the service only on the
    // not-active error. Access denied is a failure there, so starts stays 0.
    QTest::newRow("interrogation refused") << ok << stopped << 0 << 0 << denied << -1 << ok
                                           << -1 << stopped << 0 << 0;
    // The stop was skipped because its interrogation failed; the service runs.
    QTest::newRow("already running") << ok << running << 0 << 0 << denied << 1 << ok
                                     << 0 << running << 0 << 0;
    // Started, but never confirmed running by an interrogation.
    QTest::newRow("interrogation always not active") << ok << stopped << 0 << 0 << notActive << -1 << ok
                                                     << -1 << running << 1 << 10;
}

void TestInstallPacketDriver::startService()
{
    QFETCH(quint32, managerError);
    QFETCH(int, initialState);
    QFETCH(int, pendingStop);
    QFETCH(int, pendingStart);
    QFETCH(quint32, interrogateError);
    QFETCH(int, failingInterrogations);
    QFETCH(quint32, startError);
    QFETCH(int, result);
    QFETCH(int, finalState);
    QFETCH(int, starts);
    QFETCH(int, sleeps);

    const QByteArray path = Driver32.toLatin1();
    MemoryServiceControl services;
    services.setManagerOpenError(managerError);
    if (initialState != 0) {
        auto &npf = services.addService(Npf, path, State(initialState));
        npf.pendingStopInterrogations = pendingStop;
        npf.pendingStartInterrogations = pendingStart;
        npf.interrogateError = interrogateError;
        // Limits how many interrogations get the error above. With 1, only the first phase sees it
        // and the second gets a true answer, which is what the already-running row relies on.
        npf.failingInterrogations = failingInterrogations;
        npf.startError = startError;
    }

    QCOMPARE(startDriverService(services, Npf, path), result);

    const auto *npf = services.service(Npf);
    QCOMPARE(npf != nullptr, finalState != 0);
    if (npf != nullptr) {
        // State and result can differ: in the last row the service runs, yet the result is -1
        // because no interrogation confirmed it.
        QCOMPARE(int(npf->state), finalState);
        QCOMPARE(npf->starts, starts);
    }
    QCOMPARE(callsStartingWith(services, QStringLiteral("sleep 4")), sleeps);
    QCOMPARE(callsStartingWith(services, QStringLiteral("sleep")), sleeps);
    verifyHandlesClosed(services);
}

// This macro defines main(), as the one in the frame codec test does, so the two tests have to be
// built as separate programs.
QTEST_GUILESS_MAIN(TestInstallPacketDriver)
#include "tst_installpacketdriver.moc"
