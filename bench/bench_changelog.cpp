#include "session/changelog.h"
#include "ui/changelogdialog.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// A change log of 10 MB, the size at which it is rotated: network changes
// with their results, as commissioning a few thousand cards writes them.
struct FullLog
{
    QTemporaryDir dir;
    std::unique_ptr<ChangeLog> log;

    FullLog()
    {
        log = std::make_unique<ChangeLog>(dir.path(), ChangeLogEntry::Program::Window, QStringLiteral("3.1.10"),
                                          qint64(1) << 40);
        ChangeLogEntry entry;
        entry.what = ChangeLogEntry::What::SetNetwork;
        entry.path = {QStringLiteral("UDP"), QStringLiteral("eth1")};
        for (quint32 n = 0; QFileInfo(log->filePath()).size() < ChangeLog::DefaultLimitBytes; ++n) {
            entry.id.clear();
            entry.mac = 0x024e4b000000 + n % 5000;
            entry.serial = QStringLiteral("NK%1").arg(n % 5000, 6, 10, QLatin1Char('0'));
            entry.before = ChangeLogEntry::networkValue(false, 0xc0a80164, 0xffffff00, 0xc0a80101);
            entry.after = ChangeLogEntry::networkValue(false, 0x0a000000 + n % 65000, 0xffff0000, 0x0a000001);
            log->recordResult(log->recordSent(entry), ChangeLogEntry::Result::Confirmed);
        }
    }
};

// The viewer on a full log, from opening to its rows shown: the wall time,
// and the longest time the GUI thread did not get to its events meanwhile
// (a 1 ms timer's largest gap), which is what the operator feels.
void BM_ChangeLogViewer10MB(benchmark::State &state)
{
    static FullLog full;
    qint64 longestGapUs = 0;
    int entries = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed() / 1000;
            longestGapUs = std::max(longestGapUs, now - last);
            last = now;
        });
        ticker.start();
        QEventLoop loop;
        ChangeLogDialog dialog(*full.log);
        QObject::connect(&dialog, &ChangeLogDialog::loaded, &loop, [&](int count) {
            entries = count;
            loop.quit();
        });
        dialog.show();
        last = clock.nsecsElapsed() / 1000;
        loop.exec();
        // The first paint of the rows is part of it.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.counters["entries"] = entries;
    state.counters["longest_gui_gap_ms"] = double(longestGapUs) / 1000.0;
}
BENCHMARK(BM_ChangeLogViewer10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
