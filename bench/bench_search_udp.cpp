#include "protocol/recarp.h"
#include "tools/scan/scanresults.h"
#include "discovery/udp/search_udp.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// One full sweep of a /24 on loopback: 254 datagrams per iteration. Nothing
// needs to listen; the figure is the send rate of the engine.
void BM_SweepLoopback(benchmark::State &state)
{
    Search_Udp engine;
    engine.setSegments({{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.255")}});
    for (auto _ : state)
        engine.cmd_searchDevice();
    state.SetItemsProcessed(state.iterations() * 254);
    state.SetLabel("datagrams");
}
BENCHMARK(BM_SweepLoopback)->Unit(benchmark::kMicrosecond);

// Merging reports of N distinct cards by MAC, then every card again.
void BM_ScanResultsMerge(benchmark::State &state)
{
    const int cards = int(state.range(0));
    QList<recARP> records;
    records.reserve(cards);
    for (int i = 0; i < cards; ++i) {
        recARP r;
        r.mac[3] = std::uint8_t(i >> 16);
        r.mac[4] = std::uint8_t(i >> 8);
        r.mac[5] = std::uint8_t(i);
        records.append(r);
    }
    for (auto _ : state) {
        ScanResults results;
        for (const recARP &r : records)
            results.add(r, SourceUdp);
        for (const recARP &r : records)
            results.add(r, SourceRaw);
        benchmark::DoNotOptimize(results.count());
    }
    state.SetItemsProcessed(state.iterations() * cards * 2);
}
BENCHMARK(BM_ScanResultsMerge)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
