#pragma once

#include <QDialog>
#include <QPoint>

#include "core/search_settings.h"

class QTableWidgetItem;

namespace Ui {
class Dlg_NetworkSegmentSet;
}

// Edits the search segments of the UDP search: one table row per segment,
// begin and end address as typed. Removing and clearing store the list at
// once; edits and added rows are stored by OK.
class Dlg_NetworkSegmentSet : public QDialog
{
    Q_OBJECT

public:
    // Works on the program's configuration file.
    explicit Dlg_NetworkSegmentSet(QWidget *parent = nullptr);
    // Works on the given settings, e.g. a test's own file.
    explicit Dlg_NetworkSegmentSet(Search_Settings *settings, QWidget *parent = nullptr);
    ~Dlg_NetworkSegmentSet() override;

public Q_SLOTS:
    void on_btn_add_clicked();
    void on_btn_remove_clicked();
    void on_btn_clear_clicked();
    void on_tableWidget_currentItemChanged(QTableWidgetItem *current, QTableWidgetItem *previous);
    void on_closeBtn_clicked();
    void on_btn_cancel_clicked();
    void on_btn_ok_clicked();
    void onMove(QPoint moveDistance);

    // Why a row cannot be a segment (translated), empty when it can: two
    // IPv4 addresses, begin not after end, and the end inside the begin
    // address's first three octets, the part a sweep can reach.
    static QString segmentProblem(const QString &begin, const QString &end);
    // Stores segments as the dialog does; a failed write is told to the
    // operator over parent. False then.
    static bool store(Search_Settings *settings, const NetworkSegmentList &segments, QWidget *parent);

private:
    // Marks a row that cannot be a segment, as it is edited.
    void markRow(int row);
    void setHeaderLabels();
    // The rows whose two cells both hold an item, in table order.
    NetworkSegmentList collectSegments() const;
    // Stores the list; a failed write is told to the operator. False then.
    bool save();

    Ui::Dlg_NetworkSegmentSet *ui;
    Search_Settings *settings;
};
