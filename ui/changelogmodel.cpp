#include "ui/changelogmodel.h"

#include "session/card.h"
#include "ui/cardpresence.h"

#include <QBrush>
#include <QColor>
#include <QJsonObject>

ChangeLogModel::ChangeLogModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString ChangeLogModel::valueText(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject network = value.toObject();
        if (network.value(QStringLiteral("dhcp")).toBool())
            return tr("DHCP");
        return tr("%1/%2 via %3")
            .arg(network.value(QStringLiteral("ip")).toString(), network.value(QStringLiteral("mask")).toString(),
                 network.value(QStringLiteral("gateway")).toString());
    }
    if (value.isString())
        return value.toString() == QLatin1String("changed") ? tr("changed") : value.toString();
    return QStringLiteral("-");
}

QString ChangeLogModel::whatText(ChangeLogEntry::What what)
{
    switch (what) {
    case ChangeLogEntry::What::SetNetwork: return tr("Network settings");
    case ChangeLogEntry::What::Restore: return tr("Factory reset");
    case ChangeLogEntry::What::Password: return tr("Password");
    case ChangeLogEntry::What::Serial: return tr("Serial number");
    case ChangeLogEntry::What::Mac: return tr("MAC address");
    case ChangeLogEntry::What::CloudSerial: return tr("Cloud serial number");
    }
    return {};
}

QString ChangeLogModel::resultText(ChangeLogEntry::Result result)
{
    switch (result) {
    case ChangeLogEntry::Result::Unknown: return tr("unknown");
    case ChangeLogEntry::Result::Confirmed: return tr("confirmed");
    case ChangeLogEntry::Result::NoAnswer: return tr("no answer");
    case ChangeLogEntry::Result::Conflict: return tr("conflict");
    case ChangeLogEntry::Result::Refused: return tr("refused");
    }
    return {};
}

QList<ChangeLogModel::Row> ChangeLogModel::rowsOf(const QList<ChangeLogEntry> &entries)
{
    QList<Row> rows;
    rows.reserve(entries.size());
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        Row row;
        row.mac = Card::macText(entry->mac);
        row.serial = entry->serial;
        row.detail = entry->resultDetail;
        row.result = entry->result;
        // The time as it was on the PC that wrote it.
        row.texts[ColTime] = entry->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        row.texts[ColCard] = row.serial.isEmpty() ? row.mac : QStringLiteral("%1 (%2)").arg(row.mac, row.serial);
        row.texts[ColWhat] = whatText(entry->what);
        row.texts[ColChange] = QStringLiteral("%1 → %2").arg(valueText(entry->before), valueText(entry->after));
        row.texts[ColResult] = resultText(entry->result);
        rows.append(std::move(row));
    }
    return rows;
}

void ChangeLogModel::setRows(QList<Row> newRows)
{
    beginResetModel();
    rows = std::move(newRows);
    endResetModel();
}

bool ChangeLogModel::matchesFilter(int row, const QString &filter) const
{
    const Row &r = rows.at(row);
    return CardPresence::matchesFilter(filter, r.serial, r.mac, r.texts[ColChange]);
}

int ChangeLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int ChangeLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChangeLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size() || index.column() >= ColumnCount)
        return {};
    const Row &row = rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.texts[index.column()];
    case Qt::ToolTipRole:
        if (index.column() == ColResult && !row.detail.isEmpty())
            return row.detail;
        return row.texts[index.column()];
    case Qt::ForegroundRole:
        if (index.column() != ColResult)
            return {};
        if (row.result == ChangeLogEntry::Result::Confirmed)
            return QBrush(QColor(0x1b, 0x7f, 0x3b));
        if (row.result != ChangeLogEntry::Result::Unknown)
            return QBrush(QColor(0xc0, 0x39, 0x2b));
        return {};
    default:
        return {};
    }
}

QVariant ChangeLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColTime: return tr("Time");
    case ColCard: return tr("Card");
    case ColWhat: return tr("What");
    case ColChange: return tr("Before → after");
    case ColResult: return tr("Result");
    default: return {};
    }
}
