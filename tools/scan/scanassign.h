#pragma once

#include "core/search_settings.h"
#include "platform/adapterenumerator.h"
#include "session/addressplan.h"
#include "session/bulkassignment.h"
#include "tools/scan/scanoptions.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdio>
#include <optional>

class CardSession;
class QTimer;

// netkite-scan assign on the session: waits until the cards it names are
// listed (or the search time is over), takes the cards (--unreachable: those
// the PC cannot reach, by the window's rule), lets BulkAssignment preview
// them, and prints the preview (--dry-run) or applies it, printing each
// card's result as it ends and then the summary. Lives on the main thread.
class ScanAssign : public QObject
{
    Q_OBJECT

public:
    // plan: the file, read and found well-formed, with --plan. adapters: the
    // PC's, for --unreachable. segments: what the UDP search sweeps; the
    // addresses handed out join them, so that a card is found once it has
    // moved. Construct it before the session starts.
    ScanAssign(const ScanOptions &options, std::optional<AddressPlan> plan, CardSession &session,
               QList<AdapterInfo> adapters, NetworkSegmentList segments, std::FILE *out, QObject *parent = nullptr);
    ~ScanAssign() override;

    void start();
    // Ctrl-C: nothing more is sent; what was sent is still followed.
    void stop();
    int exitCode() const { return exit; }

    // One row as the command line prints it: "MAC SERIAL: FROM -> TO: RESULT: REASON",
    // or one JSON object on one line (mac, serial, from, to, result, reason,
    // elapsedMs). A preview's row to send is "ready".
    static QString line(const BulkAssignment::Row &row, bool preview);
    static QByteArray json(const BulkAssignment::Row &row, bool preview);
    // 0 when every card is confirmed or unchanged (a preview: ready), 6 when
    // a conflict or an unchecked or refused address kept one from being sent,
    // else 5 when one gave no answer or was not sent, else 4 when one was not
    // found; 2 for a refused range or plan.
    static int exitCodeOf(const BulkAssignment &bulk);

Q_SIGNALS:
    void finished();

private:
    void waitForCards();
    void beginPreview();
    void onPreview();
    void onRowChanged(int row);
    void onFinished();
    void print(const BulkAssignment::Row &row, bool preview);
    void end(int code);
    qint64 now() const { return clock.elapsed(); }

    const ScanOptions options;
    const std::optional<AddressPlan> plan;
    CardSession &session;
    const QList<AdapterInfo> adapters;
    const NetworkSegmentList segments;
    std::FILE *const out;
    BulkAssignment bulk;
    QTimer *timer;
    QElapsedTimer clock;
    bool rawCycled = false;
    bool rightsMissing = false;
    bool stopping = false;
    bool ended = false;
    QList<bool> printed;
    int exit = 0;
};
