#include "ui/cardtableview.h"

#include "ui/cardcolumns.h"

#include <QFocusEvent>
#include <QKeyEvent>

CardTableView::CardTableView(QWidget *parent)
    : QTableView(parent)
{
}

void CardTableView::keyboardSearch(const QString &search)
{
    // The base class matches in the current cell's column, or in the first
    // column when there is none: it searches from the same row in the serial
    // column, and the current column is kept.
    static_assert(CardColumns::Serial == 0, "without a current cell the search runs in the first column");
    constexpr int searchColumn = CardColumns::Serial;
    const QModelIndex current = currentIndex();
    QItemSelectionModel *selection = selectionModel();
    if (current.isValid() && current.column() != searchColumn && selection != nullptr)
        selection->setCurrentIndex(current.siblingAtColumn(searchColumn), QItemSelectionModel::NoUpdate);
    QTableView::keyboardSearch(search);
    const QModelIndex found = currentIndex();
    if (current.isValid() && found.isValid() && found.column() != current.column() && selection != nullptr)
        selection->setCurrentIndex(found.siblingAtColumn(current.column()), QItemSelectionModel::NoUpdate);
}

void CardTableView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT rowEntered(currentIndex());
        event->accept();
        return;
    }
    const QPersistentModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // The view does not scroll by itself (rows arriving must not move it);
    // a card reached from the keyboard is brought into sight.
    if (currentIndex() != before && currentIndex().isValid())
        scrollTo(currentIndex());
}

void CardTableView::focusInEvent(QFocusEvent *event)
{
    // Entered with no card chosen, the base class makes the first cell
    // current without selecting it, and the first Down would then choose the
    // second card: without a current cell, the first key chooses the first.
    const bool hadCurrent = currentIndex().isValid();
    QTableView::focusInEvent(event);
    if (!hadCurrent && selectionModel() != nullptr && !selectionModel()->hasSelection())
        selectionModel()->clearCurrentIndex();
}

QModelIndex CardTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A row is a card: Home and End go to the first and the last card, not
    // to the first and last cell of the row.
    if ((action == MoveHome || action == MoveEnd) && model() != nullptr) {
        const int rows = model()->rowCount(rootIndex());
        if (rows == 0)
            return {};
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(action == MoveHome ? 0 : rows - 1, column, rootIndex());
    }
    return QTableView::moveCursor(action, modifiers);
}
