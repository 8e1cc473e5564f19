#include "ui/cardfilterproxy.h"

#include "ui/cardtablemodel.h"

CardFilterProxy::CardFilterProxy(CardTableModel *model, QObject *parent)
    : QSortFilterProxyModel(parent)
    , cards(model)
{
    setSourceModel(model);
    setSortRole(CardTableModel::SortRole);
    setDynamicSortFilter(true);
}

void CardFilterProxy::setFilterText(const QString &text)
{
    const bool wasFiltering = filtering;
    filter = text.trimmed();
    filtering = !filter.isEmpty();
    if (filtering || wasFiltering)
        invalidateFilter();
}

bool CardFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return !filtering || cards->matchesFilter(sourceRow, filter);
}
