#pragma once

#include <QString>
#include <QtGlobal>

// One command for one card, as typed values: what the operator or the
// command line asked for.
struct CardRequest
{
    enum class Kind { SetNetwork, Restore, SetSerial, SetMac };
    // What a fixed address that another device holds does to the command.
    enum class AddressCheck {
        RefuseWhenHeld,   // the command ends as a conflict
        AskWhenHeld,      // the commander asks its user (addressInUse) and waits for answer()
        Skip,             // no check: sent whatever holds the address
        // A bulk job's preview probed the wire for the address just before:
        // only the listed cards are asked again (cheap, and a card may have
        // come to the address since), a holder is a conflict. No probe: a
        // second of ARP per card would hold up a job of hundreds.
        ListOnlyWhenPreviewed,
    };

    Kind kind = Kind::Restore;
    quint64 mac = 0;              // the card, as listed
    bool dhcp = false;            // SetNetwork
    quint32 ip = 0;               // SetNetwork with a fixed address, host order
    quint32 mask = 0;
    quint32 gateway = 0;
    QString serial;               // SetSerial
    quint64 newMac = 0;           // SetMac
    AddressCheck addressCheck = AddressCheck::RefuseWhenHeld;
    qint64 followMs = 15000;      // how long the card has to show the change
    // One of the many commands of a bulk job: the UDP worker may send several
    // such network settings in one tick.
    bool bulk = false;

    bool isFixedNetwork() const { return kind == Kind::SetNetwork && !dhcp; }
};
