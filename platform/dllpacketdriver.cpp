/*
 * Forwards the packet driver interface to functions looked up at run time in a loaded library. The
 * constructor either ends with every function resolved or leaves library null, with the reason in
 * openError and openErrorText. openAdapter and allocatePacket record what the library hands out in
 * two owning tables, and the other calls look the caller's handle or packet up there before they
 * touch the library. An entry in the adapter table therefore implies a loaded library. Both kinds
 * of receive share one timeout per adapter, switched in the library only when it differs from the
 * one wanted.
 */
#include "platform/dllpacketdriver.h"

#include "core/logcategories.h"
#include "platform/packetdll.h"

#include <algorithm>
#include <type_traits>

// Owns the module and the function pointers taken from it. The pointers are valid only while the
// module stays loaded, so nothing may call them once this object is gone.
struct DllPacketDriver::Library
{
    HMODULE module = nullptr;
    PacketDll::AllocatePacketFn allocatePacket = nullptr;
    PacketDll::FreePacketFn freePacket = nullptr;
    PacketDll::OpenAdapterFn openAdapter = nullptr;
    PacketDll::CloseAdapterFn closeAdapter = nullptr;
    PacketDll::SetIntFn setNumWrites = nullptr;
    PacketDll::SetHwFilterFn setHwFilter = nullptr;
    PacketDll::SetIntFn setBuff = nullptr;
    PacketDll::SetIntFn setReadTimeout = nullptr;
    PacketDll::InitPacketFn initPacket = nullptr;
    PacketDll::TransferFn sendPacket = nullptr;
    PacketDll::TransferFn receivePacket = nullptr;

    ~Library()
    {
        if (module != nullptr)
            FreeLibrary(module);
    }

    // Fills every pointer; the name of the first one missing, if any.
    QByteArray resolve()
    {
        QByteArray missing;
        const auto get = [this, &missing](auto &function, const char *name) {
            // GetProcAddress hands out a generic function pointer; each is
            // cast to the signature the library documents for it.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void *>(GetProcAddress(module, name)));
            // The lookups go on after a miss, but the first name is kept for the error text.
            if (function == nullptr && missing.isEmpty())
                missing = name;
        };
        get(allocatePacket, "PacketAllocatePacket");
        get(freePacket, "PacketFreePacket");
        get(openAdapter, "PacketOpenAdapter");
        get(closeAdapter, "PacketCloseAdapter");
        get(setNumWrites, "PacketSetNumWrites");
        get(setHwFilter, "PacketSetHwFilter");
        get(setBuff, "PacketSetBuff");
        get(setReadTimeout, "PacketSetReadTimeout");
        get(initPacket, "PacketInitPacket");
        get(sendPacket, "PacketSendPacket");
        get(receivePacket, "PacketReceivePacket");
        return missing;
    }
};

// One opened adapter. Both timeouts start at 0 and so agree, which means receivePacket leaves the
// library's own setting alone until setReadTimeout or receivePacketWithin has changed it. There is
// no destructor, so whoever drops an entry closes native first.
struct DllPacketDriver::DllAdapter
{
    PacketDll::Adapter *native = nullptr;
    QByteArray name;
    int readTimeoutMs = 0;       // as the caller set it
    int driverTimeoutMs = 0;     // as the library has it now
};

struct DllPacketDriver::DllPacket : PacketDriver::Packet
{
    PacketDll::Packet *native = nullptr;
};

DllPacketDriver::DllPacketDriver(const QString &libraryPath)
{
    auto loaded = std::make_unique<Library>();
    loaded->module = LoadLibraryW(reinterpret_cast<const wchar_t *>(libraryPath.utf16()));
    if (loaded->module == nullptr) {
        // Read at once, because later calls may overwrite the thread's last error.
        const DWORD error = GetLastError();
        openError = OpenError::DriverMissing;
        openErrorText = libraryPath.toLocal8Bit() + " cannot be loaded (" + qt_error_string(int(error)).toLocal8Bit()
            + "): install a packet-capture driver for Windows that provides it";
        qCDebug(lcRaw).noquote() << openErrorText;
        return;
    }
    const QByteArray missing = loaded->resolve();
    if (!missing.isEmpty()) {
        openError = OpenError::DriverMissing;
        openErrorText = libraryPath.toLocal8Bit() + " lacks " + missing
            + ": install a packet-capture driver for Windows that provides it";
        qCDebug(lcRaw).noquote() << openErrorText;
        return;
    }
    // Published only when complete: on the early returns the local object unloads any module
    // itself and library stays null, which is what isLoaded and openAdapter test.
    library = std::move(loaded);
}

// Native adapters and packets are released here because their table entries have no destructor
// that does it. The module is still loaded at this point; the library member unloads it after this
// body.
DllPacketDriver::~DllPacketDriver()
{
    if (library == nullptr)
        return;
    for (const auto &entry : adapters)
        library->closeAdapter(entry.second->native);
    for (const auto &packet : packets) {
        if (packet->native != nullptr)
            library->freePacket(packet->native);
    }
}

bool DllPacketDriver::isLoaded() const
{
    return library != nullptr;
}

PacketDriver::Packet *DllPacketDriver::allocatePacket()
{
    // Without the library the descriptor still exists, so that the caller's
    // bookkeeping stays the same; it is never handed to a transfer.
    auto packet = std::make_unique<DllPacket>();
    if (library != nullptr) {
        packet->native = library->allocatePacket();
        if (packet->native == nullptr)
            return nullptr;
    }
    // The vector holds pointers, so the returned address stays valid when it grows, until
    // freePacket erases the entry.
    packets.push_back(std::move(packet));
    return packets.back().get();
}

void DllPacketDriver::freePacket(Packet *packet)
{
    const auto it = std::find_if(packets.begin(), packets.end(),
                                 [packet](const std::unique_ptr<DllPacket> &owned) { return owned.get() == packet; });
    if (it == packets.end())
        return;
    // A non-null native proves the library is loaded, since allocatePacket sets it only then. It
    // is freed before the erase destroys the descriptor that holds it.
    if ((*it)->native != nullptr)
        library->freePacket((*it)->native);
    packets.erase(it);
}

// Compares addresses without dereferencing the argument, so null or a pointer that is not in the
// table yields null.
DllPacketDriver::DllPacket *DllPacketDriver::find(Packet *packet) const
{
    const auto it = std::find_if(packets.begin(), packets.end(),
                                 [packet](const std::unique_ptr<DllPacket> &owned) { return owned.get() == packet; });
    return it != packets.end() ? it->get() : nullptr;
}

PacketDriver::AdapterHandle DllPacketDriver::openAdapter(const QByteArray &deviceName)
{
    if (library == nullptr) {
        // openError still tells why the library is not there.
        return nullptr;
    }
    if (deviceName.isEmpty())
        return nullptr;
    QByteArray name = deviceName; // the library takes a writable string
    PacketDll::Adapter *native = library->openAdapter(name.data());
    // Failure can also come back as an object whose file handle is null or invalid; that object
    // still has to be closed.
    if (native == nullptr || native->hFile == nullptr || native->hFile == INVALID_HANDLE_VALUE) {
        // Fetched before closeAdapter, which could replace the error code.
        const DWORD error = GetLastError();
        if (native != nullptr)
            library->closeAdapter(native);
        openError = error == ERROR_ACCESS_DENIED ? OpenError::PermissionDenied : OpenError::Other;
        openErrorText = "the capture driver refused " + deviceName + " (" + qt_error_string(int(error)).toLocal8Bit()
            + ")";
        qCDebug(lcRaw).noquote() << openErrorText;
        return nullptr;
    }
    auto adapter = std::make_unique<DllAdapter>();
    adapter->native = native;
    adapter->name = deviceName;
    // The handle is only a key into the table below.
    const auto handle = reinterpret_cast<AdapterHandle>(adapter.get());
    adapters.emplace(handle, std::move(adapter));
    openError = OpenError::None;
    openErrorText.clear();
    return handle;
}

void DllPacketDriver::closeAdapter(AdapterHandle adapter)
{
    const auto it = adapters.find(adapter);
    if (it == adapters.end())
        return;
    library->closeAdapter(it->second->native);
    adapters.erase(it);
}

DllPacketDriver::DllAdapter *DllPacketDriver::find(AdapterHandle adapter) const
{
    const auto it = adapters.find(adapter);
    return it != adapters.end() ? it->second.get() : nullptr;
}

// An unknown handle stops at the null test, before library is dereferenced; setHwFilter and
// setBuff rely on the same order.
bool DllPacketDriver::setNumWrites(AdapterHandle adapter, int writes)
{
    DllAdapter *a = find(adapter);
    return a != nullptr && library->setNumWrites(a->native, writes) != FALSE;
}

bool DllPacketDriver::setHwFilter(AdapterHandle adapter, std::uint32_t filter)
{
    DllAdapter *a = find(adapter);
    return a != nullptr && library->setHwFilter(a->native, ULONG(filter)) != FALSE;
}

bool DllPacketDriver::setBuff(AdapterHandle adapter, int bytes)
{
    DllAdapter *a = find(adapter);
    return a != nullptr && library->setBuff(a->native, bytes) != FALSE;
}

bool DllPacketDriver::setReadTimeout(AdapterHandle adapter, int milliseconds)
{
    DllAdapter *a = find(adapter);
    // Refusing negative values keeps the upper bound of the clamp in receivePacketWithin from
    // falling below 0. Both fields change only after the library has accepted the value.
    if (a == nullptr || milliseconds < 0 || library->setReadTimeout(a->native, milliseconds) == FALSE)
        return false;
    a->readTimeoutMs = milliseconds;
    a->driverTimeoutMs = milliseconds;
    return true;
}

// Attaches the caller's buffer without copying it, so it must outlive the transfers that use the
// packet. A null buffer forces the length to 0, and sendPacket refuses such a packet until it is
// set up again.
void DllPacketDriver::initPacket(Packet *packet, void *buffer, std::uint32_t length)
{
    DllPacket *p = find(packet);
    if (p == nullptr)
        return;
    p->buffer = static_cast<std::uint8_t *>(buffer);
    p->length = buffer != nullptr ? length : 0;
    p->bytesReceived = 0;
    if (p->native != nullptr)
        library->initPacket(p->native, buffer, UINT(p->length));
}

bool DllPacketDriver::sendPacket(AdapterHandle adapter, Packet *packet, bool synchronous)
{
    DllAdapter *a = find(adapter);
    DllPacket *p = find(packet);
    if (a == nullptr || p == nullptr || p->native == nullptr || p->buffer == nullptr || p->length == 0)
        return false;
    if (library->sendPacket(a->native, p->native, synchronous ? TRUE : FALSE) == FALSE) {
        qCDebug(lcRaw) << "sending on" << a->name << "failed:" << qt_error_string(int(GetLastError()));
        return false;
    }
    return true;
}

bool DllPacketDriver::receive(DllAdapter &adapter, DllPacket &packet, bool synchronous)
{
    // Cleared first, so a failed receive does not leave the previous count behind.
    packet.bytesReceived = 0;
    if (packet.native == nullptr)
        return false;
    if (library->receivePacket(adapter.native, packet.native, synchronous ? TRUE : FALSE) == FALSE) {
        qCDebug(lcRaw) << "receiving on" << adapter.name << "failed:" << qt_error_string(int(GetLastError()));
        return false;
    }
    // Never more than the buffer holds, whatever the library reports.
    packet.bytesReceived = std::min<std::uint32_t>(packet.native->ulBytesReceived, packet.length);
    return true;
}

bool DllPacketDriver::receivePacket(AdapterHandle adapter, Packet *packet, bool synchronous)
{
    DllAdapter *a = find(adapter);
    DllPacket *p = find(packet);
    if (a == nullptr || p == nullptr)
        return false;
    // Undoes what an earlier receivePacketWithin left: after a 50 ms wait on an adapter set to
    // 1000, driverTimeoutMs is 50 and the library is put back to 1000 here.
    if (a->driverTimeoutMs != a->readTimeoutMs) {
        if (library->setReadTimeout(a->native, a->readTimeoutMs) == FALSE)
            return false;
        a->driverTimeoutMs = a->readTimeoutMs;
    }
    return receive(*a, *p, synchronous);
}

bool DllPacketDriver::receivePacketWithin(AdapterHandle adapter, Packet *packet, int timeoutMs)
{
    DllAdapter *a = find(adapter);
    DllPacket *p = find(packet);
    if (a == nullptr || p == nullptr)
        return false;
    // The library waits as long as its read timeout says: a shorter wait is
    // a shorter timeout for this receive, and none at all is its "no wait".
    const int waitMs = std::clamp(timeoutMs, 0, a->readTimeoutMs);
    // With a read timeout of 1000, a request for 50 sets 50, one for 5000 sets 1000, and 0 or a
    // negative one becomes NoWait.
    const int driverTimeout = waitMs == 0 ? PacketDll::NoWait : waitMs;
    if (a->driverTimeoutMs != driverTimeout) {
        if (library->setReadTimeout(a->native, driverTimeout) == FALSE)
            return false;
        a->driverTimeoutMs = driverTimeout;
    }
    return receive(*a, *p, true);
}

QByteArray DllPacketDriver::deviceNamePrefix() const
{
    return QByteArrayLiteral("\\Device\\NPF_");
}

std::shared_ptr<PacketDriver> PacketDriver::createDefault()
{
    // Returns an object even when the library cannot be loaded; the failure then shows in
    // openAdapter and lastOpenError.
    return std::make_shared<DllPacketDriver>();
}

bool PacketDriver::captureNeedsInstalledDriver()
{
    return true;
}
