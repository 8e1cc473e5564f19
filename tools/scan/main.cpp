// netkite-scan: runs the card discovery for a while and prints what it found,
// or finds one card and configures it.

#include "core/factoryaccess.h"
#include "core/search_settings.h"
#include "protocol/recarp.h"
#include "platform/adapterenumerator.h"
#include "session/addressplanreader.h"
#include "session/cardsession.h"
#include "session/changelog.h"
#include "tools/scan/accesscodeinput.h"
#include "tools/scan/cardcommand.h"
#include "tools/scan/namedadapterenumerator.h"
#include "tools/scan/scanassign.h"
#include "tools/scan/scanlisting.h"
#include "tools/scan/scanlog.h"
#include "tools/scan/scanoptions.h"
#include "tools/scan/scanwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Set by SIGINT or SIGTERM: the search ends early and what was found so far
// is printed, as at the end of the time (watch: the last events).
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int)
{
    stopRequested = 1;
}

// The raw search's platform layers, on the adapters the user named (all when
// none).
CardSession::RawBackends rawBackends(const ScanOptions &options)
{
    CardSession::RawBackends backends = CardSession::defaultRawBackends();
    if (!options.interfaces.isEmpty()) {
        QByteArrayList names;
        for (const QString &name : options.interfaces)
            names.append(name.toLocal8Bit());
        auto named = std::make_shared<NamedAdapterEnumerator>(backends.adapters, names);
        for (const QByteArray &missing : named->missingNames())
            std::fprintf(stderr, "netkite-scan: no adapter named %s (yet)\n", missing.constData());
        backends.adapters = named;
    }
    return backends;
}

// The listing tells of missing capture rights once and goes on with UDP.
void reportCaptureRights(CardSession &session, bool &rightsMissing)
{
    QObject::connect(&session, &CardSession::captureRightsMissing, &session, [&rightsMissing](bool missing) {
        if (missing && !rightsMissing) {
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
        rightsMissing = missing;
    });
}

void printSweeps(CardSession &session)
{
    // Printed as the sweep ends, so the line is out before the search stops,
    // however soon after the last datagram it is ended.
    QObject::connect(&session, &CardSession::udpSweepFinished, &session, [](const CardSession::SweepStats &sweep) {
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

// The change log as it stands; it searches nothing and sends nothing.
int printLog(const ScanOptions &options)
{
    const ChangeLog log(ChangeLog::defaultDirectory(), ChangeLogEntry::Program::Scan, QStringLiteral(NETKITE_VERSION));
    const QList<ChangeLogEntry> entries =
        log.read(options.mac.isEmpty() ? std::nullopt : Card::macKey(options.mac));
    if (options.json) {
        const QByteArray lines = ScanLog::json(entries);
        std::fwrite(lines.constData(), 1, std::size_t(lines.size()), stdout);
    } else {
        std::fputs(ScanLog::table(entries).toUtf8().constData(), stdout);
        std::fprintf(stdout, "%lld change(s) in %s\n", static_cast<long long>(entries.size()),
                     qPrintable(QDir::toNativeSeparators(log.filePath())));
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? ScanExit::Ok : ScanExit::WriteFailed;
}

// The plan of assign --plan, read before anything is searched; nothing when
// it is malformed (each error on stderr with its line).
std::optional<AddressPlan> readPlan(const QString &path)
{
    const AddressPlan plan = AddressPlanReader::readFile(path);
    if (plan.isUsable())
        return plan;
    for (const AddressPlanError &error : plan.errors)
        std::fprintf(stderr, "netkite-scan: %s: %s\n", qPrintable(QDir::toNativeSeparators(path)),
                     qPrintable(error.text()));
    std::fprintf(stderr, "netkite-scan: the plan has %lld error(s); nothing sent\n",
                 static_cast<long long>(plan.errors.size()));
    return std::nullopt;
}

// The PC's adapters with their networks: what --unreachable judges by.
QList<AdapterInfo> pcAdapters()
{
    QList<AdapterInfo> adapters;
    if (const std::shared_ptr<AdapterEnumerator> system = AdapterEnumerator::createDefault())
        system->queryAdapters(adapters);
    return adapters;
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

    if (options->isLog())
        return printLog(*options);

    if (options->needsAccessCode()) {
        if (const std::optional<CommandOutcome> refused = refuseAccess(*options))
            return printOutcome(*options, *refused);
    }

    std::optional<AddressPlan> plan;
    if (options->isAssign() && !options->planFile.isEmpty()) {
        plan = readPlan(options->planFile);
        if (!plan)
            return ScanExit::BadArguments;
    }

    CardSession::Settings settings;
    const NetworkSegmentList segments =
        options->segmentsGiven ? options->segments : Search_Settings::instance()->networkSegment();
    settings.segments = options->isCommand() ? CardCommand::segmentsFor(*options, segments) : segments;
    settings.raw = options->raw;
    if (options->raw)
        settings.rawBackends = rawBackends(*options);
    // Every command sent is written down, in the window's log. It outlives
    // the session.
    ChangeLog changes(ChangeLog::defaultDirectory(), ChangeLogEntry::Program::Scan, QStringLiteral(NETKITE_VERSION));
    CardSession session(settings);
    CardList &results = session.cards();
    if (options->trace) {
        session.setReportTap([](const recARP &reply, const ReportPath &path) {
            std::fprintf(stderr, "report %s %s\n", qPrintable(ScanListing::sourceName(path)),
                         qPrintable(reply.macText()));
            std::fflush(stderr);
        });
    }
    bool rightsMissing = false;
    if (options->raw && !options->isCommand() && !options->isAssign())
        reportCaptureRights(session, rightsMissing);
    if (options->verbose) {
        QObject::connect(&session, &CardSession::rawLog, &app,
                         [](const QString &line) { std::fprintf(stderr, "raw: %s\n", qPrintable(line)); });
        printSweeps(session);
    }

    std::unique_ptr<CardCommand> command;
    if (options->isCommand()) {
        session.commander().setChangeLog(&changes);
        command = std::make_unique<CardCommand>(*options, session);
        QObject::connect(command.get(), &CardCommand::finished, &app, &QCoreApplication::quit);
    }
    std::unique_ptr<ScanAssign> assign;
    if (options->isAssign()) {
        session.commander().setChangeLog(&changes);
        assign = std::make_unique<ScanAssign>(*options, plan, session, pcAdapters(), segments, stdout);
        QObject::connect(assign.get(), &ScanAssign::finished, &app, &QCoreApplication::quit);
    }
    std::unique_ptr<ScanWatch> watcher;
    if (options->isWatch()) {
        watcher = std::make_unique<ScanWatch>(results, options->json, stdout);
        QObject::connect(watcher.get(), &ScanWatch::outputLost, &app, &QCoreApplication::quit);
    }
    session.start();

    if (command) {
        // Bounded by the command's own limits: --time to find the card, then
        // --follow-time to see the change.
        command->start();
        app.exec();
        session.stop();
        return printOutcome(*options, command->outcome());
    }

    // Reports arrive on this thread: look from it.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    if (assign) {
        // Bounded by its own limits: --time to find the cards, the preview's
        // check, then --follow-time per card. Ctrl-C sends nothing more.
        auto *stop = new QTimer(&app);
        QObject::connect(stop, &QTimer::timeout, &app, [&assign] {
            if (stopRequested != 0)
                assign->stop();
        });
        stop->start(20);
        assign->start();
        app.exec();
        session.stop();
        return assign->exitCode();
    }
    auto *watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, &app, [&results, &options] {
        if (stopRequested != 0 || (options->until > 0 && results.count() >= options->until))
            QCoreApplication::quit();
    });
    watch->start(20);
    // Watch without --time runs until stopped.
    if (options->seconds > 0)
        QTimer::singleShot(options->seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // Takes in the last reports: their events are written too.
    session.stop();

    if (watcher) {
        if (watcher->writeFailed())
            return ScanExit::WriteFailed;
        return rightsMissing ? ScanExit::NoCaptureRights : ScanExit::Ok;
    }

    if (options->json) {
        std::fputs(ScanListing::json(results).constData(), stdout);
    } else if (options->csv) {
        const QByteArray csv = ScanListing::csv(results);
        std::fwrite(csv.constData(), 1, std::size_t(csv.size()), stdout);
    } else {
        std::fputs(qPrintable(ScanListing::table(results)), stdout);
        std::fprintf(stdout, "%d card(s)\n", results.count());
    }
    return rightsMissing ? ScanExit::NoCaptureRights : ScanExit::Ok;
}
