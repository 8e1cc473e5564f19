#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// One command sent to a card as the change log keeps it (ChangeLog writes
// and reads the file), and its two lines of JSON:
//
//   {"event":"sent","id":…,"time":…,"program":"window"|"scan","version":…,
//    "mac":"02-4e-4b-00-00-01","serial":…,"what":…,"before":…,"after":…,
//    "path":["UDP","eth1"]}
//   {"event":"result","id":…,"time":…,"result":…,"detail":…}
//
// Times are ISO 8601 with the UTC offset of the PC's zone then. what is one
// of set-network, restore, password, serial, mac, cloud-serial; before and
// after are whatever the command changes (network settings as an object of
// dhcp, ip, mask and gateway; a serial or MAC as text). A password line never
// carries a password: it has no before, and its after is "changed". result is
// one of confirmed, no-answer, conflict, refused, unknown.
struct ChangeLogEntry
{
    enum class Program { Window, Scan };
    enum class What { SetNetwork, Restore, Password, Serial, Mac, CloudSerial };
    enum class Result {
        Unknown,     // no result line: the program ended before the outcome, or it is yet to come
        Confirmed,
        NoAnswer,
        Conflict,
        Refused,
    };

    QString id;                 // the two lines' common key
    QDateTime time;
    Program program = Program::Window;
    QString version;
    quint64 mac = 0;            // the six bytes, the first one highest
    QString serial;
    What what = What::SetNetwork;
    QJsonValue before;
    QJsonValue after;
    QStringList path;           // the ways the command went: "UDP", an adapter's name, "raw" (every adapter open)
    Result result = Result::Unknown;
    QString resultDetail;
    QDateTime resultTime;

    static QJsonObject networkValue(bool dhcp, quint32 ip, quint32 mask, quint32 gateway);

    // The sent line, and the result line of this entry's result.
    QJsonObject sentLine() const;
    QJsonObject resultLine() const;
    // A sent line's fields (result Unknown), or a result line's (the id and
    // the result fields only); none when the line is no such line.
    static std::optional<ChangeLogEntry> fromSentLine(const QJsonObject &line);
    static std::optional<ChangeLogEntry> fromResultLine(const QJsonObject &line);

    static QString timeText(const QDateTime &time);
    static QString programName(Program program);
    static QString whatName(What what);
    static QString resultName(Result result);
};
