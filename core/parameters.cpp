#include "core/parameters.h"

#include "core/logcategories.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <functional>

QString paramFilePath;
QString paramAccount;
QString paramPassword;
int paramLanguage = 0;

namespace {

// Per-position key. Every value is below 0x20, so a printable ASCII password
// stays 7-bit ASCII from 0x20 to 0x7f in the file (DEL included) and never
// produces a NUL.
constexpr unsigned char kScrambleKey[] = {
    0x13, 0x07, 0x1c, 0x0b, 0x19, 0x05, 0x11, 0x1e,
    0x0d, 0x16, 0x02, 0x1a, 0x09, 0x14, 0x0f, 0x18,
};

unsigned char keyAt(int position)
{
    return kScrambleKey[position % int(sizeof kScrambleKey)];
}

bool fitsLatin1(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

} // namespace

QString scramblePassword(const QString &text, ScrambleMode mode)
{
    // The scrambled form is arbitrary bytes, which UTF-8 cannot always carry:
    // it is kept one byte per character (Latin-1) so that every password,
    // Chinese ones included, survives the round trip. For ASCII passwords both
    // readings give the same text.
    const bool encode = mode == ScrambleEncode;
    const QByteArray in = (encode || !fitsLatin1(text)) ? text.toUtf8() : text.toLatin1();
    const int n = int(in.size());
    QByteArray out(n, '\0');
    for (int j = 0; j < n; ++j) {
        const unsigned char b = static_cast<unsigned char>(in[j]);
        const unsigned char k = encode ? keyAt(j) : keyAt(n - 1 - j);
        out[n - 1 - j] = static_cast<char>(b ^ k);
    }
    return encode ? QString::fromLatin1(out) : QString::fromUtf8(out);
}

QString parameterFilePath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return dir + QStringLiteral("/Netkite/param.ini");
}

QString initialPassword()
{
    return QStringLiteral(NETKITE_INITIAL_PASSWORD);
}

void loadParameters()
{
    paramFilePath = parameterFilePath();
    qCDebug(lcSettings) << "strdirstrdirstrdir"
                        << QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);

    if (!QFile::exists(paramFilePath)) {
        QSettings file(paramFilePath, QSettings::IniFormat);
        file.setValue(QStringLiteral("account"), QStringLiteral("admin"));
        file.setValue(QStringLiteral("pwd"), scramblePassword(initialPassword(), ScrambleEncode));
        file.sync();
        paramAccount = QStringLiteral("admin");
        paramPassword = initialPassword();
        return;
    }

    QSettings file(paramFilePath, QSettings::IniFormat);
    paramAccount = file.value(QStringLiteral("account")).toString();
    paramPassword = scramblePassword(file.value(QStringLiteral("pwd")).toString(), ScrambleDecode);
    bool ok = false;
    const int language = file.value(QStringLiteral("language")).toInt(&ok);
    paramLanguage = ok ? language : 0;
}

namespace {
const QString ExcludedAdaptersKey = QStringLiteral("excludedAdapters");
} // namespace

QStringList excludedRawAdapters(const QString &filePath)
{
    const QSettings file(filePath, QSettings::IniFormat);
    return file.value(ExcludedAdaptersKey).toStringList();
}

namespace {
// Applies change to the file's keys and writes it back. A file with lines
// it could not read is still written (without them); only a failed write
// counts.
bool updateParameterFile(const QString &filePath, const char *what,
                         const std::function<void(QSettings &)> &change)
{
    QSettings file(filePath, QSettings::IniFormat);
    change(file);
    file.sync();
    if (file.status() == QSettings::AccessError) {
        qCWarning(lcSettings) << what << "could not be saved in" << filePath;
        return false;
    }
    return true;
}
} // namespace

bool storeParameterPassword(const QString &filePath, const QString &password)
{
    return updateParameterFile(filePath, "the new password", [&password](QSettings &file) {
        file.setValue(QStringLiteral("account"), QStringLiteral("admin"));
        file.setValue(QStringLiteral("pwd"), scramblePassword(password, ScrambleEncode));
    });
}

bool storeParameterLanguage(const QString &filePath, int language)
{
    return updateParameterFile(filePath, "the language",
                               [language](QSettings &file) { file.setValue(QStringLiteral("language"), language); });
}

bool setExcludedRawAdapters(const QString &filePath, const QStringList &names)
{
    return updateParameterFile(filePath, "the adapter choice", [&names](QSettings &file) {
        if (names.isEmpty())
            file.remove(ExcludedAdaptersKey);
        else
            file.setValue(ExcludedAdaptersKey, names);
    });
}
