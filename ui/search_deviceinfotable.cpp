#include "ui/search_deviceinfotable.h"
#include "ui_search_deviceinfotable.h"

#include "core/logcategories.h"
#include "protocol/addresstext.h"
#include "ui/stylesheet.h"
#include "ui/tipbox.h"
#include "ui/urlopener.h"


#include <QBrush>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QMenu>
#include <QLineEdit>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <cstring>
#include <optional>

namespace {

quint64 macKey(const recARP &reply)
{
    quint64 key = 0;
    for (std::uint8_t byte : reply.mac)
        key = key << 8 | byte;
    return key;
}

// The mark of a card the PC cannot reach: drawn here, so that it follows the
// screen's scale.
QIcon unreachableIcon()
{
    static const QIcon icon = [] {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xf0, 0x8c, 0x00));
        painter.drawEllipse(QRectF(2, 2, 28, 28));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(14, 7, 4, 13), 2, 2);
        painter.drawEllipse(QRectF(14, 22, 4, 4));
        painter.end();
        return QIcon(pixmap);
    }();
    return icon;
}

const QColor StaleText(0xa0, 0xa0, 0xa0);
const QColor SelectedText(0x29, 0x29, 0x29);

// A row's own text colour applies when it is selected as well.
class RowColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QBrush>())
            option->palette.setBrush(QPalette::HighlightedText, qvariant_cast<QBrush>(foreground));
    }
};
const QString UdpPath = QStringLiteral("UDP");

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
                                      tr("Hardware Version"), tr("Soft Version"), tr("Seen via")});
    const int widths[ColumnCount] = {150, 130, 140, 140, 140, 110};
    for (int c = 0; c < ColumnCount; ++c)
        table->setColumnWidth(c, widths[c]);
    table->horizontalHeader()->setFixedHeight(30);
    QPalette palette = table->palette();
    palette.setColor(QPalette::HighlightedText, SelectedText);
    table->setPalette(palette);
    table->setItemDelegate(new RowColourDelegate(table));
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Search_DeviceInfoTable::record_sortbycolunm);

    ui->filterEdit->setPlaceholderText(tr("Filter by serial number, MAC or IP"));
    ui->filterEdit->setClearButtonEnabled(true);
    connect(ui->filterEdit, &QLineEdit::textChanged, this, [this] {
        applyFilter();
        Q_EMIT sigFilterChanged();
    });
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

void Search_DeviceInfoTable::addDevice(const recARP &reply, int source, const QString &path)
{
    const quint64 key = macKey(reply);
    const QString via = !path.isEmpty() ? path : source == SourceUdp ? UdpPath : QStringLiteral("raw");
    const QDateTime now = QDateTime::currentDateTime();
    const int sourceIndex = CardPresence::sourceIndex(source);
    QMutexLocker locker(&listLock);
    const auto found = indexByMac.constFind(key);
    if (found == indexByMac.constEnd()) {
        indexByMac.insert(key, int(entries.size()));
        DeviceEntry entry{reply, source, true, {via}, now, {-1, -1}, false};
        if (sourceIndex >= 0)
            entry.lastSeenCycle[std::size_t(sourceIndex)] = completedCycles[std::size_t(sourceIndex)];
        entries.append(entry);
        return;
    }
    DeviceEntry &entry = entries[*found];
    entry.lastSeen = now;
    if (sourceIndex >= 0)
        entry.lastSeenCycle[std::size_t(sourceIndex)] = completedCycles[std::size_t(sourceIndex)];
    if (!entry.seenVia.contains(via)) {
        entry.seenVia.append(via);
        entry.changed = true;
    }
    if (entry.source != source || std::memcmp(entry.reply.bytes(), reply.bytes(), recARP::Size) != 0) {
        entry.reply = reply;
        entry.source = source;
        entry.changed = true;
    }
}

void Search_DeviceInfoTable::searchCycleCompleted(int source)
{
    const int index = CardPresence::sourceIndex(source);
    if (index < 0)
        return;
    QMutexLocker locker(&listLock);
    ++completedCycles[std::size_t(index)];
}

void Search_DeviceInfoTable::setAdapters(const QList<AdapterInfo> &adapters)
{
    bool same = adapters.size() == pcAdapters.size();
    for (int i = 0; same && i < adapters.size(); ++i)
        same = adapters.at(i).name == pcAdapters.at(i).name && adapters.at(i).subnets == pcAdapters.at(i).subnets
            && adapters.at(i).displayName == pcAdapters.at(i).displayName;
    if (same)
        return;
    pcAdapters = adapters;
    // Every card's reachability is judged again on the next rebuild.
    QMutexLocker locker(&listLock);
    for (DeviceEntry &entry : entries)
        entry.changed = true;
}

void Search_DeviceInfoTable::writeRow(RowCells &cells, const DeviceEntry &entry, const QSet<std::uint32_t> &taken)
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
    cells[ColSeenVia]->setText(entry.seenVia.join(QStringLiteral(", ")));

    QStringList rawAdapters = entry.seenVia;
    rawAdapters.removeAll(UdpPath);
    const CardPresence::Reachability reach = CardPresence::reachability(
        CardPresence::addressValue(ip), entry.seenVia.contains(UdpPath), rawAdapters, pcAdapters, taken);
    QString reachTip;
    if (!reach.reachable) {
        reachTip = reach.noAddress
            ? tr("This card has no IP address, so its web page cannot be opened.")
            : tr("The address %1 is outside every network of this PC, so the card's web page cannot be opened "
                 "from here.")
                  .arg(ip);
        if (reach.suggestion != 0)
            reachTip += QLatin1Char(' ')
                + tr("\"Configure NetWork\" can move it into the network of adapter %1, for example to %2.")
                      .arg(reach.adapter, CardPresence::addressText(reach.suggestion));
        else
            reachTip += QLatin1Char(' ') + tr("\"Configure NetWork\" can move it into the PC's network.");
    }
    cells[ColIp]->setIcon(reach.reachable ? QIcon() : unreachableIcon());

    const QString staleTip = entry.stale
        ? tr("last seen %1").arg(entry.lastSeen.time().toString(QStringLiteral("hh:mm:ss")))
        : QString();
    for (int c = 0; c < ColumnCount; ++c) {
        QTableWidgetItem *cell = cells[std::size_t(c)];
        if (entry.stale)
            cell->setForeground(StaleText);
        else
            cell->setData(Qt::ForegroundRole, QVariant());
        if (c == ColIp && !reachTip.isEmpty()) {
            // Rich text, so that the long explanation wraps.
            QString tip = QStringLiteral("<p>");
            if (!staleTip.isEmpty())
                tip += staleTip.toHtmlEscaped() + QStringLiteral("<br>");
            cell->setToolTip(tip + reachTip.toHtmlEscaped() + QStringLiteral("</p>"));
        } else {
            cell->setToolTip(staleTip);
        }
    }
}

void Search_DeviceInfoTable::refreshRows()
{
    // Take what changed under the lock; write the view without it, so that a
    // worker reporting a reply never waits for the view.
    QList<QPair<int, DeviceEntry>> changed;
    QSet<std::uint32_t> taken;
    int total = 0;
    {
        QMutexLocker locker(&listLock);
        total = int(entries.size());
        for (int i = 0; i < total; ++i) {
            DeviceEntry &entry = entries[i];
            const bool stale = CardPresence::isStale(entry.lastSeenCycle, completedCycles);
            if (stale != entry.stale) {
                entry.stale = stale;
                entry.changed = true;
            }
            if (entry.changed) {
                changed.append({i, entry});
                entry.changed = false;
            }
        }
        if (!changed.isEmpty()) {
            // The cards' gateways are taken as well: a suggested address must
            // not be the router's.
            for (const DeviceEntry &entry : std::as_const(entries)) {
                taken.insert(CardPresence::addressValue(entry.reply.ipText()));
                taken.insert(CardPresence::addressValue(entry.reply.gatewayText()));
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
            writeRow(cellsByEntry[index], entry, taken);
        table->setSortingEnabled(true);
    }
    rowCount = total;
    if (rewrite || filterActive)
        applyFilter();
    else
        visibleRows = total;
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
    visibleRows = 0;
}

QString Search_DeviceInfoTable::filterText() const
{
    return ui->filterEdit->text();
}

void Search_DeviceInfoTable::setFilterText(const QString &text)
{
    ui->filterEdit->setText(text);
}

void Search_DeviceInfoTable::applyFilter()
{
    QTableWidget *table = ui->ipAndMacTable;
    const QString filter = ui->filterEdit->text();
    filterActive = !filter.trimmed().isEmpty();
    int shown = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *macCell = table->item(row, ColMac);
        const bool match = macCell != nullptr
            && CardPresence::matchesFilter(filter, macCell->data(RoleSerialNo).toString(),
                                           macCell->data(RoleMac).toString(), macCell->data(RoleIp).toString());
        if (table->isRowHidden(row) == match)
            table->setRowHidden(row, !match);
        shown += match ? 1 : 0;
    }
    visibleRows = shown;
}

QList<CardCsv::Row> Search_DeviceInfoTable::exportRows() const
{
    const QTableWidget *table = ui->ipAndMacTable;
    QList<quint64> keys;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *macCell = table->item(row, ColMac);
        if (macCell == nullptr || table->isRowHidden(row))
            continue;
        if (const std::optional<quint64> key = AddressText::macKey(macCell->data(RoleMac).toString()))
            keys.append(*key);
    }
    QList<CardCsv::Row> rows;
    QMutexLocker locker(&listLock);
    for (const quint64 key : std::as_const(keys)) {
        const auto found = indexByMac.constFind(key);
        if (found == indexByMac.constEnd())
            continue;
        const DeviceEntry &entry = entries.at(*found);
        rows.append({entry.reply, entry.seenVia, entry.lastSeen});
    }
    return rows;
}

bool Search_DeviceInfoTable::isShownStale(const QString &mac) const
{
    const int row = rowOfMac(mac);
    if (row < 0)
        return false;
    const QTableWidgetItem *macCell = ui->ipAndMacTable->item(row, ColMac);
    return macCell->data(Qt::ForegroundRole).isValid();
}

QStringList Search_DeviceInfoTable::cardsAt(const QString &ip, const QString &exceptMac) const
{
    QStringList macs;
    QMutexLocker locker(&listLock);
    for (const DeviceEntry &entry : entries) {
        if (entry.reply.ipText() != ip)
            continue;
        const QString mac = entry.reply.macText();
        if (mac.compare(exceptMac, Qt::CaseInsensitive) != 0)
            macs.append(mac);
    }
    return macs;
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
    const struct { QString text; const char *icon; CardMenuOp op; } entries[] = {
        {tr("Configure NetWork"), ":/image/child/ico-ip.png", CardMenuOp::ConfigureNetwork},
        {tr("Factory Reset"), ":/image/child/ico-fac.png", CardMenuOp::Restore},
        {tr("WEB browsing"), ":/image/child/ico-web.png", CardMenuOp::WebBrowse},
    };
    for (const auto &e : entries) {
        QAction *action = menu.addAction(QIcon(QString::fromLatin1(e.icon)), e.text);
        action->setData(qint32(e.op));
    }
    connect(&menu, &QMenu::triggered, this, &Search_DeviceInfoTable::onActionTriggered);
    menu.exec(QCursor::pos());
}

void Search_DeviceInfoTable::onActionTriggered(QAction *action)
{
    if (action != nullptr)
        Q_EMIT sigOperator(CardMenuOp(action->data().toInt()));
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
    out.source = macCell->data(RoleSource).toInt();
    out.serialKind = macCell->data(RoleSerialKind).toInt();
    return true;
}

bool Search_DeviceInfoTable::deviceByMac(const QString &mac, DeviceInfo &out) const
{
    const std::optional<quint64> key = AddressText::macKey(mac);
    if (!key)
        return false;
    QMutexLocker locker(&listLock);
    const auto found = indexByMac.constFind(*key);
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
    const int widths[] = {130, 115, 140, 140, 110};
    for (int c = 1; c < ColumnCount; ++c)
        ui->ipAndMacTable->setColumnWidth(c, widths[c - 1]);
}
