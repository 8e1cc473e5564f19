#pragma once

#include "platform/adapterenumerator.h"

#include <QByteArrayList>

#include <memory>

// The adapters of another enumerator whose names are on a list, in that
// enumerator's order: netkite-scan --interface hands it to the raw worker, so
// that frames go out only where the user said.
class NamedAdapterEnumerator : public AdapterEnumerator
{
public:
    NamedAdapterEnumerator(std::shared_ptr<AdapterEnumerator> inner, QByteArrayList names);

    // False, like the system's query, when no named adapter is there.
    bool queryAdapters(QList<AdapterInfo> &adapters) override;

    // The names on the list that the system does not report now.
    QByteArrayList missingNames();

private:
    std::shared_ptr<AdapterEnumerator> inner;
    QByteArrayList names;
};
