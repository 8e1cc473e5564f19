#pragma once

// netkite-cardsim as a child process of a test: started with its arguments,
// ready once it prints "netkite-cardsim ready N cards", asked to end with
// SIGTERM, and killed if it is still running when the object goes.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

#include "protocol/recarp.h"

#include <cstdint>
#include <memory>
#include <utility>

// The MAC text netkite-cardsim gives card `index` of a plant whose first MAC
// (--mac-base) is `macBase`: the 48-bit number counts up across every byte.
inline QString cardSimMac(quint64 macBase, int index)
{
    const quint64 value = macBase + quint64(index);
    std::uint8_t bytes[6];
    for (int i = 0; i < 6; ++i)
        bytes[i] = std::uint8_t(value >> (8 * (5 - i)));
    return macBytesToText(bytes);
}

class CardSimProcess
{
public:
    // cards: the count the ready line names. program and leadingArguments
    // run the simulator some other way, e.g. "ip netns exec <name> <cardsim>".
    explicit CardSimProcess(int cards, QString program = QStringLiteral(NETKITE_CARDSIM_PATH),
                            QStringList leadingArguments = {})
        : readyLine(QStringLiteral("netkite-cardsim ready %1 cards\n").arg(cards).toLatin1()),
          program(std::move(program)),
          leadingArguments(std::move(leadingArguments))
    {
    }
    ~CardSimProcess() { kill(); }

    // The simulator in the network namespace ns, by "ip netns exec", which
    // becomes the simulator itself. The namespace is the test's own, so a busy
    // port or address is a failure there.
    static std::unique_ptr<CardSimProcess> inNamespace(int cards, const QString &ns,
                                                       const QString &ipTool = QStringLiteral("ip"))
    {
        auto simulator = std::make_unique<CardSimProcess>(
            cards, ipTool,
            QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral(NETKITE_CARDSIM_PATH)});
        simulator->setBusyTimeout(0);
        return simulator;
    }
    CardSimProcess(const CardSimProcess &) = delete;
    CardSimProcess &operator=(const CardSimProcess &) = delete;

    // How long start() keeps trying while another process holds the port or
    // address (0: not at all, a busy port is a failure like any other).
    void setBusyTimeout(int milliseconds) { busyTimeout = milliseconds; }

    // Starts it and waits up to timeout for it to start and for the ready
    // line; while the port or address is busy, starts it again a quarter of a
    // second later, until the busy timeout has passed. False, with failure()
    // saying why, if it did not become ready; it is not running then.
    bool start(const QStringList &arguments, int timeout)
    {
        kill();
        failureText.clear();
        const QDeadlineTimer busyDeadline(busyTimeout);
        for (;;) {
            child = std::make_unique<QProcess>();
            child->start(program, leadingArguments + arguments);
            if (!child->waitForStarted(timeout))
                return fail(child->errorString());
            QByteArray out;
            const bool settled = QTest::qWaitFor(
                [&] {
                    out += child->readAllStandardOutput();
                    return out.contains(readyLine) || child->state() == QProcess::NotRunning;
                },
                timeout);
            out += child->readAllStandardOutput();
            if (out.contains(readyLine))
                return true;
            const QString error = QString::fromLocal8Bit(child->readAllStandardError());
            if (!settled)
                return fail(QStringLiteral("netkite-cardsim not ready within %1 ms: %2").arg(timeout).arg(error));
            if (!isBusy(error))
                return fail(error);
            if (busyDeadline.hasExpired())
                return fail(QStringLiteral("the port or address stayed busy: %1").arg(error));
            child.reset();
            QTest::qWait(250);
        }
    }

    // Why start() failed.
    QString failure() const { return failureText; }

    // The process of the last start(); null before the first.
    QProcess *process() const { return child.get(); }

    // Asks it to end and waits up to timeout, then kills it. True if it ended
    // by itself: its exit status and code are in process() for the caller to
    // check. True as well if it was not started.
    bool stop(int timeout)
    {
        if (!child || child->state() == QProcess::NotRunning)
            return true;
        child->terminate();
        if (child->waitForFinished(timeout))
            return true;
        kill();
        return false;
    }

private:
    static bool isBusy(const QString &error)
    {
        // The UDP side says it as the system does, the web side as Qt does.
        return error.contains(QLatin1String("Address already in use"))
               || error.contains(QLatin1String("address is already in use"));
    }

    bool fail(const QString &text)
    {
        failureText = text.trimmed();
        kill();
        return false;
    }

    void kill()
    {
        if (!child || child->state() == QProcess::NotRunning)
            return;
        child->kill();
        child->waitForFinished(KillTimeout);
    }

    static constexpr int KillTimeout = 10000;

    const QByteArray readyLine;
    const QString program;
    const QStringList leadingArguments;
    int busyTimeout = 60000;
    std::unique_ptr<QProcess> child;
    QString failureText;
};
