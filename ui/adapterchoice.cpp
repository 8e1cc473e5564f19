#include "ui/adapterchoice.h"

#include "core/parameters.h"

AdapterChoice::AdapterChoice(QString parameterFile)
    : path(std::move(parameterFile))
    , names(path.isEmpty() ? QStringList() : excludedRawAdapters(path))
{
}

bool AdapterChoice::setExcluded(const QString &adapter, bool excluded)
{
    names.removeAll(adapter);
    if (excluded)
        names.append(adapter);
    return path.isEmpty() || setExcludedRawAdapters(path, names);
}
