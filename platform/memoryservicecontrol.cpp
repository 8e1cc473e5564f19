/*
 * Simulates a registry and a service manager with maps keyed by case-folded names. Opening
 * something stores its kind and folded target under a new handle number; later calls pass the
 * handle through use(), which checks the kind, and then look the target up again. A failing step
 * stores its code in error, which successful calls do not reset. Service states move on when
 * interrogated, not with time: a stop or start sets a countdown that interrogate() works off.
 */
#include "platform/memoryservicecontrol.h"

namespace {

// The trailing backslash is part of the prefix, so cutting off this length in readValueText leaves
// a path in the form that keys uses.
const QString MachineHive = QStringLiteral("HKEY_LOCAL_MACHINE\\");

QString typeName(ServiceControl::ValueType type)
{
    switch (type) {
    case ServiceControl::RegSz:
        return QStringLiteral("REG_SZ");
    case ServiceControl::RegExpandSz:
        return QStringLiteral("REG_EXPAND_SZ");
    case ServiceControl::RegBinary:
        return QStringLiteral("REG_BINARY");
    case ServiceControl::RegDword:
        return QStringLiteral("REG_DWORD");
    }
    // Reached by a number cast to the enum that matches no enumerator; the log then shows it in
    // decimal.
    return QString::number(std::uint32_t(type));
}

QString controlName(ServiceControl::Control control)
{
    switch (control) {
    case ServiceControl::ControlStop:
        return QStringLiteral("stop");
    case ServiceControl::ControlInterrogate:
        return QStringLiteral("interrogate");
    }
    return QString::number(std::uint32_t(control));
}

} // namespace

MemoryServiceControl::Key &MemoryServiceControl::addKey(const QString &path)
{
    // Creates the entry if needed. The first spelling is kept: after "Software\Foo", adding
    // "SOFTWARE\foo" returns the same entry, with its path unchanged.
    Key &entry = keys[folded(path)];
    if (entry.path.isEmpty())
        entry.path = path;
    return entry;
}

void MemoryServiceControl::addValue(const QString &path, const QString &name, ValueType type, const QByteArray &data)
{
    Key &entry = addKey(path);
    // Writing a value again replaces its type and data but keeps its position and the spelling of
    // its name.
    for (Value &existing : entry.values) {
        if (folded(existing.name) == folded(name)) {
            existing.type = type;
            existing.data = data;
            return;
        }
    }
    entry.values.append({name, type, data});
}

const MemoryServiceControl::Key *MemoryServiceControl::key(const QString &path) const
{
    // constFind does not insert, unlike the operator[] in addKey, so asking for a missing key does
    // not create it.
    const auto found = keys.constFind(folded(path));
    return found == keys.cend() ? nullptr : &*found;
}

const MemoryServiceControl::Value *MemoryServiceControl::value(const QString &path, const QString &name) const
{
    const Key *entry = key(path);
    if (entry == nullptr)
        return nullptr;
    for (const Value &candidate : entry->values) {
        if (folded(candidate.name) == folded(name))
            return &candidate;
    }
    return nullptr;
}

QStringList MemoryServiceControl::keyPaths() const
{
    QStringList paths;
    for (const Key &entry : keys)
        paths.append(entry.path);
    return paths;
}

MemoryServiceControl::Service &MemoryServiceControl::addService(const QString &name, const QByteArray &binaryPath,
                                                                ServiceState state)
{
    // Adding a name that already exists resets only the fields assigned below; its script,
    // counters and created flag survive.
    Service &entry = services[folded(name)];
    entry.name = name;
    entry.displayName = name;
    entry.binaryPath = binaryPath;
    entry.state = state;
    return entry;
}

MemoryServiceControl::Service *MemoryServiceControl::service(const QString &name)
{
    const auto found = services.find(folded(name));
    return found == services.end() ? nullptr : &*found;
}

QStringList MemoryServiceControl::serviceNames() const
{
    QStringList names;
    for (const Service &entry : services)
        names.append(entry.name);
    return names;
}

void MemoryServiceControl::denyKeyCreation(const QString &path)
{
    deniedKeys.append(folded(path));
}

QStringList MemoryServiceControl::openHandles() const
{
    QStringList open;
    for (auto it = handles.cbegin(); it != handles.cend(); ++it)
        open.append(QStringLiteral("#%1 %2").arg(it.key()).arg(describe(it.key())));
    return open;
}

ServiceControl::Handle MemoryServiceControl::regCreateKey(const QString &path, bool *created)
{
    record(QStringLiteral("regCreateKey %1").arg(path));
    // Cleared first, so a denied call also reports that nothing was created.
    if (created != nullptr)
        *created = false;
    // Checked before the key is looked up, so a denied path fails even if the key already exists.
    if (deniedKeys.contains(QString()) || deniedKeys.contains(folded(path))) {
        fail(ErrorAccessDenied);
        return 0;
    }
    // Must be determined before addKey, which inserts the key.
    const bool isNew = !keys.contains(folded(path));
    Key &entry = addKey(path);
    // Set but not cleared, so reopening leaves the flag of a seeded or an earlier created key as
    // it is.
    if (isNew)
        entry.created = true;
    if (created != nullptr)
        *created = isNew;
    return open(HandleKind::RegistryKey, folded(path));
}

bool MemoryServiceControl::regSetValue(Handle key, const QString &name, ValueType type, const QByteArray &data)
{
    // Recorded before the handle is checked, so refused calls appear in the log too. Data is
    // logged as hex bytes, for example 01000000 for a little-endian DWORD of 1.
    record(QStringLiteral("regSetValue %1 %2 %3 %4")
               .arg(describe(key), name, typeName(type), QString::fromLatin1(data.toHex())));
    const OpenHandle *handle = use(key, HandleKind::RegistryKey);
    if (handle == nullptr)
        return false;
    addValue(keys[handle->target].path, name, type, data);
    return true;
}

bool MemoryServiceControl::regFlushKey(Handle key)
{
    record(QStringLiteral("regFlushKey %1").arg(describe(key)));
    const OpenHandle *handle = use(key, HandleKind::RegistryKey);
    if (handle == nullptr)
        return false;
    ++keys[handle->target].flushes;
    return true;
}

void MemoryServiceControl::regCloseKey(Handle key)
{
    record(QStringLiteral("regCloseKey %1").arg(describe(key)));
    if (use(key, HandleKind::RegistryKey) != nullptr)
        handles.remove(key);
}

QString MemoryServiceControl::readValueText(const QString &path, const QString &name)
{
    record(QStringLiteral("readValueText %1 %2").arg(path, name));
    QString relative = path;
    // Forward slashes are accepted as separators here, while the other key lookups use the path as
    // given.
    relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!relative.startsWith(MachineHive, Qt::CaseInsensitive))
        return QString();
    const Value *found = value(relative.mid(MachineHive.size()), name);
    if (found == nullptr)
        return QString();
    switch (found->type) {
    case RegSz:
    case RegExpandSz: {
        // Text ends at the first NUL, so "ab\0cd" reads as "ab"; data without a NUL is taken
        // whole.
        const int end = found->data.indexOf('\0');
        return QString::fromLatin1(end < 0 ? found->data : found->data.left(end));
    }
    case RegDword: {
        std::uint32_t number = 0;
        // Assembles little-endian bytes: 2C 01 00 00 gives 44 + 256 = 300. Missing high bytes
        // count as zero, so empty data reads as "0", and bytes after the fourth are ignored. The
        // cast to uint8_t prevents sign extension of bytes from 0x80 up.
        for (int i = 0; i < 4 && i < found->data.size(); ++i)
            number |= std::uint32_t(std::uint8_t(found->data.at(i))) << (8 * i);
        return QString::number(number);
    }
    case RegBinary:
        break;
    }
    return QString();
}

ServiceControl::Handle MemoryServiceControl::openServiceManager()
{
    record(QStringLiteral("openServiceManager"));
    if (managerOpenError != ErrorSuccess) {
        fail(managerOpenError);
        return 0;
    }
    return open(HandleKind::ServiceManager, QString());
}

ServiceControl::Handle MemoryServiceControl::openService(Handle manager, const QString &name)
{
    record(QStringLiteral("openService %1").arg(name));
    if (use(manager, HandleKind::ServiceManager) == nullptr)
        return 0;
    if (!services.contains(folded(name))) {
        fail(ErrorServiceDoesNotExist);
        return 0;
    }
    return open(HandleKind::Service, folded(name));
}

ServiceControl::Handle MemoryServiceControl::createKernelDriverService(Handle manager, const QString &name,
                                                                       const QString &displayName,
                                                                       const QByteArray &binaryPath)
{
    record(QStringLiteral("createKernelDriverService %1 %2 %3")
               .arg(name, displayName, QString::fromLatin1(binaryPath)));
    if (use(manager, HandleKind::ServiceManager) == nullptr)
        return 0;
    // The scripted error wins over the check for an existing name, and neither failure adds a
    // service.
    if (serviceCreationError != ErrorSuccess) {
        fail(serviceCreationError);
        return 0;
    }
    if (services.contains(folded(name))) {
        fail(ErrorServiceExists);
        return 0;
    }
    Service &entry = addService(name, binaryPath, Stopped);
    // Has to follow addService, which sets the display name to the service name.
    entry.displayName = displayName;
    entry.created = true;
    return open(HandleKind::Service, folded(name));
}

bool MemoryServiceControl::controlService(Handle service, Control control, ServiceState *state)
{
    record(QStringLiteral("controlService %1 %2").arg(describe(service), controlName(control)));
    const OpenHandle *handle = use(service, HandleKind::Service);
    if (handle == nullptr)
        return false;
    Service &target = services[handle->target];

    switch (control) {
    case ControlInterrogate:
        // Runs before the failure tests, so a failing interrogation is still counted and still
        // moves a pending state on.
        interrogate(target);
        // A count of 2 fails two interrogations and lets the third through; a negative count is
        // not lowered and so fails them all.
        if (target.interrogateError != ErrorSuccess && target.failingInterrogations != 0) {
            if (target.failingInterrogations > 0)
                --target.failingInterrogations;
            return fail(target.interrogateError);
        }
        // Tests the state after the step above, so the interrogation that completes a stop is
        // itself refused as "not active" unless the service is scripted to answer.
        if (target.state == Stopped && !target.stoppedAnswersInterrogation)
            return fail(ErrorServiceNotActive);
        break;
    case ControlStop:
        if (target.stopError != ErrorSuccess)
            return fail(target.stopError);
        if (target.state == Stopped)
            return fail(ErrorServiceNotActive);
        // Counts accepted stops only, since the refusals above have already returned.
        ++target.stops;
        // Another stop during a pending stop succeeds without restarting the countdown, whereas a
        // stop during a pending start replaces that countdown with its own.
        if (target.state != StopPending) {
            target.pendingLeft = target.pendingStopInterrogations;
            target.state = target.pendingLeft == 0 ? Stopped : StopPending;
        }
        break;
    }
    // Written on success only; after a failure the caller's variable keeps its old value.
    if (state != nullptr)
        *state = target.state;
    return true;
}

bool MemoryServiceControl::startService(Handle service)
{
    record(QStringLiteral("startService %1").arg(describe(service)));
    const OpenHandle *handle = use(service, HandleKind::Service);
    if (handle == nullptr)
        return false;
    Service &target = services[handle->target];
    if (target.startError != ErrorSuccess)
        return fail(target.startError);
    // Any state but Stopped is refused with this error, a pending stop included.
    if (target.state != Stopped)
        return fail(ErrorServiceAlreadyRunning);
    ++target.starts;
    target.pendingLeft = target.pendingStartInterrogations;
    // A count of 0 reaches Running at once; any other value starts out as StartPending.
    target.state = target.pendingLeft == 0 ? Running : StartPending;
    return true;
}

void MemoryServiceControl::closeServiceHandle(Handle handle)
{
    record(QStringLiteral("closeServiceHandle %1").arg(describe(handle)));
    const auto found = handles.constFind(handle);
    // Accepts both manager and service handles, which is why it does not go through use(), where a
    // single kind must match.
    if (found == handles.cend() || found->kind == HandleKind::RegistryKey) {
        ++misuses;
        error = ErrorInvalidHandle;
        return;
    }
    handles.remove(handle);
}

void MemoryServiceControl::sleep(int milliseconds)
{
    record(QStringLiteral("sleep %1").arg(milliseconds));
}

bool MemoryServiceControl::isWow64()
{
    record(QStringLiteral("isWow64"));
    return wow64Process;
}

ServiceControl::Handle MemoryServiceControl::open(HandleKind kind, const QString &target)
{
    // Numbers are not handed out again after a close, so an old handle cannot come to mean a newer
    // object.
    const Handle handle = nextHandle++;
    handles.insert(handle, {kind, target});
    return handle;
}

const MemoryServiceControl::OpenHandle *MemoryServiceControl::use(Handle handle, HandleKind kind)
{
    const auto found = handles.constFind(handle);
    if (found == handles.cend() || found->kind != kind) {
        ++misuses;
        error = ErrorInvalidHandle;
        return nullptr;
    }
    // Points into handles, so the result is to be used before that entry is removed.
    return &*found;
}

QString MemoryServiceControl::describe(Handle handle) const
{
    // Looks the handle up without use(), so describing a bad one for the log does not count as a
    // misuse; it appears as its number, such as "#5".
    const auto found = handles.constFind(handle);
    if (found == handles.cend())
        return QStringLiteral("#%1").arg(handle);
    switch (found->kind) {
    case HandleKind::RegistryKey:
        return keys.value(found->target).path;
    case HandleKind::ServiceManager:
        return QStringLiteral("manager");
    case HandleKind::Service:
        return services.value(found->target).name;
    }
    return QString();
}

bool MemoryServiceControl::fail(std::uint32_t code)
{
    error = code;
    // The constant result lets a caller returning bool store the code and leave in one statement.
    return false;
}

// Counts the interrogation and moves a pending stop or start on: the pending
// state is reported pendingLeft more times, then the target state is reached.
void MemoryServiceControl::interrogate(Service &target)
{
    ++target.interrogations;
    if (target.state != StopPending && target.state != StartPending)
        return;
    // With pendingLeft at 2, the first two interrogations lower it to 1 and 0 and still report the
    // pending state, and the third reaches the target. A negative count matches neither test, so
    // the state stays pending.
    if (target.pendingLeft > 0) {
        --target.pendingLeft;
        return;
    }
    if (target.pendingLeft == 0)
        target.state = target.state == StopPending ? Stopped : Running;
}
