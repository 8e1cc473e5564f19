#pragma once

// Network namespaces a test creates for the processes it runs, and deletes
// again: nothing those processes send reaches the machine's own interfaces.
// Each namespace has its own loopback, so a card port bound there is the
// test's alone.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

#include <unistd.h>

class TestNamespaces
{
public:
    static constexpr int CommandTimeout = 10000;

    explicit TestNamespaces(QString prefix) : prefix(std::move(prefix)) {}
    ~TestNamespaces() { removeAll(); }
    TestNamespaces(const TestNamespaces &) = delete;
    TestNamespaces &operator=(const TestNamespaces &) = delete;

    // Root and "ip netns"; otherwise why not.
    static bool usable(QString *reason)
    {
        if (::geteuid() != 0) {
            *reason = QStringLiteral("network namespaces need root");
            return false;
        }
        if (!run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")}, reason)) {
            *reason = QStringLiteral("\"ip netns\" is not available");
            return false;
        }
        return true;
    }

    // A new namespace with its loopback up and, with a wire, the veth pair
    // nkA and nkB inside it, both up. Empty, with error set, on failure.
    QString create(const QString &role, bool wire, QString *error)
    {
        const QString ns = QStringLiteral("%1-%2-%3-%4").arg(prefix).arg(::getpid()).arg(++counter).arg(role);
        if (!run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns}, error))
            return {};
        namespaces.append(ns);
        bool ok = ip(ns, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
                     error);
        if (ok && wire) {
            ok = ip(ns,
                    {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("nkA"), QStringLiteral("type"),
                     QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("nkB")},
                    error)
                && ip(ns, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("nkA"), QStringLiteral("up")},
                      error)
                && ip(ns, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("nkB"), QStringLiteral("up")},
                      error);
        }
        return ok ? ns : QString();
    }

    // "ip -n ns arguments...".
    static bool ip(const QString &ns, const QStringList &arguments, QString *error)
    {
        return run(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), ns} + arguments, error);
    }

    // An interface's MAC as "02-4e-4b-00-00-01"; empty when unknown.
    static QString macOf(const QString &ns, const QString &interfaceName)
    {
        QProcess process;
        process.start(QStringLiteral("ip"), {QStringLiteral("-n"), ns, QStringLiteral("-j"), QStringLiteral("link"),
                                             QStringLiteral("show"), interfaceName});
        if (!process.waitForFinished(CommandTimeout) || process.exitCode() != 0)
            return {};
        const QJsonArray links = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
        return links.isEmpty() ? QString()
                               : links.first().toObject().value(QStringLiteral("address")).toString().replace(
                                   QLatin1Char(':'), QLatin1Char('-'));
    }

    // Deletes them, last first; what runs in them must have ended.
    void removeAll()
    {
        while (!namespaces.isEmpty()) {
            const QString ns = namespaces.takeLast();
            QString error;
            if (!run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), ns}, &error))
                qWarning("could not delete network namespace %s: %s", qPrintable(ns), qPrintable(error));
        }
    }

private:
    static bool run(const QString &program, const QStringList &arguments, QString *error)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(CommandTimeout) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            *error = QStringLiteral("%1 %2: %3")
                         .arg(program, arguments.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
            return false;
        }
        return true;
    }

    const QString prefix;
    QStringList namespaces;
    int counter = 0;
};
