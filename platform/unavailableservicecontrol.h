#pragma once

#include "platform/servicecontrol.h"

// Where the system has neither a registry nor a service manager (Linux): every
// call fails, so the driver installation stops at its first step. Raw capture
// there needs CAP_NET_RAW instead of a driver service.
class UnavailableServiceControl : public ServiceControl
{
public:
    Handle regCreateKey(const QString &, bool *created) override;
    bool regSetValue(Handle, const QString &, ValueType, const QByteArray &) override { return false; }
    bool regFlushKey(Handle) override { return false; }
    void regCloseKey(Handle) override {}
    QString readValueText(const QString &, const QString &) override { return {}; }
    Handle openServiceManager() override { return 0; }
    Handle openService(Handle, const QString &) override { return 0; }
    Handle createKernelDriverService(Handle, const QString &, const QString &, const QByteArray &) override { return 0; }
    bool controlService(Handle, Control, ServiceState *) override { return false; }
    bool startService(Handle) override { return false; }
    void closeServiceHandle(Handle) override {}
    std::uint32_t lastError() const override { return ErrorAccessDenied; }
    void sleep(int) override {}
    bool isWow64() override { return false; }
};
