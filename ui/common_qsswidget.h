#pragma once

#include <QPoint>
#include <QWidget>

// A plain widget that a style sheet can give a background, border and image,
// and that remembers which mouse buttons are held on it.
class Common_QssWidget : public QWidget
{
    Q_OBJECT

public:
    explicit Common_QssWidget(QWidget *parent = nullptr);

    Qt::MouseButtons pressedButtons() const { return pressed; }

public Q_SLOTS:
    // Moves the widget by moveDistance screen pixels.
    virtual void slotMove(QPoint moveDistance);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::MouseButtons pressed;
};

// The window side of the move pattern: a window's position plus delta, taken
// through global coordinates so that a child widget moves the same way.
void moveWidgetBy(QWidget *widget, const QPoint &delta);
