#pragma once

#include "session/changelogentry.h"

#include <QList>
#include <QString>

#include <optional>

// changes.jsonl: every command Netkite sends to a card, one JSON line when
// it goes out and one more with its result once that is known, the two
// sharing an id (format in changelogentry.h). The sent line is written
// before the outcome so that a command whose program ends (or crashes)
// while following the card is still on record; it then reads back as
// result "unknown".
//
// Each line is appended and flushed on its own, the file opened for just
// that line: a crash loses at most the line being written, and the window
// and netkite-scan can both append. A line that would take the file past the
// limit first moves it to changes.1.jsonl (replacing the older one), so the
// two files together hold the last 10 MB to 20 MB of changes. The reader
// takes both, older first, skipping a damaged line with a warning (and,
// quietly, a result whose command was rotated out).
//
// The directory is the caller's: the user's data location in the programs,
// a directory of their own in tests.
class ChangeLog
{
public:
    static constexpr qint64 DefaultLimitBytes = 10 * 1024 * 1024;

    ChangeLog(const QString &directory, ChangeLogEntry::Program program, const QString &version,
              qint64 limitBytes = DefaultLimitBytes);

    // The window's QStandardPaths::AppDataLocation, for netkite-scan as well:
    // both programs write one log. Empty when the system has none.
    static QString defaultDirectory();
    // Where the files are; empty: nowhere (the system names no location).
    QString folder() const { return directory; }
    QString filePath() const;
    QString olderFilePath() const;

    // Appends the sent line of a command (its program, version, a new id and
    // the time now, when entry has none) and returns the id; empty, with a
    // warning, when the line could not be written.
    QString recordSent(ChangeLogEntry entry);
    // Appends the result line of the command of that id; false, with a
    // warning, when it could not be written.
    bool recordResult(const QString &id, ChangeLogEntry::Result result, const QString &detail = {},
                      const QDateTime &time = {});

    // The commands on record, oldest first, each with its result; only those
    // to that MAC when one is given.
    QList<ChangeLogEntry> read(std::optional<quint64> mac = std::nullopt) const;

private:
    bool append(const QJsonObject &line);
    void rotateFor(qint64 lineBytes);

    QString directory;
    ChangeLogEntry::Program program;
    QString version;
    qint64 limitBytes;
};
