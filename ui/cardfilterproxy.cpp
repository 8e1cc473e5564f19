/*
 * Sorts and filters the card table by handing both questions to the model, which compares and
 * matches its rows directly.
 */
#include "ui/cardfilterproxy.h"

#include "ui/cardtablemodel.h"

CardFilterProxy::CardFilterProxy(CardTableModel *model, QObject *parent)
    : QSortFilterProxyModel(parent)
    , cards(model)
{
    setSourceModel(model);
    setDynamicSortFilter(true);
}

void CardFilterProxy::setFilterText(const QString &text)
{
    const bool wasFiltering = filtering;
    filter = text.trimmed();
    filtering = !filter.isEmpty();
    // When the filter was empty and stays empty, every row is shown already and nothing is
    // filtered again.
    if (filtering || wasFiltering)
        invalidateFilter();
}

bool CardFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The model's own order, without a value made for every comparison.
    return cards->lessThan(left.row(), right.row(), left.column());
}

bool CardFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return !filtering || cards->matchesFilter(sourceRow, filter);
}
