#pragma once

#include "session/card.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// One thing netkite-scan watch tells about a card: what happened between two
// snapshots of it, and the line that says so.
struct WatchEvent
{
    enum class Kind { Appeared, Changed, Quiet, Returned, Path };

    struct FieldChange
    {
        QString name;      // the listing's JSON name: "ip", "webPort", ...
        QJsonValue before;
        QJsonValue after;

        bool operator==(const FieldChange &other) const
        {
            return name == other.name && before == other.before && after == other.after;
        }
    };

    Kind kind = Kind::Appeared;
    Card card;                    // as it is now
    QList<FieldChange> fields;    // Changed: the fields that differ, in the order of the settings
    QStringList pathsBefore;      // Path

    // The events between two snapshots of one card, in the order they are
    // told: quiet or returned, path, changed. No before: the card is new, and
    // only appears.
    static QList<WatchEvent> derive(const Card *before, const Card &after);

    static QString kindName(Kind kind);
    // One JSON object on one line: event, time, mac, serial, then the
    // event's own members.
    QByteArray jsonLine(const QDateTime &time) const;
    // One line for a person, the columns aligned across events.
    QByteArray textLine(const QDateTime &time) const;
    // ISO 8601 to the millisecond with the offset of time's own zone, "+00:00"
    // rather than "Z".
    static QString timeText(const QDateTime &time);
};
