#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QStringList>

// One search segment: begin and end address as dotted IPv4 texts.
using NetworkSegment = QPair<QString, QString>;
using NetworkSegmentList = QList<NetworkSegment>;

// The configuration file "conf" beside the executable, holding the search
// segments under "NetworkSegment" as "begin#end" items. One object per process.
class Search_Settings : public QObject
{
    Q_OBJECT

public:
    static Search_Settings *instance();

    // For tests and tools: a settings object on another file.
    explicit Search_Settings(const QString &filePath, QObject *parent = nullptr);

    static QString defaultFilePath();

    NetworkSegmentList networkSegment() const;
    // Stores the list and writes the file at once; false when the file could
    // not be written (the list is still in effect for this run).
    bool setNetworkSegment(const NetworkSegmentList &segments);

    QString fileName() const { return store.fileName(); }

    // "begin#end" items to pairs: items without "#" are skipped, parts past
    // the second ignored.
    static NetworkSegmentList parseSegmentItems(const QStringList &items);

Q_SIGNALS:
    void sigNetworkSegmentChanged();

private:
    QSettings store;
};
