#include "ui/qipaddressedititem.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <utility>

QIpAddressEditItem::QIpAddressEditItem(QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(3);
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    // ASCII digits only: a number validator would let a sign or the locale's
    // group separator through, and the card would get a value nobody typed.
    // The owner checks the range.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    connect(this, &QLineEdit::textEdited, this, &QIpAddressEditItem::itemEdited);
}

void QIpAddressEditItem::itemEdited(const QString &text)
{
    if (text.size() == 3 && nextItem) {
        nextItem->setFocus(Qt::OtherFocusReason);
        nextItem->selectAll();
        nextItem->dotAfterAdvance = true;
    }
}

void QIpAddressEditItem::focusInEvent(QFocusEvent *event)
{
    // Whatever the operator types next replaces the octet, however the focus
    // came: by Tab, by the octet before, or by a click.
    dotAfterAdvance = false;
    selectAfterPress = event->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(event);
    selectAll();
}

void QIpAddressEditItem::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (std::exchange(selectAfterPress, false))
        selectAll();
}

// Focus moves use the reason Other so that the line edit does not treat them
// as Tab moves. The key still reaches the line edit afterwards; by then it has
// nothing left to do (the validator refuses ".", and the cursor already sits
// at the end that was tested).
void QIpAddressEditItem::keyPressEvent(QKeyEvent *event)
{
    const bool swallowDot = std::exchange(dotAfterAdvance, false);
    switch (event->key()) {
    case Qt::Key_Period:
        if (nextItem && !swallowDot) {
            nextItem->setFocus(Qt::OtherFocusReason);
            nextItem->selectAll();
        }
        break;
    case Qt::Key_Backspace:
        // Backspace in an empty octet eats the last digit of the one before.
        if (text().isEmpty() && previousItem) {
            previousItem->setFocus(Qt::OtherFocusReason);
            // Setting the cursor where it is drops the selection made on focus.
            previousItem->setCursorPosition(previousItem->cursorPosition());
            previousItem->backspace();
        }
        break;
    case Qt::Key_Left:
        if (cursorPosition() == 0 && previousItem) {
            previousItem->setFocus(Qt::OtherFocusReason);
            previousItem->setCursorPosition(previousItem->cursorPosition());
        }
        break;
    case Qt::Key_Right:
        if (cursorPosition() == text().size() && nextItem) {
            nextItem->setFocus(Qt::OtherFocusReason);
            nextItem->setCursorPosition(0);
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}
