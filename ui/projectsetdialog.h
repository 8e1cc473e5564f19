#pragma once

#include "protocol/deviceinfo.h"

#include <QDialog>
#include <QString>

#include <optional>

class ChangeLog;
class QLineEdit;
class QNetworkAccessManager;
class QUrl;
class QNetworkReply;

namespace Ui {
class ProjectSetDialog;
}

// The factory side of one card: new serial number, new MAC, factory restore
// (each only emitted, as typed values that passed the card's value rules;
// the main window turns them into commands), and the cloud-platform serial
// number, read from and written to the card's own web server. A refused
// value keeps the dialog open with its editor selected.
class ProjectSetDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectSetDialog(const DeviceInfo &info, QWidget *parent = nullptr);
    ~ProjectSetDialog() override;

    void done(int result) override;
    // Where a cloud serial number set is written down with its result; none
    // (the default): nowhere. Not owned.
    void setChangeLog(ChangeLog *log) { changeLog = log; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void sigSetSerialNo(const QString &newSerialNo);
    void sigSetMac(quint64 newMac);
    void sigSetRecovery();

public Q_SLOTS:
    void on_serialNumOKButton_clicked();
    void on_macOKButton_clicked();
    void on_recoveryOKButton_clicked();
    void on_btnRefreshCloud_clicked();
    void on_btnSetCloud_clicked();
    void readRequest(QNetworkReply *reply);

private:
    // Tells why the editor's value is refused, and selects it for retyping.
    void refuse(QLineEdit *editor, const QString &why);
    QUrl cloudUrl() const;
    void queryCloudSerial();
    void setCloudRowEnabled(bool enabled);
    void logCloudResult(QNetworkReply *reply, bool taken);

    Ui::ProjectSetDialog *ui;
    DeviceInfo info;
    QNetworkAccessManager *networkManager;
    ChangeLog *changeLog = nullptr;
    std::optional<QString> cloudSerialRead;   // the card's, as its last good query reply said
    // Once closed, late replies change nothing.
    bool closed = false;
};
