#pragma once

#include "platform/adapterenumerator.h"
#include "protocol/cardcsv.h"
#include "protocol/deviceinfo.h"
#include "protocol/recarp.h"
#include "ui/cardmenuop.h"
#include "ui/cardpresence.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QWidget>

#include <array>

class QAction;
class QTableWidgetItem;
namespace Ui {
class Search_DeviceInfoTable;
}

// The list of every card found, one row per MAC. Both workers merge their
// replies into the record list as they arrive (the raw worker from its own
// thread); the rows are rewritten from it once a second by the main window.
class Search_DeviceInfoTable : public QWidget
{
    Q_OBJECT

public:
    enum Column {
        ColSerial = 0,
        ColMac = 1,
        ColIp = 2,
        ColHardware = 3,
        ColSoftware = 4,
        ColSeenVia = 5,
        ColumnCount = 6
    };
    // Item data of the MAC cell: the card's whole parameter set, under the
    // fixed role numbers 33 to 44 (43 unused). They count from 32, not from
    // Qt::UserRole, which is 256 in this toolkit version.
    enum Role {
        RoleBase = 32,
        RoleMac = RoleBase + 1,
        RoleHardwareVersion = RoleBase + 2,
        RoleSoftVersion = RoleBase + 3,
        RoleMask = RoleBase + 4,
        RoleGateway = RoleBase + 5,
        RoleDhcp = RoleBase + 6,
        RoleIp = RoleBase + 7,
        RoleSerialNo = RoleBase + 8,
        RoleSource = RoleBase + 9,
        RoleWebPort = RoleBase + 10,
        RoleSerialKind = RoleBase + 12,
    };

    explicit Search_DeviceInfoTable(QWidget *parent = nullptr);
    ~Search_DeviceInfoTable() override;

    // Any thread: merges one reply by MAC (1 raw worker, 2 UDP worker). path
    // names where it came in: the raw search's adapter; "UDP" when empty and
    // the source is UDP.
    void addDevice(const recARP &reply, int source, const QString &path = QString());
    // GUI thread: a worker finished one search cycle. A card that every
    // worker which saw it has missed for three cycles is shown grey.
    void searchCycleCompleted(int source);
    // GUI thread: the PC's adapters, against which each card's address is
    // checked for reachability.
    void setAdapters(const QList<AdapterInfo> &adapters);

    // The rows the filter field leaves visible (of deviceCount()).
    int visibleCount() const { return visibleRows; }
    QString filterText() const;
    void setFilterText(const QString &text);
    // The visible rows in the order shown, with what the export writes.
    QList<CardCsv::Row> exportRows() const;
    // Whether a card is listed as gone quiet (GUI thread, after a rebuild).
    bool isShownStale(const QString &mac) const;
    // The MACs of the listed cards at ip, but for exceptMac.
    QStringList cardsAt(const QString &ip, const QString &exceptMac) const;

    void refreshRows();
    int deviceCount() const { return rowCount; }
    void clearDevices();
    // The card of the last context menu, wherever sorting has moved its row.
    bool getSelectedDevice(DeviceInfo &out) const;
    // The card with this MAC text as the record list holds it now.
    bool deviceByMac(const QString &mac, DeviceInfo &out) const;
    void setTableWidth(int width) { tableWidth = width; }
    int currentTableWidth() const { return tableWidth; }
    void adjustColumns(bool fit);

    // Opens a card's web page in the default browser; nothing for an empty
    // address or port 0. When no browser starts, a Tip shows the address.
    void openWebPage(const QString &ip, quint32 port);

    // The number of cards in the record list (any thread).
    int recordCount() const;
    class QTableWidget *view() const;

Q_SIGNALS:
    void sigOperator(CardMenuOp op);
    void sigFilterChanged();

public Q_SLOTS:
    void on_ipAndMacTable_customContextMenuRequested(const QPoint &pos);
    void on_ipAndMacTable_itemSelectionChanged();
    void on_ipAndMacTable_itemDoubleClicked(QTableWidgetItem *item);
    void onActionTriggered(QAction *action);
    void record_sortbycolunm(int column);

private:
    struct DeviceEntry
    {
        recARP reply;
        int source = 0;
        bool changed = true;  // not yet written to the view
        QStringList seenVia;  // every path it answered on since the last Refresh
        QDateTime lastSeen;
        CardPresence::CycleCounts lastSeenCycle{-1, -1};
        bool stale = false;
    };
    using RowCells = std::array<QTableWidgetItem *, ColumnCount>;

    void writeRow(RowCells &cells, const DeviceEntry &entry, const QSet<std::uint32_t> &taken);
    void applyFilter();
    void selectSavedRow();
    int rowOfMac(const QString &mac) const;

    Ui::Search_DeviceInfoTable *ui;

    mutable QMutex listLock;          // guards entries and indexByMac
    QList<DeviceEntry> entries;       // first-seen order, one per MAC
    QHash<quint64, int> indexByMac;
    CardPresence::CycleCounts completedCycles{0, 0};   // guarded by listLock

    // GUI thread only: the cells of each entry, whatever row sorting put them
    // in, so a rebuild rewrites only what changed.
    QList<RowCells> cellsByEntry;
    // The context menu's card and the selected card, by MAC text, so that both
    // stay with the card when rows are re-sorted or new cards arrive.
    bool selectionTracking = true;
    QString contextMac;
    QString savedMac;
    int tableWidth = 640;
    int rowCount = 0;
    int visibleRows = 0;
    QList<AdapterInfo> pcAdapters;
    bool filterActive = false;
};
