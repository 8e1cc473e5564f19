#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a signal on the event loop, so the program
// ends through its normal exit path. The two signals must be blocked before
// any thread starts (blockTerminationSignals, first thing in main); they are
// then read from a signalfd.
class TerminationWatcher : public QObject
{
    Q_OBJECT

public:
    static void blockTerminationSignals();

    explicit TerminationWatcher(QObject *parent = nullptr);
    ~TerminationWatcher() override;

    bool isValid() const { return fd >= 0; }

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    int fd = -1;
    QSocketNotifier *notifier = nullptr;
};
