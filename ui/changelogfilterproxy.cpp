#include "ui/changelogfilterproxy.h"

#include "ui/changelogmodel.h"

ChangeLogFilterProxy::ChangeLogFilterProxy(ChangeLogModel *model, QObject *parent)
    : QSortFilterProxyModel(parent)
    , entries(model)
{
    setSourceModel(model);
}

void ChangeLogFilterProxy::setFilterText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == filter)
        return;
    filter = trimmed;
    invalidateFilter();
}

bool ChangeLogFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return filter.isEmpty() || entries->matchesFilter(sourceRow, filter);
}
