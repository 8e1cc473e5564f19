#pragma once

#include <QtGlobal>

// The entries of the card table's context menu. The window acts on the first
// and the last itself and turns a restore into a device command. The menu's
// actions carry the values as plain integers. AssignAddresses is for the
// selected cards, the others for the card under the mouse.
enum class CardMenuOp : qint32 {
    WebBrowse = 0,
    Restore = 2,
    ConfigureNetwork = 7,
    AssignAddresses = 9,
};
