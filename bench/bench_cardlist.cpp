#include "bench/benchcards.h"
#include "protocol/recarp.h"
#include "session/cardlist.h"

#include <benchmark/benchmark.h>

namespace {

using BenchCards::cards;

void reportAll(CardList &list, const QList<recARP> &replies, const ReportPath &path = ReportPath::udp())
{
    for (const recARP &r : replies)
        list.report(r, path);
}

// What a user of the batch does at least: look every changed card up.
void readBatch(CardList &list, quint64 *checksum)
{
    QObject::connect(&list, &CardList::changed, &list, [&list, checksum](const CardList::Changes &changes) {
        for (const quint64 mac : changes.changed)
            *checksum += list.find(mac)->gateway;
        for (const quint64 mac : changes.added)
            *checksum += list.find(mac)->gateway;
    });
}

// Merging reports of N distinct cards by MAC, then every card again from
// the raw search.
void BM_CardListMerge(benchmark::State &state)
{
    const QList<recARP> replies = cards(int(state.range(0)));
    for (auto _ : state) {
        CardList list;
        reportAll(list, replies);
        reportAll(list, replies, ReportPath::raw(QStringLiteral("eth0")));
        benchmark::DoNotOptimize(list.count());
    }
    state.SetItemsProcessed(state.iterations() * replies.size() * 2);
}
BENCHMARK(BM_CardListMerge)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// N cards listed, every one changed since the last batch: the list's work
// for one update, the reports' merge and the batch read by its user
// (flushOnly: the batch alone).
void everyCardChanged(benchmark::State &state, bool flushOnly)
{
    const int count = int(state.range(0));
    const QList<recARP> generations[2] = {cards(count, 0), cards(count, 1)};
    CardList list;
    quint64 checksum = 0;
    readBatch(list, &checksum);
    reportAll(list, generations[0]);
    list.flush();
    int next = 1;
    for (auto _ : state) {
        if (flushOnly)
            state.PauseTiming();
        reportAll(list, generations[next]);
        next ^= 1;
        if (flushOnly)
            state.ResumeTiming();
        list.flush();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CardListEveryCardChanged(benchmark::State &state)
{
    everyCardChanged(state, false);
}
BENCHMARK(BM_CardListEveryCardChanged)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CardListFlushEveryCardChanged(benchmark::State &state)
{
    everyCardChanged(state, true);
}
BENCHMARK(BM_CardListFlushEveryCardChanged)->Arg(10000)->Unit(benchmark::kMillisecond);

// N cards listed, nothing changed: the update itself, with nothing pending.
void BM_CardListNothingChanged(benchmark::State &state)
{
    CardList list;
    quint64 checksum = 0;
    readBatch(list, &checksum);
    reportAll(list, cards(int(state.range(0))));
    list.flush();
    for (auto _ : state)
        list.flush();
    benchmark::DoNotOptimize(checksum);
}
BENCHMARK(BM_CardListNothingChanged)->Arg(10000)->Unit(benchmark::kMicrosecond);

// N cards answering again with what the list holds: the cost of a search
// cycle's repeats, spread over the cycle, that make no batch.
void BM_CardListRepeatedReports(benchmark::State &state)
{
    const QList<recARP> replies = cards(int(state.range(0)));
    CardList list;
    reportAll(list, replies);
    list.flush();
    for (auto _ : state) {
        reportAll(list, replies);
        list.flush();
    }
    state.SetItemsProcessed(state.iterations() * replies.size());
}
BENCHMARK(BM_CardListRepeatedReports)->Arg(10000)->Unit(benchmark::kMillisecond);

// A search cycle ends: every listed card's quiet state is judged again.
void BM_CardListCycleCompleted(benchmark::State &state)
{
    CardList list;
    reportAll(list, cards(int(state.range(0))));
    list.flush();
    for (auto _ : state) {
        list.cycleCompleted(ReportPath::Carrier::Raw);
        list.flush();
    }
}
BENCHMARK(BM_CardListCycleCompleted)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
