#pragma once

#include "protocol/devicecommandparams.h"
#include "protocol/devoperators.h"

// One entry of a worker's command queue: the operation and its own
// parameters. Two entries are the same command only when both match.
struct DeviceCommand
{
    DevOperators op = OpNone;
    DeviceCommandParams params;

    bool operator==(const DeviceCommand &other) const { return op == other.op && params == other.params; }
    bool operator!=(const DeviceCommand &other) const { return !(*this == other); }
};
