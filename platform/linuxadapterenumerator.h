#pragma once

#include "platform/adapterenumerator.h"

// The adapters of a Linux host from getifaddrs: every interface with a 6-byte
// hardware address except loopback, in interface-index order.
class LinuxAdapterEnumerator : public AdapterEnumerator
{
public:
    bool queryAdapters(QList<AdapterInfo> &adapters) override;
};
