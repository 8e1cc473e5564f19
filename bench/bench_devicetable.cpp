#include "bench/benchcards.h"
#include "protocol/recarp.h"
#include "session/cardlist.h"
#include "ui/cardfilterproxy.h"
#include "ui/cardtablemodel.h"
#include "ui/search_deviceinfotable.h"

#include <QFile>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

using BenchCards::cards;

void reportAll(CardList &list, const QList<recARP> &replies)
{
    for (const recARP &r : replies)
        list.report(r, ReportPath::udp());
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

// The list and what the GUI thread keeps of it: the model and the sorting,
// filtering proxy, sorted by address as an operator leaves it.
struct Shown
{
    CardList list;
    CardTableModel model;
    CardFilterProxy proxy{&model};

    explicit Shown(int count)
    {
        model.setList(&list);
        proxy.sort(CardColumns::Ip, Qt::AscendingOrder);
        reportAll(list, cards(count));
        list.flush();
    }
};

// Every card's second generation: what changes is shown nowhere (the
// gateway), in a column the table is not sorted by (the soft version), or in
// the one it is sorted by (the address).
enum Change { Gateway = 0, SoftVersion = 1, Address = 2 };

QList<recARP> changedCards(int count, Change change)
{
    QList<recARP> replies = cards(count, change == Gateway ? 1 : 0);
    for (int n = 0; n < count; ++n) {
        recARP &r = replies[n];
        if (change == SoftVersion)
            std::memcpy(r.softVersion, "V3.1.11", 7);
        if (change == Address)
            r.ip[0] = 11;
    }
    return replies;
}

// The GUI thread's work for one batch in which every card changed: the
// model's rows and the proxy's order. The merges themselves are the list's
// (bench_cardlist) and left out.
void BM_TableUpdateAllChanged(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto change = Change(state.range(1));
    Shown shown(count);
    const QList<recARP> generations[2] = {cards(count, 0), changedCards(count, change)};
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        generation = 1 - generation;
        reportAll(shown.list, generations[generation]);
        state.ResumeTiming();
        shown.list.flush();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(change == Gateway ? "new gateway" : change == SoftVersion ? "new soft version" : "new address");
}
BENCHMARK(BM_TableUpdateAllChanged)
    ->Args({10000, Gateway})
    ->Args({10000, SoftVersion})
    ->Args({10000, Address})
    ->Unit(benchmark::kMillisecond);

// An update with nothing changed: the list has no batch to send.
void BM_TableUpdateUnchanged(benchmark::State &state)
{
    Shown shown(int(state.range(0)));
    for (auto _ : state)
        shown.list.flush();
    state.SetLabel("rows");
}
BENCHMARK(BM_TableUpdateUnchanged)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One keystroke in the filter field: "10.0.1" becomes "10.0.12" and back.
void BM_TableFilterKeystroke(benchmark::State &state)
{
    Shown shown(int(state.range(0)));
    shown.proxy.setFilterText(QStringLiteral("10.0.1"));
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        shown.proxy.setFilterText(longer ? QStringLiteral("10.0.12") : QStringLiteral("10.0.1"));
        benchmark::DoNotOptimize(shown.proxy.rowCount());
    }
    state.SetLabel("rows");
}
BENCHMARK(BM_TableFilterKeystroke)->Arg(10000)->Unit(benchmark::kMillisecond);

// A header click: the column's order turns round.
void BM_TableSort(benchmark::State &state)
{
    Shown shown(int(state.range(0)));
    const int column = int(state.range(1));
    bool descending = false;
    for (auto _ : state) {
        descending = !descending;
        shown.proxy.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    state.SetLabel(CardColumns::header(column).toStdString());
}
BENCHMARK(BM_TableSort)
    ->Args({10000, CardColumns::Ip})
    ->Args({10000, CardColumns::Mac})
    ->Args({10000, CardColumns::Serial})
    ->Args({10000, CardColumns::Software})
    ->Unit(benchmark::kMillisecond);

// Resident memory with 10,000 cards listed and shown in the table widget:
// the process's VmRSS, and its growth while the table filled. Run it alone
// (--benchmark_filter=BM_ResidentMemory) for a figure that earlier benchmarks
// do not blur.
void BM_ResidentMemory(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<recARP> replies = cards(count);
    for (auto _ : state) {
        const double before = residentKb();
        CardList list;
        Search_DeviceInfoTable table;
        table.setCardList(&list);
        table.resize(1000, 600);
        table.show();
        reportAll(list, replies);
        list.flush();
        table.repaint();
        const double after = residentKb();
        state.counters["VmRSS_kB"] = after;
        state.counters["growth_kB"] = after - before;
        benchmark::DoNotOptimize(table.deviceCount());
    }
}
BENCHMARK(BM_ResidentMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
