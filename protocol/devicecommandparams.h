#pragma once

#include <QString>

// The parameters of one device command: which card, which new values. They
// are taken when the operator confirms and travel with the command in the
// worker's queue, so later confirmations cannot change what an earlier one
// sends.
struct DeviceCommandParams
{
    QString targetMac;      // "00-1a-2b-3c-4d-5e"
    QString targetIp;
    QString newIp;
    QString newMask;
    QString newGateway;
    bool newFixedAddress = false;
    QString newMac;
    QString newSerialNo;
    // Raw Ethernet: the one adapter to send on, named as its reports name it;
    // empty: every open adapter. Two devices may share a MAC behind two.
    QString adapter;
    // One of many network settings for different cards (a bulk job): the UDP
    // worker may send several of them in one tick.
    bool shareTick = false;

    bool operator==(const DeviceCommandParams &other) const;
    bool operator!=(const DeviceCommandParams &other) const { return !(*this == other); }
};
