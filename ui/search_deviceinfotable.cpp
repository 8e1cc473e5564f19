#include "ui/search_deviceinfotable.h"
#include "ui_search_deviceinfotable.h"

#include "core/logcategories.h"
#include "session/cardlist.h"
#include "ui/cardfilterproxy.h"
#include "ui/cardtablemodel.h"
#include "ui/cardtableview.h"
#include "ui/stylesheet.h"
#include "ui/tipbox.h"
#include "ui/urlopener.h"

#include <QAction>
#include <QBrush>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

const QColor SelectedText(0x29, 0x29, 0x29);

// A row's own text colour applies when it is selected as well.
class RowColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class applies a cell's foreground to normal text but not to highlighted text. A
        // cell without a foreground role keeps the table's own highlight colour, SelectedText.
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QBrush>())
            option->palette.setBrush(QPalette::HighlightedText, qvariant_cast<QBrush>(foreground));
    }
};

} // namespace

Search_DeviceInfoTable::Search_DeviceInfoTable(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::Search_DeviceInfoTable)
    , cards(new CardTableModel(this))
    , shown(new CardFilterProxy(cards, this))
{
    ui->setupUi(this);
    loadStyleSheet(this, QStringLiteral(":/qss/search_deviceinfotable.qss"));

    CardTableView *table = ui->ipAndMacTable;
    table->setModel(shown);
    // Enter opens "Configure NetWork" for the current row, as its menu would.
    connect(table, &CardTableView::rowEntered, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        contextMac = index.data(CardTableModel::MacRole).value<quint64>();
        Q_EMIT sigOperator(CardMenuOp::ConfigureNetwork);
    });
    for (int c = 0; c < ColumnCount; ++c)
        table->setColumnWidth(c, CardColumns::definition(c).width);
    table->horizontalHeader()->setFixedHeight(30);
    QPalette palette = table->palette();
    palette.setColor(QPalette::HighlightedText, SelectedText);
    table->setPalette(palette);
    table->setItemDelegate(new RowColourDelegate(table));
    // A header click sorts by the header's indicator; new and changed rows
    // are sorted in by the same.
    table->setSortingEnabled(true);

    // Within the window: Ctrl+C in the filter field stays the field's own.
    const auto addShortcut = [this](const QKeySequence &keys, auto slot) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    addShortcut(QKeySequence::Copy, [this] {
        const QString text = selectedRowsText();
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    });
    addShortcut(QKeySequence::Find, [this] { focusFilter(); });

    ui->filterEdit->setPlaceholderText(tr("Filter by serial number, MAC or IP"));
    ui->filterEdit->setClearButtonEnabled(true);
    connect(ui->filterEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        shown->setFilterText(text);
        updateFilterCount();
        Q_EMIT sigFilterChanged();
    });
    // The count sits by the field, where the status line's notices do not
    // cover it, and follows the cards as they come and go, shown or not
    // (the proxy has taken each change of the model before).
    for (QAbstractItemModel *rows : {static_cast<QAbstractItemModel *>(cards), static_cast<QAbstractItemModel *>(shown)}) {
        connect(rows, &QAbstractItemModel::rowsInserted, this, &Search_DeviceInfoTable::updateFilterCount);
        connect(rows, &QAbstractItemModel::rowsRemoved, this, &Search_DeviceInfoTable::updateFilterCount);
        connect(rows, &QAbstractItemModel::modelReset, this, &Search_DeviceInfoTable::updateFilterCount);
    }
}

Search_DeviceInfoTable::~Search_DeviceInfoTable()
{
    delete ui;
}

void Search_DeviceInfoTable::setCardList(CardList *cardList)
{
    list = cardList;
    cards->setList(list);
}

QTableView *Search_DeviceInfoTable::view() const
{
    return ui->ipAndMacTable;
}

void Search_DeviceInfoTable::setAdapters(const QList<AdapterInfo> &adapters)
{
    cards->setAdapters(adapters);
}

void Search_DeviceInfoTable::setSearchSegments(const NetworkSegmentList &segments)
{
    cards->setSearchSegments(segments);
}

int Search_DeviceInfoTable::visibleCount() const
{
    return shown->rowCount();
}

int Search_DeviceInfoTable::deviceCount() const
{
    return cards->rowCount();
}

void Search_DeviceInfoTable::clearDevices()
{
    contextMac.reset();
    if (list != nullptr)
        list->clear();
    cards->reload();
}

QString Search_DeviceInfoTable::filterText() const
{
    return ui->filterEdit->text();
}

// Works through the editor's textChanged signal, which filters and notifies; setting the text it
// already has does nothing.
void Search_DeviceInfoTable::setFilterText(const QString &text)
{
    ui->filterEdit->setText(text);
}

QString Search_DeviceInfoTable::filterCountText() const
{
    return ui->filterCount->text();
}

void Search_DeviceInfoTable::updateFilterCount()
{
    if (shown->filterText().isEmpty())
        ui->filterCount->clear();
    else
        ui->filterCount->setText(tr("%1 of %2 shown").arg(shown->rowCount()).arg(cards->rowCount()));
}

QList<CardCsv::Row> Search_DeviceInfoTable::exportRows() const
{
    QList<CardCsv::Row> rows;
    rows.reserve(shown->rowCount());
    for (int row = 0; row < shown->rowCount(); ++row)
        rows.append(cards->card(shown->mapToSource(shown->index(row, 0)).row()).csvRow());
    return rows;
}

QList<int> Search_DeviceInfoTable::selectedViewRows() const
{
    const QModelIndexList selected = ui->ipAndMacTable->selectionModel()->selectedRows();
    QList<int> rows;
    rows.reserve(selected.size());
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<quint64> Search_DeviceInfoTable::selectedCards() const
{
    QList<quint64> keys;
    for (const int row : selectedViewRows())
        keys.append(shown->index(row, 0).data(CardTableModel::MacRole).value<quint64>());
    return keys;
}

QString Search_DeviceInfoTable::selectedRowsText() const
{
    const QList<int> selected = selectedViewRows();
    if (selected.isEmpty())
        return {};
    const auto line = [](const std::function<QString(int)> &textOf) {
        QStringList fields;
        for (int c = 0; c < ColumnCount; ++c)
            fields.append(textOf(c));
        return fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    QString text = line([this](int c) { return shown->headerData(c, Qt::Horizontal).toString(); });
    for (const int row : selected)
        text += line([this, row](int c) { return shown->index(row, c).data().toString(); });
    return text;
}

void Search_DeviceInfoTable::focusFilter()
{
    ui->filterEdit->setFocus(Qt::ShortcutFocusReason);
    ui->filterEdit->selectAll();
}

int Search_DeviceInfoTable::viewRowOfMac(quint64 mac) const
{
    const int row = cards->rowOfMac(mac);
    return row < 0 ? -1 : shown->mapFromSource(cards->index(row, 0)).row();
}

bool Search_DeviceInfoTable::isShownStale(const QString &mac) const
{
    const std::optional<quint64> key = Card::macKey(mac);
    const int row = key ? cards->rowOfMac(*key) : -1;
    return row >= 0 && cards->card(row).quiet;
}

std::optional<Card> Search_DeviceInfoTable::contextCard() const
{
    if (!contextMac)
        return std::nullopt;
    const int row = cards->rowOfMac(*contextMac);
    if (row < 0)
        return std::nullopt;
    if (list != nullptr) {
        if (const Card *now = list->find(*contextMac))
            return *now;
    }
    return cards->card(row);
}

std::optional<Card> Search_DeviceInfoTable::cardAtRow(int row) const
{
    if (row < 0 || row >= shown->rowCount())
        return std::nullopt;
    return cards->card(shown->mapToSource(shown->index(row, 0)).row());
}

void Search_DeviceInfoTable::record_sortbycolunm(int column)
{
    if (column < 0 || column >= ColumnCount || cards->rowCount() == 0)
        return;
    view()->sortByColumn(column, view()->horizontalHeader()->sortIndicatorOrder());
}

void Search_DeviceInfoTable::on_ipAndMacTable_customContextMenuRequested(const QPoint &pos)
{
    QTableView *table = ui->ipAndMacTable;
    const QModelIndex index = table->indexAt(pos);
    if (!index.isValid())
        return;
    contextMac = index.data(CardTableModel::MacRole).value<quint64>();
    // A click on a card of the selection keeps it, as file managers do; on
    // another card it chooses that card alone.
    QItemSelectionModel *selection = table->selectionModel();
    const bool inSelection = selection->isRowSelected(index.row(), index.parent());
    selection->setCurrentIndex(index, inSelection ? QItemSelectionModel::NoUpdate
                                                  : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    QMenu menu(this);
    const int selected = int(selection->selectedRows().size());
    if (selected >= 2) {
        QAction *assign = menu.addAction(tr("Assign addresses..."));
        assign->setData(qint32(CardMenuOp::AssignAddresses));
        assign->setToolTip(tr("Network settings for the %1 selected cards").arg(selected));
        menu.addSeparator();
    }
    const struct { QString text; const char *icon; CardMenuOp op; } entries[] = {
        {tr("Configure NetWork"), ":/image/child/ico-ip.png", CardMenuOp::ConfigureNetwork},
        {tr("Factory Reset"), ":/image/child/ico-fac.png", CardMenuOp::Restore},
        {tr("WEB browsing"), ":/image/child/ico-web.png", CardMenuOp::WebBrowse},
    };
    for (const auto &e : entries) {
        QAction *action = menu.addAction(QIcon(QString::fromLatin1(e.icon)), e.text);
        action->setData(qint32(e.op));
    }
    // Copying is the table's own: these entries carry no operation.
    menu.addSeparator();
    if (const std::optional<Card> card = contextCard()) {
        const QString ip = card->ipText();
        const QString mac = card->macText();
        connect(menu.addAction(tr("Copy IP address")), &QAction::triggered, this,
                [ip] { QGuiApplication::clipboard()->setText(ip); });
        connect(menu.addAction(tr("Copy MAC address")), &QAction::triggered, this,
                [mac] { QGuiApplication::clipboard()->setText(mac); });
    }
    connect(&menu, &QMenu::triggered, this, &Search_DeviceInfoTable::onActionTriggered);
    // At the cell asked for: under the mouse for a right click, at the
    // current card for the menu key.
    menu.exec(table->viewport()->mapToGlobal(pos));
}

void Search_DeviceInfoTable::onActionTriggered(QAction *action)
{
    if (action != nullptr && action->data().isValid())
        Q_EMIT sigOperator(CardMenuOp(action->data().toInt()));
}

void Search_DeviceInfoTable::on_ipAndMacTable_doubleClicked(const QModelIndex &index)
{
    const std::optional<Card> card = cardAtRow(index.row());
    if (card)
        openWebPage(card->ip == 0 ? QString() : card->ipText(), card->webPort);
}

// Does nothing without an address or with port 0, which is also what a port text that is not a
// number turns into.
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

void Search_DeviceInfoTable::adjustColumns(bool fit)
{
    QHeaderView *header = ui->ipAndMacTable->horizontalHeader();
    if (!fit || tableWidth > 806) {
        header->setSectionResizeMode(QHeaderView::Stretch);
        return;
    }
    header->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < ColumnCount; ++c) {
        const int width = CardColumns::definition(c).fitWidth;
        if (width == 0) {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            ui->ipAndMacTable->setColumnWidth(c, width);
        }
    }
}
