#include "ui/search_deviceinfotable.h"
#include "ui_search_deviceinfotable.h"

#include "core/logcategories.h"
#include "ui/stylesheet.h"
#include "ui/tipbox.h"
#include "ui/urlopener.h"

#include <QHeaderView>
#include <QMenu>
#include <QMutexLocker>
#include <QStringList>
#include <QUrl>

#include <cstring>

namespace {

quint64 macKey(const recARP &reply)
{
    quint64 key = 0;
    for (std::uint8_t byte : reply.mac)
        key = key << 8 | byte;
    return key;
}

// "-" and anything else that is not a number reads as 0.
quint32 webPortFromText(const QString &text)
{
    return text.toUInt();
}

} // namespace

Search_DeviceInfoTable::Search_DeviceInfoTable(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::Search_DeviceInfoTable)
{
    ui->setupUi(this);
    loadStyleSheet(this, QStringLiteral(":/qss/search_deviceinfotable.qss"));

    QTableWidget *table = ui->ipAndMacTable;
    table->setColumnCount(ColumnCount);
    table->setHorizontalHeaderLabels({tr("Serial Number"), tr("MAC Address"), tr("IP Address"),
                                      tr("Hardware Version"), tr("Soft Version")});
    const int widths[ColumnCount] = {150, 130, 140, 140, 140};
    for (int c = 0; c < ColumnCount; ++c)
        table->setColumnWidth(c, widths[c]);
    table->horizontalHeader()->setFixedHeight(30);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Search_DeviceInfoTable::record_sortbycolunm);
}

Search_DeviceInfoTable::~Search_DeviceInfoTable()
{
    delete ui;
}

QTableWidget *Search_DeviceInfoTable::view() const
{
    return ui->ipAndMacTable;
}

int Search_DeviceInfoTable::recordCount() const
{
    QMutexLocker locker(&listLock);
    return int(entries.size());
}

void Search_DeviceInfoTable::addDevice(const recARP &reply, int source)
{
    const quint64 key = macKey(reply);
    QMutexLocker locker(&listLock);
    const auto found = indexByMac.constFind(key);
    if (found == indexByMac.constEnd()) {
        indexByMac.insert(key, int(entries.size()));
        entries.append({reply, source, true});
        return;
    }
    DeviceEntry &entry = entries[*found];
    if (entry.source != source || std::memcmp(entry.reply.bytes(), reply.bytes(), recARP::Size) != 0) {
        entry.reply = reply;
        entry.source = source;
        entry.changed = true;
    }
}

void Search_DeviceInfoTable::writeRow(RowCells &cells, const DeviceEntry &entry)
{
    const recARP &r = entry.reply;
    const QString mac = r.macText();
    const QString serial = r.serialText();
    const QString ip = r.ipText();
    const QString hardware = r.hardwareVersionText();
    const QString software = r.softVersionText();

    QTableWidgetItem *macCell = cells[ColMac];
    macCell->setData(Qt::DisplayRole, mac);
    macCell->setData(RoleMac, mac);
    macCell->setData(RoleHardwareVersion, hardware);
    macCell->setData(RoleSoftVersion, software);
    macCell->setData(RoleMask, r.maskText());
    macCell->setData(RoleGateway, r.gatewayText());
    macCell->setData(RoleDhcp, !r.isFixedAddress());
    macCell->setData(RoleIp, ip);
    macCell->setData(RoleSerialNo, serial);
    macCell->setData(RoleSource, entry.source);
    macCell->setData(RoleWebPort, r.webPortText());
    macCell->setData(RoleSerialKind, int(r.serialKind));
    cells[ColSerial]->setText(serial);
    cells[ColIp]->setText(ip);
    cells[ColHardware]->setText(hardware);
    cells[ColSoftware]->setText(software);
}

void Search_DeviceInfoTable::refreshRows()
{
    // Take what changed under the lock; write the view without it, so that a
    // worker reporting a reply never waits for the view.
    QList<QPair<int, DeviceEntry>> changed;
    int total = 0;
    {
        QMutexLocker locker(&listLock);
        total = int(entries.size());
        for (int i = 0; i < total; ++i) {
            if (entries[i].changed) {
                changed.append({i, entries[i]});
                entries[i].changed = false;
            }
        }
    }

    QTableWidget *table = ui->ipAndMacTable;
    const bool tracking = selectionTracking;
    selectionTracking = false;
    const bool rewrite = !changed.isEmpty();
    if (rewrite) {
        table->setSortingEnabled(false);
        const int oldRows = int(cellsByEntry.size());
        if (total > oldRows) {
            table->setRowCount(total);
            for (int i = oldRows; i < total; ++i) {
                RowCells cells;
                for (int c = 0; c < ColumnCount; ++c) {
                    cells[std::size_t(c)] = new QTableWidgetItem;
                    table->setItem(i, c, cells[std::size_t(c)]);
                }
                cellsByEntry.append(cells);
            }
        }
        for (const auto &[index, entry] : std::as_const(changed))
            writeRow(cellsByEntry[index], entry);
        table->setSortingEnabled(true);
    }
    rowCount = total;
    selectSavedRow();
    selectionTracking = tracking;
}

int Search_DeviceInfoTable::rowOfMac(const QString &mac) const
{
    if (mac.isEmpty())
        return -1;
    const QTableWidget *table = ui->ipAndMacTable;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *macCell = table->item(row, ColMac);
        if (macCell != nullptr && macCell->data(RoleMac).toString() == mac)
            return row;
    }
    return -1;
}

void Search_DeviceInfoTable::selectSavedRow()
{
    const int row = rowOfMac(savedMac);
    if (row >= 0)
        ui->ipAndMacTable->selectRow(row);
}

void Search_DeviceInfoTable::clearDevices()
{
    QMutexLocker locker(&listLock);
    const bool tracking = selectionTracking;
    selectionTracking = false;
    ui->ipAndMacTable->clearContents();
    ui->ipAndMacTable->setRowCount(0);
    selectionTracking = tracking;
    cellsByEntry.clear();
    entries.clear();
    indexByMac.clear();
}

void Search_DeviceInfoTable::on_ipAndMacTable_itemSelectionChanged()
{
    if (!selectionTracking)
        return;
    const QTableWidgetItem *macCell = ui->ipAndMacTable->item(ui->ipAndMacTable->currentRow(), ColMac);
    savedMac = macCell != nullptr ? macCell->data(RoleMac).toString() : QString();
}

void Search_DeviceInfoTable::record_sortbycolunm(int column)
{
    QTableWidget *table = ui->ipAndMacTable;
    if (column < 0 || column >= table->columnCount() || table->rowCount() == 0)
        return;
    // Sort the way the header shows it, so that the next rebuild, which sorts
    // by the header's indicator, keeps the order the operator asked for.
    const bool tracking = selectionTracking;
    selectionTracking = false;
    table->sortItems(column, table->horizontalHeader()->sortIndicatorOrder());
    table->clearSelection();
    selectSavedRow();
    selectionTracking = tracking;
}

void Search_DeviceInfoTable::on_ipAndMacTable_customContextMenuRequested(const QPoint &pos)
{
    QTableWidget *table = ui->ipAndMacTable;
    const QModelIndex index = table->indexAt(pos);
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return;
    const QTableWidgetItem *macCell = table->item(index.row(), ColMac);
    if (macCell == nullptr)
        return;
    contextMac = macCell->data(RoleMac).toString();
    table->selectRow(index.row());

    QMenu menu(this);
    const struct { QString text; const char *icon; DevOperators op; } entries[] = {
        {tr("Configure NetWork"), ":/image/child/ico-ip.png", OpConfigureNetwork},
        {tr("Factory Reset"), ":/image/child/ico-fac.png", OpRestore},
        {tr("WEB browsing"), ":/image/child/ico-web.png", OpWebBrowse},
    };
    for (const auto &e : entries) {
        QAction *action = menu.addAction(QIcon(QString::fromLatin1(e.icon)), e.text);
        action->setData(devOperatorToInt(e.op));
    }
    connect(&menu, &QMenu::triggered, this, &Search_DeviceInfoTable::onActionTriggered);
    menu.exec(QCursor::pos());
}

void Search_DeviceInfoTable::onActionTriggered(QAction *action)
{
    if (action != nullptr)
        Q_EMIT sigOperator(devOperatorFromInt(action->data().toInt()));
}

void Search_DeviceInfoTable::on_ipAndMacTable_itemDoubleClicked(QTableWidgetItem *item)
{
    if (item == nullptr)
        return;
    const QTableWidgetItem *macCell = ui->ipAndMacTable->item(item->row(), ColMac);
    if (macCell == nullptr)
        return;
    openWebPage(macCell->data(RoleIp).toString(), webPortFromText(macCell->data(RoleWebPort).toString()));
}

void Search_DeviceInfoTable::openWebPage(const QString &ip, quint32 port)
{
    if (ip.isEmpty() || port == 0)
        return;
    const QString address = QStringLiteral("http://%1:%2").arg(ip).arg(port);
    if (openUrlInBrowser(QUrl(address)))
        return;
    qCWarning(lcUi) << "no web browser could be started for" << address;
    TipBox::show(this, tr("Tip"),
                 tr("The card's web page %1 could not be opened: no web browser could be started. "
                    "Copy the address into a browser.")
                     .arg(address));
}

bool Search_DeviceInfoTable::getSelectedDevice(DeviceInfo &out) const
{
    const int row = rowOfMac(contextMac);
    if (row < 0)
        return false;
    const QTableWidget *table = ui->ipAndMacTable;
    const QTableWidgetItem *macCell = table->item(row, ColMac);
    if (macCell == nullptr)
        return false;
    out.mac = macCell->data(RoleMac).toString();
    out.serialNo = macCell->data(RoleSerialNo).toString();
    out.ip = macCell->data(RoleIp).toString();
    out.mask = macCell->data(RoleMask).toString();
    out.gateway = macCell->data(RoleGateway).toString();
    out.addressFlag = macCell->data(RoleDhcp).toBool();
    out.hardwareVersion = macCell->data(RoleHardwareVersion).toString();
    out.softVersion = macCell->data(RoleSoftVersion).toString();
    out.webPort = webPortFromText(macCell->data(RoleWebPort).toString());
    out.rowCount = table->rowCount();
    out.currentRow = table->currentRow();
    out.source = macCell->data(RoleSource).toInt();
    out.serialKind = macCell->data(RoleSerialKind).toInt();
    return true;
}

bool Search_DeviceInfoTable::deviceByMac(const QString &mac, DeviceInfo &out) const
{
    const QStringList parts = mac.split(QLatin1Char('-'));
    if (parts.size() != 6)
        return false;
    quint64 key = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        if (!ok || byte > 0xff)
            return false;
        key = key << 8 | byte;
    }
    QMutexLocker locker(&listLock);
    const auto found = indexByMac.constFind(key);
    if (found != indexByMac.constEnd()) {
        const DeviceEntry &entry = entries.at(*found);
        const recARP &r = entry.reply;
        out = DeviceInfo();
        out.mac = r.macText();
        out.serialNo = r.serialText();
        out.ip = r.ipText();
        out.mask = r.maskText();
        out.gateway = r.gatewayText();
        out.addressFlag = !r.isFixedAddress();
        out.hardwareVersion = r.hardwareVersionText();
        out.softVersion = r.softVersionText();
        out.webPort = r.webPortValue();
        out.rowCount = rowCount;
        out.currentRow = ui->ipAndMacTable->currentRow();
        out.source = entry.source;
        out.serialKind = int(r.serialKind);
        return true;
    }
    return false;
}

void Search_DeviceInfoTable::adjustColumns(bool fit)
{
    QHeaderView *header = ui->ipAndMacTable->horizontalHeader();
    if (!fit || tableWidth > 806) {
        header->setSectionResizeMode(QHeaderView::Stretch);
        return;
    }
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(ColSerial, QHeaderView::Stretch);
    const int widths[] = {130, 115, 140, 140};
    for (int c = 1; c < ColumnCount; ++c)
        ui->ipAndMacTable->setColumnWidth(c, widths[c - 1]);
}
