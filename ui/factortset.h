#pragma once

#include <QDialog>

namespace Ui {
class FactortSet;
}

// The login in front of the card's restore and factory settings. The
// program's account with the program's password is the user level; the same
// account with the factory access code is the factory level.
class FactortSet : public QDialog
{
    Q_OBJECT

public:
    enum LoginLevel { UserLevel = 0, FactoryLevel = 1 };

    explicit FactortSet(QWidget *parent = nullptr);
    ~FactortSet() override;

    // The level of the login that accepted the dialog.
    LoginLevel loginLevel() const { return level; }

public Q_SLOTS:
    void on_okButton_clicked();
    void on_exitButton_clicked();
    void on_userlineEdit_textEdited(const QString &text);

private:
    Ui::FactortSet *ui;
    LoginLevel level = UserLevel;
};
