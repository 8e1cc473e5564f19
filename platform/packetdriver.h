#pragma once

#include "platform/capturerecord.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

// The packet-capture driver as the raw-Ethernet worker uses it: open an
// adapter, configure it, send one frame, receive one batch of capture records.
//
// A batch is a run of capture records (platform/capturerecord.h).
//
// Backends: libpcap on Linux, the capture driver's packet.dll on Windows, an
// in-memory virtual wire for tests.
class PacketDriver
{
public:
    // An open adapter; null means "could not be opened".
    struct Adapter;
    using AdapterHandle = Adapter *;

    // One send or receive buffer, as the driver's packet descriptor.
    struct Packet
    {
        std::uint8_t *buffer = nullptr;
        std::uint32_t length = 0;
        std::uint32_t bytesReceived = 0;
    };

    static constexpr std::uint32_t FilterPromiscuous = 0x20;
    static constexpr int CaptureHeaderSize = CaptureRecord::HeaderSize;

    virtual ~PacketDriver() = default;

    virtual Packet *allocatePacket() = 0;
    virtual void freePacket(Packet *packet) = 0;
    virtual AdapterHandle openAdapter(const QByteArray &deviceName) = 0;
    virtual void closeAdapter(AdapterHandle adapter) = 0;
    virtual bool setNumWrites(AdapterHandle adapter, int writes) = 0;
    virtual bool setHwFilter(AdapterHandle adapter, std::uint32_t filter) = 0;
    virtual bool setBuff(AdapterHandle adapter, int bytes) = 0;
    virtual bool setReadTimeout(AdapterHandle adapter, int milliseconds) = 0;
    // Points the descriptor at buffer; its count of received bytes becomes 0.
    virtual void initPacket(Packet *packet, void *buffer, std::uint32_t length) = 0;
    virtual bool sendPacket(AdapterHandle adapter, Packet *packet, bool synchronous) = 0;
    // Fills the descriptor's buffer with capture records and sets
    // bytesReceived; returns after at most about the read timeout.
    virtual bool receivePacket(AdapterHandle adapter, Packet *packet, bool synchronous) = 0;
    // The same, but waiting at most timeoutMs (never longer than the read
    // timeout) when nothing has arrived: a quiet wire then holds the caller
    // only that long. Backends without such a wait use the read timeout.
    virtual bool receivePacketWithin(AdapterHandle adapter, Packet *packet, int timeoutMs)
    {
        static_cast<void>(timeoutMs);
        return receivePacket(adapter, packet, true);
    }

    // Why the last attempt to start capturing on an adapter failed (opening
    // it, or the configuration step that starts the capture); None after a
    // success. Capturing needs rights the program may lack, and on Windows a
    // capture driver the operator installs (DriverMissing: none is there).
    enum class OpenError { None, PermissionDenied, DriverMissing, Other };
    virtual OpenError lastOpenError() const { return OpenError::None; }
    virtual QByteArray lastOpenErrorText() const { return {}; }

    // The device name the driver knows an adapter by: its name with the
    // platform's prefix ("\Device\NPF_" on Windows, none on Linux).
    virtual QByteArray deviceNamePrefix() const = 0;

    // The backend of this platform (libpcap on Linux, packet.dll on Windows).
    static std::shared_ptr<PacketDriver> createDefault();
    // Whether capturing on this platform needs a capture driver the operator
    // installs (Windows) rather than only a right given to the program.
    static bool captureNeedsInstalledDriver();
};
