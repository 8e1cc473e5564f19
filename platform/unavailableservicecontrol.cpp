#include "platform/unavailableservicecontrol.h"

ServiceControl::Handle UnavailableServiceControl::regCreateKey(const QString &, bool *created)
{
    if (created != nullptr)
        *created = false;
    return 0;
}

// The default where there is no service manager; Windows has its own
// (windowsservicecontrol.cpp). The tests use this one everywhere.
#ifndef Q_OS_WIN
std::shared_ptr<ServiceControl> ServiceControl::createDefault()
{
    return std::make_shared<UnavailableServiceControl>();
}
#endif
