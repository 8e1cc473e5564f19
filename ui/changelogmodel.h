#pragma once

#include "session/changelogentry.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <array>

// The change log as table rows, newest first: time, card, what, before →
// after, result. The texts of a row are made once, off the GUI thread when
// the log is large (rowsOf), and the model only hands them out.
class ChangeLogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ColTime = 0, ColCard = 1, ColWhat = 2, ColChange = 3, ColResult = 4, ColumnCount = 5 };

    struct Row
    {
        std::array<QString, ColumnCount> texts;
        QString mac;      // as shown in Card, for the filter
        QString serial;
        QString detail;   // the result's detail, the Result cell's tooltip
        ChangeLogEntry::Result result = ChangeLogEntry::Result::Unknown;
    };

    explicit ChangeLogModel(QObject *parent = nullptr);

    // The rows of entries as read (oldest first), newest first. Any thread.
    static QList<Row> rowsOf(const QList<ChangeLogEntry> &entries);
    // Text of a command's before or after.
    static QString valueText(const QJsonValue &value);
    static QString whatText(ChangeLogEntry::What what);
    static QString resultText(ChangeLogEntry::Result result);

    void setRows(QList<Row> rows);
    // The filter of the card table: serial number, MAC or an address the
    // change names.
    bool matchesFilter(int row, const QString &filter) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Row> rows;
};
