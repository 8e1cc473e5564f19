// The language chooser: the catalogues it installs, as the windows built
// afterwards show them, and the choice it writes to the parameter file. The
// parameter file lives in a data location of the test's own.

#include "datahometestmain.h"
#include "ui/languagedialog.h"
#include "core/parameters.h"
#include "session/cardvalues.h"
#include "ui/search_mframe.h"
#include "windowrig.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_Language : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void choice_data();
    void choice();
    void installedCatalogues();

private:
    std::optional<ConfigurationFileGuard> conf;
};

void tst_Language::initTestCase()
{
    registerRecArpMetaType();
    conf.emplace();
    // The data location was moved into a scratch directory before the
    // application object was built (main below).
    QVERIFY(parameterFilePath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    paramFilePath = parameterFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(paramFilePath).path()));
    QVERIFY(qApp->findChildren<QTranslator *>().isEmpty());
}

void tst_Language::cleanupTestCase()
{
    conf.reset();
}

void tst_Language::cleanup()
{
    // The chooser parents its translators to the application object.
    const QList<QTranslator *> translators = qApp->findChildren<QTranslator *>();
    for (QTranslator *translator : translators) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QFile::remove(paramFilePath);
}

void tst_Language::choice_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("translators");
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<QString>("searchEnd");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("refusal");   // a value rule's sentence, from the session's own context
    QTest::addColumn<int>("language");      // -1: the file is left as it was

    const QString tooLong = QStringLiteral("invalid serial number: the card keeps at most 20 characters");
    QTest::newRow("中文") << QStringLiteral("chineseBtn") << 2 << QStringLiteral("刷新") << QStringLiteral("搜索结束")
                          << QStringLiteral("确定") << QStringLiteral("序列号无效：该设备最多保存 20 个字符") << 0;
    QTest::newRow("English") << QStringLiteral("englishBtn") << 1 << QStringLiteral("Refresh")
                             << QStringLiteral("search end") << QStringLiteral("OK") << tooLong << 1;
    QTest::newRow("closed") << QString() << 0 << QStringLiteral("Refresh") << QStringLiteral("search end")
                            << QStringLiteral("OK") << tooLong << -1;
}

void tst_Language::choice()
{
    QFETCH(QString, button);
    QFETCH(int, translators);
    QFETCH(QString, refresh);
    QFETCH(QString, searchEnd);
    QFETCH(QString, ok);
    QFETCH(QString, refusal);
    QFETCH(int, language);

    // A parameter file from an earlier run, with a language nobody chooses.
    {
        QSettings file(paramFilePath, QSettings::IniFormat);
        file.setValue(QStringLiteral("account"), QStringLiteral("admin"));
        file.setValue(QStringLiteral("language"), 7);
    }
    const QByteArray earlier = fileContent(paramFilePath);
    paramLanguage = 7;

    {
        LanguageDialog chooser;
        QCOMPARE(chooser.findChild<QPushButton *>(QStringLiteral("chineseBtn"))->text(), QStringLiteral("中文"));
        QCOMPARE(chooser.findChild<QPushButton *>(QStringLiteral("englishBtn"))->text(), QStringLiteral("English"));
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        if (button.isEmpty()) {
            QVERIFY(chooser.close());
            QCOMPARE(chooser.result(), int(QDialog::Rejected));
        } else {
            auto *choice = chooser.findChild<QPushButton *>(button);
            QVERIFY(choice);
            QTest::mouseClick(choice, Qt::LeftButton);
            QCOMPARE(chooser.result(), int(QDialog::Accepted));
        }
        QVERIFY(!chooser.isVisible());
    }
    QCOMPARE(qApp->findChildren<QTranslator *>().size(), qsizetype(translators));

    if (language < 0) {
        QCOMPARE(fileContent(paramFilePath), earlier);
        QCOMPARE(paramLanguage, 7);
    } else {
        QCOMPARE(QSettings(paramFilePath, QSettings::IniFormat).value(QStringLiteral("language")).toInt(), language);
        QCOMPARE(QSettings(paramFilePath, QSettings::IniFormat).value(QStringLiteral("account")).toString(),
                 QStringLiteral("admin"));
        QCOMPARE(paramLanguage, language);
    }

    // Windows built afterwards speak the language.
    WindowRig rig;
    Search_Mframe window(rig.environment());
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("btn_refresh"))->text(), refresh);
    QTRY_COMPARE_WITH_TIMEOUT(window.searchState(), Search_Mframe::StateFinished, 10000);
    // Told at the end of a search the operator asked for.
    window.on_btn_refresh_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(window.searchState(), Search_Mframe::StateFinished, 10000);
    QCOMPARE(window.statusText(), searchEnd);

    QMessageBox box(QMessageBox::Information, QStringLiteral("Tip"), QStringLiteral("text"), QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    QCOMPARE(CardValues::sentence(CardValues::Fault::SerialTooLong, 20), refusal);
}

// An installed program reads the catalogues from share/netkite/translations
// beside its bin directory when they are there, else its built-in ones; the
// unpacked Windows zip from a translations folder beside the program.
void tst_Language::installedCatalogues()
{
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QCOMPARE(LanguageDialog::catalogueFile(QStringLiteral("cn.qm"), bin), QStringLiteral(":/language/cn.qm"));

    const QString installed = prefix.filePath(QStringLiteral("share/netkite/translations"));
    QVERIFY(QDir().mkpath(installed));
    QVERIFY(QFile::copy(QStringLiteral(":/language/cn.qm"), installed + QStringLiteral("/cn.qm")));
    QCOMPARE(LanguageDialog::catalogueFile(QStringLiteral("cn.qm"), bin), installed + QStringLiteral("/cn.qm"));
    QCOMPARE(LanguageDialog::catalogueFile(QStringLiteral("en.qm"), bin), QStringLiteral(":/language/en.qm"));

    const QString beside = bin + QStringLiteral("/translations");
    QVERIFY(QDir().mkpath(beside));
    QVERIFY(QFile::copy(QStringLiteral(":/language/cn.qm"), beside + QStringLiteral("/cn.qm")));
    QCOMPARE(LanguageDialog::catalogueFile(QStringLiteral("cn.qm"), bin), beside + QStringLiteral("/cn.qm"));
    QCOMPARE(LanguageDialog::catalogueFile(QStringLiteral("en.qm"), bin), QStringLiteral(":/language/en.qm"));
}

NETKITE_WIDGET_TEST_MAIN_WITH_DATA_HOME(tst_Language)

#include "tst_language.moc"
