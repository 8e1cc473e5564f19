#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// One search segment: begin and end address as dotted IPv4 texts.
using NetworkSegment = QPair<QString, QString>;
using NetworkSegmentList = QList<NetworkSegment>;

// The configuration file "conf", holding the search segments under
// "NetworkSegment" as "begin#end" items. One object per process.
//
// The program has two of them: "conf" beside the executable (the portable
// build's, or one a site puts beside an installed program) and the user's,
// "<GenericConfigLocation>/Netkite/conf" (on Linux ~/.config/Netkite/conf),
// shared by the program and netkite-scan. The user's file wins once it holds
// the segments. Saving goes to the file in effect: the user's when it holds
// them, else the one beside the executable when that can be written (an
// installed program's directory cannot), else the user's.
class Search_Settings : public QObject
{
    Q_OBJECT

public:
    static Search_Settings *instance();

    // For tests and tools: one file, read and written.
    explicit Search_Settings(const QString &filePath, QObject *parent = nullptr);
    // The file beside the executable and the user's; an empty userPath leaves
    // only the first.
    Search_Settings(const QString &besidePath, const QString &userPath, QObject *parent = nullptr);
    ~Search_Settings() override;

    // "conf" beside the executable.
    static QString defaultFilePath();
    // The user's "conf"; empty when the system names no configuration location.
    static QString userFilePath();

    NetworkSegmentList networkSegment() const;
    // Stores the list and writes the file at once; false when the file could
    // not be written (the list is still in effect for this run).
    bool setNetworkSegment(const NetworkSegmentList &segments);

    // The file read from, or last written to.
    QString fileName() const { return store->fileName(); }

    // "begin#end" items to pairs: items without "#" are skipped, parts past
    // the second ignored.
    static NetworkSegmentList parseSegmentItems(const QStringList &items);

Q_SIGNALS:
    void sigNetworkSegmentChanged();

private:
    bool userHoldsSegments() const;
    QString fileToWrite() const;

    QString besidePath;
    QString userPath;
    QString storePath; // the file store reads and writes
    std::unique_ptr<QSettings> store;
};
