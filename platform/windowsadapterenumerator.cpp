#include "platform/windowsadapterenumerator.h"

#include "core/logcategories.h"

// winsock2.h before windows.h, which iphlpapi.h brings in.
#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

namespace {

// The address of one list entry in host byte order; 0 when it is not a
// dotted IPv4 address (the list reports "0.0.0.0" for an adapter without one).
std::uint32_t parseIpv4(const char *text)
{
    in_addr address{};
    if (inet_pton(AF_INET, text, &address) != 1)
        return 0;
    return ntohl(address.s_addr);
}

} // namespace

bool WindowsAdapterEnumerator::queryAdapters(QList<AdapterInfo> &adapters)
{
    // The size needed can grow between the query and the fetch when an
    // adapter comes up in between: a few rounds, then give up.
    ULONG size = 0;
    std::vector<unsigned char> storage;
    DWORD status = GetAdaptersInfo(nullptr, &size);
    for (int round = 0; round < 4 && status == ERROR_BUFFER_OVERFLOW; ++round) {
        storage.assign(size, 0);
        status = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO *>(storage.data()), &size);
    }
    if (status != ERROR_SUCCESS) {
        // ERROR_NO_DATA: no adapter at all.
        if (status != ERROR_NO_DATA)
            qCDebug(lcRaw) << "GetAdaptersInfo failed:" << status;
        return false;
    }

    adapters.clear();
    for (const IP_ADAPTER_INFO *entry = reinterpret_cast<const IP_ADAPTER_INFO *>(storage.data()); entry != nullptr;
         entry = entry->Next) {
        if (entry->AddressLength != 6)
            continue;
        AdapterInfo info;
        info.name = QByteArray(entry->AdapterName);
        std::memcpy(info.mac.data(), entry->Address, 6);
        info.index = entry->Index;
        info.displayName = QString::fromLocal8Bit(entry->Description);
        for (const IP_ADDR_STRING *ip = &entry->IpAddressList; ip != nullptr; ip = ip->Next) {
            const std::uint32_t address = parseIpv4(ip->IpAddress.String);
            if (address == 0)
                continue;
            if (info.ipAddress.isEmpty())
                info.ipAddress = QByteArray(ip->IpAddress.String);
            info.subnets.append({address, parseIpv4(ip->IpMask.String)});
        }
        adapters.append(info);
    }
    return !adapters.isEmpty();
}

std::shared_ptr<AdapterEnumerator> AdapterEnumerator::createDefault()
{
    return std::make_shared<WindowsAdapterEnumerator>();
}
