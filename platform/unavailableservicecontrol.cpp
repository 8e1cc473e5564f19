#include "platform/unavailableservicecontrol.h"

ServiceControl::Handle UnavailableServiceControl::regCreateKey(const QString &, bool *created)
{
    if (created != nullptr)
        *created = false;
    return 0;
}

std::shared_ptr<ServiceControl> ServiceControl::createDefault()
{
    return std::make_shared<UnavailableServiceControl>();
}
