#pragma once

#include <QString>

// The parameters of the command a worker executes next: which card, which new
// values. The GUI thread fills them right before it queues a command; the
// workers read them when the command runs, possibly on another thread, so the
// one process-wide record is only reached through the copy functions below.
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
};

DeviceCommandParams deviceCommandParams();
void setDeviceCommandParams(const DeviceCommandParams &params);
