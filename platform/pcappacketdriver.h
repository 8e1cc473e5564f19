#pragma once

#include "platform/packetdriver.h"

#include <map>
#include <memory>
#include <vector>

// The packet driver on libpcap (Linux). An adapter is a pcap handle created on
// the interface name and activated once its configuration is complete (the
// read timeout is the last step); it then captures only ARP-typed frames.
// Receives wait at most the read timeout and never block longer.
//
// One thread at a time: the raw worker opens, uses and closes its adapters on
// its own thread.
class PcapPacketDriver : public PacketDriver
{
public:
    PcapPacketDriver();
    ~PcapPacketDriver() override;
    PcapPacketDriver(const PcapPacketDriver &) = delete;
    PcapPacketDriver &operator=(const PcapPacketDriver &) = delete;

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
    QByteArray deviceNamePrefix() const override;
    OpenError lastOpenError() const override { return openError; }
    QByteArray lastOpenErrorText() const override { return openErrorText; }

    // The capture filter installed on every activated adapter.
    static const char *captureFilter();

private:
    struct PcapAdapter;

    // Null for a handle this driver did not open or already closed.
    PcapAdapter *find(AdapterHandle adapter) const;
    bool activate(PcapAdapter &adapter);

    // Owned here, so that a stale or foreign handle is refused instead of
    // dereferenced.
    std::map<AdapterHandle, std::unique_ptr<PcapAdapter>> adapters;
    std::vector<std::unique_ptr<Packet>> packets;
    OpenError openError = OpenError::None;
    QByteArray openErrorText;
};
