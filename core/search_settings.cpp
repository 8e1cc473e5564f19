#include "core/search_settings.h"

#include "core/logcategories.h"

#include <QCoreApplication>

namespace {
const QString kSegmentKey = QStringLiteral("NetworkSegment");
}

Search_Settings *Search_Settings::instance()
{
    // Created on first use and never destroyed, so late users during shutdown
    // still find it.
    static Search_Settings *const settings = new Search_Settings(defaultFilePath());
    return settings;
}

Search_Settings::Search_Settings(const QString &filePath, QObject *parent)
    : QObject(parent)
    , store(filePath, QSettings::IniFormat)
{
}

QString Search_Settings::defaultFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/conf");
}

NetworkSegmentList Search_Settings::networkSegment() const
{
    return parseSegmentItems(store.value(kSegmentKey).toStringList());
}

bool Search_Settings::setNetworkSegment(const NetworkSegmentList &segments)
{
    QStringList items;
    items.reserve(segments.size());
    for (const NetworkSegment &segment : segments)
        items << QStringLiteral("%1#%2").arg(segment.first, segment.second);
    store.setValue(kSegmentKey, items);
    store.sync();
    const bool written = store.status() == QSettings::NoError;
    if (!written)
        qCWarning(lcSettings) << "the search segments could not be written to" << store.fileName();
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
