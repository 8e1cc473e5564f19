#include "platform/windowactivation.h"

#include <QWidget>

#include <windows.h>

void bringWindowToFront(QWidget *window)
{
    if (window == nullptr)
        return;
    // Windows keeps a process that is not in the foreground from taking the
    // focus; a round through the topmost band puts the window above the
    // others all the same, and leaving it at once keeps it an ordinary one.
    const HWND handle = reinterpret_cast<HWND>(window->winId());
    constexpr UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW;
    SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(handle, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    window->raise();
    window->activateWindow();
}
