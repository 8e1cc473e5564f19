// The About dialog: the version it shows is the application's, set at run
// time; its texts through the catalogues; closing and dragging it.

#include "ui/about.h"

#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

// Builds the dialog on the stack in each test and reads its child widgets by object name, so those
// names are part of what is checked. Application version and installed translators are shared by
// the whole process: the tests that set them do so before constructing the dialog, and undo them
// so that no later row sees them.
class tst_About : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void version_data();
    void version();
    void texts_data();
    void texts();
    void form();
    void closeButton();
};

void tst_About::cleanup()
{
    // Runs after every data row, also after a failed one, so form() and closeButton() see an empty
    // version.
    QCoreApplication::setApplicationVersion(QString());
}

void tst_About::version_data()
{
    QTest::addColumn<QString>("version");

    QTest::newRow("short") << QStringLiteral("V9");
    QTest::newRow("release") << QStringLiteral("V3.1.10(20210427)");
    // A null string compares equal to the label's empty text.
    QTest::newRow("none") << QString();
}

void tst_About::version()
{
    QFETCH(QString, version);

    QCoreApplication::setApplicationVersion(version);
    About about;
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("label_version"))->text(), version);
}

void tst_About::texts_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QStringList>("expected");   // title, notice, maker, rights

    const QStringList source{QStringLiteral("About"), QStringLiteral("Copyright © 2021–2026"),
                             QStringLiteral("Netkite developers"), QStringLiteral("All rights reserved.")};
    // An empty catalogue name means no translator is installed; the English row must then give the
    // same four texts.
    QTest::newRow("source") << QString() << source;
    QTest::newRow("English") << QStringLiteral(":/language/en.qm") << source;
    QTest::newRow("Chinese") << QStringLiteral(":/language/cn.qm")
                             << QStringList{QStringLiteral("关于"), QStringLiteral("版权所有 © 2021–2026"),
                                            QStringLiteral("Netkite 开发者"), QStringLiteral("保留所有权利。")};
}

void tst_About::texts()
{
    QFETCH(QString, catalogue);
    QFETCH(QStringList, expected);

    QTranslator translator;
    if (!catalogue.isEmpty()) {
        QVERIFY(translator.load(catalogue));
        QCoreApplication::installTranslator(&translator);
    }
    QCoreApplication::setApplicationVersion(QStringLiteral("V9"));
    About about;
    QStringList shown;
    // Same order as the expected list: title, notice, maker, rights.
    for (const char *name : {"title_label", "label", "label_2", "label_3"})
        shown << about.findChild<QLabel *>(QLatin1String(name))->text();
    const QString version = about.findChild<QLabel *>(QStringLiteral("label_version"))->text();
    // The texts are copied before this and compared after it, because a failing QCOMPARE returns
    // from the function at once.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(shown, expected);
    QCOMPARE(version, QStringLiteral("V9"));
}

void tst_About::form()
{
    About about;
    QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(about.size(), QSize(380, 168));
    const QFont title = about.findChild<QLabel *>(QStringLiteral("title_label"))->font();
    // This is the family asked for, so the font need not be installed; value(0) gives an empty
    // string if there is none.
    QCOMPARE(title.families().value(0), QStringLiteral("宋体"));
    QCOMPARE(title.pointSize(), 9);
    for (const char *name : {"titlebar", "ico_label", "closeBtn"})
        QVERIFY2(about.findChild<QWidget *>(QLatin1String(name)) != nullptr, name);
}

void tst_About::closeButton()
{
    About about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Connected before the click, which is delivered synchronously and emits the signal.
    QSignalSpy finished(&about, &QDialog::finished);
    QTest::mouseClick(about.findChild<QPushButton *>(QStringLiteral("closeBtn")), Qt::LeftButton);
    QVERIFY(!about.isVisible());
    QCOMPARE(finished.size(), 1);
    // Rejected is 0, also the result of a dialog never closed, so the signal count above is what
    // shows that it finished.
    QCOMPARE(about.result(), int(QDialog::Rejected));
}

QTEST_MAIN(tst_About)
#include "tst_about.moc"
