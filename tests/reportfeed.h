#pragma once

#include "protocol/recarp.h"
#include "session/cardlist.h"
#include "session/reportpath.h"

#include <QObject>

#include <deque>
#include <mutex>
#include <utility>

// Hands reports from any thread to a card list on its own thread, as the
// session's queued connections do. The reports wait in a queue behind a lock
// of our own and the list's thread is only woken by name: every write and
// read of a report is ordered by that lock where ThreadSanitizer sees it
// (a functor posted with invokeMethod would be built on one thread and read
// on the other behind Qt's uninstrumented event-queue lock).
class ReportFeed : public QObject
{
    Q_OBJECT

public:
    explicit ReportFeed(CardList &list)
        : target(list)
    {
    }

    // Any thread.
    void push(const recARP &reply, const ReportPath &path)
    {
        bool wake = false;
        {
            const std::lock_guard<std::mutex> hold(lock);
            wake = waiting.empty();
            waiting.emplace_back(reply, path);
        }
        if (wake)
            QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }

public Q_SLOTS:
    void drain()
    {
        std::deque<std::pair<recARP, ReportPath>> taken;
        {
            const std::lock_guard<std::mutex> hold(lock);
            taken.swap(waiting);
        }
        for (const auto &[reply, path] : taken)
            target.report(reply, path);
    }

private:
    CardList &target;
    std::mutex lock;
    std::deque<std::pair<recARP, ReportPath>> waiting;
};
