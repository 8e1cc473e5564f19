/*
 * Delivers SIGINT and SIGTERM as Qt signals: one shared set is first blocked for the calling
 * thread, then opened as a signalfd whose notifier triggers the reading.
 */
#include "tools/cardsim/terminationwatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void TerminationWatcher::blockTerminationSignals()
{
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationWatcher::TerminationWatcher(QObject *parent)
    : QObject(parent)
{
    const sigset_t set = terminationSignals();
    fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationWatcher::readSignal);
}

TerminationWatcher::~TerminationWatcher()
{
    // The notifier goes first, so it never watches a closed descriptor.
    delete notifier;
    if (fd >= 0)
        ::close(fd);
}

void TerminationWatcher::readSignal()
{
    signalfd_siginfo info;
    // Reads until the non-blocking descriptor is empty; a SIGINT and a SIGTERM both pending give
    // two emissions.
    while (::read(fd, &info, sizeof info) == ssize_t(sizeof info))
        Q_EMIT terminationRequested(int(info.ssi_signo));
}
