#include "platform/virtualpacketdriver.h"

#include "platform/virtualwire.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

VirtualPacketDriver::VirtualPacketDriver(std::shared_ptr<VirtualWire> wire, const QByteArray &prefix)
    : wire(std::move(wire))
    , prefix(prefix)
{
}

VirtualPacketDriver::~VirtualPacketDriver() = default;

PacketDriver::Packet *VirtualPacketDriver::allocatePacket()
{
    QMutexLocker locker(&mutex);
    packets.push_back(std::make_unique<Packet>());
    return packets.back().get();
}

void VirtualPacketDriver::freePacket(Packet *packet)
{
    QMutexLocker locker(&mutex);
    const auto it = std::find_if(packets.begin(), packets.end(),
                                 [packet](const std::unique_ptr<Packet> &owned) { return owned.get() == packet; });
    if (it != packets.end())
        packets.erase(it);
}

PacketDriver::AdapterHandle VirtualPacketDriver::openAdapter(const QByteArray &deviceName)
{
    // A name without the prefix is refused before the wire is asked, and openError keeps its
    // value.
    if (!deviceName.startsWith(prefix))
        return nullptr;
    const QByteArray name = deviceName.mid(prefix.size());
    if (name.isEmpty() || !wire->open(name)) {
        QMutexLocker locker(&mutex);
        openError = wire->failureActive(name, VirtualWire::Failure::OpenDenied) ? OpenError::PermissionDenied
                                                                                : OpenError::Other;
        return nullptr;
    }
    auto adapter = std::make_unique<VirtualAdapter>();
    adapter->name = name;
    // The handle is only a key into the table below.
    const auto handle = reinterpret_cast<AdapterHandle>(adapter.get());
    QMutexLocker locker(&mutex);
    adapters.emplace(handle, std::move(adapter));
    return handle;
}

void VirtualPacketDriver::closeAdapter(AdapterHandle adapter)
{
    QByteArray name;
    {
        QMutexLocker locker(&mutex);
        // An unknown or already closed handle ends here, so the wire sees one close per handle.
        // The name is copied out because erase destroys the adapter.
        const auto it = adapters.find(adapter);
        if (it == adapters.end())
            return;
        name = it->second->name;
        adapters.erase(it);
    }
    wire->close(name);
}

// Returns a copy, so callers can go on to the wire after the lock is released. An empty result
// means "refused" without ambiguity, since openAdapter accepts no empty name.
QByteArray VirtualPacketDriver::nameOf(AdapterHandle adapter, bool mustBeConfigured) const
{
    QMutexLocker locker(&mutex);
    const auto it = adapters.find(adapter);
    if (it == adapters.end() || (mustBeConfigured && !it->second->configured))
        return {};
    return it->second->name;
}

bool VirtualPacketDriver::setNumWrites(AdapterHandle adapter, int writes)
{
    const QByteArray name = nameOf(adapter, false);
    return !name.isEmpty() && wire->configure(name, VirtualWire::Setting::NumWrites, std::uint32_t(writes));
}

bool VirtualPacketDriver::setHwFilter(AdapterHandle adapter, std::uint32_t filter)
{
    const QByteArray name = nameOf(adapter, false);
    return !name.isEmpty() && wire->configure(name, VirtualWire::Setting::HwFilter, filter);
}

bool VirtualPacketDriver::setBuff(AdapterHandle adapter, int bytes)
{
    const QByteArray name = nameOf(adapter, false);
    // The sign is tested before the cast, which would turn a negative size into a huge one.
    return !name.isEmpty() && bytes > 0 && wire->configure(name, VirtualWire::Setting::Buffer, std::uint32_t(bytes));
}

bool VirtualPacketDriver::setReadTimeout(AdapterHandle adapter, int milliseconds)
{
    const QByteArray name = nameOf(adapter, false);
    if (name.isEmpty() || milliseconds < 0
        || !wire->configure(name, VirtualWire::Setting::ReadTimeout, std::uint32_t(milliseconds))) {
        QMutexLocker locker(&mutex);
        openError = OpenError::Other;
        return false;
    }
    QMutexLocker locker(&mutex);
    // Looked up again because the lock was free during the call to the wire, and another thread
    // may have closed the adapter meanwhile.
    const auto it = adapters.find(adapter);
    if (it == adapters.end())
        return false;
    it->second->configured = true;
    openError = OpenError::None;
    return true;
}

void VirtualPacketDriver::initPacket(Packet *packet, void *buffer, std::uint32_t length)
{
    if (packet == nullptr)
        return;
    packet->buffer = static_cast<std::uint8_t *>(buffer);
    packet->length = buffer != nullptr ? length : 0;
    packet->bytesReceived = 0;
}

bool VirtualPacketDriver::sendPacket(AdapterHandle adapter, Packet *packet, bool)
{
    // Passing true refuses an adapter until setReadTimeout has succeeded on it.
    const QByteArray name = nameOf(adapter, true);
    if (name.isEmpty() || packet == nullptr || packet->buffer == nullptr || packet->length == 0)
        return false;
    return wire->send(name, QByteArray(reinterpret_cast<const char *>(packet->buffer), int(packet->length)));
}

bool VirtualPacketDriver::receivePacket(AdapterHandle adapter, Packet *packet, bool)
{
    const QByteArray name = nameOf(adapter, true);
    if (name.isEmpty() || packet == nullptr)
        return false;
    packet->bytesReceived = 0;
    const std::uint32_t capacity = packet->buffer != nullptr ? packet->length : 0;

    // Frames are taken while their records fit; a frame too large even for an
    // empty buffer is taken and cut, so that it cannot block the queue.
    std::uint32_t planned = 0;
    const auto accept = [&planned, capacity](const QByteArray &frame) {
        const std::uint32_t size = CaptureRecord::size(std::uint32_t(frame.size()));
        if (size <= capacity - planned) {
            planned += size;
            return true;
        }
        if (planned == 0 && capacity >= std::uint32_t(CaptureHeaderSize)) {
            planned = capacity;
            return true;
        }
        return false;
    };
    const VirtualWire::Received received = wire->receive(name, accept);
    if (!received.ok)
        return false;

    if (!received.rawBatch.isEmpty()) {
        const std::uint32_t n = std::min(capacity, std::uint32_t(received.rawBatch.size()));
        std::memcpy(packet->buffer, received.rawBatch.constData(), n);
        packet->bytesReceived = n;
        return true;
    }
    std::uint32_t used = 0;
    for (const QByteArray &frame : received.frames) {
        const std::uint32_t room = (capacity - used - CaptureHeaderSize) & ~3u;
        const std::uint32_t captured = std::min(std::uint32_t(frame.size()), room);
        // No timestamp: nothing reads it.
        used += CaptureRecord::write(packet->buffer + used, reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                     captured, std::uint32_t(frame.size()));
    }
    packet->bytesReceived = used;
    return true;
}

QByteArray VirtualPacketDriver::deviceNamePrefix() const
{
    return prefix;
}

PacketDriver::OpenError VirtualPacketDriver::lastOpenError() const
{
    QMutexLocker locker(&mutex);
    return openError;
}

QByteArray VirtualPacketDriver::lastOpenErrorText() const
{
    QMutexLocker locker(&mutex);
    // The text is derived from openError, so the two cannot disagree; the remaining values give an
    // empty text.
    switch (openError) {
    case OpenError::PermissionDenied:
        return QByteArrayLiteral("permission denied");
    case OpenError::Other:
        return QByteArrayLiteral("the adapter could not be opened");
    default:
        return {};
    }
}

int VirtualPacketDriver::openAdapterCount() const
{
    QMutexLocker locker(&mutex);
    return int(adapters.size());
}

QByteArray VirtualPacketDriver::adapterName(AdapterHandle adapter) const
{
    return nameOf(adapter, false);
}
