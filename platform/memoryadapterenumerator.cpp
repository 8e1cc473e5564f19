/*
 * Answers adapter queries from a stored list, with one mutex guarding the list, the failure switch
 * and the query counter.
 */
#include "platform/memoryadapterenumerator.h"

#include <QMutexLocker>

void MemoryAdapterEnumerator::setAdapters(const QList<AdapterInfo> &adapters)
{
    QMutexLocker locker(&mutex);
    list = adapters;
}

void MemoryAdapterEnumerator::setQueryFails(bool fails)
{
    QMutexLocker locker(&mutex);
    queryFails = fails;
}

int MemoryAdapterEnumerator::queryCount() const
{
    QMutexLocker locker(&mutex);
    return queries;
}

bool MemoryAdapterEnumerator::queryAdapters(QList<AdapterInfo> &adapters)
{
    QMutexLocker locker(&mutex);
    // Counted before the outcome is decided, so failed queries are included; those leave the
    // caller's list as it was.
    ++queries;
    if (queryFails || list.isEmpty())
        return false;
    adapters = list;
    return true;
}

AdapterInfo MemoryAdapterEnumerator::adapter(const QByteArray &name, const std::array<std::uint8_t, 6> &mac,
                                             const QByteArray &ipAddress, std::uint32_t index)
{
    AdapterInfo info;
    info.name = name;
    info.mac = mac;
    info.ipAddress = ipAddress;
    info.index = index;
    return info;
}
