/*
 * Turns a left-button drag into a series of small offsets: a press records the global point, moves
 * hand on the distance since the last one, and a release clears the point.
 */
#include "ui/common_wtitlebar.h"

#include <QMouseEvent>

Common_wTitleBar::Common_wTitleBar(QWidget *parent)
    : Common_QssWidget(parent)
{
}

void Common_wTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Global, because the bar travels with its window and a local position would hardly change
        // during the drag.
        dragStart = event->globalPosition().toPoint();
        event->accept();
    }
    Common_QssWidget::mousePressEvent(event);
}

void Common_wTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton && !dragStart.isNull()) {
        const QPoint global = event->globalPosition().toPoint();
        const QPoint delta = global - dragStart;
        if (parentWidget() != nullptr)
            Q_EMIT sigMove(delta);
        else
            slotMove(delta);
        // The reference moves along, so deltas are steps: a press at x 100 followed by moves to
        // 105 and 112 gives 5 and 7, not 5 and 12.
        dragStart = global;
        event->accept();
    }
    Common_QssWidget::mouseMoveEvent(event);
}

void Common_wTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragStart.isNull()) {
        dragStart = QPoint();
        event->accept();
    }
    Common_QssWidget::mouseReleaseEvent(event);
}

void Common_wTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_EMIT sigDoubleCliced();
    Common_QssWidget::mouseDoubleClickEvent(event);
}
