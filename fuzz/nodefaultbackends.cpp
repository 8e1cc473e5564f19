// The raw worker names the platform's own backends (libpcap, the system's
// adapter list, the service manager) as its defaults. The fuzz targets build
// it on in-memory backends only and do not link those: asking for one traps,
// so no target can reach a real adapter.

#include "platform/adapterenumerator.h"
#include "platform/packetdriver.h"
#include "platform/servicecontrol.h"

std::shared_ptr<PacketDriver> PacketDriver::createDefault()
{
    __builtin_trap();
}

std::shared_ptr<AdapterEnumerator> AdapterEnumerator::createDefault()
{
    __builtin_trap();
}

std::shared_ptr<ServiceControl> ServiceControl::createDefault()
{
    __builtin_trap();
}
