#pragma once

#include <QTableView>

// The card table's view, used from the keyboard as any list: the arrows,
// Page Up and Down, Home and End move between the cards (rows), typing the
// start of a serial number goes to that card whichever cell is current, and
// Enter asks for the current card's action.
class CardTableView : public QTableView
{
    Q_OBJECT

public:
    explicit CardTableView(QWidget *parent = nullptr);

    // Typed text is matched against the serial numbers.
    void keyboardSearch(const QString &search) override;

Q_SIGNALS:
    // Enter on the current row.
    void rowEntered(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};
