#pragma once

#include "core/search_settings.h"
#include "platform/adapterenumerator.h"
#include "protocol/cardcsv.h"
#include "session/card.h"
#include "ui/cardcolumns.h"
#include "ui/cardmenuop.h"

#include <QList>
#include <QWidget>

#include <optional>

class CardFilterProxy;
class CardList;
class CardTableModel;
class QAction;
class QModelIndex;
class QTableView;
namespace Ui {
class Search_DeviceInfoTable;
}

// The list of every card found, one row per MAC: a view of a CardList through
// a model (which follows the list's batches) and a sorting, filtering proxy.
// Rows are resolved to cards by MAC through the model, never by their cells.
class Search_DeviceInfoTable : public QWidget
{
    Q_OBJECT

public:
    enum Column {
        ColSerial = CardColumns::Serial,
        ColMac = CardColumns::Mac,
        ColIp = CardColumns::Ip,
        ColHardware = CardColumns::Hardware,
        ColSoftware = CardColumns::Software,
        ColSeenVia = CardColumns::SeenVia,
        ColumnCount = CardColumns::Count
    };

    explicit Search_DeviceInfoTable(QWidget *parent = nullptr);
    ~Search_DeviceInfoTable() override;

    // The cards shown; the table follows the list's batches.
    void setCardList(CardList *list);
    // GUI thread: the PC's adapters, against which each card's address is
    // checked for reachability.
    void setAdapters(const QList<AdapterInfo> &adapters);
    // The UDP search's segments, for the cards' hints.
    void setSearchSegments(const NetworkSegmentList &segments);

    // The rows the filter field leaves visible (of deviceCount()).
    int visibleCount() const;
    QString filterText() const;
    void setFilterText(const QString &text);
    // Beside the filter field while it filters: how many of the cards show.
    QString filterCountText() const;
    // The visible rows in the order shown, with what the export writes.
    QList<CardCsv::Row> exportRows() const;
    // The selected rows in the order shown, tab-separated under the column
    // headers, one line each: what Ctrl+C copies. Empty without a selection.
    QString selectedRowsText() const;
    // The filter field takes the keyboard, its text selected (Ctrl+F).
    void focusFilter();
    // Whether a card is listed as gone quiet.
    bool isShownStale(const QString &mac) const;

    int deviceCount() const;
    // Forgets every card (Refresh): the rows go at once.
    void clearDevices();
    // The card of the last context menu, as the list holds it now, wherever
    // sorting has moved its row.
    std::optional<Card> contextCard() const;
    // The card shown in a row of the view.
    std::optional<Card> cardAtRow(int row) const;
    // The keys of the selected cards, in the order shown.
    QList<quint64> selectedCards() const;
    void setTableWidth(int width) { tableWidth = width; }
    int currentTableWidth() const { return tableWidth; }
    void adjustColumns(bool fit);

    // Opens a card's web page in the default browser; nothing for an empty
    // address or port 0. When no browser starts, a Tip shows the address.
    void openWebPage(const QString &ip, quint32 port);

    QTableView *view() const;
    CardTableModel *model() const { return cards; }
    CardFilterProxy *proxy() const { return shown; }

Q_SIGNALS:
    void sigOperator(CardMenuOp op);
    void sigFilterChanged();

public Q_SLOTS:
    void on_ipAndMacTable_customContextMenuRequested(const QPoint &pos);
    void on_ipAndMacTable_doubleClicked(const QModelIndex &index);
    void onActionTriggered(QAction *action);
    void record_sortbycolunm(int column);

private:
    int viewRowOfMac(quint64 mac) const;
    QList<int> selectedViewRows() const;
    void updateFilterCount();

    Ui::Search_DeviceInfoTable *ui;
    CardList *list = nullptr;
    CardTableModel *cards;
    CardFilterProxy *shown;
    // The context menu's card by MAC, so that it stays with the card when rows
    // are re-sorted or new cards arrive.
    std::optional<quint64> contextMac;
    int tableWidth = 640;
};
