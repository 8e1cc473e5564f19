#pragma once

#include <QString>

class QWidget;

// Applies the style sheet stored at path (a resource path) to widget. A file
// that cannot be opened leaves the widget as it is; the text ends at the first
// zero byte and is read one Latin-1 character per byte.
void loadStyleSheet(QWidget *widget, const QString &path);
