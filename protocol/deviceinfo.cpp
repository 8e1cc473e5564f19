#include "protocol/deviceinfo.h"

bool DeviceInfo::operator==(const DeviceInfo &o) const
{
    return mac == o.mac && serialNo == o.serialNo && addressFlag == o.addressFlag && ip == o.ip
        && mask == o.mask && gateway == o.gateway && hardwareVersion == o.hardwareVersion
        && softVersion == o.softVersion && webPort == o.webPort
        && source == o.source && serialKind == o.serialKind;
}

void registerDeviceInfoMetaType()
{
    qRegisterMetaType<DeviceInfo>("DeviceInfo");
}
