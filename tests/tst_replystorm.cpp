// Replies far faster than the screen needs them: a worker thread hands some
// 100,000 replies a second for ten thousand cards to the card list's thread
// (queued, as the session takes the raw worker's reports) while the list
// sends its batches to the device table once a second from the GUI thread's
// event loop. The GUI thread must keep serving its event loop (every
// event the storm posts to it is handled within a deadline, and the rows are
// rewritten while the storm goes on), the record list must stay at one entry
// per card whatever the number of replies, and every card must be listed
// once at the end.

#include "cardrecord.h"
#include "session/cardlist.h"
#include "reportfeed.h"
#include "ui/search_deviceinfotable.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

constexpr int Cards = 10000;
constexpr int Replies = 300000;             // 30 replies per card
constexpr int Burst = 1000;                 // replies between two pauses
constexpr int BurstsPerSecond = 100;        // paced at 100,000 replies a second
constexpr int RefreshInterval = 1000;       // the main window's row rewrite
// A zero-interval timer on the GUI thread is its probe: no two of its turns
// may lie further apart than ProbeDeadline, a ceiling a loaded machine (or a
// sanitizer build) meets and a GUI thread blocked by the merges does not.
constexpr qint64 ProbeDeadline = 5000;
// The storm waits, a third and two thirds of the way through, until the
// rows have been rewritten once and twice meanwhile.
constexpr int RefreshesWaitedFor = 2;
constexpr int RefreshWaitCeiling = 60000;
constexpr int StormTimeout = 240000;

} // namespace

class tst_ReplyStorm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guiStaysResponsiveAndRecordsStayBounded();
};

void tst_ReplyStorm::guiStaysResponsiveAndRecordsStayBounded()
{
    // Two versions of each card's reply, alternating from one pass over the
    // plant to the next, so that every rewrite has every row to redo.
    QList<recARP> first;
    QList<recARP> second;
    first.reserve(Cards);
    second.reserve(Cards);
    QSet<QString> expectedMacs;
    for (int n = 0; n < Cards; ++n) {
        CardRecord card = CardRecord::numbered(n);
        first.append(card.record());
        expectedMacs.insert(card.macText());
        card.softVersion = "V2.0.0";
        card.webPort = 8080;
        second.append(card.record());
    }
    QCOMPARE(expectedMacs.size(), Cards);

    CardList list;
    Search_DeviceInfoTable table;
    table.setCardList(&list);

    std::atomic<int> refreshes{0};
    QTimer refreshTimer;
    refreshTimer.setInterval(RefreshInterval);
    connect(&refreshTimer, &QTimer::timeout, &table, [&] {
        list.flush();
        refreshes.fetch_add(1);
    });

    int loopTurns = 0;
    int mostRecords = 0;
    QElapsedTimer sinceStart;   // read on the GUI thread only
    qint64 lastTurn = 0;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, this, [&] {
        ++loopTurns;
        const qint64 now = sinceStart.elapsed();
        longestGap = std::max(longestGap, now - lastTurn);
        lastTurn = now;
        mostRecords = std::max(mostRecords, list.count());
    });

    ReportFeed feed(list);
    std::atomic<int> sent{0};
    std::atomic<bool> refreshWaitTimedOut{false};
    const int bursts = Replies / Burst;
    std::unique_ptr<QThread> storm(QThread::create([&] {
        QElapsedTimer clock;
        clock.start();
        for (int burst = 0; burst * Burst < Replies; ++burst) {
            for (int waited = 1; waited <= RefreshesWaitedFor; ++waited) {
                if (burst != waited * bursts / (RefreshesWaitedFor + 1))
                    continue;
                QElapsedTimer waiting;
                waiting.start();
                while (refreshes.load() < waited && !waiting.hasExpired(RefreshWaitCeiling))
                    QThread::msleep(5);
                if (refreshes.load() < waited)
                    refreshWaitTimedOut = true;
            }
            for (int i = 0; i < Burst; ++i) {
                const int reply = burst * Burst + i;
                const int card = reply % Cards;
                const bool odd = (reply / Cards) % 2 != 0;
                feed.push(odd ? second.at(card) : first.at(card), ReportPath::udp());
            }
            sent.fetch_add(Burst, std::memory_order_relaxed);
            // Pacing only: at most one pause per burst, never longer than a
            // burst's share of a second.
            const qint64 due = qint64(burst + 1) * 1000 / BurstsPerSecond;
            const qint64 ahead = due - clock.elapsed();
            if (ahead > 0)
                QThread::msleep(static_cast<unsigned long>(std::min<qint64>(ahead, 1000 / BurstsPerSecond)));
        }
    }));

    // The GUI thread's own event loop for the whole storm, as in the program.
    QEventLoop loop;
    connect(storm.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(StormTimeout, &loop, &QEventLoop::quit);
    refreshTimer.start();
    sinceStart.start();
    probe.start();
    storm->start();
    loop.exec();
    const bool ended = storm->isFinished();
    probe.stop();
    const int turnsDuringStorm = loopTurns;
    const int refreshesDuringStorm = refreshes;
    refreshTimer.stop();
    QVERIFY2(ended, "the storm did not end");
    storm->wait();
    // What the storm posted last is still on its way to the list.
    feed.drain();

    QCOMPARE(sent.load(), Replies);
    qInfo("%d replies in %lld ms; the GUI thread's loop turned %d times, rewrote the rows %d times, handled each "
          "its turns at most %lld ms apart",
          Replies, static_cast<long long>(sinceStart.elapsed()), turnsDuringStorm, refreshesDuringStorm,
          static_cast<long long>(longestGap));
    QVERIFY2(longestGap <= ProbeDeadline,
             qPrintable(QStringLiteral("the GUI thread's loop stood still for %1 ms").arg(longestGap)));
    QVERIFY2(!refreshWaitTimedOut, "the rows were not rewritten while the storm went on");
    QVERIFY(refreshesDuringStorm >= RefreshesWaitedFor);
    // One record per card throughout, never one per reply.
    QVERIFY2(mostRecords <= Cards, qPrintable(QString::number(mostRecords)));
    QCOMPARE(list.count(), Cards);

    list.flush();
    QCOMPARE(table.deviceCount(), Cards);
    const QAbstractItemModel *view = table.view()->model();
    QCOMPARE(view->rowCount(), Cards);
    QSet<QString> listed;
    for (int row = 0; row < view->rowCount(); ++row) {
        const QString mac = view->index(row, Search_DeviceInfoTable::ColMac).data().toString();
        QVERIFY2(!listed.contains(mac), qPrintable(mac + QLatin1String(" listed twice")));
        listed.insert(mac);
    }
    QCOMPARE(listed, expectedMacs);
    // The last pass over the plant (the 30th, an odd one) is what the rows show.
    const QString lastSoftVersion = QStringLiteral("V2.0.0");
    for (int row = 0; row < view->rowCount(); ++row)
        QCOMPARE(view->index(row, Search_DeviceInfoTable::ColSoftware).data().toString(), lastSoftVersion);
}

QTEST_MAIN(tst_ReplyStorm)
#include "tst_replystorm.moc"
