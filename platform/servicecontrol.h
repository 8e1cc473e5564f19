#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// The system's service manager and registry, as far as the installation of the
// packet-capture driver needs them. Handles are opaque; 0 is "none".
//
// Backends: an in-memory registry and service manager for tests; on Linux,
// where neither exists, every call fails.
class ServiceControl
{
public:
    using Handle = std::uintptr_t;

    enum ValueType : std::uint32_t { RegSz = 1, RegExpandSz = 2, RegBinary = 3, RegDword = 4 };
    enum ServiceState : std::uint32_t { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };
    enum Control : std::uint32_t { ControlStop = 1, ControlInterrogate = 4 };
    enum Error : std::uint32_t {
        ErrorSuccess = 0,
        ErrorAccessDenied = 5,
        ErrorServiceDoesNotExist = 1060,
        ErrorServiceNotActive = 1062,
    };

    virtual ~ServiceControl() = default;

    // Registry, all under HKEY_LOCAL_MACHINE with "\" separated paths.
    // Creates or opens the key (non-volatile, full access); created tells which.
    virtual Handle regCreateKey(const QString &path, bool *created) = 0;
    virtual bool regSetValue(Handle key, const QString &name, ValueType type, const QByteArray &data) = 0;
    virtual bool regFlushKey(Handle key) = 0;
    virtual void regCloseKey(Handle key) = 0;
    // Reads one value as text through the settings layer; absent reads empty.
    virtual QString readValueText(const QString &path, const QString &name) = 0;

    // Service manager of the local machine, full access.
    virtual Handle openServiceManager() = 0;
    virtual Handle openService(Handle manager, const QString &name) = 0;
    // A kernel driver started by the system, normal error control.
    virtual Handle createKernelDriverService(Handle manager, const QString &name, const QString &displayName,
                                             const QByteArray &binaryPath) = 0;
    // Fills the service's current state; false when the control failed.
    virtual bool controlService(Handle service, Control control, ServiceState *state) = 0;
    virtual bool startService(Handle service) = 0;
    virtual void closeServiceHandle(Handle handle) = 0;
    virtual std::uint32_t lastError() const = 0;
    virtual void sleep(int milliseconds) = 0;

    // Whether the process is a 32-bit process on a 64-bit system; false where
    // the system cannot tell.
    virtual bool isWow64() = 0;

    // The backend of this platform.
    static std::shared_ptr<ServiceControl> createDefault();
};
