#pragma once

#include "session/changelog.h"

#include <QDialog>

class ChangeLogFilterProxy;
class ChangeLogModel;
class QThread;
namespace Ui {
class ChangeLogDialog;
}

// The change log, read only: every command sent to a card, newest first,
// with the card table's filter field and a button that opens the log's
// folder. The files are read on a thread of their own (they may hold 20 MB),
// and the list fills when they are read.
class ChangeLogDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ChangeLogDialog(const ChangeLog &log, QWidget *parent = nullptr);
    ~ChangeLogDialog() override;

    bool isReading() const;
    // The folder the log's files are in.
    QString folder() const;

Q_SIGNALS:
    // The files are read and the rows shown.
    void loaded(int entries);

private:
    void startReading();
    void openFolder();
    void updateCount();

    Ui::ChangeLogDialog *ui;
    ChangeLog log;
    ChangeLogModel *entries;
    ChangeLogFilterProxy *shown;
    QThread *reader = nullptr;
};
