#include "session/changelog.h"

#include "core/logcategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

// False for a file whose last line was cut short (a crash while writing it).
bool endsWithLineBreak(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true;
    char last = '\n';
    return !file.seek(file.size() - 1) || !file.getChar(&last) || last == '\n';
}

} // namespace

ChangeLog::ChangeLog(const QString &directory, ChangeLogEntry::Program program, const QString &version,
                     qint64 limitBytes)
    : directory(directory), program(program), version(version), limitBytes(limitBytes)
{
}

QString ChangeLog::defaultDirectory()
{
    // The location ends in the program's own name (no organisation is set):
    // netkite-scan's sits beside the window's.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (own.isEmpty())
        return {};
    return QFileInfo(own).dir().filePath(QStringLiteral("netkite"));
}

QString ChangeLog::filePath() const
{
    return QDir(directory).filePath(QStringLiteral("changes.jsonl"));
}

QString ChangeLog::olderFilePath() const
{
    return QDir(directory).filePath(QStringLiteral("changes.1.jsonl"));
}

QString ChangeLog::recordSent(ChangeLogEntry entry)
{
    if (entry.id.isEmpty())
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!entry.time.isValid())
        entry.time = QDateTime::currentDateTime();
    entry.program = program;
    entry.version = version;
    return append(entry.sentLine()) ? entry.id : QString();
}

bool ChangeLog::recordResult(const QString &id, ChangeLogEntry::Result result, const QString &detail,
                             const QDateTime &time)
{
    ChangeLogEntry entry;
    entry.id = id;
    entry.result = result;
    entry.resultDetail = detail;
    entry.resultTime = time.isValid() ? time : QDateTime::currentDateTime();
    return append(entry.resultLine());
}

bool ChangeLog::append(const QJsonObject &line)
{
    QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // Empty: the system names no data location; not the working directory.
    if (directory.isEmpty() || !QDir().mkpath(directory)) {
        qCWarning(lcSession, "Change log: cannot create the directory %s; a change went unrecorded",
                  qPrintable(QDir::toNativeSeparators(directory)));
        return false;
    }
    rotateFor(bytes.size());
    const QString path = filePath();
    // The next line starts on a line of its own, not inside a damaged one.
    if (!endsWithLineBreak(path))
        bytes.prepend('\n');
    QFile file(path);
    // Unbuffered: the line goes to the system in one write, now.
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()) {
        qCWarning(lcSession, "Change log: cannot append to %s (%s); a change went unrecorded",
                  qPrintable(QDir::toNativeSeparators(path)), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

void ChangeLog::rotateFor(qint64 lineBytes)
{
    const QString path = filePath();
    const qint64 size = QFileInfo(path).size();
    if (size == 0 || size + lineBytes <= limitBytes)
        return;
    const QString older = olderFilePath();
    if (QFile::exists(older) && !QFile::remove(older)) {
        qCWarning(lcSession, "Change log: cannot remove %s; %s keeps growing",
                  qPrintable(QDir::toNativeSeparators(older)), qPrintable(QDir::toNativeSeparators(path)));
        return;
    }
    if (!QFile::rename(path, older))
        qCWarning(lcSession, "Change log: cannot rename %s to %s; it keeps growing",
                  qPrintable(QDir::toNativeSeparators(path)), qPrintable(QDir::toNativeSeparators(older)));
}

QList<ChangeLogEntry> ChangeLog::read(std::optional<quint64> mac) const
{
    QList<ChangeLogEntry> entries;
    if (directory.isEmpty()) {
        qCWarning(lcSession, "Change log: the system names no data location to read it from");
        return entries;
    }
    QHash<QString, qsizetype> byId;
    for (const QString &path : {olderFilePath(), filePath()}) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcSession, "Change log: cannot read %s (%s)", qPrintable(QDir::toNativeSeparators(path)),
                      qPrintable(file.errorString()));
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QByteArray text = file.readLine().trimmed();
            ++lineNumber;
            if (text.isEmpty())
                continue;
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(text, &error);
            const QJsonObject line = document.object();
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                qCWarning(lcSession, "Change log: %s line %d is damaged (%s); skipped", qPrintable(name), lineNumber,
                          qPrintable(error.errorString()));
                continue;
            }
            if (std::optional<ChangeLogEntry> entry = ChangeLogEntry::fromSentLine(line)) {
                if (byId.contains(entry->id)) {
                    qCWarning(lcSession, "Change log: %s line %d repeats the id %s; skipped", qPrintable(name),
                              lineNumber, qPrintable(entry->id));
                    continue;
                }
                byId.insert(entry->id, entries.size());
                entries.append(std::move(*entry));
                continue;
            }
            const std::optional<ChangeLogEntry> result = ChangeLogEntry::fromResultLine(line);
            if (!result) {
                qCWarning(lcSession, "Change log: %s line %d is neither a command nor a result; skipped",
                          qPrintable(name), lineNumber);
                continue;
            }
            // The oldest lines fall out when the file is rotated: a result
            // may outlive its command.
            const auto sent = byId.constFind(result->id);
            if (sent == byId.constEnd()) {
                qCDebug(lcSession, "Change log: %s line %d is the result of a command no longer on record",
                        qPrintable(name), lineNumber);
                continue;
            }
            ChangeLogEntry &entry = entries[*sent];
            entry.result = result->result;
            entry.resultTime = result->resultTime;
            entry.resultDetail = result->resultDetail;
        }
    }
    if (mac) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const ChangeLogEntry &entry) { return entry.mac != *mac; }),
                      entries.end());
    }
    return entries;
}
