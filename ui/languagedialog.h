#pragma once

#include <QDialog>

namespace Ui {
class LanguageDialog;
}

// Asked at every start: Chinese or English. The choice installs the matching
// catalogues for the rest of the run and is remembered in the parameter file.
class LanguageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LanguageDialog(QWidget *parent = nullptr);
    ~LanguageDialog() override;

public Q_SLOTS:
    void on_chineseBtn_clicked();
    void on_englishBtn_clicked();

private:
    void remember(int language);

    Ui::LanguageDialog *ui;
};
