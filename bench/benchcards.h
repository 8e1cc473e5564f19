#pragma once

// The cards the benchmarks list: numbered, each a search reply.

#include "protocol/recarp.h"

#include <QList>

#include <cstdio>
#include <cstring>

namespace BenchCards {

// Card n as it answers a search; generation g changes its gateway, so that a
// report of generation g + 1 rewrites the card's row.
inline recARP card(int n, int generation = 0)
{
    recARP r;
    const std::uint8_t mac[6] = {0x02, 0x4e, 0x4b, std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    std::memcpy(r.mac, mac, sizeof mac);
    r.opcode[0] = 0xea;
    r.opcode[1] = 0x02;
    std::memcpy(r.hardwareVersion, "HW1.0", 5);
    std::memcpy(r.softVersion, "V3.1.10", 7);
    std::snprintf(reinterpret_cast<char *>(r.longSerialNo), sizeof r.longSerialNo, "NK%06d", n);
    r.webPort[1] = 80;
    r.serialKind = 1;
    r.addressMode = 0xff;
    const std::uint8_t ip[4] = {10, std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    const std::uint8_t mask[4] = {255, 0, 0, 0};
    const std::uint8_t gateway[4] = {10, 0, 0, std::uint8_t(1 + generation % 200)};
    std::memcpy(r.ip, ip, 4);
    std::memcpy(r.mask, mask, 4);
    std::memcpy(r.gateway, gateway, 4);
    return r;
}

inline QList<recARP> cards(int count, int generation = 0)
{
    QList<recARP> list;
    list.reserve(count);
    for (int n = 0; n < count; ++n)
        list.append(card(n, generation));
    return list;
}

} // namespace BenchCards
