// netkite-cardsim: plays one or many cards so that discovery can be tried
// against a real peer, on UDP, on raw Ethernet, or both.

#include "tools/cardsim/cardplant.h"
#include "tools/cardsim/cardsimoptions.h"
#include "tools/cardsim/httptransport.h"
#include "tools/cardsim/rawtransport.h"
#include "tools/cardsim/terminationwatcher.h"
#include "tools/cardsim/trafficlog.h"
#include "tools/cardsim/udptransport.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int ExitFailure = 1;
// Covers a rejected command line and also a dump file that cannot be opened; trouble with signals
// or transports ends in ExitFailure.
constexpr int ExitBadArguments = 2;

// Returns the code so that main can report and leave in one statement.
int complain(const QString &text, int code)
{
    std::fprintf(stderr, "netkite-cardsim: %s\n", qPrintable(text));
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread exists, so that every thread inherits the mask.
    TerminationWatcher::blockTerminationSignals();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("netkite-cardsim"));

    CardSimOptions options;
    QString message;
    switch (CardSimOptions::parse(QCoreApplication::arguments(), &options, &message)) {
    case CardSimOptions::ParseResult::Help:
        std::fputs(qPrintable(message), stdout);
        return 0;
    case CardSimOptions::ParseResult::Error:
        return complain(message + QStringLiteral(" (see --help)"), ExitBadArguments);
    case CardSimOptions::ParseResult::Ok:
        break;
    }

    TrafficLog log;
    if (!log.open(options.dumpPath, &message))
        return complain(message, ExitBadArguments);
    log.setVerbose(options.verbose);

    TerminationWatcher watcher;
    if (!watcher.isValid())
        return complain(QStringLiteral("cannot watch SIGINT/SIGTERM"), ExitFailure);
    QObject::connect(&watcher, &TerminationWatcher::terminationRequested, &app, &QCoreApplication::quit);

    CardPlant plant = CardPlant::fromOptions(options);
    std::unique_ptr<UdpTransport> udp;
    if (options.udp) {
        udp = std::make_unique<UdpTransport>(plant, &log);
        if (!udp->open(options.interfaceName, options.port, &message))
            return complain(message, ExitFailure);
    }
    std::unique_ptr<RawTransport> raw;
    if (!options.rawInterfaceName.isEmpty()) {
        raw = std::make_unique<RawTransport>(plant, &log);
        raw->setSearchesToAnswer(options.rawSearches);
        if (!raw->open(options.rawInterfaceName, &message))
            return complain(message, ExitFailure);
        QObject::connect(raw.get(), &RawTransport::failed, &app, [](const QString &text) {
            complain(text, ExitFailure);
            QCoreApplication::exit(ExitFailure);
        });
    }

    std::unique_ptr<HttpTransport> http;
    if (options.http) {
        http = std::make_unique<HttpTransport>(plant, &log, options.cloudReply);
        if (!http->open(&message))
            return complain(message, ExitFailure);
    }

    // Timed from here: the transports are up and the cards answer.
    for (const CardSimOptions::Silence &silence : std::as_const(options.silences)) {
        const int index = int(silence.mac - options.macBase);
        QTimer::singleShot(silence.fromMs, &app, [&plant, index] { plant.setSilent(index, true); });
        if (silence.untilMs >= 0)
            QTimer::singleShot(silence.untilMs, &app, [&plant, index] { plant.setSilent(index, false); });
    }
    for (const CardSimOptions::Move &move : std::as_const(options.moves)) {
        const int index = int(move.mac - options.macBase);
        QTimer::singleShot(move.atMs, &app, [&plant, index, ip = move.ip] { plant.moveCard(index, ip); });
    }

    if (options.durationMs > 0)
        QTimer::singleShot(options.durationMs, &app, &QCoreApplication::quit);

    // Printed once every transport is up: a test waits for this line.
    std::printf("netkite-cardsim ready %d cards\n", plant.cardCount());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
