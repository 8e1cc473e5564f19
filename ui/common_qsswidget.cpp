/*
 * Gives a bare QWidget subclass style-sheet painting and a mask of held mouse buttons, and
 * supplies the one routine that moves both windows and child widgets by an offset.
 */
#include "ui/common_qsswidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

Common_QssWidget::Common_QssWidget(QWidget *parent)
    : QWidget(parent)
{
}

void moveWidgetBy(QWidget *widget, const QPoint &delta)
{
    const QPoint global = widget->mapToGlobal(QPoint(0, 0)) + delta;
    // A window's pos() is already in screen coordinates. A child's is relative to its parent, so
    // the shifted global point is mapped back: a child at (10, 5) with delta (3, 0) lands at (13,
    // 5).
    QPoint target = widget->isWindow() ? widget->pos() + delta : widget->parentWidget()->mapFromGlobal(global);
    widget->move(target);
}

void Common_QssWidget::slotMove(QPoint moveDistance)
{
    moveWidgetBy(this, moveDistance);
}

bool Common_QssWidget::event(QEvent *event)
{
    return QWidget::event(event);
}

void Common_QssWidget::mousePressEvent(QMouseEvent *event)
{
    pressed |= event->buttons();
    QWidget::mousePressEvent(event);
}

void Common_QssWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // On release, buttons() no longer holds the released button, so the AND drops it and keeps the
    // others.
    pressed &= event->buttons();
    QWidget::mouseReleaseEvent(event);
}

void Common_QssWidget::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
}

void Common_QssWidget::paintEvent(QPaintEvent *)
{
    // Lets the style sheet paint this plain subclass like a QWidget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
