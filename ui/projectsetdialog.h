#pragma once

#include "protocol/deviceinfo.h"

#include <QDialog>
#include <QString>

class QNetworkAccessManager;
class QUrl;
class QNetworkReply;

namespace Ui {
class ProjectSetDialog;
}

// The factory side of one card: new serial number, new MAC, factory restore
// (each only emitted; the main window turns them into device commands), and
// the cloud-platform serial number, read from and written to the card's own
// web server.
class ProjectSetDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectSetDialog(const DeviceInfo &info, QWidget *parent = nullptr);
    ~ProjectSetDialog() override;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void sigSetSerialNo(QString newSerialNo);
    void sigSetMac(QString newMac);
    void sigSetRecovery();

public Q_SLOTS:
    void on_serialNumOKButton_clicked();
    void on_macOKButton_clicked();
    void on_recoveryOKButton_clicked();
    void on_btnRefreshCloud_clicked();
    void on_btnSetCloud_clicked();
    void readRequest(QNetworkReply *reply);

private:
    static constexpr int SerialNumberSize = 64;

    QUrl cloudUrl() const;
    void queryCloudSerial();
    void setCloudRowEnabled(bool enabled);

    Ui::ProjectSetDialog *ui;
    DeviceInfo info;
    QNetworkAccessManager *networkManager;
    // Once closed, late replies change nothing.
    bool closed = false;
};
