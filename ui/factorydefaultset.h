#pragma once

#include "session/cardsession.h"

#include <QDialog>

class QLineEdit;
namespace Ui {
class FactoryDefaultSet;
}

// Reached through a user-level login for the selected card: restores the
// card's default settings once the program password is entered again, and
// changes the program's own password. Each function sits behind a check box
// that unlocks its fields.
class FactoryDefaultSet : public QDialog
{
    Q_OBJECT

public:
    explicit FactoryDefaultSet(QWidget *parent = nullptr);
    // Opening the dialog installs the packet-capture driver where it is
    // missing, through these layers; tests hand in the in-memory ones.
    explicit FactoryDefaultSet(CardSession::RawBackends backends, QWidget *parent = nullptr);
    ~FactoryDefaultSet() override;

    void setAddress(const QString &ip, const QString &mac);

Q_SIGNALS:
    // The restore was confirmed with the right password; delivered while the
    // dialog is still open.
    void sigSetRecovery();

public Q_SLOTS:
    void on_checkBox_stateChanged(int state);
    void on_okButton_clicked();
    void on_checkBox_2_stateChanged(int state);
    void on_okButton_2_clicked();
    void on_exitButton_clicked();
    void on_exitButton_2_clicked();

private:
    static void setEditUnlocked(QLineEdit *edit, bool unlocked);
    void setPasswordEditsUnlocked(bool unlocked);
    void clearPasswordEdits();
    void storePassword(const QString &password);

    Ui::FactoryDefaultSet *ui;
};
