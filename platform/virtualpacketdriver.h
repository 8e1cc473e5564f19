#pragma once

#include "platform/packetdriver.h"

#include <QMutex>

#include <map>
#include <memory>
#include <vector>

class VirtualWire;

// The packet driver on a VirtualWire, for tests. Device names are the wire's
// adapter names behind a prefix of their own, so that a caller that forgets
// the prefix finds no adapter. An adapter sends and receives only once its
// configuration is complete (the read timeout succeeded). A receive never
// waits: it returns what is queued for the adapter as capture records, an
// empty batch when nothing is.
class VirtualPacketDriver : public PacketDriver
{
public:
    static constexpr const char *DefaultPrefix = "vwire:";

    explicit VirtualPacketDriver(std::shared_ptr<VirtualWire> wire, const QByteArray &prefix = DefaultPrefix);
    ~VirtualPacketDriver() override;
    VirtualPacketDriver(const VirtualPacketDriver &) = delete;
    VirtualPacketDriver &operator=(const VirtualPacketDriver &) = delete;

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
    QByteArray deviceNamePrefix() const override;
    OpenError lastOpenError() const override;
    QByteArray lastOpenErrorText() const override;

    // Handles open now; a test sees leaked or doubly closed adapters here.
    int openAdapterCount() const;
    // The wire adapter behind a handle; empty for an unknown handle.
    QByteArray adapterName(AdapterHandle adapter) const;

private:
    struct VirtualAdapter
    {
        QByteArray name;
        bool configured = false;
    };

    // The adapter's wire name when the handle is open (and configured, if
    // asked for); empty otherwise.
    QByteArray nameOf(AdapterHandle adapter, bool mustBeConfigured) const;

    std::shared_ptr<VirtualWire> wire;
    QByteArray prefix;
    mutable QMutex mutex;   // guards adapters and packets
    std::map<AdapterHandle, std::unique_ptr<VirtualAdapter>> adapters;
    std::vector<std::unique_ptr<Packet>> packets;
    OpenError openError = OpenError::None;
};
