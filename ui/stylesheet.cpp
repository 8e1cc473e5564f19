/*
 * Replaces a widget's whole style sheet with a file's text.
 */
#include "ui/stylesheet.h"

#include <QFile>
#include <QWidget>

void loadStyleSheet(QWidget *widget, const QString &path)
{
    QFile file(path);
    if (widget == nullptr || !file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    const qsizetype zero = bytes.indexOf('\0');
    // -1 means no zero byte: all bytes are kept.
    if (zero >= 0)
        bytes.truncate(zero);
    widget->setStyleSheet(QString::fromLatin1(bytes));
}
