#pragma once

#include <QFrame>

#include <array>
#include <optional>

class QIpAddressEditItem;

// A dotted IPv4 address typed into four octet editors, the network dialog's,
// laid out in a frame that looks like a line edit.
class AddressField : public QFrame
{
    Q_OBJECT

public:
    explicit AddressField(QWidget *parent = nullptr);

    // Host order; none while an octet is empty or above 255.
    std::optional<quint32> value() const;
    bool isEmpty() const;
    void setValue(quint32 address);
    void clear();
    QIpAddressEditItem *octet(int index) const { return items.at(std::size_t(index)); }

Q_SIGNALS:
    // The operator changed an octet.
    void edited();

protected:
    // A click beside the octets starts typing where the address is incomplete.
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::array<QIpAddressEditItem *, 4> items{};
};
