#include "ui/networkset.h"
#include "ui_networkset.h"

#include "protocol/addresstext.h"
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
    // Comes after setupUi(), because the octet editors are placed by the width that the form gave
    // their frames.
    loadDeviceSettings();
}

NetWorkSet::~NetWorkSet()
{
    delete ui;
}

void NetWorkSet::loadDeviceSettings()
{
    buildOctetEditors(ui->iplineEdit, ipItems);
    buildOctetEditors(ui->masklineEdit, maskItems);
    buildOctetEditors(ui->gatewaylineEdit, gatewayItems);
    for (const OctetGroup *group : {&ipItems, &maskItems, &gatewayItems}) {
        const bool isMask = group == &maskItems;
        for (int i = 0; i < int(group->size()); ++i) {
            QIpAddressEditItem *item = (*group)[i];
            const bool first = i == 0;
            // The octet and its two flags are captured by value, since the loop variables are gone
            // when the operator types.
            connect(item, &QLineEdit::textEdited, this, [this, item, isMask, first](const QString &text) {
                if (isMask)
                    judgeMaskOctet(item, text, first);
                else
                    judgeAddressOctet(item, text, first);
            });
        }
    }

    // Tab walks the octets in reading order between the mode and the buttons.
    QWidget *previous = ui->staticIPButton;
    for (const OctetGroup *group : {&ipItems, &maskItems, &gatewayItems}) {
        for (QIpAddressEditItem *item : *group) {
            // Each call places one widget directly behind another, so the chain is built pair by
            // pair in reading order, with the last octet handed on to the next group.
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
    // Positions are worked out once from the present width; a frame resized later would not move
    // its octets.
    const int width = frame->width();
    const int dotX[] = {width - 130, width - 88, width - 46};
    for (const int x : dotX) {
        auto *dot = new QLabel(QStringLiteral("."), frame);
        dot->setGeometry(x, 5, 6, 9); // centred on the octets' baseline
    }
    // Octets are 40 wide and 42 apart. In a frame 200 wide they start at 32, 74, 116 and 158, and
    // the dots at 70, 112 and 154 span the gaps. The dots are created first, so the octets lie
    // above them where they overlap.
    const int itemX[] = {width - 168, width - 126, width - 84, width - 42};
    for (int i = 0; i < 4; ++i) {
        items[i] = new QIpAddressEditItem(frame);
        items[i]->setMaximumSize(40, 15);
        items[i]->setGeometry(itemX[i], 2, 40, 15);
    }
    // A separate loop, because nextItem needs the following editor to exist. The ends get null, so
    // the links stay within one address and do not lead into the next frame.
    for (int i = 0; i < 4; ++i) {
        items[i]->previousItem = i > 0 ? items[i - 1] : nullptr;
        items[i]->nextItem = i < 3 ? items[i + 1] : nullptr;
    }
}

void NetWorkSet::setFramesEnabled(bool enabled)
{
    // Disabling a frame disables the octet editors in it too, as they are its children.
    ui->iplineEdit->setEnabled(enabled);
    ui->masklineEdit->setEnabled(enabled);
    ui->gatewaylineEdit->setEnabled(enabled);
}

void NetWorkSet::on_dynamicIPButton_clicked(bool checked)
{
    if (!checked)
        return;
    // The two mode buttons are kept exclusive by hand. setChecked() does not emit clicked, so the
    // other slot is not called in return.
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
    // The octets are not filled again from the device data: after a click on dynamic they were
    // emptied, and the operator starts with blank fields.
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

    // Empty octets stay empty parts ("10..1.5", "...").
    const QString dot = QStringLiteral(".");
    const QString ip = joined(ipItems, dot);
    const QString mask = joined(maskItems, dot);
    const QString gateway = joined(gatewayItems, dot);

    // NoAddress, NoMask and MaskNotAdjacent return with the dialog still open for correction.
    // Unchanged rejects, so the caller sees that there is nothing to apply.
    switch (checkFixedSettings(ip, mask, gateway, info)) {
    case SettingsVerdict::NoAddress:
        TipBox::show(this, tr("Tip"), tr("Input one IP address at least!"));
        return;
    case SettingsVerdict::NoMask:
        TipBox::show(this, tr("Tip"), tr("Input lost subnet mask!"));
        return;
    case SettingsVerdict::MaskNotAdjacent:
        TipBox::show(this, tr("Tip"),
                     tr("You entered an invalid subnet mask. The subnet mask must be adjacent. "
                        "Please enter a valid subnet mask"));
        return;
    case SettingsVerdict::Unchanged:
        reject();
        return;
    case SettingsVerdict::OtherNetwork:
        // Another network is a question, not an error: agreeing goes on to store the values,
        // declining returns to the editors.
        if (!TipBox::ask(this, tr("Tip"), tr("IP address and gateway is not in the same network!")))
            return;
        break;
    case SettingsVerdict::Acceptable:
        break;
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

NetWorkSet::SettingsVerdict NetWorkSet::checkFixedSettings(const QString &ip, const QString &mask,
                                                           const QString &gateway, const DeviceInfo &current)
{
    // Without its dots an untouched address "..." becomes empty. The text is copied first because
    // remove() works in place.
    const auto allEmpty = [](const QString &dotted) { return QString(dotted).remove(QLatin1Char('.')).isEmpty(); };
    if (allEmpty(ip))
        return SettingsVerdict::NoAddress;
    if (allEmpty(mask))
        return SettingsVerdict::NoMask;
    // A mask equal to the device's present one is not tested for its shape, so the address can be
    // changed while that mask stays.
    const bool maskChanged = mask != current.mask;
    if (maskChanged && !isAdjacentMask(addressValue(mask)))
        return SettingsVerdict::MaskNotAdjacent;
    if (ip == current.ip && !maskChanged && gateway == current.gateway)
        return SettingsVerdict::Unchanged;
    const quint32 maskValue = addressValue(mask);
    if ((addressValue(ip) & maskValue) != (addressValue(gateway) & maskValue))
        return SettingsVerdict::OtherNetwork;
    return SettingsVerdict::Acceptable;
}

quint32 NetWorkSet::addressValue(const QString &dotted)
{
    return AddressText::ipv4Masked(dotted);
}

bool NetWorkSet::isAdjacentMask(quint32 mask)
{
    // The one-bits must form a single block from the top bit down.
    const quint32 inverted = ~mask;
    return (inverted & (inverted + 1u)) == 0;
}

void NetWorkSet::judgeAddressOctet(QIpAddressEditItem *item, const QString &text, bool first)
{
    if (!first) {
        judgeOctet(item, text, 0, 255,
                   tr("%1 is not a valid project,Please specify the numerical values a ranged from 1 to 255!"));
        return;
    }
    // 0 and the multicast and reserved ranges are no card's address.
    if (judgeOctet(item, text, 1, 223,
                   tr("%1 is not a valid project,Please specify the numerical values a ranged from 1 to 223!"))
        && text.toInt(nullptr, 10) == 127) {
        // Reached when the range check passed, so 127 gets its own message and becomes 1, while a
        // first octet of 240 has already become 223.
        TipBox::show(this, tr("Tip"),
                     tr("Begining with 127 address is invalid,because they keep for the loopback address. "
                        "Please specify the numerical values a ranged from 1 to 223!"));
        item->setText(QStringLiteral("1"));
    }
}

// Only the range is judged while typing. Whether the ones form a block depends on all four octets
// and waits for OK.
void NetWorkSet::judgeMaskOctet(QIpAddressEditItem *item, const QString &text, bool first)
{
    judgeOctet(item, text, first ? 1 : 0, 255,
               tr("%1 is not a valid project,Please specify the numerical values a ranged from 0 to 255!"));
}

// Outside low to high the octet becomes high and the message, with the typed
// text for %1, is shown. An empty octet passes. Returns whether it passed.
bool NetWorkSet::judgeOctet(QIpAddressEditItem *item, const QString &text, int low, int high, const QString &message)
{
    if (text.isEmpty())
        return true;
    const int value = text.toInt(nullptr, 10);
    if (value >= low && value <= high)
        return true;
    TipBox::show(this, tr("Tip"), message.arg(text));
    // Typing 300 where high is 255 leaves 255 in the field. setText() does not emit textEdited, so
    // the correction is not judged again.
    item->setText(QString::number(high));
    return false;
}
