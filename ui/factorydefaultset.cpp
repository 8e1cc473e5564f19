#include "ui/factorydefaultset.h"
#include "ui_factorydefaultset.h"

#include "core/parameters.h"
#include "platform/installpacketdriver.h"
#include "ui/tipbox.h"


namespace {

// These are the numbers of Qt::Unchecked and Qt::Checked as stateChanged(int) delivers them; 1
// between them is the partly-ticked state.
constexpr int CheckUnticked = 0;
constexpr int CheckTicked = 2;

} // namespace

FactoryDefaultSet::FactoryDefaultSet(QWidget *parent)
    : FactoryDefaultSet(IPSearch_Thread::defaultBackends(), parent)
{
}

FactoryDefaultSet::FactoryDefaultSet(IPSearch_Thread::Backends backends, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FactoryDefaultSet)
{
    // Backends without a services layer skip the driver step. It runs before the form is built, so
    // the dialog appears after the attempt.
    if (backends.services)
        installPacketDriver(*backends.services, backends.applicationDir);
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Factory Setting"));

    // setChecked() emits nothing when the state does not change, so the fields and buttons are
    // locked by hand below instead of through the check box slots.
    ui->checkBox->setChecked(false);
    ui->checkBox_2->setChecked(false);
    for (QLineEdit *edit : {ui->verfiyPassWDEdit, ui->initPWEdit, ui->newPWEdit, ui->vertifyPWEdit}) {
        edit->setEchoMode(QLineEdit::Password);
        setEditUnlocked(edit, false);
        edit->setMinimumHeight(28);
    }
    ui->okButton->setEnabled(false);
    ui->okButton_2->setEnabled(false);

    setMinimumSize(580, 300);
    // The casts give the braced list a single element type; a list of differing pointer types
    // could not be deduced.
    for (QWidget *widget : {static_cast<QWidget *>(ui->okButton), static_cast<QWidget *>(ui->exitButton),
                            static_cast<QWidget *>(ui->okButton_2), static_cast<QWidget *>(ui->exitButton_2),
                            static_cast<QWidget *>(ui->ipAddr), static_cast<QWidget *>(ui->macAddr)})
        widget->setMinimumHeight(30);
    ui->groupBox->setMinimumHeight(200);
    ui->groupBox_2->setMinimumHeight(200);
}

FactoryDefaultSet::~FactoryDefaultSet()
{
    delete ui;
}

void FactoryDefaultSet::setAddress(const QString &ip, const QString &mac)
{
    ui->ipAddr->setText(ip);
    ui->macAddr->setText(mac);
}

// Enabled state and colour change together here, because the style sheet fixes the background and
// a disabled field would otherwise still look white.
void FactoryDefaultSet::setEditUnlocked(QLineEdit *edit, bool unlocked)
{
    edit->setEnabled(unlocked);
    edit->setStyleSheet(unlocked ? QStringLiteral("background-color:white;")
                                 : QStringLiteral("background-color:lightgray;"));
}

void FactoryDefaultSet::setPasswordEditsUnlocked(bool unlocked)
{
    for (QLineEdit *edit : {ui->initPWEdit, ui->newPWEdit, ui->vertifyPWEdit})
        setEditUnlocked(edit, unlocked);
}

void FactoryDefaultSet::clearPasswordEdits()
{
    ui->initPWEdit->clear();
    ui->newPWEdit->clear();
    ui->vertifyPWEdit->clear();
}

void FactoryDefaultSet::on_checkBox_stateChanged(int state)
{
    // Here the partly-ticked state counts as unticked and locks the field, unlike in the slot of
    // the second box.
    const bool ticked = state == CheckTicked;
    if (!ticked)
        ui->verfiyPassWDEdit->clear();
    setEditUnlocked(ui->verfiyPassWDEdit, ticked);
    ui->okButton->setEnabled(ticked);
}

void FactoryDefaultSet::on_okButton_clicked()
{
    if (ui->verfiyPassWDEdit->text() == paramPassword) {
        // The main window queues the restore while the dialog is still open.
        Q_EMIT sigSetRecovery();
        close();
        return;
    }
    TipBox::show(this, tr("Tip"), tr("Password verify not right!"));
    // The field stays unlocked, so the operator can try again without ticking the box anew.
    ui->verfiyPassWDEdit->clear();
}

void FactoryDefaultSet::on_checkBox_2_stateChanged(int state)
{
    // The partly-ticked state leaves the fields as they are.
    if (state == CheckUnticked) {
        clearPasswordEdits();
        setPasswordEditsUnlocked(false);
        ui->okButton_2->setEnabled(false);
    } else if (state == CheckTicked) {
        setPasswordEditsUnlocked(true);
        ui->okButton_2->setEnabled(true);
    }
}

void FactoryDefaultSet::on_okButton_2_clicked()
{
    const QString current = ui->initPWEdit->text();
    const QString password = ui->newPWEdit->text();
    const QString again = ui->vertifyPWEdit->text();

    // The current password is tested before the two new entries are compared, so a wrong one is
    // reported first even if the new entries differ as well. Either failure empties the three
    // fields and keeps the dialog open.
    if (current != paramPassword) {
        clearPasswordEdits();
        TipBox::show(this, tr("Tip"), tr("Original password not right!"));
        return;
    }
    if (password != again) {
        clearPasswordEdits();
        TipBox::show(this, tr("Tip"), tr("Twice password not matching!"));
        return;
    }

    // FactortSet and the restore check compare with this variable, so the new password applies
    // from here on without a restart.
    paramPassword = password;
    storePassword(password);
    TipBox::show(this, tr("Tip"), tr("New password settings successful!"));
    close();
}

void FactoryDefaultSet::storePassword(const QString &password)
{
    // The operator is not told; the new password holds in memory for this
    // run either way, and the writer leaves a warning for whoever wonders why
    // it is gone after a restart.
    storeParameterPassword(paramFilePath, password);
}

void FactoryDefaultSet::on_exitButton_clicked()
{
    close();
}

void FactoryDefaultSet::on_exitButton_2_clicked()
{
    close();
}
