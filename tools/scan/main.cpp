// netkite-scan: runs the card discovery for a while and prints what it found.

#include "protocol/devoperators.h"
#include "discovery/raw/ipsearch_thread.h"
#include "tools/scan/namedadapterenumerator.h"
#include "protocol/recarp.h"
#include "tools/scan/scanoptions.h"
#include "tools/scan/scanresults.h"
#include "core/search_settings.h"
#include "discovery/udp/search_udp.h"
#include "discovery/udp/search_udpthread.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// The raw worker as the window runs it, on the adapters the user named (all
// when none). Its reports arrive on its own thread.
// Exit status when the raw search was asked for but no adapter could be
// opened for want of capture rights (the UDP search still ran).
constexpr int NoCaptureRights = 3;

// Set by SIGINT or SIGTERM: the search ends early and what was found so far
// is printed, as at the end of the time.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int)
{
    stopRequested = 1;
}

std::unique_ptr<IPSearch_Thread> startRawWorker(const ScanOptions &options, ScanResults &results,
                                                std::atomic<bool> &rightsMissing)
{
    IPSearch_Thread::Backends backends = IPSearch_Thread::defaultBackends();
    if (!options.interfaces.isEmpty()) {
        QByteArrayList names;
        for (const QString &name : options.interfaces)
            names.append(name.toLocal8Bit());
        auto named = std::make_shared<NamedAdapterEnumerator>(backends.adapters, names);
        for (const QByteArray &missing : named->missingNames())
            std::fprintf(stderr, "netkite-scan: no adapter named %s (yet)\n", missing.constData());
        backends.adapters = named;
    }
    auto worker = std::make_unique<IPSearch_Thread>(backends);
    QObject::connect(
        worker.get(), &IPSearch_Thread::sigarp, worker.get(),
        [&results](const recARP &arp) { results.add(arp, SourceRaw); }, Qt::DirectConnection);
    QObject::connect(
        worker.get(), &IPSearch_Thread::sigCaptureRightsMissing, worker.get(),
        [&rightsMissing](bool missing) {
            if (missing && !rightsMissing.exchange(true)) {
#ifdef Q_OS_WIN
                std::fprintf(stderr, "netkite-scan: no raw search: capturing on the adapters needs a packet-capture "
                                     "driver for Windows that provides packet.dll, and administrator rights; the UDP "
                                     "search goes on\n");
#else
                std::fprintf(stderr, "netkite-scan: no raw search: capturing on the adapters needs the capabilities "
                                     "CAP_NET_RAW and CAP_NET_ADMIN (run as root, or: sudo setcap "
                                     "cap_net_raw,cap_net_admin+eip netkite-scan); the UDP search goes on\n");
#endif
            }
            if (!missing)
                rightsMissing = false;
        },
        Qt::DirectConnection);
    if (options.verbose) {
        QObject::connect(worker.get(), &IPSearch_Thread::sigLog, QCoreApplication::instance(),
                         [](const QString &line) { std::fprintf(stderr, "raw: %s\n", qPrintable(line)); });
    }
    worker->start();
    return worker;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    QString error;
    QString help;
    const std::optional<ScanOptions> options = ScanOptions::parse(app.arguments(), &error, &help);
    if (!options) {
        if (!help.isEmpty()) {
            std::fputs(qPrintable(help), stdout);
            return 0;
        }
        std::fprintf(stderr, "netkite-scan: %s\n", qPrintable(error));
        std::fprintf(stderr, "Try 'netkite-scan --help'.\n");
        return 2;
    }
    // The diagnostics are off unless asked for.
    if (options->verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("netkite.*.debug=true"));

    registerRecArpMetaType();
    // Outlives both workers, which report into it until they are stopped.
    ScanResults results;
    if (options->trace)
        results.setReportLog(stderr);

    std::unique_ptr<IPSearch_Thread> rawWorker;
    std::atomic<bool> rightsMissing{false};
    if (options->raw)
        rawWorker = startRawWorker(*options, results, rightsMissing);

    Search_UdpThread udpWorker;
    if (options->segmentsGiven)
        udpWorker.searchEngine()->setSegments(options->segments);
    QObject::connect(&udpWorker, &Search_UdpThread::sigarp, &app,
                     [&results](const recARP &arp) { results.add(arp, SourceUdp); });
    Search_Udp *engine = udpWorker.searchEngine();
    if (options->verbose) {
        // Printed on the worker's own thread as the sweep ends: the figures are
        // that thread's, and the line is out before the worker stops, however
        // soon after the last datagram the search is ended.
        QObject::connect(engine, &Search_Udp::sigSweepFinished, engine, [engine] {
            const Search_Udp::SweepStats &sweep = engine->lastSweep();
            std::fprintf(stderr,
                         "udp sweep: %d addresses, %d datagrams accepted, %d retries, %d given up, %lld ms "
                         "(longest slice %lld ms)\n",
                         sweep.addresses, sweep.accepted, sweep.retries, sweep.dropped,
                         static_cast<long long>(sweep.durationMs), static_cast<long long>(sweep.longestSliceMs));
        });
    }
    udpWorker.start();

    // The first search goes out at once on both carriers; the workers' own
    // cycles follow.
    if (rawWorker)
        rawWorker->setDevOperatorCommand(OpSearch);
    udpWorker.setDevOperatorCommand(OpSearch);
    udpWorker.searchFor30sec();

    // The raw worker reports on its own thread: look from this one.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    auto *watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, &app, [&results, &options] {
        if (stopRequested != 0 || (options->until > 0 && results.count() >= options->until))
            QCoreApplication::quit();
    });
    watch->start(20);
    QTimer::singleShot(options->seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    if (rawWorker) {
        // Ends a follow-up exchange in progress instead of waiting it out.
        rawWorker->requestInterruption();
        rawWorker->quit();
        rawWorker->wait();
    }
    udpWorker.quit();
    udpWorker.wait();

    if (options->json) {
        std::fputs(results.toJson().constData(), stdout);
    } else {
        std::fputs(qPrintable(results.toTable()), stdout);
        std::fprintf(stdout, "%d card(s)\n", results.count());
    }
    return rightsMissing ? NoCaptureRights : 0;
}
