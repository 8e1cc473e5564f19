#pragma once

#include "platform/packetdriver.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

// The packet driver on Windows: the packet.dll of a packet-capture driver the
// operator installs, loaded at run time so that the program starts (and its
// UDP search runs) without one. When the library or one of its functions is
// missing, every open fails with OpenError::DriverMissing.
//
// One thread at a time, like the other backends.
class DllPacketDriver : public PacketDriver
{
public:
    // libraryPath: the library to load; by default "packet.dll" in the
    // system's search order.
    explicit DllPacketDriver(const QString &libraryPath = QStringLiteral("packet.dll"));
    ~DllPacketDriver() override;
    DllPacketDriver(const DllPacketDriver &) = delete;
    DllPacketDriver &operator=(const DllPacketDriver &) = delete;

    // Whether the library and all the functions used were found.
    bool isLoaded() const;

    Packet *allocatePacket() override;
    void freePacket(Packet *packet) override;
    AdapterHandle openAdapter(const QByteArray &deviceName) override;
    void closeAdapter(AdapterHandle adapter) override;
    bool setNumWrites(AdapterHandle adapter, int writes) override;
    bool setHwFilter(AdapterHandle adapter, std::uint32_t filter) override;
    bool setBuff(AdapterHandle adapter, int bytes) override;
    bool setReadTimeout(AdapterHandle adapter, int milliseconds) override;
    void initPacket(Packet *packet, void *buffer, std::uint32_t length) override;
    bool sendPacket(AdapterHandle adapter, Packet *packet, bool synchronous) override;
    bool receivePacket(AdapterHandle adapter, Packet *packet, bool synchronous) override;
    bool receivePacketWithin(AdapterHandle adapter, Packet *packet, int timeoutMs) override;
    OpenError lastOpenError() const override { return openError; }
    QByteArray lastOpenErrorText() const override { return openErrorText; }
    QByteArray deviceNamePrefix() const override;

private:
    struct Library;
    struct DllAdapter;
    struct DllPacket;

    DllAdapter *find(AdapterHandle adapter) const;
    DllPacket *find(Packet *packet) const;
    bool receive(DllAdapter &adapter, DllPacket &packet, bool synchronous);

    std::unique_ptr<Library> library;
    // Owned here, so that a stale or foreign handle is refused instead of
    // handed to the library.
    std::map<AdapterHandle, std::unique_ptr<DllAdapter>> adapters;
    std::vector<std::unique_ptr<DllPacket>> packets;
    OpenError openError = OpenError::None;
    QByteArray openErrorText;
};
