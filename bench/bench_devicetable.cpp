#include "bench/benchcards.h"
#include "protocol/recarp.h"
#include "ui/search_deviceinfotable.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using BenchCards::card;
using BenchCards::cards;

void addAll(Search_DeviceInfoTable &table, const QList<recARP> &list)
{
    for (const recARP &r : list)
        table.addDevice(r, 1);
}

// Resident set of this process in kB, from /proc/self/status.
double residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// Merges of cards not yet listed: each iteration fills an empty table.
void BM_AddDeviceNew(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<recARP> list = cards(count);
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<Search_DeviceInfoTable>();
        state.ResumeTiming();
        addAll(*table, list);
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("merges");
}
BENCHMARK(BM_AddDeviceNew)->Arg(10000)->Unit(benchmark::kMillisecond);

// Merges of cards already listed, as every search cycle brings them: the same
// reply again, or a changed one.
void BM_AddDeviceRepeated(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool changing = state.range(1) != 0;
    const QList<recARP> generations[2] = {cards(count, 0), cards(count, 1)};
    Search_DeviceInfoTable table;
    addAll(table, generations[0]);
    int generation = 0;
    for (auto _ : state) {
        if (changing)
            generation = 1 - generation;
        addAll(table, generations[generation]);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(changing ? "merges, each a changed reply" : "merges, each the same reply");
}
BENCHMARK(BM_AddDeviceRepeated)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

// The first rebuild after the cards came in: every row is new.
void BM_RefreshRowsNew(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<recARP> list = cards(count);
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<Search_DeviceInfoTable>();
        addAll(*table, list);
        state.ResumeTiming();
        table->refreshRows();
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("rows");
}
BENCHMARK(BM_RefreshRowsNew)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The once-a-second rebuild when every card reported something new since the
// last one.
void BM_RefreshRowsAllChanged(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<recARP> generations[2] = {cards(count, 0), cards(count, 1)};
    Search_DeviceInfoTable table;
    addAll(table, generations[0]);
    table.refreshRows();
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        generation = 1 - generation;
        addAll(table, generations[generation]);
        state.ResumeTiming();
        table.refreshRows();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("rows");
}
BENCHMARK(BM_RefreshRowsAllChanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The once-a-second rebuild when nothing changed.
void BM_RefreshRowsUnchanged(benchmark::State &state)
{
    const int count = int(state.range(0));
    Search_DeviceInfoTable table;
    addAll(table, cards(count));
    table.refreshRows();
    for (auto _ : state)
        table.refreshRows();
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("rows");
}
BENCHMARK(BM_RefreshRowsUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Resident memory with 10,000 cards listed and shown: the process's VmRSS,
// and its growth while the table filled. Run it alone
// (--benchmark_filter=BM_ResidentMemory) for a figure that earlier benchmarks
// do not blur.
void BM_ResidentMemory(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<recARP> list = cards(count);
    for (auto _ : state) {
        const double before = residentKb();
        Search_DeviceInfoTable table;
        addAll(table, list);
        table.refreshRows();
        const double after = residentKb();
        state.counters["VmRSS_kB"] = after;
        state.counters["growth_kB"] = after - before;
        benchmark::DoNotOptimize(table.deviceCount());
    }
}
BENCHMARK(BM_ResidentMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
