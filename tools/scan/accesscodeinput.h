#pragma once

#include <QString>

#include <optional>

// The factory access code as netkite-scan takes it: the first line of a file,
// or one line of stdin (typed without echo on a terminal). Never from the
// command line, where other users and the shell's history would see it.
namespace AccessCodeInput {

// The line without its line end (empty when there was none); nothing, with
// error set, when the file cannot be read. The error never holds the code.
std::optional<QString> read(const QString &filePath, QString *error);

} // namespace AccessCodeInput
