/*
 * Joins four octet editors into one dotted address field and converts between their texts and a
 * single 32-bit number, the leftmost octet in the highest bits. The editors are created first and
 * then linked to their neighbours, and the first one takes the focus given to the whole field.
 */
#include "ui/addressfield.h"

#include "ui/qipaddressedititem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

AddressField::AddressField(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        items[i] = new QIpAddressEditItem(this);
        // The frame is the field: the octets take its colour, enabled or not
        // (a disabled line edit paints its own, whatever its palette says).
        items[i]->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        items[i]->setFixedWidth(items[i]->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
        layout->addWidget(items[i]);
        // A line edit emits textEdited only for the operator's typing, so setValue() and clear()
        // change the octets without emitting edited().
        connect(items[i], &QLineEdit::textEdited, this, &AddressField::edited);
    }
    layout->addStretch();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A pass of its own, because the right neighbour does not exist yet while the first loop
        // creates the items.
        items[i]->previousItem = i > 0 ? items[i - 1] : nullptr;
        items[i]->nextItem = i + 1 < items.size() ? items[i + 1] : nullptr;
    }
    setFocusProxy(items[0]);
}

std::optional<quint32> AddressField::value() const
{
    quint32 address = 0;
    for (const QIpAddressEditItem *item : items) {
        bool ok = false;
        const uint octet = item->text().toUInt(&ok, 10);
        if (!ok || octet > 255)
            return std::nullopt;
        address = address << 8 | octet;
    }
    return address;
}

bool AddressField::isEmpty() const
{
    for (const QIpAddressEditItem *item : items) {
        if (!item->text().isEmpty())
            return false;
    }
    return true;
}

void AddressField::setValue(quint32 address)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xffu));
}

void AddressField::mousePressEvent(QMouseEvent *event)
{
    QFrame::mousePressEvent(event);
    for (QIpAddressEditItem *item : items) {
        if (item->text().isEmpty()) {
            item->setFocus(Qt::MouseFocusReason);
            return;
        }
    }
    // Every octet is filled: the last one takes the focus.
    items.back()->setFocus(Qt::MouseFocusReason);
}

void AddressField::clear()
{
    for (QIpAddressEditItem *item : items)
        item->clear();
}
