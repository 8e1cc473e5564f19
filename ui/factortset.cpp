/*
 * Compares an account name and password with the program's own and accepts the dialog at the level
 * that matched. A failed try empties both fields and leaves the dialog open for another.
 */
#include "ui/factortset.h"
#include "ui_factortset.h"

#include "core/factoryaccess.h"
#include "core/parameters.h"
#include "ui/tipbox.h"

FactortSet::FactortSet(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FactortSet)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Log In"));
    ui->passwdlineEdit->setEchoMode(QLineEdit::Password);
    setMinimumSize(320, 180);
    ui->userlineEdit->setMinimumHeight(28);
    ui->passwdlineEdit->setMinimumHeight(28);
    ui->okButton->setMinimumHeight(30);
    ui->exitButton->setMinimumHeight(30);
}

FactortSet::~FactortSet()
{
    delete ui;
}

void FactortSet::on_okButton_clicked()
{
    const QString user = ui->userlineEdit->text();
    const QString password = ui->passwdlineEdit->text();

    // The user level is tested first, so a program password that equals the
    // factory access code logs in at the user level.
    if (user == paramAccount && password == paramPassword) {
        // The level is set before accept(), because accept() emits signals whose receivers may ask
        // for it. It means something after acceptance alone: a rejected dialog reports UserLevel
        // too.
        level = UserLevel;
        accept();
        return;
    }
    if (user == paramAccount && factoryAccessCodeAccepted(password)) {
        level = FactoryLevel;
        accept();
        return;
    }

    ui->userlineEdit->clear();
    ui->passwdlineEdit->clear();
    ui->userlineEdit->setFocus();
    TipBox::show(this, tr("Tip"), tr("Incorrect username or password!"));
}

void FactortSet::on_exitButton_clicked()
{
    reject();
}

void FactortSet::on_userlineEdit_textEdited(const QString &text)
{
    // textEdited comes from typing, not from clear(), so a failed login leaves the button as it
    // was.
    ui->okButton->setEnabled(!text.isEmpty());
}
