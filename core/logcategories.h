#pragma once

#include <QLoggingCategory>

// Diagnostics of the program, one category per subsystem. Operators see none
// of it; "QT_LOGGING_RULES=netkite.*=true" or the tools' --verbose shows it.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcUdp)
// Every frame the UDP search sends and every reply it recognises, in hex.
Q_DECLARE_LOGGING_CATEGORY(lcUdpFrames)
Q_DECLARE_LOGGING_CATEGORY(lcRaw)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcSession)
