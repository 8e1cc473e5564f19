#pragma once

// Small helpers shared by the tests: frames written as hex digits, and the
// widgets of a window looked up by object name.

#include <QByteArray>
#include <QLatin1String>
#include <QtGlobal>
#ifdef QT_WIDGETS_LIB
#include <QWidget>
#endif

inline QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

inline QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

#ifdef QT_WIDGETS_LIB
// The child widget of that object name; a missing one ends the test run, as
// no check could go on without it.
template <typename T>
T *child(const QWidget &parent, const char *name)
{
    T *widget = parent.findChild<T *>(QLatin1String(name));
    if (widget == nullptr)
        qFatal("no widget %s in %s", name, parent.metaObject()->className());
    return widget;
}
#endif
