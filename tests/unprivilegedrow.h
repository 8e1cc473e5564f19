#pragma once

// File permissions do not bind root, and CI runs as root: a test row about an
// unreadable or read-only path runs again as "nobody" in a child process of
// the same test executable, restricted to that one row.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace UnprivilegedRow {

constexpr uid_t NobodyId = 65534;

// Runs the current test function's current row as nobody. Empty on a pass,
// else what went wrong with the child's output.
inline QString runCurrentRow()
{
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());

    // The executable may sit where nobody cannot reach it (a root-only
    // clone): the child runs a copy in a directory of its own, which is also
    // its home and temporary directory.
    QTemporaryDir home;
    if (!home.isValid())
        return QStringLiteral("cannot make a directory for the child");
    const QString copy = home.filePath(QStringLiteral("unprivileged-test"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy))
        return QStringLiteral("cannot copy the test executable to %1").arg(copy);
    if (::chmod(QFile::encodeName(home.path()).constData(), 0700) != 0
        || ::chown(QFile::encodeName(home.path()).constData(), NobodyId, NobodyId) != 0
        || ::chown(QFile::encodeName(copy).constData(), NobodyId, NobodyId) != 0)
        return QStringLiteral("cannot hand %1 to nobody").arg(home.path());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), home.path());
    environment.remove(QStringLiteral("XDG_DATA_HOME"));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString id = QString::number(NobodyId);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id, QStringLiteral("--clear-groups"),
                 QStringLiteral("--inh-caps=-all"), QStringLiteral("--bounding-set=-all"), QStringLiteral("--"), copy,
                 function + QLatin1Char(':') + tag});
    if (!child.waitForStarted(10000))
        return QStringLiteral("setpriv did not start: %1").arg(child.errorString());
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        return QStringLiteral("the unprivileged run did not end within two minutes");
    }
    const QString output = QString::fromUtf8(child.readAll());
    // initTestCase, the row and cleanupTestCase, none skipped.
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                        && output.contains(QStringLiteral("Totals: 3 passed, 0 failed, 0 skipped"));
    if (passed)
        return QString();
    return QStringLiteral("the row as nobody (exit %1):\n%2").arg(child.exitCode()).arg(output);
}

} // namespace UnprivilegedRow

// In a test row: when running as root, runs the row as nobody instead and
// ends the row with that run's result.
#define RUN_ROW_UNPRIVILEGED_IF_ROOT()                                                   \
    do {                                                                                 \
        if (::geteuid() == 0) {                                                          \
            const QString unprivilegedProblem = UnprivilegedRow::runCurrentRow();        \
            QVERIFY2(unprivilegedProblem.isEmpty(), qPrintable(unprivilegedProblem));    \
            return;                                                                      \
        }                                                                                \
    } while (false)
