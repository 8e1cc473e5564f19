#include "protocol/recarp.h"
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

} // namespace
