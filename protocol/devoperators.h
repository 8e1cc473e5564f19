#pragma once

#include <QtGlobal>

// Operation codes of the table's menu and the workers' queues. The menu
// actions carry them as plain integers.
enum DevOperators : qint32 {
    OpWebBrowse = 0,
    OpSearch = 1,
    OpRestore = 2,
    OpSetSerialNo = 3,
    OpSetMac = 4,
    OpSetNetworkDhcp = 5,
    OpSetNetworkFixed = 6,
    OpConfigureNetwork = 7,
    OpNone = 8,
};

inline DevOperators devOperatorFromInt(qint32 value) { return static_cast<DevOperators>(value); }
inline qint32 devOperatorToInt(DevOperators op) { return static_cast<qint32>(op); }
