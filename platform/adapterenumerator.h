#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <memory>

// The PC's network adapters in the system's order: name, first IPv4 address,
// MAC bytes and interface index.
struct AdapterInfo
{
    QByteArray name;        // adapter name without the driver's device prefix
    QByteArray ipAddress;   // dotted text of the first IPv4 address, may be empty
    std::array<std::uint8_t, 6> mac{};
    std::uint32_t index = 0;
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
