/*
 * Presents the engine's rows as a table without copying them: each cell is worked out from the
 * engine's row when the view asks. Only the number of rows is kept here, taken over when a preview
 * is ready, so the view and the model agree on the size between two resets. Later changes of a
 * single row arrive as signals and repaint that row.
 */
#include "ui/assignpreviewmodel.h"

#include "session/card.h"

#include <QBrush>
#include <QColor>


namespace {

int prefixLength(quint32 mask)
{
    int length = 0;
    // The length is tested first, because shifting a 32-bit value by 32 is undefined; a mask of
    // all ones therefore ends at 32.
    while (length < 32 && (mask & (0x80000000u >> length)) != 0)
        ++length;
    return length;
}

} // namespace

AssignPreviewModel::AssignPreviewModel(const BulkAssignment &bulk, QObject *parent)
    : QAbstractTableModel(parent)
    , engine(bulk)
{
    connect(&engine, &BulkAssignment::previewReady, this, &AssignPreviewModel::reload);
    connect(&engine, &BulkAssignment::rowChanged, this, &AssignPreviewModel::rowChanged);
}

void AssignPreviewModel::reload()
{
    beginResetModel();
    // The count changes only between the begin and end of the reset, as the view must not see it
    // move at any other time.
    shownRows = int(engine.rows().size());
    endResetModel();
}

void AssignPreviewModel::rowChanged(int row)
{
    // Rows the view does not have yet arrive with the next reload.
    if (row < 0 || row >= shownRows || row >= engine.rows().size())
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

QString AssignPreviewModel::settingsText(const BulkAssignment::Settings &settings, bool known)
{
    if (!known)
        return QStringLiteral("-");
    // DHCP is decided before the address, since a card on DHCP may have none yet: address 0 gives
    // the bare word, any other is added in brackets.
    if (settings.dhcp)
        return settings.ip == 0 ? tr("DHCP") : tr("DHCP (%1)").arg(Card::addressText(settings.ip));
    if (settings.ip == 0)
        return QStringLiteral("-");
    return QStringLiteral("%1/%2").arg(Card::addressText(settings.ip)).arg(prefixLength(settings.mask));
}

QString AssignPreviewModel::statusCell(const BulkAssignment::Row &row)
{
    using S = BulkAssignment::Status;
    if (row.status != S::Pending) {
        // Why a card got nothing, or nothing it shows, is read at a glance;
        // a confirmed or cancelled one says all in its word.
        const bool explained = row.status == S::NoAnswer || row.status == S::Conflict || row.status == S::NotFound
            || row.status == S::Refused || row.status == S::Unchecked;
        // Both texts go in with one arg() call, so a percent sign with a digit in the reason is
        // not taken for a placeholder.
        if (explained && !row.reason.isEmpty())
            return tr("%1: %2").arg(BulkAssignment::statusText(row.status), row.reason);
        return BulkAssignment::statusText(row.status);
    }
    // A pending row is told by what its check found. Held and NotRun have no wording of their own
    // here and fall through to the plain status word.
    switch (row.check) {
    case CardOutcome::Check::Free: return tr("To send: address free");
    case CardOutcome::Check::Unknown: return tr("To send: only the listed cards checked");
    case CardOutcome::Check::Held:
    case CardOutcome::Check::NotRun: break;
    }
    return BulkAssignment::statusText(row.status);
}

int AssignPreviewModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : shownRows;
}

int AssignPreviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AssignPreviewModel::data(const QModelIndex &index, int role) const
{
    // Two limits, because the engine's list may already be shorter than the count the view was
    // last told.
    if (!index.isValid() || index.row() >= shownRows || index.row() >= engine.rows().size())
        return {};
    const BulkAssignment::Row &row = engine.rows().at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColSerial: return row.serial;
        case ColMac: return Card::macText(row.mac);
        case ColCurrent: return settingsText(row.current, row.listed);
        case ColAssigned: return settingsText(row.assigned, row.hasAssignment);
        // A refused job sends nothing at all: its rows have no status of their own.
        case ColStatus:
            return engine.blocker() != BulkAssignment::Blocker::None && row.status == BulkAssignment::Status::Pending
                ? QString()
                : statusCell(row);
        default: return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        // The tooltip writes the mask out and adds the gateway, neither of which fits the cell's
        // short form.
        const auto full = [](const BulkAssignment::Settings &s) {
            return s.dhcp ? tr("DHCP")
                          : tr("%1, mask %2, gateway %3")
                                .arg(Card::addressText(s.ip), Card::addressText(s.mask), Card::addressText(s.gateway));
        };
        switch (index.column()) {
        case ColCurrent: return row.listed ? full(row.current) : QVariant();
        case ColAssigned: return row.hasAssignment ? full(row.assigned) : QVariant();
        // The reason is offered for every status that has one, also where statusCell() leaves it
        // out of the cell.
        case ColStatus: return row.reason.isEmpty() ? QVariant() : row.reason;
        default: return {};
        }
    }
    if (role == Qt::ForegroundRole && index.column() == ColStatus) {
        using S = BulkAssignment::Status;
        switch (row.status) {
        case S::Confirmed: return QBrush(QColor(0x1b, 0x7f, 0x3b));
        case S::NoAnswer:
        case S::Conflict:
        case S::NotFound:
        case S::Refused:
        case S::Unchecked: return QBrush(QColor(0xc0, 0x39, 0x2b));
        case S::Sent: return QBrush(QColor(0x12, 0x96, 0xf3));
        default: return {};
        }
    }
    return {};
}

QVariant AssignPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColSerial: return tr("Serial number");
    case ColMac: return tr("MAC address");
    case ColCurrent: return tr("Current address");
    case ColAssigned: return tr("Assigned address");
    case ColStatus: return tr("Status");
    default: return {};
    }
}
