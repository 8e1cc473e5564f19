#pragma once

#include "platform/servicecontrol.h"

// The real registry and service manager of Windows (advapi32). Handles are
// the system's own (HKEY, SC_HANDLE); lastError() is the system's code of the
// last call that failed.
class WindowsServiceControl : public ServiceControl
{
public:
    Handle regCreateKey(const QString &path, bool *created) override;
    // String values take their text in the local 8-bit encoding and are
    // stored as UTF-16 with the terminating NUL.
    bool regSetValue(Handle key, const QString &name, ValueType type, const QByteArray &data) override;
    bool regFlushKey(Handle key) override;
    void regCloseKey(Handle key) override;
    QString readValueText(const QString &path, const QString &name) override;
    Handle openServiceManager() override;
    Handle openService(Handle manager, const QString &name) override;
    Handle createKernelDriverService(Handle manager, const QString &name, const QString &displayName,
                                     const QByteArray &binaryPath) override;
    bool controlService(Handle service, Control control, ServiceState *state) override;
    bool startService(Handle service) override;
    void closeServiceHandle(Handle handle) override;
    std::uint32_t lastError() const override { return error; }
    void sleep(int milliseconds) override;
    bool isWow64() override;

private:
    // Records the outcome of a registry call (which returns its error).
    bool registryResult(long status);
    // Records the outcome of a call that reports failure through the
    // thread's last error.
    bool systemResult(bool succeeded);

    std::uint32_t error = ErrorSuccess;
};
