// The Windows backends against the system itself: registry and service
// manager (run in a throwaway Wine prefix by scripts/windows/test.sh; every
// key and service made here is deleted again, and no driver file exists),
// the installation of the capture driver's service through them, the
// adapter list, and the factory access code's system-wide file.

#include "core/factoryaccess.h"
#include "platform/installpacketdriver.h"
#include "platform/windowsadapterenumerator.h"
#include "platform/windowsservicecontrol.h"
#include "protocol/recarp.h"
#include "requiredinci.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <windows.h>

namespace {

const QString TestKey = QStringLiteral("SOFTWARE\\NetkiteTest");
const QString NpfKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\NPF");
// Nothing is ever installed from here: the folder does not exist.
const QString AppDir = QStringLiteral("C:/netkite-test-no-such-folder");

QString uniqueServiceName()
{
    return QStringLiteral("nktest%1").arg(GetCurrentProcessId());
}

void deleteTree(const QString &path)
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t *>(path.utf16()));
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t *>(path.utf16()));
}

bool keyExists(const QString &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t *>(path.utf16()), 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void deleteService(const QString &name)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr)
        return;
    if (SC_HANDLE service = OpenServiceW(manager, reinterpret_cast<const wchar_t *>(name.utf16()), SERVICE_ALL_ACCESS)) {
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

} // namespace

class tst_WindowsPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void registryKeysAndValues();
    void kernelDriverService();
    void installsTheDriverService();
    void adapterList();
    void factoryAccessFileUnderProgramData();
};

void tst_WindowsPlatform::cleanup()
{
    deleteTree(TestKey);
    deleteService(uniqueServiceName());
}

void tst_WindowsPlatform::registryKeysAndValues()
{
    WindowsServiceControl services;
    bool created = false;
    ServiceControl::Handle key = services.regCreateKey(TestKey + QStringLiteral("\\Values"), &created);
    QVERIFY(key != 0);
    QVERIFY(created);
    QVERIFY(services.regSetValue(key, QStringLiteral("Text"), ServiceControl::RegSz, "npf"));
    QVERIFY(services.regSetValue(key, QStringLiteral("Path"), ServiceControl::RegExpandSz, "\\??\\C:\\x\\32\\npf.sys"));
    QVERIFY(services.regSetValue(key, QStringLiteral("Number"), ServiceControl::RegDword,
                                 QByteArray::fromHex("02000000")));
    QVERIFY(services.regSetValue(key, QStringLiteral("Bytes"), ServiceControl::RegBinary,
                                 packetDriverSecurityDescriptor()));
    QVERIFY(services.regFlushKey(key));
    services.regCloseKey(key);
    QCOMPARE(services.lastError(), std::uint32_t(ServiceControl::ErrorSuccess));

    // Opened again, not created; the values read back through the settings
    // layer and the system's own call.
    key = services.regCreateKey(TestKey + QStringLiteral("\\Values"), &created);
    QVERIFY(key != 0);
    QVERIFY(!created);
    services.regCloseKey(key);
    const QString settingsPath = QStringLiteral("HKEY_LOCAL_MACHINE\\") + TestKey + QStringLiteral("\\Values");
    QCOMPARE(services.readValueText(settingsPath, QStringLiteral("Text")), QStringLiteral("npf"));
    QCOMPARE(services.readValueText(settingsPath, QStringLiteral("Path")), QStringLiteral("\\??\\C:\\x\\32\\npf.sys"));
    QCOMPARE(services.readValueText(settingsPath, QStringLiteral("Number")), QStringLiteral("2"));
    QCOMPARE(services.readValueText(settingsPath, QStringLiteral("Absent")), QString());

    BYTE data[512] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const QString keyPath = TestKey + QStringLiteral("\\Values");
    QCOMPARE(RegGetValueW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t *>(keyPath.utf16()), L"Bytes",
                          RRF_RT_ANY, &type, data, &size),
             LONG(ERROR_SUCCESS));
    QCOMPARE(type, DWORD(REG_BINARY));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), int(size)), packetDriverSecurityDescriptor());
}

void tst_WindowsPlatform::kernelDriverService()
{
    WindowsServiceControl services;
    const QString name = uniqueServiceName();
    const ServiceControl::Handle manager = services.openServiceManager();
    QVERIFY(manager != 0);
    QCOMPARE(services.openService(manager, name), ServiceControl::Handle(0));
    QCOMPARE(services.lastError(), std::uint32_t(ServiceControl::ErrorServiceDoesNotExist));

    const QByteArray path = "\\??\\C:\\netkite-test-no-such-folder\\32\\" + name.toLatin1() + ".sys";
    const ServiceControl::Handle service = services.createKernelDriverService(manager, name, name, path);
    QVERIFY(service != 0);
    // The name is taken now.
    QCOMPARE(services.createKernelDriverService(manager, name, name, path), ServiceControl::Handle(0));
    QCOMPARE(services.lastError(), std::uint32_t(1073));
    // A stopped service refuses interrogation as "not active".
    ServiceControl::ServiceState state = ServiceControl::Running;
    QVERIFY(!services.controlService(service, ServiceControl::ControlInterrogate, &state));
    QCOMPARE(services.lastError(), std::uint32_t(ServiceControl::ErrorServiceNotActive));
    services.closeServiceHandle(service);

    const ServiceControl::Handle opened = services.openService(manager, name);
    QVERIFY(opened != 0);
    services.closeServiceHandle(opened);
    services.closeServiceHandle(manager);
    QVERIFY(!services.isWow64());
}

void tst_WindowsPlatform::installsTheDriverService()
{
    // The prefix is the test's own: no such service or key is there before.
    deleteService(QStringLiteral("npf"));
    deleteTree(NpfKey);
    WindowsServiceControl services;
    installPacketDriver(services, AppDir);

    const QString settingsPath = QStringLiteral("HKEY_LOCAL_MACHINE\\") + NpfKey;
    QSettings entry(settingsPath, QSettings::NativeFormat);
    // The service manager may have rewritten the entry when it created the
    // service; the path stays the one given.
    QVERIFY2(entry.value(QStringLiteral("ImagePath")).toString().contains(
                 QStringLiteral("C:\\netkite-test-no-such-folder\\32\\npf.sys")),
             qPrintable(entry.value(QStringLiteral("ImagePath")).toString()));
    QCOMPARE(entry.value(QStringLiteral("Type")).toInt(), 1);
    QVERIFY(keyExists(NpfKey + QStringLiteral("\\Security")));

    // The service exists; it could not start, as its file does not exist.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    QVERIFY(manager != nullptr);
    SC_HANDLE service = OpenServiceW(manager, L"npf", SERVICE_ALL_ACCESS);
    QVERIFY(service != nullptr);
    SERVICE_STATUS status{};
    QVERIFY(QueryServiceStatus(service, &status));
    QVERIFY(status.dwCurrentState != SERVICE_RUNNING);
    QVERIFY(DeleteService(service));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    deleteTree(NpfKey);
    QVERIFY(!keyExists(NpfKey));
}

void tst_WindowsPlatform::adapterList()
{
    // scripts/windows/test.sh gives the namespace one adapter and names its
    // MAC and address; elsewhere only the shape of the list is checked, and
    // the test is skipped (failed in CI).
    WindowsAdapterEnumerator enumerator;
    QList<AdapterInfo> adapters;
    const bool any = enumerator.queryAdapters(adapters);
    QCOMPARE(any, !adapters.isEmpty());
    for (const AdapterInfo &adapter : std::as_const(adapters)) {
        QVERIFY(!adapter.name.isEmpty());
        QVERIFY(!adapter.displayName.isEmpty());
        for (const AdapterSubnet &subnet : adapter.subnets)
            QVERIFY(subnet.address != 0);
    }
    const QByteArray expectedMac = qgetenv("NETKITE_TEST_ADAPTER_MAC");
    if (expectedMac.isEmpty())
        SKIP_OR_FAIL_IN_CI("NETKITE_TEST_ADAPTER_MAC is not set: the adapter to look for is unknown "
                           "(scripts/windows/test.sh sets it)");
    const QByteArray expectedAddress = qgetenv("NETKITE_TEST_ADAPTER_ADDRESS");
    bool seen = false;
    for (const AdapterInfo &adapter : std::as_const(adapters)) {
        if (macBytesToText(adapter.mac.data()).compare(QString::fromLatin1(expectedMac), Qt::CaseInsensitive) != 0)
            continue;
        seen = true;
        QCOMPARE(adapter.ipAddress, expectedAddress);
        QVERIFY(adapter.index != 0);
        QCOMPARE(adapter.subnets.size(), 1);
        QCOMPARE(adapter.subnets.constFirst().mask, 0xffffff00u);
    }
    QVERIFY2(seen, expectedMac.constData());
}

// An administrator puts the code into %ProgramData%\Netkite\factory.ini (the
// throwaway prefix's own); the login reads it from there.
void tst_WindowsPlatform::factoryAccessFileUnderProgramData()
{
    const QString programData = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData"));
    QVERIFY(!programData.isEmpty());
    const QString expected = programData + QStringLiteral("/Netkite/factory.ini");
    QCOMPARE(QDir::cleanPath(factoryAccessFilePath()).toLower(), QDir::cleanPath(expected).toLower());

    QVERIFY(QDir().mkpath(programData + QStringLiteral("/Netkite")));
    QFile file(expected);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\r\naccessCode=nk-windows-code\r\n");
    file.close();
    const auto removeFile = qScopeGuard([&] { QFile::remove(expected); });
    QVERIFY(factoryAccessCodeAccepted(QStringLiteral("nk-windows-code")));
    QVERIFY(!factoryAccessCodeAccepted(QStringLiteral("nk-windows-cod")));
    QCOMPARE(factoryAccessCode(), QStringLiteral("nk-windows-code"));
}

QTEST_GUILESS_MAIN(tst_WindowsPlatform)
#include "tst_windowsplatform.moc"
