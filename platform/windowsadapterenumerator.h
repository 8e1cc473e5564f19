#pragma once

#include "platform/adapterenumerator.h"

// The adapters of a Windows PC from the IP helper's adapter list
// (GetAdaptersInfo), in the order the system reports them: the adapter name
// the capture driver knows it by, its description as the display name, and
// every IPv4 address with its mask.
class WindowsAdapterEnumerator : public AdapterEnumerator
{
public:
    bool queryAdapters(QList<AdapterInfo> &adapters) override;
};
