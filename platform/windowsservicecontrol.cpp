/*
 * Carries out registry and service operations through the Win32 API, converting between the
 * interface's integer handles and the system's pointers. Nearly every call passes its result
 * through registryResult() or systemResult(), which store the error code and reduce the outcome to
 * a bool. A handle of 0 means failure, and the caller closes each handle it gets with the close
 * call of its kind.
 */
#include "platform/windowsservicecontrol.h"

#include <QSettings>

#include <windows.h>

namespace {

// The pointer borrows the string's own buffer, so it holds only while the text lives unchanged.
// The cast relies on wchar_t being 16 bits wide, as it is on Windows.
const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

HKEY asKey(ServiceControl::Handle handle)
{
    return reinterpret_cast<HKEY>(handle);
}

SC_HANDLE asService(ServiceControl::Handle handle)
{
    return reinterpret_cast<SC_HANDLE>(handle);
}

ServiceControl::Handle fromPointer(const void *pointer)
{
    return reinterpret_cast<ServiceControl::Handle>(pointer);
}

} // namespace

bool WindowsServiceControl::registryResult(long status)
{
    // Registry functions return their error code directly and GetLastError() is not consulted.
    // Success stores its code as well, replacing that of an earlier failure.
    error = std::uint32_t(status);
    return status == ERROR_SUCCESS;
}

bool WindowsServiceControl::systemResult(bool succeeded)
{
    // GetLastError() has to be read before another system call can overwrite it, so callers come
    // here right after the call they check.
    error = succeeded ? ErrorSuccess : std::uint32_t(GetLastError());
    return succeeded;
}

ServiceControl::Handle WindowsServiceControl::regCreateKey(const QString &path, bool *created)
{
    // Set up front so that a failed call still leaves a defined value.
    if (created != nullptr)
        *created = false;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (!registryResult(RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &key, &disposition)))
        return 0;
    // The call opens an existing key as readily as it creates one; only the disposition tells the
    // two apart.
    if (created != nullptr)
        *created = disposition == REG_CREATED_NEW_KEY;
    return fromPointer(key);
}

bool WindowsServiceControl::regSetValue(Handle key, const QString &name, ValueType type, const QByteArray &data)
{
    if (type == RegSz || type == RegExpandSz) {
        const QString text = QString::fromLocal8Bit(data);
        // The size counts the terminating NUL, which utf16() provides.
        const DWORD bytes = DWORD((text.size() + 1) * sizeof(wchar_t));
        return registryResult(RegSetValueExW(asKey(key), wide(name), 0, DWORD(type),
                                             reinterpret_cast<const BYTE *>(text.utf16()), bytes));
    }
    // Other types are written byte for byte, so the caller supplies the exact binary layout.
    return registryResult(RegSetValueExW(asKey(key), wide(name), 0, DWORD(type),
                                         reinterpret_cast<const BYTE *>(data.constData()), DWORD(data.size())));
}

bool WindowsServiceControl::regFlushKey(Handle key)
{
    return registryResult(RegFlushKey(asKey(key)));
}

void WindowsServiceControl::regCloseKey(Handle key)
{
    registryResult(RegCloseKey(asKey(key)));
}

QString WindowsServiceControl::readValueText(const QString &path, const QString &name)
{
    // QSettings expects the path to start with the root key's name, whereas regCreateKey() takes
    // one relative to HKEY_LOCAL_MACHINE. A missing value gives an empty string, and the stored
    // error is left alone.
    return QSettings(path, QSettings::NativeFormat).value(name).toString();
}

ServiceControl::Handle WindowsServiceControl::openServiceManager()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    systemResult(manager != nullptr);
    return fromPointer(manager);
}

ServiceControl::Handle WindowsServiceControl::openService(Handle manager, const QString &name)
{
    SC_HANDLE service = OpenServiceW(asService(manager), wide(name), SERVICE_ALL_ACCESS);
    systemResult(service != nullptr);
    return fromPointer(service);
}

ServiceControl::Handle WindowsServiceControl::createKernelDriverService(Handle manager, const QString &name,
                                                                        const QString &displayName,
                                                                        const QByteArray &binaryPath)
{
    const QString path = QString::fromLocal8Bit(binaryPath);
    // This registers the driver to load at system startup but does not start it now;
    // startService() does that.
    SC_HANDLE service = CreateServiceW(asService(manager), wide(name), wide(displayName), SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, SERVICE_SYSTEM_START, SERVICE_ERROR_NORMAL, wide(path),
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    systemResult(service != nullptr);
    return fromPointer(service);
}

bool WindowsServiceControl::controlService(Handle service, Control control, ServiceState *state)
{
    SERVICE_STATUS status{};
    if (!systemResult(ControlService(asService(service), DWORD(control), &status) != FALSE))
        return false;
    // Written only on success. It is the state at the time of the call, which may still be a
    // pending one.
    if (state != nullptr)
        *state = ServiceState(status.dwCurrentState);
    return true;
}

bool WindowsServiceControl::startService(Handle service)
{
    return systemResult(StartServiceW(asService(service), 0, nullptr) != FALSE);
}

void WindowsServiceControl::closeServiceHandle(Handle handle)
{
    // A zero handle is skipped and leaves the stored error as it was; an actual close replaces it.
    if (handle != 0)
        systemResult(CloseServiceHandle(asService(handle)) != FALSE);
}

void WindowsServiceControl::sleep(int milliseconds)
{
    // A negative value would turn into a huge unsigned wait, -1 even into an endless one.
    Sleep(DWORD(milliseconds > 0 ? milliseconds : 0));
}

bool WindowsServiceControl::isWow64()
{
    BOOL wow64 = FALSE;
    // True only for a 32-bit process on 64-bit Windows; a failed query counts as false.
    return IsWow64Process(GetCurrentProcess(), &wow64) != FALSE && wow64 != FALSE;
}

std::shared_ptr<ServiceControl> ServiceControl::createDefault()
{
    return std::make_shared<WindowsServiceControl>();
}
