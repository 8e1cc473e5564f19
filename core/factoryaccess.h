#pragma once

#include <QString>

// The factory access code that opens the factory level of the login. An
// administrator sets it in the system-wide settings file (on Linux
// /etc/xdg/Netkite/factory.ini, key "accessCode"); without a usable value
// there, the build setting NETKITE_FACTORY_ACCESS_CODE applies. Read afresh on
// every call, so a change takes effect at the next login. Empty when the file
// exists but cannot be read: the factory level is then closed. The
// program never shows, logs or writes the code.
QString factoryAccessCode();

// Whether entered opens the factory level: it equals the code, and there is
// one (an empty code opens nothing, so an empty entry never gets in). The
// window's login and netkite-scan's factory commands both ask this.
bool factoryAccessCodeAccepted(const QString &entered);

// The system-wide file the code is read from.
QString factoryAccessFilePath();

// Reads the code from path instead of the system-wide file; an empty path
// goes back to the system-wide file.
void setFactoryAccessFileForTesting(const QString &path);
