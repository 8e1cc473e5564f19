// netkite-scan: runs the card discovery for a while and prints what it found,
// or finds one card and configures it.

#include "core/factoryaccess.h"
#include "core/search_settings.h"
#include "discovery/raw/ipsearch_thread.h"
#include "discovery/udp/search_udp.h"
#include "discovery/udp/search_udpthread.h"
#include "protocol/devoperators.h"
#include "protocol/recarp.h"
#include "tools/scan/accesscodeinput.h"
#include "tools/scan/cardcommand.h"
#include "tools/scan/namedadapterenumerator.h"
#include "tools/scan/scanoptions.h"
#include "tools/scan/scanresults.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Set by SIGINT or SIGTERM: the search ends early and what was found so far
// is printed, as at the end of the time.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int)
{
    stopRequested = 1;
}

// The raw worker as the window runs it, on the adapters the user named (all
// when none). Its reports arrive on its own thread.
std::unique_ptr<IPSearch_Thread> makeRawWorker(const ScanOptions &options, ScanResults &results)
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
        worker.get(), &IPSearch_Thread::sigarpOnAdapter, worker.get(),
        [&results](const recARP &arp, const QString &adapter) { results.add(arp, SourceRaw, adapter); },
        Qt::DirectConnection);
    if (options.verbose) {
        QObject::connect(worker.get(), &IPSearch_Thread::sigLog, QCoreApplication::instance(),
                         [](const QString &line) { std::fprintf(stderr, "raw: %s\n", qPrintable(line)); });
    }
    return worker;
}

// The listing tells of missing capture rights once and goes on with UDP.
void reportCaptureRights(IPSearch_Thread &worker, std::atomic<bool> &rightsMissing)
{
    QObject::connect(
        &worker, &IPSearch_Thread::sigCaptureRightsMissing, &worker,
        [&rightsMissing](bool missing) {
            if (missing && !rightsMissing.exchange(true)) {
#ifdef Q_OS_WIN
                std::fprintf(stderr, "netkite-scan: no raw search: capturing on the adapters needs a packet-capture "
                                     "driver for Windows that provides packet.dll, and administrator rights; the UDP "
                                     "search goes on\n");
#else
                std::fprintf(stderr, "netkite-scan: no raw search: capturing on the adapters needs the capabilities "
                                     "CAP_NET_RAW and CAP_NET_ADMIN (run as root, or: sudo setcap "
                                     "cap_net_raw,cap_net_admin+ep netkite-scan); the UDP search goes on\n");
#endif
            }
            if (!missing)
                rightsMissing = false;
        },
        Qt::DirectConnection);
}

void printSweeps(Search_Udp *engine)
{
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

// The factory level opens only with the code the window's login accepts.
// Nothing is sent before this, and the code goes nowhere else.
std::optional<CommandOutcome> refuseAccess(const ScanOptions &options)
{
    QString error;
    const std::optional<QString> code = AccessCodeInput::read(options.accessCodeFile, &error);
    CommandOutcome refused;
    refused.result = CommandOutcome::Result::AccessRefused;
    if (!code)
        refused.reason = error + QStringLiteral("; nothing sent");
    else if (code->isEmpty())
        refused.reason = QStringLiteral("no factory access code given (one line on stdin, or --access-code-file); "
                                        "nothing sent");
    else if (!factoryAccessCodeAccepted(*code))
        refused.reason = QStringLiteral("factory access code refused; nothing sent");
    else
        return std::nullopt;
    return refused;
}

int printOutcome(const ScanOptions &options, const CommandOutcome &outcome)
{
    if (options.json)
        std::fputs(outcome.toJson(options).constData(), stdout);
    const QString line = outcome.line(options);
    if (outcome.result == CommandOutcome::Result::Confirmed) {
        if (!options.json)
            std::fprintf(stdout, "%s\n", qPrintable(line));
    } else {
        std::fprintf(stderr, "netkite-scan: %s\n", qPrintable(line));
    }
    return outcome.exitCode();
}

void stopWorkers(IPSearch_Thread *rawWorker, Search_UdpThread &udpWorker)
{
    if (rawWorker) {
        // Ends a follow-up exchange in progress instead of waiting it out.
        rawWorker->requestInterruption();
        rawWorker->quit();
        rawWorker->wait();
    }
    udpWorker.quit();
    udpWorker.wait();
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
            return ScanExit::Ok;
        }
        std::fprintf(stderr, "netkite-scan: %s\n", qPrintable(error));
        std::fprintf(stderr, "Try 'netkite-scan --help'.\n");
        return ScanExit::BadArguments;
    }
    // The diagnostics are off unless asked for.
    if (options->verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("netkite.*.debug=true"));

    if (options->needsAccessCode()) {
        if (const std::optional<CommandOutcome> refused = refuseAccess(*options))
            return printOutcome(*options, *refused);
    }

    registerRecArpMetaType();
    // Outlives both workers, which report into it until they are stopped.
    ScanResults results;
    if (options->trace)
        results.setReportLog(stderr);

    std::unique_ptr<IPSearch_Thread> rawWorker;
    std::atomic<bool> rightsMissing{false};
    if (options->raw) {
        rawWorker = makeRawWorker(*options, results);
        if (!options->isCommand())
            reportCaptureRights(*rawWorker, rightsMissing);
    }

    const NetworkSegmentList segments
        = options->segmentsGiven ? options->segments : Search_Settings::instance()->networkSegment();
    Search_UdpThread udpWorker(options->isCommand() ? CardCommand::segmentsFor(*options, segments) : segments);
    Search_Udp *engine = udpWorker.searchEngine();
    QObject::connect(&udpWorker, &Search_UdpThread::sigarp, &app,
                     [&results](const recARP &arp) { results.add(arp, SourceUdp); });
    if (options->verbose)
        printSweeps(engine);

    std::unique_ptr<CardCommand> command;
    if (options->isCommand()) {
        command = std::make_unique<CardCommand>(*options, results, udpWorker, rawWorker.get());
        QObject::connect(command.get(), &CardCommand::finished, &app, &QCoreApplication::quit);
    }
    if (rawWorker)
        rawWorker->start();
    udpWorker.start();

    // The first search goes out at once on both carriers; the workers' own
    // cycles follow.
    if (rawWorker)
        rawWorker->setDevOperatorCommand(OpSearch);
    udpWorker.setDevOperatorCommand(OpSearch);
    udpWorker.searchFor30sec();

    if (command) {
        // Bounded by the command's own limits: --time to find the card, then
        // --follow-time to see the change.
        command->start();
        app.exec();
        stopWorkers(rawWorker.get(), udpWorker);
        return printOutcome(*options, command->outcome());
    }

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
    stopWorkers(rawWorker.get(), udpWorker);

    if (options->json) {
        std::fputs(results.toJson().constData(), stdout);
    } else if (options->csv) {
        const QByteArray csv = results.toCsv();
        std::fwrite(csv.constData(), 1, std::size_t(csv.size()), stdout);
    } else {
        std::fputs(qPrintable(results.toTable()), stdout);
        std::fprintf(stdout, "%d card(s)\n", results.count());
    }
    return rightsMissing ? ScanExit::NoCaptureRights : ScanExit::Ok;
}
