// The per-user parameter file as the program reads it at start-up: the input
// is the whole param.ini, loaded by loadParameters() from its usual place
// under a temporary data home. The password decoded from it is then stored
// the way the password dialog stores a new one, and must load back unchanged.

#include "fuzzinput.h"
#include "core/parameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString filePath;

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

bool fitsLatin1(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

void writeFile(const QByteArray &bytes)
{
    QFile file(filePath);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
}

// What the password dialog writes: the file cleared, the default account and
// the scrambled password.
void storePassword(const QString &password)
{
    QSettings file(filePath, QSettings::IniFormat);
    file.clear();
    file.setValue(QStringLiteral("account"), QStringLiteral("admin"));
    file.setValue(QStringLiteral("pwd"), scramblePassword(password, ScrambleEncode));
    file.sync();
    // A malformed old file leaves FormatError behind even though the new one
    // is written; the load that follows is what tells.
    check(file.status() != QSettings::AccessError);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("netkite.*=false"));
    // The data location is settled when the application object is built:
    // the temporary data home comes first. It is removed at exit. QSettings
    // flushes every file it stores to disk, once per input here: the home is
    // kept in memory when the system has a memory file system.
    const QDir memory(QStringLiteral("/dev/shm"));
    static QTemporaryDir dataHome((memory.exists() ? memory.path() : QDir::tempPath())
                                  + QStringLiteral("/netkite-fuzz-param-XXXXXX"));
    if (!dataHome.isValid())
        std::abort();
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    static QCoreApplication app(*argc, *argv);
    filePath = parameterFilePath();
    if (!filePath.startsWith(dataHome.path() + QLatin1Char('/'))
        || !QDir().mkpath(QFileInfo(filePath).absolutePath()))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    writeFile(FuzzInput::bytes(data, size));
    loadParameters();
    check(paramFilePath == filePath);
    const QString password = paramPassword;

    // The stored text as the file holds it, and what decoding made of it.
    const QString stored = QSettings(filePath, QSettings::IniFormat).value(QStringLiteral("pwd")).toString();
    check(scramblePassword(stored, ScrambleDecode) == password);
    const qsizetype storedBytes = fitsLatin1(stored) ? stored.size() : stored.toUtf8().size();
    // One UTF-8 byte never decodes to more than one UTF-16 unit.
    check(password.size() <= storedBytes);
    // Encoding gives back the stored text unless decoding had to replace
    // bytes that were not UTF-8.
    const QString encoded = scramblePassword(password, ScrambleEncode);
    check(encoded.size() == password.toUtf8().size());
    if (fitsLatin1(stored) && !password.contains(QChar::ReplacementCharacter))
        check(encoded == stored);
    check(scramblePassword(encoded, ScrambleDecode) == password);

    // Whatever password was read survives being stored and read again.
    storePassword(password);
    loadParameters();
    check(paramPassword == password);
    check(paramAccount == QLatin1String("admin"));
    check(paramLanguage == 0);
    return 0;
}
