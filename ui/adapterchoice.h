#pragma once

#include <QString>
#include <QStringList>

// The adapters the operator took out of the raw search, kept in the
// parameter file (none kept without one).
class AdapterChoice
{
public:
    explicit AdapterChoice(QString parameterFile);

    QStringList excluded() const { return names; }
    // Takes an adapter out or puts it back. False when the choice could not
    // be saved (it applies until the program ends all the same).
    bool setExcluded(const QString &adapter, bool excluded);
    QString file() const { return path; }

private:
    QString path;
    QStringList names;
};
