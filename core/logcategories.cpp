#include "core/logcategories.h"

Q_LOGGING_CATEGORY(lcApp, "netkite.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "netkite.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUdp, "netkite.udp", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUdpFrames, "netkite.udp.frames", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRaw, "netkite.raw", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "netkite.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSession, "netkite.session", QtWarningMsg)
