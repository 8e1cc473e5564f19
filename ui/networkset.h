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

public Q_SLOTS:
    void on_dynamicIPButton_clicked(bool checked);
    void on_staticIPButton_clicked(bool checked);
    void on_okButton_clicked();
    void on_quitButton_clicked();
    void on_closeBtn_clicked();

    void ipEdit_judge_0(const QString &text);
    void ipEdit_judge_1(const QString &text);
    void ipEdit_judge_2(const QString &text);
    void ipEdit_judge_3(const QString &text);
    void maskEdit_judge_0(const QString &text);
    void maskEdit_judge_1(const QString &text);
    void maskEdit_judge_2(const QString &text);
    void maskEdit_judge_3(const QString &text);
    void gatewayEdit_judge_0(const QString &text);
    void gatewayEdit_judge_1(const QString &text);
    void gatewayEdit_judge_2(const QString &text);
    void gatewayEdit_judge_3(const QString &text);

    void onMove(QPoint moveDistance);

private:
    void loadDeviceSettings();
    void buildOctetEditors(QLineEdit *frame, OctetGroup &items);
    void setFramesEnabled(bool enabled);

    // Range checks of the typed octets; each corrects the editor in place.
    void judgeFirstOctet(QIpAddressEditItem *item, const QString &text);
    void judgeOctet(QIpAddressEditItem *item, const QString &text);
    void judgeFirstMaskOctet(QIpAddressEditItem *item, const QString &text);
    void judgeMaskOctet(QIpAddressEditItem *item, const QString &text);

    Ui::NetWorkSet *ui;
    OctetGroup ipItems{};
    OctetGroup maskItems{};
    OctetGroup gatewayItems{};
    bool ipChanged = false;
    bool maskChanged = false;
    bool gatewayChanged = false;
    DeviceInfo info;
};
