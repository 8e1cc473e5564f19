#pragma once

// A test that cannot run here (no root, no "ip netns", a missing tool) is
// reported as skipped, never as passed; in CI (CI=true) it fails instead, so
// that a whole-program test cannot silently vanish from the run.

#include <QByteArray>
#include <QtTest>

inline bool runningInCi()
{
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

#define SKIP_OR_FAIL_IN_CI(reason)                                                       \
    do {                                                                                 \
        const QByteArray skipReason = QByteArray(reason);                                \
        if (runningInCi())                                                               \
            QFAIL(("cannot run, and CI needs it to: " + skipReason).constData());        \
        QSKIP(skipReason.constData());                                                   \
    } while (false)
