#pragma once

#include <QCoreApplication>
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

    // Where the catalogue `name` (e.g. "cn.qm") is loaded from: a
    // translations folder beside the program (the Windows zip), the installed
    // program's share/netkite/translations beside its bin directory, where a
    // package can update it, else the copy built into the program.
    static QString catalogueFile(const QString &name,
                                 const QString &programDir = QCoreApplication::applicationDirPath());

public Q_SLOTS:
    void on_chineseBtn_clicked();
    void on_englishBtn_clicked();

private:
    void remember(int language);

    Ui::LanguageDialog *ui;
};
