#pragma once

#include <QLineEdit>

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;

// One octet of a dotted IPv4 address. Four of them chained side by side make
// an address field: three digits or "." move on to the next octet, Backspace
// in an empty octet and the arrow keys at an octet's ends move between them.
// The editor only moves focus and restricts input to digits; the range of a
// value is for its owner to check.
class QIpAddressEditItem : public QLineEdit
{
    Q_OBJECT

public:
    explicit QIpAddressEditItem(QWidget *parent = nullptr);

    // Neighbours within one address, set by the owner; not owned. The first
    // octet has no previous one and the last no next one.
    QIpAddressEditItem *nextItem = nullptr;
    QIpAddressEditItem *previousItem = nullptr;

private:
    // Set when the focus arrived because the octet before was full: the "."
    // the operator types next belongs to that octet and is swallowed, so that
    // typing "192.168.1.5" fills the four octets in order.
    bool dotAfterAdvance = false;
    // Set when a mouse press brought the focus: the press would place the
    // cursor and drop the selection, so the digits are selected after it.
    bool selectAfterPress = false;

public:

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

public Q_SLOTS:
    void itemEdited(const QString &text);
};
