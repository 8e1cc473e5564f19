#pragma once

class QWidget;

// Brings a window in front of all others without keeping it on top. On
// Windows: topmost, then not topmost again; elsewhere the toolkit's own
// raise and activate.
void bringWindowToFront(QWidget *window);
