#include "ui/dlg_networksegmentset.h"
#include "ui_dlg_networksegmentset.h"

#include "ui/common_qsswidget.h"
#include "ui/common_wtitlebar.h"
#include "ui/stylesheet.h"

#include "protocol/addresstext.h"
#include "ui/tipbox.h"

#include <QHeaderView>
#include <QHostAddress>
#include <QSignalBlocker>
#include <QTableWidgetItem>

#include <optional>

namespace {
constexpr int DefaultSectionSize = 120;
constexpr int MinimumSectionSize = 100;
constexpr int BeginColumnWidth = 129;
constexpr int EndColumnWidth = 130;
constexpr int DialogWidth = 380;
constexpr int MinimumHeight = 300;
} // namespace

Dlg_NetworkSegmentSet::Dlg_NetworkSegmentSet(QWidget *parent)
    : Dlg_NetworkSegmentSet(Search_Settings::instance(), parent)
{
}

Dlg_NetworkSegmentSet::Dlg_NetworkSegmentSet(Search_Settings *settings, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Dlg_NetworkSegmentSet)
    , settings(settings)
{
    // setupUi() also connects the on_<object>_<signal> slots by name, so a slot and its object in
    // the form have to be renamed together.
    ui->setupUi(this);
    loadStyleSheet(this, QStringLiteral(":/qss/dlg_networksegmentset.qss"));
    // Without the system frame there is no native title bar to drag; the sigMove connection below
    // takes over that job.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedWidth(DialogWidth);

    QTableWidget *table = ui->tableWidget;
    table->setColumnCount(2);
    setHeaderLabels();
    QHeaderView *header = table->horizontalHeader();
    header->setVisible(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A selected row would otherwise show its columns' labels in bold.
    header->setHighlightSections(false);
    table->verticalHeader()->setVisible(false);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    header->setDefaultSectionSize(DefaultSectionSize);
    header->setMinimumSectionSize(MinimumSectionSize);
    // The explicit widths replace the default section size of 120 and lie above the minimum of
    // 100. Together they take 259 of the dialog's 380 pixels.
    table->setColumnWidth(0, BeginColumnWidth);
    table->setColumnWidth(1, EndColumnWidth);

    const NetworkSegmentList segments = settings->networkSegment();
    table->setRowCount(0);
    for (const NetworkSegment &segment : segments) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(segment.first));
        table->setItem(row, 1, new QTableWidgetItem(segment.second));
    }

    connect(ui->titlebar, &Common_wTitleBar::sigMove, this, &Dlg_NetworkSegmentSet::onMove);
    // Connected after the table is filled, so loading does not run the check; a stored row is
    // first judged when one of its cells is edited.
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) { markRow(item->row()); });
    // "remove" follows the cell being edited, even a cell that had no item
    // yet when it became current.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { ui->btn_remove->setEnabled(current.isValid()); });
    // The minimum width equals the fixed width set above, so the dialog can grow in height but not
    // in width.
    setMinimumSize(DialogWidth, MinimumHeight);
}

Dlg_NetworkSegmentSet::~Dlg_NetworkSegmentSet()
{
    delete ui;
}

void Dlg_NetworkSegmentSet::setHeaderLabels()
{
    ui->tableWidget->setHorizontalHeaderLabels({tr("Begin IP"), tr("End IP")});
}

NetworkSegmentList Dlg_NetworkSegmentSet::collectSegments() const
{
    // A cell has an item once something was typed into it, even if the text
    // was deleted again; such a cell counts as filled with an empty text.
    NetworkSegmentList segments;
    const QTableWidget *table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *begin = table->item(row, 0);
        const QTableWidgetItem *end = table->item(row, 1);
        // A row with an untouched cell is left out rather than stored half empty. This matters
        // when Remove stores the list while a newly added row is still blank.
        if (begin != nullptr && end != nullptr)
            segments.append({begin->text(), end->text()});
    }
    return segments;
}

bool Dlg_NetworkSegmentSet::save()
{
    return store(settings, collectSegments(), this);
}

bool Dlg_NetworkSegmentSet::store(Search_Settings *settings, const NetworkSegmentList &segments, QWidget *parent)
{
    if (settings->setNetworkSegment(segments))
        return true;
    TipBox::show(parent, tr("Tip"), tr("The search ranges could not be saved to %1.").arg(settings->fileName()));
    return false;
}

QString Dlg_NetworkSegmentSet::segmentProblem(const QString &begin, const QString &end)
{
    // Read as the UDP search reads the addresses it sweeps.
    const std::optional<quint32> first = AddressText::ipv4Strict(begin.trimmed());
    const std::optional<quint32> last = AddressText::ipv4Strict(end.trimmed());
    if (!first)
        return tr("the begin address is not an IPv4 address");
    if (!last)
        return tr("the end address is not an IPv4 address");
    if ((*first >> 8) != (*last >> 8))
        return tr("the end address must differ from the begin address in its last number only");
    if (*first > *last)
        return tr("the begin address comes after the end address");
    return {};
}

void Dlg_NetworkSegmentSet::markRow(int row)
{
    QTableWidget *table = ui->tableWidget;
    const QTableWidgetItem *begin = table->item(row, 0);
    const QTableWidgetItem *end = table->item(row, 1);
    const QString problem = segmentProblem(begin ? begin->text() : QString(), end ? end->text() : QString());
    // setForeground() and setToolTip() emit itemChanged as well, which would call markRow() again
    // from inside itself. The model's own signals are not blocked, so the view still repaints.
    const QSignalBlocker quiet(table);
    for (int column = 0; column < 2; ++column) {
        if (QTableWidgetItem *cell = table->item(row, column)) {
            // An empty brush gives the cell its default text colour back once the row is valid.
            cell->setForeground(problem.isEmpty() ? QBrush() : QBrush(Qt::red));
            cell->setToolTip(problem);
        }
    }
}

void Dlg_NetworkSegmentSet::on_btn_add_clicked()
{
    // The new row has no items; the table creates one when a cell is first edited, and that is
    // when markRow() sees the row.
    ui->tableWidget->insertRow(ui->tableWidget->rowCount());
}

void Dlg_NetworkSegmentSet::on_btn_remove_clicked()
{
    const int row = ui->tableWidget->currentRow();
    if (row >= 0)
        ui->tableWidget->removeRow(row);
    // save() collects the whole table, so edits pending in other rows are stored together with the
    // removal.
    save();
}

void Dlg_NetworkSegmentSet::on_btn_clear_clicked()
{
    // clear() also drops the header items, so the columns are labelled again.
    ui->tableWidget->clear();
    // clear() empties the cells but keeps the table's dimensions, so the rows have to be taken
    // away separately.
    ui->tableWidget->setRowCount(0);
    ui->tableWidget->setColumnCount(2);
    setHeaderLabels();
    save();
}

void Dlg_NetworkSegmentSet::on_tableWidget_currentItemChanged(QTableWidgetItem *current, QTableWidgetItem *previous)
{
    Q_UNUSED(previous);
    // For a cell without an item current is null and the button goes off here. The constructor's
    // connection to the selection model was made later, so it runs after this and decides by the
    // index instead.
    ui->btn_remove->setEnabled(current != nullptr);
}

void Dlg_NetworkSegmentSet::on_closeBtn_clicked()
{
    close();
}

void Dlg_NetworkSegmentSet::on_btn_cancel_clicked()
{
    reject();
}

void Dlg_NetworkSegmentSet::on_btn_ok_clicked()
{
    // Every row must be a segment the sweep can use; the dialog stays open
    // on the first that is not.
    const QTableWidget *table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *begin = table->item(row, 0);
        const QTableWidgetItem *end = table->item(row, 1);
        const QString problem = segmentProblem(begin ? begin->text() : QString(), end ? end->text() : QString());
        if (!problem.isEmpty()) {
            // Rows count from 0 in the table and from 1 for the operator.
            TipBox::show(this, tr("Tip"), tr("Row %1: %2.").arg(row + 1).arg(problem));
            return;
        }
    }
    if (save())
        accept();
}

void Dlg_NetworkSegmentSet::onMove(QPoint moveDistance)
{
    moveWidgetBy(this, moveDistance);
}
