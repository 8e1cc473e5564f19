#pragma once

#include "ui/common_qsswidget.h"

// The title bar of the frameless windows: dragging it with the left button
// moves its window (through sigMove) or, without a parent, itself.
class Common_wTitleBar : public Common_QssWidget
{
    Q_OBJECT

public:
    explicit Common_wTitleBar(QWidget *parent = nullptr);

    QPoint dragPoint() const { return dragStart; }

Q_SIGNALS:
    void sigMove(QPoint moveDistance);
    void sigDoubleCliced();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint dragStart; // global; (0, 0): no drag under way
};
