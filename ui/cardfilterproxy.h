#pragma once

#include <QSortFilterProxyModel>

class CardTableModel;

// The card table as shown: sorted by the column's sort key (addresses and
// MACs by value, versions by their numbers) and filtered by the text the
// operator types (serial number, MAC or address).
class CardFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CardFilterProxy(CardTableModel *cards, QObject *parent = nullptr);

    void setFilterText(const QString &text);
    QString filterText() const { return filter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    CardTableModel *cards;
    QString filter;
    bool filtering = false;
};
