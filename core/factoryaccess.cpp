#include "core/factoryaccess.h"

#include "core/logcategories.h"

#include <QSettings>

#include <memory>

namespace {

QString &fileOverride()
{
    static QString path;
    return path;
}

std::unique_ptr<QSettings> openAccessFile()
{
    if (!fileOverride().isEmpty())
        return std::make_unique<QSettings>(fileOverride(), QSettings::IniFormat);
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope,
                                                QStringLiteral("Netkite"), QStringLiteral("factory"));
    // Only this one file: a stray "accessCode" in an organisation-wide file
    // must not become the code.
    settings->setFallbacksEnabled(false);
    return settings;
}

} // namespace

QString factoryAccessCode()
{
    const std::unique_ptr<QSettings> settings = openAccessFile();
    const QString configured = settings->value(QStringLiteral("accessCode")).toString();
    // A file that is there but cannot be read closes the factory level
    // instead of falling back to the built-in code, which an administrator
    // who set a code of the site's own does not expect. (A malformed file is
    // read as far as the settings parser gets, the same way every time.)
    if (settings->status() == QSettings::AccessError) {
        qCWarning(lcSettings) << "factory access code file unusable, factory login closed:" << settings->fileName()
                              << settings->status();
        return QString();
    }
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral(NETKITE_FACTORY_ACCESS_CODE);
}

bool factoryAccessCodeAccepted(const QString &entered)
{
    const QString code = factoryAccessCode();
    return !code.isEmpty() && entered == code;
}

QString factoryAccessFilePath()
{
    return openAccessFile()->fileName();
}

void setFactoryAccessFileForTesting(const QString &path)
{
    fileOverride() = path;
}
