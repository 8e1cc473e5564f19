#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

// One IPv4 address of an adapter with its network mask, host byte order.
struct AdapterSubnet
{
    std::uint32_t address = 0;
    std::uint32_t mask = 0;

    bool operator==(const AdapterSubnet &other) const { return address == other.address && mask == other.mask; }
};

// The PC's network adapters in the system's order: name, first IPv4 address,
// MAC bytes and interface index, and every IPv4 address with its mask.
struct AdapterInfo
{
    QByteArray name;        // adapter name without the driver's device prefix
    QByteArray ipAddress;   // dotted text of the first IPv4 address, may be empty
    std::array<std::uint8_t, 6> mac{};
    std::uint32_t index = 0;
    QString displayName;    // what the operator knows it by; empty: the name
    QList<AdapterSubnet> subnets;

    // The name a card's path and the menus show: the display name, else the name.
    QString shownName() const { return displayName.isEmpty() ? QString::fromLocal8Bit(name) : displayName; }
};

class AdapterEnumerator
{
public:
    virtual ~AdapterEnumerator() = default;

    // Fills adapters and returns true when the system reports at least one
    // adapter. False stands for the size query that does not report a list to
    // fetch: no adapter at all, or the query failed.
    virtual bool queryAdapters(QList<AdapterInfo> &adapters) = 0;

    // The backend of this platform (getifaddrs on Linux).
    static std::shared_ptr<AdapterEnumerator> createDefault();
};
