#pragma once

#include "platform/adapterenumerator.h"

#include <QMutex>

// A scriptable adapter list for tests: the query reports the list last set,
// or "no adapter" when the list is empty or the query is made to fail. Safe to
// script from one thread while the worker queries on another.
class MemoryAdapterEnumerator : public AdapterEnumerator
{
public:
    void setAdapters(const QList<AdapterInfo> &adapters);
    void setQueryFails(bool fails);
    int queryCount() const;

    bool queryAdapters(QList<AdapterInfo> &adapters) override;

    static AdapterInfo adapter(const QByteArray &name, const std::array<std::uint8_t, 6> &mac,
                               const QByteArray &ipAddress = {}, std::uint32_t index = 0);

private:
    mutable QMutex mutex;
    QList<AdapterInfo> list;
    bool queryFails = false;
    int queries = 0;
};
