// netkite-scan: runs the card discovery for a while and prints what it found.

#include "devoperators.h"
#include "recarp.h"
#include "scanoptions.h"
#include "scanresults.h"
#include "search_settings.h"
#include "search_udp.h"
#include "search_udpthread.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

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
    if (!options->verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("netkite.*.debug=false"));

    registerRecArpMetaType();
    ScanResults results;

    Search_UdpThread udpWorker;
    if (options->segmentsGiven)
        udpWorker.searchEngine()->setSegments(options->segments);
    QObject::connect(&udpWorker, &Search_UdpThread::sigarp, &app,
                     [&results](const recARP &arp) { results.add(arp, ScanResults::Udp); });
    udpWorker.start();
    udpWorker.setDevOperatorCommand(OpSearch);

    QTimer::singleShot(options->seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    udpWorker.quit();
    udpWorker.wait();

    if (options->json) {
        std::fputs(results.toJson().constData(), stdout);
    } else {
        std::fputs(qPrintable(results.toTable()), stdout);
        std::fprintf(stdout, "%d card(s)\n", results.count());
    }
    return 0;
}
