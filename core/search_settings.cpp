/*
 * Reads and writes the list of address segments, held in one of two INI files. The constructor
 * picks the file to read: the user's if it already holds the key, else the one beside the
 * executable. A save decides again where to write, and when the target differs from the open file
 * the store is replaced, so later reads come from the file just written. The change signal follows
 * a save whether or not the write succeeded.
 */
#include "core/search_settings.h"

#include "core/logcategories.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kSegmentKey = QStringLiteral("NetworkSegment");

// QSettings saves through a new file renamed over the old one: both the
// directory and an existing file must be writable.
bool canWrite(const QString &path)
{
    const QFileInfo file(path);
    // A missing file passes this test: the save would create it, so the directory alone decides.
    if (file.exists() && !file.isWritable())
        return false;
    const QFileInfo dir(file.absolutePath());
    return dir.isDir() && dir.isWritable();
}
} // namespace

Search_Settings *Search_Settings::instance()
{
    // Created on first use and never destroyed, so late users during shutdown
    // still find it.
    static Search_Settings *const settings = new Search_Settings(defaultFilePath(), userFilePath());
    return settings;
}

Search_Settings::Search_Settings(const QString &filePath, QObject *parent)
    : Search_Settings(filePath, QString(), parent)
{
}

// userHoldsSegments() runs inside this initialiser list and reads the member userPath, and store
// is built from storePath. Members are initialised in declaration order, so userPath, storePath
// and store must stay declared in that order.
Search_Settings::Search_Settings(const QString &besidePath, const QString &userPath, QObject *parent)
    : QObject(parent)
    , besidePath(besidePath)
    , userPath(userPath)
    , storePath(userHoldsSegments() ? userPath : besidePath)
    , store(std::make_unique<QSettings>(storePath, QSettings::IniFormat))
{
}

Search_Settings::~Search_Settings() = default;

QString Search_Settings::defaultFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/conf");
}

QString Search_Settings::userFilePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/Netkite/conf");
}

bool Search_Settings::userHoldsSegments() const
{
    return !userPath.isEmpty() && QFileInfo::exists(userPath)
           && QSettings(userPath, QSettings::IniFormat).contains(kSegmentKey);
}

QString Search_Settings::fileToWrite() const
{
    if (userPath.isEmpty())
        return besidePath;
    // Writing beside the executable while the user's file wins would lose
    // the change at the next read.
    if (userHoldsSegments() || !canWrite(besidePath))
        return userPath;
    return besidePath;
}

NetworkSegmentList Search_Settings::networkSegment() const
{
    return parseSegmentItems(store->value(kSegmentKey).toStringList());
}

bool Search_Settings::setNetworkSegment(const NetworkSegmentList &segments)
{
    QStringList items;
    items.reserve(segments.size());
    // The two-argument arg() fills both places in one pass, so a "%1" inside an address text is
    // not taken for a placeholder.
    for (const NetworkSegment &segment : segments)
        items << QStringLiteral("%1#%2").arg(segment.first, segment.second);
    const QString target = fileToWrite();
    if (target != storePath) {
        qCDebug(lcSettings) << "the search segments go to" << target;
        storePath = target;
        store = std::make_unique<QSettings>(storePath, QSettings::IniFormat);
    }
    store->setValue(kSegmentKey, items);
    store->sync();
    const bool written = store->status() == QSettings::NoError;
    if (!written)
        qCWarning(lcSettings) << "the search segments could not be written to" << store->fileName();
    Q_EMIT sigNetworkSegmentChanged();
    return written;
}

NetworkSegmentList Search_Settings::parseSegmentItems(const QStringList &items)
{
    NetworkSegmentList segments;
    for (const QString &item : items) {
        const QStringList parts = item.split(QLatin1Char('#'), Qt::KeepEmptyParts);
        if (parts.size() >= 2)
            segments.append({parts.at(0), parts.at(1)});
    }
    return segments;
}
