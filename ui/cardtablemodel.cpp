/*
 * Keeps one row per card of a CardList: a copy of the card, the texts made from it and the verdict
 * whether this PC reaches it. The list reports batches of keys to apply(), which removes, updates
 * and adds rows and keeps indexByMac, the way from key to row number, in step. New adapters or an
 * address found held on the wire have the verdicts made again. Command outcomes are stored beside
 * the rows by MAC, and data() combines all of this into text, colour, marks and tooltips.
 */
#include "ui/cardtablemodel.h"

#include "platform/firewallhint.h"
#include "ui/searchhints.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

namespace {

// The text colour of a card that has gone quiet.
const QColor StaleText(0xa0, 0xa0, 0xa0);

// The table's texts keep the translations they had as the table's own: they
// are marked in its context, where lupdate finds them.
const char *const LastSeenText = QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "last seen %1");
const char *const AlsoUsedText = QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "Also used by %1.");
const char *const TakingTurnsText = QT_TRANSLATE_NOOP("Search_DeviceInfoTable",
    "Two devices answer with this MAC behind %1, taking turns: a command on raw Ethernet reaches both.");
const char *const OtherDeviceText = QT_TRANSLATE_NOOP("Search_DeviceInfoTable",
    "Another device answers with this MAC behind another adapter; commands go only to the adapter in Seen via.");
const char *const NoAddressText =
    QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "This card has no IP address, so its web page cannot be opened.");
const char *const OutsideText = QT_TRANSLATE_NOOP("Search_DeviceInfoTable",
    "The address %1 is outside every network of this PC, so the card's web page cannot be opened from here.");
const char *const MoveToAdapterText = QT_TRANSLATE_NOOP("Search_DeviceInfoTable",
    "\"Configure NetWork\" can move it into the network of adapter %1, for example to %2, which no card or "
    "host is known to hold; it is checked on the wire before it is used.");
const char *const MoveIntoPcText =
    QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "\"Configure NetWork\" can move it into the PC's network.");

QString tableText(const char *text)
{
    // The context must be the one the texts above are marked in, or no translation is found and
    // the English text is shown.
    return QCoreApplication::translate("Search_DeviceInfoTable", text);
}

// A 32-pixel mark drawn here, so that it follows the screen's scale.
template <typename Draw>
QIcon drawnIcon(Draw draw)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

// The mark of a card the PC cannot reach.
QIcon unreachableIcon()
{
    // Drawn at the first call and kept: a QPixmap needs the GUI application, which does not exist
    // yet while globals are set up.
    static const QIcon icon = drawnIcon([](QPainter &painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xf0, 0x8c, 0x00));
        painter.drawEllipse(QRectF(2, 2, 28, 28));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(14, 7, 4, 13), 2, 2);
        painter.drawEllipse(QRectF(14, 22, 4, 4));
    });
    return icon;
}

// The mark of a card that shares its address or its MAC with another: two
// squares, one over the other.
QIcon sharedIcon()
{
    static const QIcon icon = drawnIcon([](QPainter &painter) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(0xd0, 0x30, 0x30));
        painter.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
        painter.drawRoundedRect(QRectF(11, 11, 18, 18), 3, 3);
    });
    return icon;
}

// The marks of a command's outcome: a disc in the outcome's colour with a
// glyph on it, drawn here as well.
QIcon outcomeIcon(CardTableModel::Mark mark)
{
    static const std::array<QIcon, 3> icons = [] {
        std::array<QIcon, 3> drawn;
        // Colour i, the glyph of Mark(i) and slot i of the array belong together, since the mark's
        // number picks the icon at the end. A new mark needs an entry in all three.
        const QColor discs[3] = {QColor(0x2e, 0x9d, 0x4a), QColor(0xd6, 0x3a, 0x2f), QColor(0x9a, 0x9a, 0x9a)};
        for (int i = 0; i < 3; ++i) {
            QPixmap pixmap(32, 32);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(discs[i]);
            painter.drawEllipse(QRectF(2, 2, 28, 28));
            painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            switch (CardTableModel::Mark(i)) {
            case CardTableModel::Mark::Done:   // a tick
                painter.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)}));
                break;
            case CardTableModel::Mark::Failed:   // a cross
                painter.drawLine(QPointF(11, 11), QPointF(21, 21));
                painter.drawLine(QPointF(21, 11), QPointF(11, 21));
                break;
            case CardTableModel::Mark::NothingSent:   // a bar
                painter.drawLine(QPointF(10, 16), QPointF(22, 16));
                break;
            }
            painter.end();
            drawn[std::size_t(i)] = QIcon(pixmap);
        }
        return drawn;
    }();
    return icons.at(std::size_t(mark));
}

// Consecutive runs of sorted row numbers, as first and last.
QList<QPair<int, int>> runs(QList<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    QList<QPair<int, int>> found;
    // Rows 7, 3, 4, 5 give (3, 5) and (7, 7). The numbers must be distinct: a repeated one would
    // start a run of its own over the same row.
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
    // The former list is let go first, so that its batches no longer reach rows made from another
    // list.
    disconnect(listConnection);
    list = cards;
    if (list != nullptr)
        listConnection = connect(list, &CardList::changed, this, &CardTableModel::apply);
    reload();
}

void CardTableModel::reload()
{
    // Starts from nothing: the outcomes and the addresses found held on the wire are forgotten
    // along with the rows.
    beginResetModel();
    rows.clear();
    indexByMac.clear();
    outcomes.clear();
    heldOnWire.clear();
    if (list != nullptr) {
        rows.reserve(list->count());
        for (const Card &card : list->cards())
            rows.append({card, CardColumns::Texts::of(card), {}});
        // Judged only when all the rows are in, because a suggested address has to avoid those of
        // every card, and takenAddresses() collects them from the rows.
        judgeRows(allRows());
        reindex(0);
    }
    endResetModel();
}

// Enters the row numbers from the given row on; those before it are taken as still right. It only
// adds or overwrites, so the keys of removed rows must be taken out by the caller.
void CardTableModel::reindex(int from)
{
    for (int i = from; i < rows.size(); ++i)
        indexByMac.insert(rows.at(i).card.key, i);
}

QSet<std::uint32_t> CardTableModel::takenAddresses() const
{
    // The cards' gateways are taken as well: a suggested address must not be
    // the router's; nor the PC's own, nor one a host answered ARP for.
    QSet<std::uint32_t> taken = heldOnWire;
    taken.reserve(2 * rows.size() + heldOnWire.size());
    for (const Row &row : rows) {
        taken.insert(row.card.ip);
        taken.insert(row.card.gateway);
    }
    for (const AdapterInfo &adapter : pcAdapters) {
        for (const AdapterSubnet &subnet : adapter.subnets)
            taken.insert(subnet.address);
    }
    return taken;
}

bool CardTableModel::judge(Row &row, const QSet<std::uint32_t> &taken) const
{
    // The whole verdict is replaced, suggestion included, so the last call for a row decides what
    // its tooltip proposes.
    row.reach = CardReachability::of(row.card, pcAdapters, taken);
    return row.reach.reachable;
}

void CardTableModel::judgeRows(const QList<int> &which)
{
    // The addresses taken matter only to what is suggested for a card that
    // cannot be reached: they are gathered once, and only for such a card.
    QList<int> unreachable;
    // The first pass runs with an empty set and settles only who is reachable. Rows that are not
    // get a second verdict below, whose suggestion takes the held addresses into account.
    for (const int row : which) {
        if (!judge(rows[row], {}))
            unreachable.append(row);
    }
    if (unreachable.isEmpty())
        return;
    const QSet<std::uint32_t> taken = takenAddresses();
    for (const int row : std::as_const(unreachable))
        judge(rows[row], taken);
}

QList<int> CardTableModel::allRows() const
{
    QList<int> all(rows.size());
    // Three rows give 0, 1, 2.
    std::iota(all.begin(), all.end(), 0);
    return all;
}

void CardTableModel::setAdapters(const QList<AdapterInfo> &adapters)
{
    // Different sizes end the comparison before the loop, which would otherwise read past the
    // shorter list. The adapters are compared position by position, so the same ones in another
    // order count as a change.
    bool same = adapters.size() == pcAdapters.size();
    for (int i = 0; same && i < adapters.size(); ++i)
        same = adapters.at(i).name == pcAdapters.at(i).name && adapters.at(i).subnets == pcAdapters.at(i).subnets
            && adapters.at(i).displayName == pcAdapters.at(i).displayName;
    if (same)
        return;
    pcAdapters = adapters;
    rejudgeAll();
}

void CardTableModel::rejudgeAll()
{
    // Without rows the signal's range would run from row 0 to row -1.
    if (rows.isEmpty())
        return;
    judgeRows(allRows());
    // The verdict shows as a mark and a tooltip in the Ip column alone, so the other columns are
    // not repainted.
    Q_EMIT dataChanged(index(0, CardColumns::Ip), index(int(rows.size()) - 1, CardColumns::Ip));
}

void CardTableModel::addHeldAddress(quint32 address)
{
    // An address already known changes no suggestion and spares judging the whole table again.
    if (heldOnWire.contains(address))
        return;
    heldOnWire.insert(address);
    rejudgeAll();
}

// The order matters. Removals come first, as they shift the row numbers; updates then collect row
// numbers that stay valid, because new cards are appended at the end. The signals for changed rows
// go out last, when the verdicts are in place.
void CardTableModel::apply(const CardList::Changes &changes)
{
    if (list == nullptr)
        return;
    if (!changes.gone.isEmpty()) {
        QList<int> goneRows;
        for (const quint64 mac : changes.gone) {
            const int row = indexByMac.value(mac, -1);
            // A key without a row here has nothing to remove.
            if (row >= 0)
                goneRows.append(row);
        }
        const QList<QPair<int, int>> gone = runs(goneRows);
        // From the last run to the first, so that the numbers still to be used stay right: with 3
        // to 5 and 7 to remove, taking 3 to 5 first would turn row 7 into row 4.
        for (auto run = gone.crbegin(); run != gone.crend(); ++run) {
            beginRemoveRows(QModelIndex(), run->first, run->second);
            // The keys are read from the rows, so they leave the index before the rows are
            // deleted.
            for (int i = run->first; i <= run->second; ++i)
                indexByMac.remove(rows.at(i).card.key);
            rows.remove(run->first, run->second - run->first + 1);
            endRemoveRows();
        }
        // Rows before the first removed one kept their numbers; only those from there on are
        // entered again, once for all runs.
        if (!gone.isEmpty())
            reindex(gone.first().first);
    }

    // The columns each changed row shows differently now, as first and last.
    QList<QPair<int, QPair<int, int>>> changedRows;
    QList<Row> added;
    const auto add = [&added](const Card &card) { added.append({card, CardColumns::Texts::of(card), {}}); };
    for (const quint64 mac : changes.changed) {
        // The batch carries only keys. The card is read from the list as it stands now, and one
        // that is no longer there is passed over.
        const Card *card = list->find(mac);
        if (card == nullptr)
            continue;
        const int row = indexByMac.value(mac, -1);
        // A card changed in a batch that this model missed (a reload
        // between) comes in as new.
        if (row < 0) {
            add(*card);
            continue;
        }
        // A range whose first column lies after its last means that nothing visible changed, and
        // the row gets no signal.
        const QPair<int, int> columns = update(rows[row], *card);
        if (columns.first <= columns.second)
            changedRows.append({row, columns});
    }
    QList<int> toJudge;
    // The test is on the span and not on the marks themselves: a card with a new serial number (0)
    // and software version (4) spans Ip (2) too and is judged without need, but no marked Ip
    // column is missed.
    for (const auto &[row, columns] : std::as_const(changedRows)) {
        if (columns.first <= CardColumns::Ip && columns.second >= CardColumns::Ip)
            toJudge.append(row);
    }
    judgeRows(toJudge);
    for (const quint64 mac : changes.added) {
        const Card *card = list->find(mac);
        // A reload may have brought the card in before its batch arrived; it must not get a second
        // row.
        if (card != nullptr && !indexByMac.contains(mac))
            add(*card);
    }
    if (!added.isEmpty()) {
        const int first = int(rows.size());
        // Qt wants the first and last new row: three cards added to ten rows are 10 to 12.
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        rows.append(added);
        reindex(first);
        QList<int> newRows(added.size());
        std::iota(newRows.begin(), newRows.end(), first);
        // Judged before the insertion is announced as complete, so that views find the verdict
        // there when they first read the rows.
        judgeRows(newRows);
        endInsertRows();
    }
    // One signal per run of neighbouring rows: a proxy sorted by a column the
    // change leaves alone keeps its order without sorting again.
    std::sort(changedRows.begin(), changedRows.end());
    // Changed rows 2, 3, 4 and 8 give two signals, 2 to 4 and 8. Each covers the widest span of
    // its rows: columns 0 to 1 in one row and 3 to 3 in the next are reported as 0 to 3.
    for (int i = 0; i < changedRows.size();) {
        int last = i;
        QPair<int, int> columns = changedRows.at(i).second;
        while (last + 1 < changedRows.size() && changedRows.at(last + 1).first == changedRows.at(last).first + 1) {
            ++last;
            columns.first = std::min(columns.first, changedRows.at(last).second.first);
            columns.second = std::max(columns.second, changedRows.at(last).second.second);
        }
        Q_EMIT dataChanged(index(changedRows.at(i).first, columns.first),
                           index(changedRows.at(last).first, columns.second));
        i = last + 1;
    }
}

// Takes the new card over and returns the first and last column that look different. The span may
// hold unchanged columns in between; the caller judges the row again when it covers Ip.
QPair<int, int> CardTableModel::update(Row &row, const Card &card)
{
    // Only what differs is made again: the MAC never does, a new gateway
    // shows nowhere.
    const Card old = std::exchange(row.card, Card(card));
    // An empty span to begin with, 6 and -1, so that the first mark sets both ends. If nothing is
    // marked it is returned like this.
    int first = CardColumns::Count;
    int last = -1;
    const auto mark = [&first, &last](int column) {
        first = std::min(first, column);
        last = std::max(last, column);
    };
    if (old.serial != card.serial)
        mark(CardColumns::Serial);
    if (old.macShared != card.macShared || old.macSharedOnAdapter != card.macSharedOnAdapter)
        mark(CardColumns::Mac);
    if (old.ip != card.ip) {
        row.texts.ip = CardColumns::addressText(card.ip);
        mark(CardColumns::Ip);
    }
    if (old.hardwareVersion != card.hardwareVersion) {
        row.texts.hardwareKey = CardColumns::numericKey(card.hardwareVersion);
        mark(CardColumns::Hardware);
    }
    if (old.softVersion != card.softVersion) {
        row.texts.softwareKey = CardColumns::numericKey(card.softVersion);
        mark(CardColumns::Software);
    }
    if (old.paths != card.paths) {
        row.texts.seenVia = card.paths.join(QStringLiteral(", "));
        mark(CardColumns::SeenVia);
    }
    // Whether the PC reaches it, and what is suggested when not, is judged
    // again for a card whose Ip column is marked.
    if (old.paths != card.paths || !row.reach.reachable || old.addressShared != card.addressShared)
        mark(CardColumns::Ip);
    // Grey, and the time last seen in every tooltip, or neither.
    if (old.quiet != card.quiet || (card.quiet && old.lastSeenMs != card.lastSeenMs)) {
        // Marking both ends makes the span the whole row. It then covers Ip as well, so a card
        // going quiet or coming back is judged again.
        mark(0);
        mark(CardColumns::Count - 1);
    }
    return {first, last};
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
    // Rejects positions outside the table, as at() on the rows and on the column table must not
    // get them.
    if (!index.isValid() || index.row() >= rows.size() || index.column() >= CardColumns::Count)
        return {};
    const Row &row = rows.at(index.row());
    const CardColumns::Definition &column = CardColumns::definition(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column.value(row.card, row.texts);
    case MacRole:
        return row.card.key;
    case Qt::ForegroundRole:
        return row.card.quiet ? QVariant(QBrush(StaleText)) : QVariant();
    case OutcomeRole:
        // Answered in every column with the mark's number; a card without an outcome gives an
        // empty value, distinct from mark 0.
        if (const auto outcome = outcomes.constFind(row.card.key); outcome != outcomes.constEnd())
            return int(outcome->mark);
        return {};
    case Qt::DecorationRole:
        // The serial number's cell carries the mark of the last command, the Mac and Ip cells
        // carry the warnings.
        if (index.column() == CardColumns::Serial) {
            const auto outcome = outcomes.constFind(row.card.key);
            return outcome != outcomes.constEnd() ? QVariant(outcomeIcon(outcome->mark)) : QVariant();
        }
        if (index.column() == CardColumns::Mac)
            return row.card.macShared || row.card.macSharedOnAdapter ? sharedIcon() : QVariant();
        if (index.column() != CardColumns::Ip)
            return {};
        // A command may reach the other card: that matters more than reach.
        if (row.card.addressShared)
            return sharedIcon();
        if (!row.reach.reachable)
            return unreachableIcon();
        return {};
    case Qt::ToolTipRole:
        // The outcome is explained where its mark stands.
        if (index.column() == CardColumns::Serial)
            return withHints(row, outcomeToolTip(row));
        return withHints(row, toolTip(row, index.column()));
    default:
        return {};
    }
}

// Gives plain text, or one rich text paragraph for an Ip cell with something to explain.
// withHints() tells the two apart by the closing paragraph tag, so the rich form must keep ending
// with it.
QString CardTableModel::toolTip(const Row &row, int column) const
{
    const QString staleTip = row.card.quiet
        ? tableText(LastSeenText).arg(row.card.lastSeen().time().toString(QStringLiteral("hh:mm:ss")))
        : QString();
    // Both kinds of sharing can hold at once, and then each gets its line below the time last
    // seen.
    if (column == CardColumns::Mac && (row.card.macShared || row.card.macSharedOnAdapter)) {
        QStringList parts;
        if (!staleTip.isEmpty())
            parts.append(staleTip);
        if (row.card.macSharedOnAdapter)
            parts.append(tableText(TakingTurnsText).arg(row.card.lastReporter.name()));
        if (row.card.macShared)
            parts.append(tableText(OtherDeviceText));
        return parts.join(u'\n');
    }
    // Past this point the cell is an Ip cell whose card is out of reach, shares its address, or
    // both.
    if (column != CardColumns::Ip || (row.reach.reachable && !row.card.addressShared))
        return staleTip;
    QStringList parts;
    if (!staleTip.isEmpty())
        parts.append(staleTip);
    if (row.card.addressShared && list != nullptr) {
        // A few of them: cards fresh from the factory may share one by the
        // hundred.
        constexpr int NamedAtMost = 4;
        const QList<quint64> holders = list->holdersOf(row.card.ip, row.card.mac);
        QStringList others;
        // With six holders four are named and an ellipsis stands for the rest.
        for (int i = 0; i < holders.size() && i < NamedAtMost; ++i)
            others.append(Card::macText(holders.at(i)));
        if (holders.size() > NamedAtMost)
            others.append(QStringLiteral("…"));
        // With no holder found the sentence is left out, as it would name nobody.
        if (!others.isEmpty())
            parts.append(tableText(AlsoUsedText).arg(others.join(QStringLiteral(", "))));
    }
    if (!row.reach.reachable)
        parts.append(reachTip(row));
    // Rich text, so that the long explanation wraps.
    for (QString &part : parts)
        part = part.toHtmlEscaped();
    // The parts are escaped one by one before they are joined; escaping the joined text would show
    // the line breaks as letters.
    return QStringLiteral("<p>") + parts.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

QString CardTableModel::reachTip(const Row &row)
{
    const CardPresence::Reachability &reach = row.reach;
    QString reachTip = reach.noAddress ? tableText(NoAddressText) : tableText(OutsideText).arg(row.texts.ip);
    // A suggestion of 0 means there is none to offer, and the text then names neither adapter nor
    // address.
    if (reach.suggestion != 0)
        reachTip += QLatin1Char(' ')
            + tableText(MoveToAdapterText).arg(reach.adapter, CardPresence::addressText(reach.suggestion));
    else
        reachTip += QLatin1Char(' ') + tableText(MoveIntoPcText);
    return reachTip;
}

QString CardTableModel::withHints(const Row &row, const QString &tip) const
{
    QStringList lines;
    if (SearchHints::udpBlocked(row.card, pcAdapters, searchSegments))
        lines.append(SearchHints::udpBlockedTip(FirewallHint::ofThisSystem()));
    // Without a hint the tip goes back untouched, plain or rich.
    if (lines.isEmpty())
        return tip;
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    // Rich text, so that the hints wrap; a rich tooltip is one paragraph.
    const QString ending = QStringLiteral("</p>");
    QString paragraph = QStringLiteral("<p>");
    // A rich tip is reopened by cutting its closing tag, and the hints continue in the same
    // paragraph. A plain one is escaped here, since it now becomes part of rich text.
    if (tip.endsWith(ending))
        paragraph = tip.chopped(int(ending.size())) + QStringLiteral("<br>");
    else if (!tip.isEmpty())
        paragraph += tip.toHtmlEscaped() + QStringLiteral("<br>");
    return paragraph + lines.join(QStringLiteral("<br>")) + ending;
}

QString CardTableModel::outcomeToolTip(const Row &row) const
{
    // For the serial number's column this is just the time last seen, or empty for a card that is
    // not quiet.
    const QString staleTip = toolTip(row, CardColumns::Serial);
    const auto outcome = outcomes.constFind(row.card.key);
    if (outcome == outcomes.constEnd())
        return staleTip;
    // One arg() call fills both places, so a percent sign with a digit inside the outcome's text
    // stays as it is.
    const QString tip = QCoreApplication::translate("Search_DeviceInfoTable", "At %1: %2")
                            .arg(outcome->at.time().toString(QStringLiteral("hh:mm:ss")), outcome->text);
    return staleTip.isEmpty() ? tip : tip + QLatin1Char('\n') + staleTip;
}

void CardTableModel::setOutcome(quint64 mac, const Outcome &outcome)
{
    // Stored by MAC and not in the row, so it outlasts the card's removal and shows again if the
    // card returns, until a reload clears it. A newer outcome replaces the older one.
    outcomes.insert(mac, outcome);
    const int row = rowOfMac(mac);
    // A card without a row has nothing to repaint; its outcome waits in the map.
    if (row >= 0)
        Q_EMIT dataChanged(index(row, 0), index(row, CardColumns::Count - 1),
                           {Qt::DecorationRole, Qt::ToolTipRole, OutcomeRole});
}

QVariant CardTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < CardColumns::Count)
        return CardColumns::header(section);
    // Everything else is left to the base class, which numbers the rows from 1 in a vertical
    // header.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The rows are this model's own numbers, not those of a sorted view, and both must exist. Equal
// cards give false in either direction, as sorting requires.
bool CardTableModel::lessThan(int a, int b, int column) const
{
    const Row &left = rows.at(a);
    const Row &right = rows.at(b);
    return CardColumns::definition(column).less(left.card, left.texts, right.card, right.texts);
}

bool CardTableModel::matchesFilter(int row, const QString &filter) const
{
    const Row &r = rows.at(row);
    // The MAC and address texts are the prepared ones, so filtering formats nothing while the
    // operator types.
    return CardPresence::matchesFilter(filter, r.card.serial, r.texts.mac, r.texts.ip);
}
