// netkite-singleinstance-probe NAME [WAIT_MS]: the single-instance guard in a process
// of its own, for tst_singleinstance. It runs under the application name NAME,
// prints "running" when another instance under that name answered, and
// otherwise "first", then "activated" for every activation request, until it
// is ended or two minutes have passed. WAIT_MS replaces the second a client
// is given to send its request.

#include "app/ea_singleapplication.h"

#include <QByteArray>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {
void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s NAME [WAIT_MS]\n", argv[0]);
        return 2;
    }
    // Set before the application object, which takes the guard's name from
    // it; left alone, the toolkit would take the executable's name.
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));
    QByteArray program = argv[0];
    std::vector<char *> arguments{program.data(), nullptr};
    int count = 1;
    EA_SingleApplication app(count, arguments.data(), true);
    if (app.isRunning()) {
        say("running");
        return 0;
    }
    if (argc == 3)
        app.setRequestWaitMs(QByteArray(argv[2]).toInt());
    say("first");
    QObject::connect(&app, &EA_SingleApplication::sigActiveWindow, [] { say("activated"); });
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    return app.exec();
}
