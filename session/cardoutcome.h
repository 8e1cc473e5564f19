#pragma once

#include "session/card.h"
#include "session/cardvalues.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

#include <optional>

// Who holds an address a card was to take.
struct AddressHolder
{
    quint64 mac = 0;
    bool listed = false;   // a card of the list; otherwise a host that answered the ARP probe

    bool operator==(const AddressHolder &other) const { return mac == other.mac && listed == other.listed; }
};

// The parts of a fixed address's check that got no answer.
struct CheckGaps
{
    bool probeNotRun = false;       // the raw search had no adapter open to ask on
    bool probeUnanswered = false;   // the raw search did not answer in time
    bool sweepUnsettled = false;    // the first UDP sweep had not settled: the list may lack a holder

    bool any() const { return probeNotRun || probeUnanswered || sweepUnsettled; }
};

// What became of one command: exactly one per command.
struct CardOutcome
{
    enum class Result {
        Confirmed,   // the card answered with the change
        NoAnswer,    // it did not within the follow time (silence says how)
        Conflict,    // another device holds the address (holders)
        Refused,     // nothing was sent (refusal says why)
        Unchecked,   // the address check got no answer (gaps says which part); nothing was sent
    };
    enum class Refusal {
        None,
        NotListed,
        Declined,           // the user answered the question about the address No
        OwnAddress,         // the fixed address is one of this PC's
        NetworkAddress,     // it is its network's own address under the mask
        BroadcastAddress,   // it is its network's broadcast address
        InvalidValue,       // the value breaks the rules of what a card may be given (invalid)
    };
    enum class Silence { None, NotSent, NotSeen, SeenUnchanged };
    // The address check of a fixed address. Unknown: a part of it got no
    // answer (or could not ask); never taken for free.
    enum class Check { NotRun, Free, Held, Unknown };

    Result result = Result::Refused;
    Refusal refusal = Refusal::None;
    Silence silence = Silence::None;
    Check check = Check::NotRun;
    QList<AddressHolder> holders;
    CheckGaps gaps;
    // Confirmed: the card as it answered with the change; otherwise as listed
    // at the end, when it is.
    std::optional<Card> card;
    QStringList sentVia;            // "raw", "udp": the workers it was handed to
    bool seenOnRaw = false;         // the raw search saw the card after the command
    qint64 elapsedMs = 0;
    // InvalidValue: what the rules found wrong with the value asked for.
    CardValues::Fault invalid = CardValues::Fault::None;
};

Q_DECLARE_METATYPE(CheckGaps)
Q_DECLARE_METATYPE(CardOutcome)
