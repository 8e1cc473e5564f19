#pragma once

#include <QSortFilterProxyModel>

class ChangeLogModel;

// The change log as shown: the rows the filter text matches, by the card
// table's rule (serial number, MAC or address).
class ChangeLogFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ChangeLogFilterProxy(ChangeLogModel *entries, QObject *parent = nullptr);

    void setFilterText(const QString &text);
    QString filterText() const { return filter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    ChangeLogModel *entries;
    QString filter;
};
