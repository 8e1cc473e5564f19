#pragma once

#include <QtGlobal>

// The commands a card receives through the workers' queues. (The name is older
// than the split: these are device commands, not the operator's menu entries.)
// The values are fixed; 0 and 7 belong to no command.
enum DevOperators : qint32 {
    OpSearch = 1,
    OpRestore = 2,
    OpSetSerialNo = 3,
    OpSetMac = 4,
    OpSetNetworkDhcp = 5,
    OpSetNetworkFixed = 6,
    OpNone = 8,   // no command: a worker's empty queue; never queued
};

inline DevOperators devOperatorFromInt(qint32 value) { return static_cast<DevOperators>(value); }
inline qint32 devOperatorToInt(DevOperators op) { return static_cast<qint32>(op); }
