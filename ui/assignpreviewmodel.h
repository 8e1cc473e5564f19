#pragma once

#include "session/bulkassignment.h"

#include <QAbstractTableModel>

// The rows of a bulk assignment as the preview dialog shows them: serial
// number, MAC, current and assigned address, and the row's check result or
// status. It reads the engine's rows and follows its signals.
class AssignPreviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ColSerial = 0, ColMac = 1, ColCurrent = 2, ColAssigned = 3, ColStatus = 4, ColumnCount = 5 };

    explicit AssignPreviewModel(const BulkAssignment &engine, QObject *parent = nullptr);

    // The engine's rows again, all of them (a new preview).
    void reload();

    // An address with its prefix ("192.168.1.10/24"), DHCP, or "-" for none.
    static QString settingsText(const BulkAssignment::Settings &settings, bool known = true);
    // What the status column shows for a row: a pending row's check result,
    // else its status.
    static QString statusCell(const BulkAssignment::Row &row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rowChanged(int row);

    const BulkAssignment &engine;
    int shownRows = 0;
};
