#pragma once

#include "protocol/recarp.h"

#include <QString>
#include <QtGlobal>

// Follows one card by its MAC after a command was sent to it: settled when a
// report shows what the command asked for, timed out when none has within the
// limit. Fed with the reports of both workers and a monotonic clock in
// milliseconds; holds no timer of its own.
class CardFollower
{
public:
    static constexpr qint64 DefaultTimeoutMs = 15000;

    enum class Expect {
        Network,   // the new network settings (fixed: these values; DHCP: any address obtained)
        Answer,    // any report at all (after a restore)
        Serial,    // the new serial number
        Mac,       // a report from the new MAC
    };

    struct Target
    {
        QString mac;          // the card's MAC text when the command was sent
        Expect expect = Expect::Answer;
        bool dhcp = false;    // Network: DHCP asked for
        QString ip;           // Network, fixed
        QString mask;
        QString gateway;
        QString serial;       // Serial
        QString newMac;       // Mac
    };

    enum class State { Waiting, Confirmed, TimedOut };

    CardFollower(Target target, qint64 startMs, qint64 timeoutMs = DefaultTimeoutMs);

    // A report of any card from one worker (a ReportSource).
    State observe(const recARP &reply, int source, qint64 nowMs);
    // Times the follow out once the limit has passed.
    State poll(qint64 nowMs);

    State state() const { return current; }
    const Target &target() const { return wanted; }
    // The address the card answered at when it confirmed.
    QString answeredIp() const { return confirmedIp; }
    // Whether the card was reported since the command, at all and by the raw
    // search: what is left to say when it did not confirm.
    bool seenSinceStart() const { return seenAny; }
    bool seenOnRawSinceStart() const { return seenRaw; }
    qint64 elapsedMs(qint64 nowMs) const { return nowMs - started; }

    // Whether a report shows what the target asks for.
    static bool matches(const Target &target, const recARP &reply);

private:
    Target wanted;
    qint64 started;
    qint64 timeout;
    State current = State::Waiting;
    QString confirmedIp;
    bool seenAny = false;
    bool seenRaw = false;
};
