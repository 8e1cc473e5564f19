#include "protocol/devicecommandparams.h"

bool DeviceCommandParams::operator==(const DeviceCommandParams &other) const
{
    return targetMac == other.targetMac && targetIp == other.targetIp && newIp == other.newIp
        && newMask == other.newMask && newGateway == other.newGateway && newFixedAddress == other.newFixedAddress
        && newMac == other.newMac && newSerialNo == other.newSerialNo && adapter == other.adapter
        && shareTick == other.shareTick;
}
