#include "ui/languagedialog.h"
#include "ui_languagedialog.h"

#include "core/parameters.h"

#include <QApplication>
#include <QFileInfo>
#include <QPalette>
#include <QPixmap>
#include <QTranslator>

namespace {
// A catalogue on disk that does not load leaves the built-in one.
bool loadCatalogue(QTranslator *translator, const QString &name)
{
    // catalogueFile() itself falls back to the built-in path when no file exists, so the second
    // load matters when a file was found but could not be read as a catalogue.
    return translator->load(LanguageDialog::catalogueFile(name))
           || translator->load(QStringLiteral(":/language/") + name);
}
} // namespace

LanguageDialog::LanguageDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::LanguageDialog)
{
    ui->setupUi(this);
    // The size is fixed first because the background picture is scaled to size() below, which must
    // already be 290 by 100.
    setFixedSize(290, 100);
    QPalette background = palette();
    background.setBrush(QPalette::Window,
                        QBrush(QPixmap(QStringLiteral(":/image/lanbackground.png"))
                                   .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    setPalette(background);
    setAutoFillBackground(true);
    setWindowTitle(QString());
    setWindowIcon(QIcon(QStringLiteral(":/image/about_logo.png")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

LanguageDialog::~LanguageDialog()
{
    delete ui;
}

void LanguageDialog::remember(int language)
{
    paramLanguage = language;
    storeParameterLanguage(paramFilePath, language);
}

QString LanguageDialog::catalogueFile(const QString &name, const QString &programDir)
{
    // The first folder that holds the file wins, and isFile() passes over a directory of that
    // name. The built-in path at the end is returned untested; load() finds out whether it exists.
    for (const QString &folder : {QStringLiteral("/translations/"), QStringLiteral("/../share/netkite/translations/")}) {
        const QFileInfo file(programDir + folder + name);
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return QStringLiteral(":/language/") + name;
}

void LanguageDialog::on_chineseBtn_clicked()
{
    // The translators stay installed for the rest of the run.
    auto *program = new QTranslator(qApp);
    // A second translator covers the texts of Qt's own dialogs. English needs none, since Qt's
    // source texts are English.
    auto *toolkit = new QTranslator(qApp);
    if (loadCatalogue(program, QStringLiteral("cn.qm")))
        QCoreApplication::installTranslator(program);
    if (loadCatalogue(toolkit, QStringLiteral("qt_zh_CN.qm")))
        QCoreApplication::installTranslator(toolkit);
    remember(0);
    accept();
}

void LanguageDialog::on_englishBtn_clicked()
{
    auto *program = new QTranslator(qApp);
    if (loadCatalogue(program, QStringLiteral("en.qm")))
        QCoreApplication::installTranslator(program);
    remember(1);
    accept();
}
