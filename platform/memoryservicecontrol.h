#pragma once

#include "platform/servicecontrol.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

// A registry and service manager held in memory, for tests. Deterministic:
// sleep() records its argument and returns at once.
//
// Every call through the interface is appended to calls() as its name and
// arguments ("regCreateKey SYSTEM\...\NPF", "controlService npf interrogate",
// "sleep 4", ...); seeding and inspection are not recorded. Handles are
// numbered from 1 in the order they are opened; openHandles() lists those not
// yet closed, and invalidHandleUses() counts calls with a handle that is not
// open or of the wrong kind, double closes included.
//
// Registry: keys by full path below HKEY_LOCAL_MACHINE, compared without
// case; a parent key need not exist. Values keep the order of their first
// write. Services: a scripted model of the service manager in which a stopped
// service refuses interrogation with "not active", as the real one does.
class MemoryServiceControl : public ServiceControl
{
public:
    static constexpr std::uint32_t ErrorInvalidHandle = 6;
    static constexpr std::uint32_t ErrorServiceAlreadyRunning = 1056;
    static constexpr std::uint32_t ErrorServiceExists = 1073;

    struct Value
    {
        QString name;
        ValueType type = RegSz;
        QByteArray data;
    };

    struct Key
    {
        QString path;
        QList<Value> values;
        bool created = false;   // brought into being by regCreateKey, not seeded
        int flushes = 0;
    };

    struct Service
    {
        QString name;
        QString displayName;
        QByteArray binaryPath;
        ServiceState state = Stopped;
        bool created = false;   // created through createKernelDriverService

        // Script: interrogations that still report the pending state after a
        // stop or a start (-1: the state is never reached), and the error a
        // control fails with (0: it succeeds). interrogateError makes the
        // first failingInterrogations interrogations fail (-1: all), whatever
        // the state. A stopped service may answer interrogation instead of
        // refusing it.
        int pendingStopInterrogations = 0;
        int pendingStartInterrogations = 0;
        std::uint32_t interrogateError = ErrorSuccess;
        int failingInterrogations = -1;
        bool stoppedAnswersInterrogation = false;
        std::uint32_t stopError = ErrorSuccess;
        std::uint32_t startError = ErrorSuccess;

        // What was done to it.
        int interrogations = 0;
        int stops = 0;
        int starts = 0;

        // Model state: interrogations left until the pending state ends.
        int pendingLeft = 0;
    };

    // Seeding and inspection.
    Key &addKey(const QString &path);
    void addValue(const QString &path, const QString &name, ValueType type, const QByteArray &data);
    const Key *key(const QString &path) const;
    const Value *value(const QString &path, const QString &name) const;
    QStringList keyPaths() const;

    Service &addService(const QString &name, const QByteArray &binaryPath, ServiceState state);
    Service *service(const QString &name);
    QStringList serviceNames() const;

    // Failures. Key creation fails with "access denied" for path, or for every
    // key when path is empty (a process without administrative rights).
    void denyKeyCreation(const QString &path = QString());
    void setManagerOpenError(std::uint32_t error) { managerOpenError = error; }
    void setServiceCreationError(std::uint32_t error) { serviceCreationError = error; }
    void setWow64(bool wow64) { wow64Process = wow64; }

    QStringList calls() const { return callLog; }
    QStringList openHandles() const;
    int invalidHandleUses() const { return misuses; }

    // ServiceControl
    Handle regCreateKey(const QString &path, bool *created) override;
    bool regSetValue(Handle key, const QString &name, ValueType type, const QByteArray &data) override;
    bool regFlushKey(Handle key) override;
    void regCloseKey(Handle key) override;
    // As the settings layer reads it: string values as text up to a NUL,
    // DWORDs as decimal, anything else empty. The path starts with
    // "HKEY_LOCAL_MACHINE\"; another hive reads empty.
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
    enum class HandleKind { RegistryKey, ServiceManager, Service };
    struct OpenHandle
    {
        HandleKind kind;
        QString target;   // key path or service name
    };

    static QString folded(const QString &text) { return text.toCaseFolded(); }
    Handle open(HandleKind kind, const QString &target);
    // The open handle of that kind, or null after recording the misuse.
    const OpenHandle *use(Handle handle, HandleKind kind);
    QString describe(Handle handle) const;
    void record(const QString &call) { callLog.append(call); }
    bool fail(std::uint32_t code);
    void interrogate(Service &target);

    QMap<QString, Key> keys;           // by folded path
    QMap<QString, Service> services;   // by folded name
    QMap<Handle, OpenHandle> handles;
    Handle nextHandle = 1;
    QStringList deniedKeys;            // folded paths; empty entry denies all
    std::uint32_t managerOpenError = ErrorSuccess;
    std::uint32_t serviceCreationError = ErrorSuccess;
    bool wow64Process = false;
    std::uint32_t error = ErrorSuccess;
    QStringList callLog;
    int misuses = 0;
};
