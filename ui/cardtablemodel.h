#pragma once

#include "core/search_settings.h"
#include "platform/adapterenumerator.h"
#include "session/card.h"
#include "session/cardlist.h"
#include "ui/cardcolumns.h"
#include "ui/cardpresence.h"

#include <QAbstractTableModel>
#include <QDateTime>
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
        OutcomeRole = Qt::UserRole + 20,   // the last command's Mark (int); none: invalid
    };

    // How the last command for a card ended, kept on its row until the list
    // is read again (Refresh), so that the next card's notice does not take
    // it away. Shown as a mark and a tooltip on the serial number.
    enum class Mark { Done, Failed, NothingSent };
    struct Outcome
    {
        Mark mark = Mark::Done;
        QString text;   // the sentence the status line showed
        QDateTime at;
    };

    explicit CardTableModel(QObject *parent = nullptr);
    ~CardTableModel() override;

    // Shows list's cards and follows its batches from now on.
    void setList(const CardList *list);
    // Reads the whole list again (after it was cleared: a Refresh).
    void reload();
    // The PC's adapters, against which each card's address is judged.
    void setAdapters(const QList<AdapterInfo> &adapters);
    // Addresses some host answers ARP for (the probe of an address check, or
    // the raw search heard it): never suggested.
    void addHeldAddresses(const QList<quint32> &addresses);
    // The UDP search's segments, which the tooltips' hints weigh.
    void setSearchSegments(const NetworkSegmentList &segments) { searchSegments = segments; }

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

    // Keeps a command's outcome on the card's row, replacing the one before.
    void setOutcome(quint64 mac, const Outcome &outcome);

private:
    struct Row
    {
        Card card;
        CardColumns::Texts texts;
        CardPresence::Reachability reach;
    };

    QSet<std::uint32_t> takenAddresses() const;
    // Every row judged again (the PC's networks or the held addresses changed).
    void rejudgeAll();
    // Whether the PC reaches the card; taken: the addresses a suggestion
    // must avoid.
    bool judge(Row &row, const QSet<std::uint32_t> &taken) const;
    void judgeRows(const QList<int> &which);
    QList<int> allRows() const;
    // Takes the card's new state; returns the columns it shows differently
    // (first > last: none).
    QPair<int, int> update(Row &row, const Card &card);
    QString toolTip(const Row &row, int column) const;
    // The serial number's: the last command's outcome, then toolTip's.
    QString outcomeToolTip(const Row &row) const;
    // The tooltip with the search hints that concern the card after it.
    QString withHints(const Row &row, const QString &tip) const;
    // Why the PC cannot reach the card, and what would.
    static QString reachTip(const Row &row);
    void reindex(int from);

    const CardList *list = nullptr;
    QMetaObject::Connection listConnection;
    QList<Row> rows;
    QHash<quint64, int> indexByMac;
    QList<AdapterInfo> pcAdapters;
    QSet<std::uint32_t> heldOnWire;   // until the list is read again
    // By MAC, so that an outcome stays with its card as rows come and go.
    QHash<quint64, Outcome> outcomes;
    NetworkSegmentList searchSegments;
};
