// Reading the card's JSON replies about its cloud-platform serial number and
// building the form body of a new one.

#include "ui/cloudreply.h"

#include <QtTest>

#include <climits>
#include <optional>

// Feeds literal reply bodies to CloudReply::cloudSerial and CloudReply::result, and literal values
// to CloudReply::setBody, and compares what comes back. The two readers return an optional, so
// their tables keep apart a reply that yields nothing and one that yields an empty string or zero.
// A slot ending in _data fills rows that Qt Test hands one at a time to the slot of the same name,
// which fetches them by column name. The metatype declarations let optionals travel through those
// columns. The last test goes the other way and parses a built body again.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

class tst_CloudReply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cloudSerial_data();
    void cloudSerial();
    void result_data();
    void result();
    void setBody_data();
    void setBody();
    void setBodyDecodesBack();
};

void tst_CloudReply::cloudSerial_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<QString>>("expected");

    // The long value is 99 x followed by 51 y, so an all-x result proves that the front is kept.
    // The limit counts UTF-16 units: 98 x plus an emoji, which takes two units, make 100, and only
    // the 98 x remain.
    const QString ninetyNine = QString(99, QLatin1Char('x'));
    const QByteArray longValue = QByteArray(99, 'x') + QByteArray(51, 'y');

    QTest::newRow("good") << QByteArray(R"({"cloud_sn": "SN-0001"})") << std::optional<QString>(QStringLiteral("SN-0001"));
    QTest::newRow("capitalised") << QByteArray(R"({"CLOUD_SN":"SN-0002"})") << std::optional<QString>(QStringLiteral("SN-0002"));
    QTest::newRow("mixed case") << QByteArray(R"({"Cloud_Sn":"SN-0003"})") << std::optional<QString>(QStringLiteral("SN-0003"));
    QTest::newRow("other members ignored")
        << QByteArray(R"({"result":0,"model":"X","cloud_sn":"A1","extra":{"cloud_sn":"no"}})")
        << std::optional<QString>(QStringLiteral("A1"));
    // A present but empty member gives an optional that holds an empty string, unlike the rows
    // below that give no value.
    QTest::newRow("empty value") << QByteArray(R"({"cloud_sn":""})") << std::optional<QString>(QString());
    // The raw string passes the backslashes on to the JSON parser, which has to undo them; in the
    // expected literal the compiler does so.
    QTest::newRow("escapes") << QByteArray(R"({"cloud_sn":"a\"b\\c\u00e9"})")
                             << std::optional<QString>(QStringLiteral("a\"b\\c\u00e9"));
    QTest::newRow("150 characters cut to 99") << QByteArray(R"({"cloud_sn":")" + longValue + R"("})")
                                              << std::optional<QString>(ninetyNine);
    QTest::newRow("99 characters kept") << QByteArray(R"({"cloud_sn":")" + ninetyNine.toLatin1() + R"("})")
                                        << std::optional<QString>(ninetyNine);
    // A character outside the basic plane at the cut is dropped whole.
    QTest::newRow("cut never splits a character")
        << QByteArray(R"({"cloud_sn":")" + QByteArray(98, 'x') + "\xf0\x9f\x98\x80" + R"(zz"})")
        << std::optional<QString>(QString(98, QLatin1Char('x')));
    // The member name does occur in this text, so a plain text search would wrongly find a serial
    // number.
    QTest::newRow("not JSON") << QByteArray("<html>cloud_sn=SN</html>") << std::optional<QString>();
    QTest::newRow("empty body") << QByteArray() << std::optional<QString>();
    QTest::newRow("truncated JSON") << QByteArray(R"({"cloud_sn":"SN)") << std::optional<QString>();
    QTest::newRow("member missing") << QByteArray(R"({"status":"ok"})") << std::optional<QString>();
    // Only a JSON string counts as a serial number; a number is not turned into text.
    QTest::newRow("number value") << QByteArray(R"({"cloud_sn":12345})") << std::optional<QString>();
    QTest::newRow("null value") << QByteArray(R"({"cloud_sn":null})") << std::optional<QString>();
    QTest::newRow("object value") << QByteArray(R"({"cloud_sn":{"v":"SN"}})") << std::optional<QString>();
    QTest::newRow("array document") << QByteArray(R"(["cloud_sn","SN"])") << std::optional<QString>();
    QTest::newRow("string document") << QByteArray(R"("cloud_sn")") << std::optional<QString>();
}

void tst_CloudReply::cloudSerial()
{
    QFETCH(QByteArray, body);
    QFETCH(std::optional<QString>, expected);
    const std::optional<QString> actual = CloudReply::cloudSerial(body);
    // QCOMPARE leaves the function on a mismatch, so once both states agree the values are read
    // only when both optionals hold one.
    QCOMPARE(actual.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*actual, *expected);
}

void tst_CloudReply::result_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<int>>("expected");

    QTest::newRow("zero") << QByteArray(R"({"result":0})") << std::optional<int>(0);
    QTest::newRow("capitalised") << QByteArray(R"({"RESULT":0})") << std::optional<int>(0);
    QTest::newRow("failure code") << QByteArray(R"({"result":-3})") << std::optional<int>(-3);
    QTest::newRow("with other members") << QByteArray(R"({"cloud_sn":"x","result":7})") << std::optional<int>(7);
    // The fraction is cut off; rounding would give 2.
    QTest::newRow("fraction") << QByteArray(R"({"result":1.75})") << std::optional<int>(1);
    // A member that is present but not a number gives 0, not an empty optional. This differs from
    // cloudSerial, where a value of the wrong type counts as absent.
    QTest::newRow("string value") << QByteArray(R"({"result":"ok"})") << std::optional<int>(0);
    QTest::newRow("null value") << QByteArray(R"({"result":null})") << std::optional<int>(0);
    QTest::newRow("true") << QByteArray(R"({"result":true})") << std::optional<int>(1);
    QTest::newRow("false") << QByteArray(R"({"result":false})") << std::optional<int>(0);
    // 1e12 does not fit an int and is held at INT_MAX instead of wrapping.
    QTest::newRow("beyond int") << QByteArray(R"({"result":1e12})") << std::optional<int>(INT_MAX);
    QTest::newRow("not JSON") << QByteArray("result=0") << std::optional<int>();
    QTest::newRow("empty body") << QByteArray() << std::optional<int>();
    QTest::newRow("member missing") << QByteArray(R"({"cloud_sn":"x"})") << std::optional<int>();
}

void tst_CloudReply::result()
{
    QFETCH(QByteArray, body);
    QFETCH(std::optional<int>, expected);
    // Comparing the optionals whole keeps a missing result distinct from a result of 0.
    QCOMPARE(CloudReply::result(body), expected);
}

void tst_CloudReply::setBody_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QStringLiteral("ABC") << QByteArray("cloud_sn=ABC");
    // A blank becomes %20, not the plus sign that form encoders often write.
    QTest::newRow("form separators and blank") << QStringLiteral("a&b=c d") << QByteArray("cloud_sn=a%26b%3Dc%20d");
    // A literal plus has to be escaped, since a form decoder may read it as a blank.
    QTest::newRow("plus and percent") << QStringLiteral("1+1%") << QByteArray("cloud_sn=1%2B1%25");
    QTest::newRow("unreserved kept") << QStringLiteral("Az09-._~") << QByteArray("cloud_sn=Az09-._~");
    // Escapes are made per UTF-8 byte: U+00E9 gives C3 A9 and U+4E91 gives E4 BA 91.
    QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("\u00e9\u4e91") << QByteArray("cloud_sn=%C3%A9%E4%BA%91");
    QTest::newRow("empty") << QString() << QByteArray("cloud_sn=");
}

void tst_CloudReply::setBody()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(CloudReply::setBody(value), expected);
}

void tst_CloudReply::setBodyDecodesBack()
{
    // What a form decoder on the card makes of it.
    const QString value = QStringLiteral("x&cloud_sn=evil + 100% \u00fc");
    // The value carries its own "&cloud_sn=". Left unescaped it would split into a second pair,
    // and the item count below would be 2.
    const QByteArray body = CloudReply::setBody(value);
    QUrlQuery form(QString::fromLatin1(body));
    QCOMPARE(form.queryItems().size(), 1);
    QCOMPARE(form.queryItemValue(QStringLiteral("cloud_sn"), QUrl::FullyDecoded), value);
}

QTEST_APPLESS_MAIN(tst_CloudReply)
#include "tst_cloudreply.moc"
