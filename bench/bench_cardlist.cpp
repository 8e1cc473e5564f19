#include "protocol/recarp.h"
#include "session/cardlist.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// Card n as it answers a search; generation g changes its gateway, so that a
// report of generation g + 1 changes the card.
recARP card(int n, int generation = 0)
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

QList<recARP> cards(int count, int generation = 0)
{
    QList<recARP> list;
    list.reserve(count);
    for (int n = 0; n < count; ++n)
        list.append(card(n, generation));
    return list;
}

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
// for one update, the reports' merge and the batch read by its user.
void BM_CardListEveryCardChanged(benchmark::State &state)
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
        reportAll(list, generations[next]);
        list.flush();
        next ^= 1;
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("cards per update");
}
BENCHMARK(BM_CardListEveryCardChanged)->Arg(10000)->Unit(benchmark::kMillisecond);

// The batch alone: N changed cards handed to the user in one signal.
void BM_CardListFlushEveryCardChanged(benchmark::State &state)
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
        state.PauseTiming();
        reportAll(list, generations[next]);
        next ^= 1;
        state.ResumeTiming();
        list.flush();
    }
    benchmark::DoNotOptimize(checksum);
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
