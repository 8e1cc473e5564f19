/*
 * Defines the log categories; their shared netkite prefix lets one rule filter them.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcApp, "netkite.app")
Q_LOGGING_CATEGORY(lcSettings, "netkite.settings")
Q_LOGGING_CATEGORY(lcUdp, "netkite.udp")
Q_LOGGING_CATEGORY(lcRaw, "netkite.raw")
Q_LOGGING_CATEGORY(lcUi, "netkite.ui")
