/*
 * Keeps one record for the whole process behind a mutex and passes whole copies, so no reader sees
 * it half written.
 */
#include "devicecommandparams.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex paramsMutex;
DeviceCommandParams currentParams;
} // namespace

DeviceCommandParams deviceCommandParams()
{
    QMutexLocker locker(&paramsMutex);
    return currentParams;
}

void setDeviceCommandParams(const DeviceCommandParams &params)
{
    QMutexLocker locker(&paramsMutex);
    currentParams = params;
}
