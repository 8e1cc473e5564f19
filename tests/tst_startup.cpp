// The program's first argument, the scale factor: usable numbers pass as
// typed, anything else is refused with one sentence and scale 1 is used.

#include "app/scalefactor.h"

#include <QtTest>

// Checks ScaleFactor::fromArgument() against a table of raw arguments, each paired with the scale
// text it must give back. Accepted and refused input share the table: the test works out from the
// two columns whether a refusal is due, then checks the message as well as the value.
class tst_Startup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scaleFactorArgument_data();
    void scaleFactorArgument();
};

void tst_Startup::scaleFactorArgument_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("scale");

    QTest::newRow("one") << QByteArray("1") << QByteArray("1");
    QTest::newRow("one and a half") << QByteArray("1.5") << QByteArray("1.5");
    QTest::newRow("lower bound") << QByteArray("0.5") << QByteArray("0.5");
    QTest::newRow("upper bound") << QByteArray("4") << QByteArray("4");
    // The expected text has no blanks, so here the scale comes back trimmed, not byte for byte.
    QTest::newRow("surrounding blanks") << QByteArray(" 2 ") << QByteArray("2");
    QTest::newRow("minus one") << QByteArray("-1") << QByteArray("1");
    QTest::newRow("zero") << QByteArray("0") << QByteArray("1");
    QTest::newRow("below the range") << QByteArray("0.49") << QByteArray("1");
    QTest::newRow("above the range") << QByteArray("4.01") << QByteArray("1");
    QTest::newRow("huge") << QByteArray("1e300") << QByteArray("1");
    QTest::newRow("infinite") << QByteArray("inf") << QByteArray("1");
    QTest::newRow("not a number") << QByteArray("nan") << QByteArray("1");
    QTest::newRow("word") << QByteArray("big") << QByteArray("1");
    QTest::newRow("decimal comma") << QByteArray("1,5") << QByteArray("1");
    QTest::newRow("empty") << QByteArray("") << QByteArray("1");
}

void tst_Startup::scaleFactorArgument()
{
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, scale);

    QString refusal;
    QCOMPARE(ScaleFactor::fromArgument(argument, &refusal), scale);
    // "0.49" gives "1" without being "1", so a message is due; "1" gives "1" and must leave
    // refusal empty. This holds while no accepted row spells 1 another way, such as with blanks
    // around it.
    const bool refused = scale == "1" && argument != "1";
    QCOMPARE(!refusal.isEmpty(), refused);
    if (refused) {
        QVERIFY2(refusal.contains(QLatin1String("from 0.5 to 4")), qPrintable(refusal));
        QVERIFY(!refusal.contains(QLatin1Char('\n')));
    }
}

QTEST_APPLESS_MAIN(tst_Startup)
#include "tst_startup.moc"
