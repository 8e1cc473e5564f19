#include "platform/installpacketdriver.h"

#include "platform/servicecontrol.h"

#include <cstdint>
#include <initializer_list>

namespace {

const QString ServiceName = QStringLiteral("npf");
const QString ServiceKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\NPF");
const QString SecurityKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\NPF\\Security");
const QString ServiceKeySettingsPath = QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NPF");
// An ImagePath with this in it belongs to a system-wide installation of the
// driver, which is left alone.
const QString SystemDriverFile = QStringLiteral("system32\\drivers\\npf.sys");

// The stop and the start are each given at most this many 4 ms waits, so the
// worker's construction is never held up for long.
constexpr int WaitRounds = 10;
constexpr int WaitMs = 4;

// Self-relative security descriptor pieces (all numbers little-endian).
constexpr std::uint8_t SecurityRevision = 1;
constexpr std::uint16_t SelfRelativeDaclSaclPresent = 0x8014;
constexpr std::uint8_t AclRevision = 2;
constexpr std::uint8_t AccessAllowedAce = 0;
constexpr std::uint8_t SystemAuditAce = 2;
constexpr std::uint8_t FailedAccessAuditFlag = 0x80;
constexpr int SecurityHeaderSize = 20;
constexpr int AclHeaderSize = 8;

void appendLe16(QByteArray &bytes, std::uint16_t value)
{
    bytes += char(value & 0xff);
    bytes += char(value >> 8);
}

void appendLe32(QByteArray &bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char((value >> shift) & 0xff);
}

QByteArray dword(std::uint32_t value)
{
    QByteArray bytes;
    appendLe32(bytes, value);
    return bytes;
}

// Revision 1, sub-authority count, 6-byte big-endian identifier authority,
// then the sub-authorities.
QByteArray sid(std::uint8_t authority, std::initializer_list<std::uint32_t> subAuthorities)
{
    QByteArray bytes;
    bytes += char(1);
    bytes += char(subAuthorities.size());
    bytes += QByteArray(5, '\0');
    bytes += char(authority);
    for (const std::uint32_t sub : subAuthorities)
        appendLe32(bytes, sub);
    return bytes;
}

// Type, flags, size of the whole ACE, access mask, SID.
QByteArray ace(std::uint8_t type, std::uint8_t flags, std::uint32_t mask, const QByteArray &trustee)
{
    QByteArray bytes;
    bytes += char(type);
    bytes += char(flags);
    appendLe16(bytes, std::uint16_t(8 + trustee.size()));
    appendLe32(bytes, mask);
    return bytes + trustee;
}

// Revision, padding, size of the whole ACL, ACE count, padding, the ACEs.
QByteArray acl(std::initializer_list<QByteArray> aces)
{
    QByteArray body;
    for (const QByteArray &entry : aces)
        body += entry;
    QByteArray bytes;
    bytes += char(AclRevision);
    bytes += char(0);
    appendLe16(bytes, std::uint16_t(AclHeaderSize + body.size()));
    appendLe16(bytes, std::uint16_t(aces.size()));
    appendLe16(bytes, 0);
    return bytes + body;
}

// Waits for a stop already requested: at most WaitRounds interrogations. An
// interrogation that fails counts as stopped, as a stopped service refuses it.
int awaitStopped(ServiceControl &services, ServiceControl::Handle service)
{
    for (int round = 0; round < WaitRounds; ++round) {
        ServiceControl::ServiceState state = ServiceControl::Stopped;
        if (!services.controlService(service, ServiceControl::ControlInterrogate, &state)
            || state == ServiceControl::Stopped)
            return 0;
        services.sleep(WaitMs);
    }
    return -1;
}

int stopService(ServiceControl &services, ServiceControl::Handle service)
{
    ServiceControl::ServiceState state = ServiceControl::Stopped;
    if (!services.controlService(service, ServiceControl::ControlInterrogate, &state)
        || state == ServiceControl::Stopped)
        return 0;
    if (!services.controlService(service, ServiceControl::ControlStop, &state))
        return -1;
    return awaitStopped(services, service);
}

// A stopped service refuses interrogation with "not active"; any other
// refusal means the service cannot be controlled.
int runService(ServiceControl &services, ServiceControl::Handle service)
{
    ServiceControl::ServiceState state = ServiceControl::Stopped;
    if (services.controlService(service, ServiceControl::ControlInterrogate, &state)) {
        if (state == ServiceControl::Running)
            return 0;
    } else if (services.lastError() != ServiceControl::ErrorServiceNotActive) {
        return -1;
    }
    if (!services.startService(service))
        return -1;
    for (int round = 0; round < WaitRounds; ++round) {
        if (services.controlService(service, ServiceControl::ControlInterrogate, &state)
            && state == ServiceControl::Running)
            return 0;
        services.sleep(WaitMs);
    }
    return -1;
}

} // namespace

QString packetDriverPath(const QString &applicationDir, bool wow64)
{
    QString dir = applicationDir;
    dir.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return dir + (wow64 ? QStringLiteral("\\64\\npf.sys") : QStringLiteral("\\32\\npf.sys"));
}

QByteArray packetDriverSecurityDescriptor()
{
    const QByteArray localSystem = sid(5, {18});
    const QByteArray sacl = acl({ace(SystemAuditAce, FailedAccessAuditFlag, 0xF01FF, sid(1, {0}))});
    const QByteArray dacl = acl({
        ace(AccessAllowedAce, 0, 0x201FD, localSystem),
        ace(AccessAllowedAce, 0, 0xF01FF, sid(5, {32, 544})),
        ace(AccessAllowedAce, 0, 0x2018D, sid(5, {11})),
        ace(AccessAllowedAce, 0, 0x201FD, sid(5, {32, 547})),
    });
    const std::uint32_t saclOffset = SecurityHeaderSize;
    const std::uint32_t daclOffset = saclOffset + std::uint32_t(sacl.size());
    const std::uint32_t ownerOffset = daclOffset + std::uint32_t(dacl.size());
    const std::uint32_t groupOffset = ownerOffset + std::uint32_t(localSystem.size());

    QByteArray bytes;
    bytes += char(SecurityRevision);
    bytes += char(0);
    appendLe16(bytes, SelfRelativeDaclSaclPresent);
    appendLe32(bytes, ownerOffset);
    appendLe32(bytes, groupOffset);
    appendLe32(bytes, saclOffset);
    appendLe32(bytes, daclOffset);
    return bytes + sacl + dacl + localSystem + localSystem;
}

int ensureDriverService(ServiceControl &services, const QString &name, const QByteArray &path)
{
    if (name.isEmpty() || path.isEmpty())
        return -1;
    const ServiceControl::Handle manager = services.openServiceManager();
    if (manager == 0)
        return -1;
    int result = -1;
    if (const ServiceControl::Handle service = services.openService(manager, name); service != 0) {
        result = stopService(services, service);
        services.closeServiceHandle(service);
    } else if (const ServiceControl::Handle created = services.createKernelDriverService(manager, name, name, path);
               created != 0) {
        result = 0;
        services.closeServiceHandle(created);
    }
    services.closeServiceHandle(manager);
    return result;
}

int startDriverService(ServiceControl &services, const QString &name, const QByteArray &path)
{
    if (ensureDriverService(services, name, path) < 0)
        return -1;
    const ServiceControl::Handle manager = services.openServiceManager();
    if (manager == 0)
        return -1;
    int result = -1;
    if (const ServiceControl::Handle service = services.openService(manager, name); service != 0) {
        result = runService(services, service);
        services.closeServiceHandle(service);
    }
    services.closeServiceHandle(manager);
    return result;
}

void installPacketDriver(ServiceControl &services, const QString &applicationDir)
{
    bool created = false;
    const ServiceControl::Handle key = services.regCreateKey(ServiceKey, &created);
    if (key == 0)
        return;

    const QString driverPath = packetDriverPath(applicationDir, services.isWow64());
    const QByteArray imagePath = QByteArrayLiteral("\\??\\") + driverPath.toLatin1();
    bool restart = false;
    if (!created) {
        const QString current = services.readValueText(ServiceKeySettingsPath, QStringLiteral("ImagePath"));
        if (!current.contains(driverPath, Qt::CaseSensitive) && !current.contains(SystemDriverFile, Qt::CaseSensitive)) {
            services.regSetValue(key, QStringLiteral("ImagePath"), ServiceControl::RegExpandSz, imagePath);
            restart = true;
        }
    } else {
        // The results of the writes are not examined: a half-written entry
        // only shows later in an adapter that does not open.
        services.regSetValue(key, QStringLiteral("DisplayName"), ServiceControl::RegSz, ServiceName.toLatin1());
        services.regSetValue(key, QStringLiteral("ErrorControl"), ServiceControl::RegDword, dword(1));
        services.regSetValue(key, QStringLiteral("ImagePath"), ServiceControl::RegExpandSz, imagePath);
        services.regSetValue(key, QStringLiteral("Start"), ServiceControl::RegDword, dword(2));
        services.regSetValue(key, QStringLiteral("TimestampMode"), ServiceControl::RegDword, dword(0));
        services.regSetValue(key, QStringLiteral("Type"), ServiceControl::RegDword, dword(1));

        bool securityCreated = false;
        if (const ServiceControl::Handle security = services.regCreateKey(SecurityKey, &securityCreated);
            security != 0) {
            services.regSetValue(security, QStringLiteral("Security"), ServiceControl::RegBinary,
                                 packetDriverSecurityDescriptor());
            services.regFlushKey(security);
            services.regCloseKey(security);
        }
        restart = true;
    }
    services.regFlushKey(key);
    services.regCloseKey(key);

    if (restart)
        startDriverService(services, ServiceName, driverPath.toLatin1());
}
