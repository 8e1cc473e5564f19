#pragma once

#include <QString>
#include <QStringList>

// Values of the per-user parameter file, filled once at start-up and read by
// the dialogs. They live until the process ends.
extern QString paramFilePath;
extern QString paramAccount;
extern QString paramPassword;   // plain text, never logged
extern int paramLanguage;       // 0 Chinese, 1 English

enum ScrambleMode { ScrambleEncode = 0, ScrambleDecode = 1 };

// Reversible scrambling of the password kept in the parameter file.
QString scramblePassword(const QString &text, ScrambleMode mode);

// "<data location>/Netkite/param.ini".
QString parameterFilePath();

// The password a freshly created parameter file receives (a build setting).
QString initialPassword();

// Fills the values above from the parameter file, creating the file with the
// default account and password when there is none.
void loadParameters();

// The writers of the parameter file: each changes its own keys and keeps every
// other key (those of other writers, and keys this version does not know) as
// it was. False, with a warning, when the file could not be written.
// The password, scrambled, and the account "admin" beside it.
bool storeParameterPassword(const QString &filePath, const QString &password);
// The interface language chosen at start (0 Chinese, 1 English).
bool storeParameterLanguage(const QString &filePath, int language);
// The adapters the operator took out of the raw search, by adapter name, kept
// in the parameter file under "excludedAdapters". No key: none excluded, so
// the search runs on every adapter, including ones added later.
QStringList excludedRawAdapters(const QString &filePath);
// False when the file could not be written.
bool setExcludedRawAdapters(const QString &filePath, const QStringList &names);
