#include "core/logcategories.h"

Q_LOGGING_CATEGORY(lcApp, "netkite.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "netkite.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUdp, "netkite.udp", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRaw, "netkite.raw", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "netkite.ui", QtInfoMsg)
