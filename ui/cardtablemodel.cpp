#include "ui/cardtablemodel.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

const QColor StaleText(0xa0, 0xa0, 0xa0);

// The table's texts keep the translations they had as the table's own.
QString tableText(const char *text)
{
    return QCoreApplication::translate("Search_DeviceInfoTable", text);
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

// Consecutive runs of sorted row numbers, as first and last.
QList<QPair<int, int>> runs(QList<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    QList<QPair<int, int>> found;
    for (const int n : std::as_const(numbers)) {
        if (!found.isEmpty() && found.last().second + 1 == n)
            found.last().second = n;
        else
            found.append({n, n});
    }
    return found;
}

} // namespace

CardTableModel::CardTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

CardTableModel::~CardTableModel() = default;

void CardTableModel::setList(const CardList *cards)
{
    disconnect(listConnection);
    list = cards;
    if (list != nullptr)
        listConnection = connect(list, &CardList::changed, this, &CardTableModel::apply);
    reload();
}

void CardTableModel::reload()
{
    beginResetModel();
    rows.clear();
    indexByMac.clear();
    if (list != nullptr) {
        rows.reserve(list->count());
        for (const Card &card : list->cards())
            rows.append({card, CardColumns::Texts::of(card), {}});
        const QSet<std::uint32_t> taken = takenAddresses();
        for (Row &row : rows)
            judge(row, taken);
        reindex(0);
    }
    endResetModel();
}

void CardTableModel::reindex(int from)
{
    for (int i = from; i < rows.size(); ++i)
        indexByMac.insert(rows.at(i).card.mac, i);
}

QSet<std::uint32_t> CardTableModel::takenAddresses() const
{
    // The cards' gateways are taken as well: a suggested address must not be
    // the router's.
    QSet<std::uint32_t> taken;
    taken.reserve(2 * rows.size());
    for (const Row &row : rows) {
        taken.insert(row.card.ip);
        taken.insert(row.card.gateway);
    }
    return taken;
}

void CardTableModel::judge(Row &row, const QSet<std::uint32_t> &taken) const
{
    QStringList rawAdapters = row.card.paths;
    rawAdapters.removeAll(ReportPath::udpName());
    row.reach = CardPresence::reachability(row.card.ip, row.card.paths.contains(ReportPath::udpName()), rawAdapters,
                                           pcAdapters, taken);
}

void CardTableModel::setAdapters(const QList<AdapterInfo> &adapters)
{
    bool same = adapters.size() == pcAdapters.size();
    for (int i = 0; same && i < adapters.size(); ++i)
        same = adapters.at(i).name == pcAdapters.at(i).name && adapters.at(i).subnets == pcAdapters.at(i).subnets
            && adapters.at(i).displayName == pcAdapters.at(i).displayName;
    if (same)
        return;
    pcAdapters = adapters;
    if (rows.isEmpty())
        return;
    const QSet<std::uint32_t> taken = takenAddresses();
    for (Row &row : rows)
        judge(row, taken);
    Q_EMIT dataChanged(index(0, CardColumns::Ip), index(int(rows.size()) - 1, CardColumns::Ip));
}

void CardTableModel::apply(const CardList::Changes &changes)
{
    if (list == nullptr)
        return;
    if (!changes.gone.isEmpty()) {
        QList<int> goneRows;
        for (const quint64 mac : changes.gone) {
            const int row = indexByMac.value(mac, -1);
            if (row >= 0)
                goneRows.append(row);
        }
        const QList<QPair<int, int>> gone = runs(goneRows);
        for (auto run = gone.crbegin(); run != gone.crend(); ++run) {
            beginRemoveRows(QModelIndex(), run->first, run->second);
            for (int i = run->first; i <= run->second; ++i)
                indexByMac.remove(rows.at(i).card.mac);
            rows.remove(run->first, run->second - run->first + 1);
            endRemoveRows();
        }
        if (!gone.isEmpty())
            reindex(gone.first().first);
    }

    QList<int> changedRows;
    for (const quint64 mac : changes.changed) {
        const int row = indexByMac.value(mac, -1);
        const Card *card = list->find(mac);
        if (row < 0 || card == nullptr)
            continue;
        rows[row].card = *card;
        rows[row].texts = CardColumns::Texts::of(*card);
        changedRows.append(row);
    }
    QList<Row> added;
    for (const quint64 mac : changes.added) {
        const Card *card = list->find(mac);
        if (card != nullptr && !indexByMac.contains(mac))
            added.append({*card, CardColumns::Texts::of(*card), {}});
    }
    // A card changed in a batch that this model missed (a reload between)
    // comes in as new.
    for (const quint64 mac : changes.changed) {
        const Card *card = list->find(mac);
        if (card != nullptr && !indexByMac.contains(mac)
            && std::none_of(added.cbegin(), added.cend(), [mac](const Row &row) { return row.card.mac == mac; }))
            added.append({*card, CardColumns::Texts::of(*card), {}});
    }
    if (changedRows.isEmpty() && added.isEmpty())
        return;

    const int first = int(rows.size());
    if (!added.isEmpty()) {
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        rows.append(added);
        reindex(first);
    }
    const QSet<std::uint32_t> taken = takenAddresses();
    for (const int row : std::as_const(changedRows))
        judge(rows[row], taken);
    for (int row = first; row < rows.size(); ++row)
        judge(rows[row], taken);
    if (!added.isEmpty())
        endInsertRows();
    for (const auto &[from, to] : runs(changedRows))
        Q_EMIT dataChanged(index(from, 0), index(to, CardColumns::Count - 1));
}

int CardTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int CardTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : CardColumns::Count;
}

QVariant CardTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size() || index.column() >= CardColumns::Count)
        return {};
    const Row &row = rows.at(index.row());
    const CardColumns::Spec &column = CardColumns::spec(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column.value(row.card, row.texts);
    case SortRole:
        return column.sortKey(row.card, row.texts);
    case MacRole:
        return row.card.mac;
    case Qt::ForegroundRole:
        return row.card.quiet ? QVariant(QBrush(StaleText)) : QVariant();
    case Qt::DecorationRole:
        if (index.column() == CardColumns::Ip && !row.reach.reachable)
            return unreachableIcon();
        return {};
    case Qt::ToolTipRole:
        return toolTip(row, index.column());
    default:
        return {};
    }
}

QString CardTableModel::toolTip(const Row &row, int column) const
{
    const QString staleTip = row.card.quiet
        ? tableText("last seen %1").arg(row.card.lastSeen().time().toString(QStringLiteral("hh:mm:ss")))
        : QString();
    if (column != CardColumns::Ip || row.reach.reachable)
        return staleTip;
    const CardPresence::Reachability &reach = row.reach;
    QString reachTip = reach.noAddress
        ? tableText("This card has no IP address, so its web page cannot be opened.")
        : tableText("The address %1 is outside every network of this PC, so the card's web page cannot be opened "
             "from here.")
              .arg(row.texts.ip);
    if (reach.suggestion != 0)
        reachTip += QLatin1Char(' ')
            + tableText("\"Configure NetWork\" can move it into the network of adapter %1, for example to %2.")
                  .arg(reach.adapter, CardPresence::addressText(reach.suggestion));
    else
        reachTip += QLatin1Char(' ') + tableText("\"Configure NetWork\" can move it into the PC's network.");
    // Rich text, so that the long explanation wraps.
    QString tip = QStringLiteral("<p>");
    if (!staleTip.isEmpty())
        tip += staleTip.toHtmlEscaped() + QStringLiteral("<br>");
    return tip + reachTip.toHtmlEscaped() + QStringLiteral("</p>");
}

QVariant CardTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < CardColumns::Count)
        return CardColumns::header(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool CardTableModel::matchesFilter(int row, const QString &filter) const
{
    const Row &r = rows.at(row);
    return CardPresence::matchesFilter(filter, r.card.serial, r.texts.mac, r.texts.ip);
}
