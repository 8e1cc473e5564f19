#include "ui/networkset.h"
#include "ui_networkset.h"

#include "ui/common_qsswidget.h"
#include "ui/qipaddressedititem.h"
#include "ui/stylesheet.h"
#include "ui/tipbox.h"

#include <QLabel>
#include <QStringList>

namespace {

QString joined(const NetWorkSet::OctetGroup &items, const QString &separator)
{
    QStringList parts;
    for (const QIpAddressEditItem *item : items)
        parts << item->text();
    return parts.join(separator);
}

// First octet in the most significant byte; an empty octet counts as 0.
quint32 addressValue(const NetWorkSet::OctetGroup &items)
{
    quint32 value = 0;
    for (const QIpAddressEditItem *item : items)
        value = (value << 8) | (item->text().toUInt(nullptr, 10) & 0xffu);
    return value;
}

void showAddress(const NetWorkSet::OctetGroup &items, const QString &address)
{
    // Parts the text lacks stay empty.
    const QStringList parts = address.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (int i = 0; i < int(items.size()); ++i)
        items[i]->setText(parts.value(i));
}

} // namespace

NetWorkSet::NetWorkSet(const DeviceInfo &deviceInfo, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::NetWorkSet)
    , info(deviceInfo)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    loadStyleSheet(this, QStringLiteral(":/qss/networkset.qss"));
    ui->ipAddr->setText(info.ip);
    ui->macAddr->setText(info.mac);
    connect(ui->titlebar, &Common_wTitleBar::sigMove, this, &NetWorkSet::onMove);
    loadDeviceSettings();
}

NetWorkSet::~NetWorkSet()
{
    delete ui;
}

void NetWorkSet::loadDeviceSettings()
{
    ipChanged = false;
    maskChanged = false;
    gatewayChanged = false;

    buildOctetEditors(ui->iplineEdit, ipItems);
    buildOctetEditors(ui->masklineEdit, maskItems);
    buildOctetEditors(ui->gatewaylineEdit, gatewayItems);
    connect(ipItems[0], &QLineEdit::textEdited, this, &NetWorkSet::ipEdit_judge_0);
    connect(ipItems[1], &QLineEdit::textEdited, this, &NetWorkSet::ipEdit_judge_1);
    connect(ipItems[2], &QLineEdit::textEdited, this, &NetWorkSet::ipEdit_judge_2);
    connect(ipItems[3], &QLineEdit::textEdited, this, &NetWorkSet::ipEdit_judge_3);
    connect(maskItems[0], &QLineEdit::textEdited, this, &NetWorkSet::maskEdit_judge_0);
    connect(maskItems[1], &QLineEdit::textEdited, this, &NetWorkSet::maskEdit_judge_1);
    connect(maskItems[2], &QLineEdit::textEdited, this, &NetWorkSet::maskEdit_judge_2);
    connect(maskItems[3], &QLineEdit::textEdited, this, &NetWorkSet::maskEdit_judge_3);
    connect(gatewayItems[0], &QLineEdit::textEdited, this, &NetWorkSet::gatewayEdit_judge_0);
    connect(gatewayItems[1], &QLineEdit::textEdited, this, &NetWorkSet::gatewayEdit_judge_1);
    connect(gatewayItems[2], &QLineEdit::textEdited, this, &NetWorkSet::gatewayEdit_judge_2);
    connect(gatewayItems[3], &QLineEdit::textEdited, this, &NetWorkSet::gatewayEdit_judge_3);

    // Tab walks the octets in reading order between the mode and the buttons.
    QWidget *previous = ui->staticIPButton;
    for (const OctetGroup *group : {&ipItems, &maskItems, &gatewayItems}) {
        for (QIpAddressEditItem *item : *group) {
            setTabOrder(previous, item);
            previous = item;
        }
    }
    setTabOrder(previous, ui->quitButton);

    if (info.addressFlag) {
        // Dynamic now: the editors stay empty.
        ui->dynamicIPButton->setChecked(true);
        ui->staticIPButton->setChecked(false);
        setFramesEnabled(false);
        return;
    }
    ui->dynamicIPButton->setChecked(false);
    ui->staticIPButton->setChecked(true);
    setFramesEnabled(true);
    if (info.ip.isEmpty() && info.mask.isEmpty() && info.gateway.isEmpty())
        return;
    // setText() does not emit textEdited, so the octet checks stay quiet.
    showAddress(ipItems, info.ip);
    showAddress(maskItems, info.mask);
    showAddress(gatewayItems, info.gateway);
}

// The frame is a bordered line edit that takes no text; four frameless octet
// editors sit in it, right-aligned, with dots between them.
void NetWorkSet::buildOctetEditors(QLineEdit *frame, OctetGroup &items)
{
    const int width = frame->width();
    const int dotX[] = {width - 130, width - 88, width - 46};
    for (const int x : dotX) {
        auto *dot = new QLabel(QStringLiteral("."), frame);
        dot->setGeometry(x, 5, 6, 9); // centred on the octets' baseline
    }
    const int itemX[] = {width - 168, width - 126, width - 84, width - 42};
    for (int i = 0; i < 4; ++i) {
        items[i] = new QIpAddressEditItem(frame);
        items[i]->setMaximumSize(40, 15);
        items[i]->setGeometry(itemX[i], 2, 40, 15);
    }
    for (int i = 0; i < 4; ++i) {
        items[i]->previousItem = i > 0 ? items[i - 1] : nullptr;
        items[i]->nextItem = i < 3 ? items[i + 1] : nullptr;
    }
}

void NetWorkSet::setFramesEnabled(bool enabled)
{
    ui->iplineEdit->setEnabled(enabled);
    ui->masklineEdit->setEnabled(enabled);
    ui->gatewaylineEdit->setEnabled(enabled);
}

void NetWorkSet::on_dynamicIPButton_clicked(bool checked)
{
    if (!checked)
        return;
    ui->staticIPButton->setChecked(false);
    setFramesEnabled(false);
    // Disabled line edits turn grey; the frames keep the dialog's white.
    const QString white = QStringLiteral("background-color:#ffffff");
    ui->iplineEdit->setStyleSheet(white);
    ui->masklineEdit->setStyleSheet(white);
    ui->gatewaylineEdit->setStyleSheet(white);
    for (const OctetGroup *group : {&ipItems, &maskItems, &gatewayItems}) {
        for (QIpAddressEditItem *item : *group)
            item->clear();
    }
}

void NetWorkSet::on_staticIPButton_clicked(bool checked)
{
    if (!checked)
        return;
    ui->dynamicIPButton->setChecked(false);
    setFramesEnabled(true);
}

void NetWorkSet::on_okButton_clicked()
{
    if (ui->dynamicIPButton->isChecked()) {
        if (info.addressFlag) {
            // Already dynamic: nothing to send.
            reject();
            return;
        }
        info.ip.clear();
        info.mask.clear();
        info.gateway.clear();
        info.addressFlag = false;
        accept();
        return;
    }

    if (joined(ipItems, QString()).isEmpty()) {
        TipBox::show(this, tr("Tip"), tr("Input one IP address at least!"));
        return;
    }
    if (joined(maskItems, QString()).isEmpty()) {
        TipBox::show(this, tr("Tip"), tr("Input lost subnet mask!"));
        return;
    }
    // Empty octets stay empty parts ("10..1.5", "...").
    const QString dot = QStringLiteral(".");
    const QString ip = joined(ipItems, dot);
    const QString mask = joined(maskItems, dot);
    const QString gateway = joined(gatewayItems, dot);

    ipChanged = ip != info.ip;
    if (mask == info.mask) {
        // The card's own mask is taken as it is, even one that is not adjacent.
        maskChanged = false;
    } else {
        // The one-bits must form a single block from the top bit down.
        const quint32 inverted = ~addressValue(maskItems);
        if ((inverted & (inverted + 1u)) != 0) {
            TipBox::show(this, tr("Tip"),
                         tr("You entered an invalid subnet mask. The subnet mask must be adjacent. "
                            "Please enter a valid subnet mask"));
            maskChanged = false;
            return;
        }
        maskChanged = true;
    }
    gatewayChanged = gateway != info.gateway;
    if (!ipChanged && !maskChanged && !gatewayChanged) {
        reject();
        return;
    }

    const quint32 maskValue = addressValue(maskItems);
    if ((addressValue(ipItems) & maskValue) != (addressValue(gatewayItems) & maskValue)
        && !TipBox::ask(this, tr("Tip"), tr("IP address and gateway is not in the same network!"))) {
        return;
    }

    info.ip = ip;
    info.mask = mask;
    info.gateway = gateway;
    info.addressFlag = true;
    accept();
}

void NetWorkSet::on_quitButton_clicked()
{
    close();
}

void NetWorkSet::on_closeBtn_clicked()
{
    close();
}

void NetWorkSet::onMove(QPoint moveDistance)
{
    moveWidgetBy(this, moveDistance);
}

void NetWorkSet::judgeFirstOctet(QIpAddressEditItem *item, const QString &text)
{
    if (text.isEmpty())
        return;
    const int value = text.toInt(nullptr, 10);
    if (value < 1 || value > 223) {
        TipBox::show(this, tr("Tip"),
                     tr("%1 is not a valid project,Please specify the numerical values a ranged from 1 to 223!")
                         .arg(text));
        item->setText(QStringLiteral("223"));
    } else if (value == 127) {
        TipBox::show(this, tr("Tip"),
                     tr("Begining with 127 address is invalid,because they keep for the loopback address. "
                        "Please specify the numerical values a ranged from 1 to 223!"));
        item->setText(QStringLiteral("1"));
    }
}

void NetWorkSet::judgeOctet(QIpAddressEditItem *item, const QString &text)
{
    if (text.toInt(nullptr, 10) > 255) {
        TipBox::show(this, tr("Tip"),
                     tr("%1 is not a valid project,Please specify the numerical values a ranged from 1 to 255!")
                         .arg(text));
        item->setText(QStringLiteral("255"));
    }
}

void NetWorkSet::judgeFirstMaskOctet(QIpAddressEditItem *item, const QString &text)
{
    if (text.isEmpty())
        return;
    const int value = text.toInt(nullptr, 10);
    if (value < 1 || value > 255) {
        TipBox::show(this, tr("Tip"),
                     tr("%1 is not a valid project,Please specify the numerical values a ranged from 0 to 255!")
                         .arg(text));
        item->setText(QStringLiteral("255"));
    }
}

void NetWorkSet::judgeMaskOctet(QIpAddressEditItem *item, const QString &text)
{
    if (text.toInt(nullptr, 10) > 255) {
        TipBox::show(this, tr("Tip"),
                     tr("%1 is not a valid project,Please specify the numerical values a ranged from 0 to 255!")
                         .arg(text));
        item->setText(QStringLiteral("255"));
    }
}

void NetWorkSet::ipEdit_judge_0(const QString &text) { judgeFirstOctet(ipItems[0], text); }
void NetWorkSet::ipEdit_judge_1(const QString &text) { judgeOctet(ipItems[1], text); }
void NetWorkSet::ipEdit_judge_2(const QString &text) { judgeOctet(ipItems[2], text); }
void NetWorkSet::ipEdit_judge_3(const QString &text) { judgeOctet(ipItems[3], text); }
void NetWorkSet::maskEdit_judge_0(const QString &text) { judgeFirstMaskOctet(maskItems[0], text); }
void NetWorkSet::maskEdit_judge_1(const QString &text) { judgeMaskOctet(maskItems[1], text); }
void NetWorkSet::maskEdit_judge_2(const QString &text) { judgeMaskOctet(maskItems[2], text); }
void NetWorkSet::maskEdit_judge_3(const QString &text) { judgeMaskOctet(maskItems[3], text); }
void NetWorkSet::gatewayEdit_judge_0(const QString &text) { judgeFirstOctet(gatewayItems[0], text); }
void NetWorkSet::gatewayEdit_judge_1(const QString &text) { judgeOctet(gatewayItems[1], text); }
void NetWorkSet::gatewayEdit_judge_2(const QString &text) { judgeOctet(gatewayItems[2], text); }
void NetWorkSet::gatewayEdit_judge_3(const QString &text) { judgeOctet(gatewayItems[3], text); }
