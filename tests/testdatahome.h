#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// A data location of the test's own, for the parameter file. Made before the
// application object, which settles the location. On Linux it is a temporary
// XDG_DATA_HOME. On Windows the location comes from the system: Qt's test
// mode moves it into a folder of its own, emptied here, and XDG_DATA_HOME
// names that folder so that the tests check the same way on both.
class TestDataHome
{
public:
    TestDataHome()
    {
#ifdef Q_OS_WIN
        QStandardPaths::setTestModeEnabled(true);
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QDir(folder).removeRecursively();
        valid = QDir().mkpath(folder);
#else
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
        valid = temporary->isValid();
#endif
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    }

    bool isValid() const { return valid; }
    QString path() const { return folder; }

private:
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder;
    bool valid = false;
};
