#pragma once

#include "platform/adapterenumerator.h"
#include "session/card.h"
#include "session/cardlist.h"
#include "ui/cardcolumns.h"
#include "ui/cardpresence.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

// The cards of a CardList as table rows, one per MAC in first-seen order. It
// follows the list's batches: rows are inserted, changed and removed for just
// the cards a batch names.
class CardTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        MacRole = Qt::UserRole + 1,   // the card's key (Card::key: its MAC, but for a further device with it)
    };

    explicit CardTableModel(QObject *parent = nullptr);
    ~CardTableModel() override;

    // Shows list's cards and follows its batches from now on.
    void setList(const CardList *list);
    // Reads the whole list again (after it was cleared: a Refresh).
    void reload();
    // The PC's adapters, against which each card's address is judged.
    void setAdapters(const QList<AdapterInfo> &adapters);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const Card &card(int row) const { return rows.at(row).card; }
    // By key; -1 when the card is not shown.
    int rowOfMac(quint64 mac) const { return indexByMac.value(mac, -1); }
    bool matchesFilter(int row, const QString &filter) const;
    // Whether row a sorts before row b by the column's order.
    bool lessThan(int a, int b, int column) const;

    void apply(const CardList::Changes &changes);

private:
    struct Row
    {
        Card card;
        CardColumns::Texts texts;
        CardPresence::Reachability reach;
    };

    QSet<std::uint32_t> takenAddresses() const;
    // Whether the PC reaches the card; taken: the addresses a suggestion
    // must avoid.
    bool judge(Row &row, const QSet<std::uint32_t> &taken) const;
    void judgeRows(const QList<int> &which);
    QList<int> allRows() const;
    // Takes the card's new state; returns the columns it shows differently
    // (first > last: none).
    QPair<int, int> update(Row &row, const Card &card);
    QString toolTip(const Row &row, int column) const;
    // Why the PC cannot reach the card, and what would.
    static QString reachTip(const Row &row);
    void reindex(int from);

    const CardList *list = nullptr;
    QMetaObject::Connection listConnection;
    QList<Row> rows;
    QHash<quint64, int> indexByMac;
    QList<AdapterInfo> pcAdapters;
};
