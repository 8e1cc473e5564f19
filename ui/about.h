#pragma once

#include <QDialog>
#include <QPoint>

namespace Ui {
class About;
}

// The program's version and whose it is.
class About : public QDialog
{
    Q_OBJECT

public:
    explicit About(QWidget *parent = nullptr);
    ~About() override;

public Q_SLOTS:
    void on_closeBtn_clicked();
    void onMove(QPoint moveDistance);

private:
    Ui::About *ui;
};
