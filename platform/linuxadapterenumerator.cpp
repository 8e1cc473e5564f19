/*
 * Merges the separate link-level and IPv4 records of getifaddrs into one entry per interface. A
 * first pass files hardware addresses by interface index and IPv4 data by interface name; a second
 * walks the index map, whose sorted keys give the output order, and joins the rest by name. An
 * interface with IPv4 but no accepted hardware address is therefore left out.
 */
#include "platform/linuxadapterenumerator.h"

#include <QMap>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

bool LinuxAdapterEnumerator::queryAdapters(QList<AdapterInfo> &adapters)
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;

    QMap<std::uint32_t, AdapterInfo> byIndex;
    QMap<QByteArray, QByteArray> firstIpv4;
    QMap<QByteArray, QList<AdapterSubnet>> subnets;
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const QByteArray name(entry->ifa_name);
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
            if (link->sll_halen != 6)
                continue;
            AdapterInfo info;
            info.name = name;
            std::memcpy(info.mac.data(), link->sll_addr, 6);
            info.index = std::uint32_t(link->sll_ifindex);
            byIndex.insert(info.index, info);
        } else if (entry->ifa_addr->sa_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
            AdapterSubnet subnet;
            subnet.address = ntohl(in->sin_addr.s_addr);
            if (entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == AF_INET)
                subnet.mask = ntohl(reinterpret_cast<const sockaddr_in *>(entry->ifa_netmask)->sin_addr.s_addr);
            subnets[name].append(subnet);
            char text[INET_ADDRSTRLEN] = {};
            // Only the first address becomes ipAddress; further ones appear in subnets alone.
            if (!firstIpv4.contains(name) && inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr)
                firstIpv4.insert(name, QByteArray(text));
        }
    }
    freeifaddrs(list);

    // The caller's list is untouched if getifaddrs failed, but emptied when no interface
    // qualifies.
    adapters.clear();
    for (AdapterInfo info : std::as_const(byIndex)) {
        info.ipAddress = firstIpv4.value(info.name);
        info.subnets = subnets.value(info.name);
        info.displayName = QString::fromLocal8Bit(info.name);
        adapters.append(info);
    }
    return !adapters.isEmpty();
}

std::shared_ptr<AdapterEnumerator> AdapterEnumerator::createDefault()
{
    return std::make_shared<LinuxAdapterEnumerator>();
}
