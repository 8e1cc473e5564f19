/*
 * Raises the window and requests focus; null is ignored.
 */
#include "platform/windowactivation.h"

#include <QWidget>

void bringWindowToFront(QWidget *window)
{
    if (window == nullptr)
        return;
    window->raise();
    window->activateWindow();
}
