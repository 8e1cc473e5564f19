#include "ui/about.h"
#include "ui_about.h"

#include "ui/common_qsswidget.h"
#include "ui/common_wtitlebar.h"

#include <QCoreApplication>

About::About(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::About)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    // "宋体" is registered as "SimSun" on systems whose language is not
    // Chinese; where neither exists the toolkit's fallback keeps the size.
    QFont titleFont = ui->title_label->font();
    titleFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun")});
    ui->title_label->setFont(titleFont);

    // Set by start-up, so the dialog never carries a version of its own.
    ui->label_version->setText(QCoreApplication::applicationVersion());

    connect(ui->titlebar, &Common_wTitleBar::sigMove, this, &About::onMove);
}

About::~About()
{
    delete ui;
}

void About::on_closeBtn_clicked()
{
    close();
}

void About::onMove(QPoint moveDistance)
{
    moveWidgetBy(this, moveDistance);
}
