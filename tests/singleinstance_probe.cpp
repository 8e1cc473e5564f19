// netkite-singleinstance-probe NAME [WAIT_MS]: the single-instance guard in a process
// of its own, for tst_singleinstance. It runs under the application name NAME
// (the toolkit takes the name from the program path, so NAME stands in for
// it), prints "running" when another instance under that name answered, and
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
    QByteArray name = argv[1];
    std::vector<char *> arguments{name.data(), nullptr};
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
