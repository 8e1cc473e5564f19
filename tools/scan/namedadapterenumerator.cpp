/*
 * Narrows another enumerator's adapters to those whose names match the list byte for byte, and
 * keeps no result between calls, so each query reflects what the inner enumerator reports at that
 * moment.
 */
#include "tools/scan/namedadapterenumerator.h"

#include <algorithm>
#include <utility>

NamedAdapterEnumerator::NamedAdapterEnumerator(std::shared_ptr<AdapterEnumerator> inner, QByteArrayList names)
    : inner(std::move(inner))
    , names(std::move(names))
{
}

bool NamedAdapterEnumerator::queryAdapters(QList<AdapterInfo> &adapters)
{
    QList<AdapterInfo> all;
    adapters.clear();
    if (!inner->queryAdapters(all))
        return false;
    for (const AdapterInfo &info : std::as_const(all)) {
        if (names.contains(info.name))
            adapters.append(info);
    }
    return !adapters.isEmpty();
}

QByteArrayList NamedAdapterEnumerator::missingNames()
{
    QList<AdapterInfo> present;
    // The return value can be ignored: present stays empty on failure, and then each listed name
    // counts as missing.
    queryAdapters(present);
    QByteArrayList missing;
    for (const QByteArray &name : std::as_const(names)) {
        const bool found = std::any_of(present.cbegin(), present.cend(),
                                       [&name](const AdapterInfo &info) { return info.name == name; });
        if (!found)
            missing.append(name);
    }
    return missing;
}
