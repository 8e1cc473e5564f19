#pragma once

#include "protocol/deviceinfo.h"

#include <QDialog>
#include <QPoint>

#include <array>

class QIpAddressEditItem;
class QLineEdit;
namespace Ui {
class NetWorkSet;
}

// The IP settings of one card: dynamic addressing or a fixed address with
// mask and gateway. Shows the card's current settings, checks every octet
// while it is typed, and on OK decides whether anything is to be sent. It
// sends nothing itself: the caller reads deviceInfo() after acceptance.
//
// addressFlag reads differently on the way in and out: on entry true means
// the card is on dynamic addressing now; on acceptance true asks for the
// fixed address in the record and false for dynamic addressing.
class NetWorkSet : public QDialog
{
    Q_OBJECT

public:
    using OctetGroup = std::array<QIpAddressEditItem *, 4>;

    explicit NetWorkSet(const DeviceInfo &info, QWidget *parent = nullptr);
    ~NetWorkSet() override;

    DeviceInfo deviceInfo() const { return info; }
    // What OK asked for: dynamic addressing, or a fixed address with its mask
    // and gateway (host order).
    struct Choice
    {
        bool dhcp = true;
        quint32 ip = 0;
        quint32 mask = 0;
        quint32 gateway = 0;
    };
    Choice choice() const;

    // What OK makes of the fixed settings, in the order it checks them.
    enum class SettingsVerdict {
        NoAddress,       // every IP octet empty
        NoMask,          // every mask octet empty
        MaskNotAdjacent, // a new mask whose one-bits are not one block from the top
        Unchanged,       // the card has these settings already: nothing to send
        OtherNetwork,    // to be confirmed: the gateway is outside the address's network
        Acceptable,
    };
    // Addresses are dotted as the editors hold them: an empty octet is an
    // empty part and counts as 0. The card's own mask is taken as it is.
    static SettingsVerdict checkFixedSettings(const QString &ip, const QString &mask, const QString &gateway,
                                              const DeviceInfo &current);
    // First octet in the most significant byte.
    static quint32 addressValue(const QString &dotted);
    static bool isAdjacentMask(quint32 mask);

public Q_SLOTS:
    void on_dynamicIPButton_clicked(bool checked);
    void on_staticIPButton_clicked(bool checked);
    void on_okButton_clicked();
    void on_quitButton_clicked();
    void on_closeBtn_clicked();

    void onMove(QPoint moveDistance);

private:
    void loadDeviceSettings();
    void buildOctetEditors(QLineEdit *frame, OctetGroup &items);
    void setFramesEnabled(bool enabled);

    // Range checks of the typed octets; each corrects the editor in place.
    void judgeAddressOctet(QIpAddressEditItem *item, const QString &text, bool first);
    void judgeMaskOctet(QIpAddressEditItem *item, const QString &text, bool first);
    bool judgeOctet(QIpAddressEditItem *item, const QString &text, int low, int high, const QString &message);

    Ui::NetWorkSet *ui;
    OctetGroup ipItems{};
    OctetGroup maskItems{};
    OctetGroup gatewayItems{};
    DeviceInfo info;
};
