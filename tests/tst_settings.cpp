// The per-user parameter file with its scrambled password, and the
// configuration files that hold the search segments. Everything happens in a
// private data home, a private configuration home and in temporary files.

#include "core/parameters.h"
#include "core/search_settings.h"
#include "testdatahome.h"
#ifndef Q_OS_WIN
#include "unprivilegedrow.h"
#endif

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Appends whole copies of the pattern until there is enough text, then cuts the surplus: "~ " at
// length 3 grows to "~ ~ " and comes back as "~ ~". The pattern must not be empty when length is
// above 0, or the loop would not end. The length counts QChars, not UTF-8 bytes.
QString repeatToLength(const QString &pattern, int length)
{
    QString text;
    while (text.size() < length)
        text += pattern;
    return text.left(length);
}

// Printable ASCII, different at each position.
QString asciiPassword(int length)
{
    // The step 11 shares no factor with 94, so the first 94 positions yield 94 different
    // characters, all between 0x21 and 0x7e. Position 0 gives 0x21, position 1 gives 0x2c, and
    // position 9 wraps round (99 % 94 = 5) to 0x26. The tests ask for at most 40 characters.
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(0x21 + (i * 11) % 94);
    return text;
}

// QSettings keeps parsed files cached in the process and reads a file again
// only when its size or modification time changed; files written here in
// quick succession therefore get modification times of their own.
bool writeFile(const QString &path, const QByteArray &content)
{
    // Shared by all tests in the process, so two writes to the same path differ in time even when
    // they come from different tests or data rows.
    static int written = 0;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The flush must come before the time is set. Bytes still buffered at that point would be
    // written on close and replace the stamp with the current time.
    if (file.write(content) != content.size() || !file.flush())
        return false;
    // The first file written gets the base time plus one second, the second plus two, and so on.
    // Two contents of equal length therefore still look like different files to QSettings.
    const QDateTime stamp = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(++written);
    return file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

// A file that cannot be opened yields a marker instead of an empty array, so a comparison of
// before and after also notices when a file has been created, removed or emptied.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Fills the globals that loadParameters() sets with values none of the tests expect from it. A
// global it leaves untouched then fails the comparison instead of passing on a value from an
// earlier load.
void resetParameterValues()
{
    paramFilePath = QStringLiteral("unset");
    paramAccount = QStringLiteral("unset");
    paramPassword = QStringLiteral("unset");
    paramLanguage = 7;
}

} // namespace

// QTest calls the private slots in the order of their declaration and runs a slot once for each
// row that its _data partner adds. The init() and cleanup() pair surrounds every such row, so the
// parameter tests start without a parameter file. The segment tests keep their files in scratch or
// in a temporary directory of their own, which cleanup() does not touch.
class TestSettings : public QObject
{
    Q_OBJECT

public:
    TestSettings(const QString &dataHome, const QString &configHome)
        : dataHome(dataHome)
        , configHome(configHome)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void parameterFileInDataHome();
    void firstStartCreatesFile();
    void firstStartWhenFileCannotBeWritten();

    void existingFile_data();
    void existingFile();
    void existingFileUnreadable();
    void writersKeepOtherKeys_data();
    void writersKeepOtherKeys();

    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void scrambleKnownAnswers_data();
    void scrambleKnownAnswers();
    void scrambleAsciiStaysAscii();
    void scrambleReversesByteOrder_data();
    void scrambleReversesByteOrder();
    void scrambleKeyFollowsPlainPosition();

    void segmentsFromFile_data();
    void segmentsFromFile();
    void segmentsFromMissingOrBadFile_data();
    void segmentsFromMissingOrBadFile();
    void setSegmentsRoundTrip_data();
    void setSegmentsRoundTrip();
    void setSegmentsAlwaysSignals();
    void singleInstanceBesideExecutable();
    void besideAndUserFile_data();
    void besideAndUserFile();

private:
    QString dataHome;
    // The directory that main() made the configuration location, needed to check the path of the
    // user's segment file.
    QString configHome;
    // Lives as long as the test object and is not emptied between rows. Tests that use it must
    // therefore pick file names of their own, or overwrite the file before reading it.
    QTemporaryDir scratch;
};

void TestSettings::initTestCase()
{
    QVERIFY(!dataHome.isEmpty());
    QVERIFY(scratch.isValid());
}

void TestSettings::init()
{
    // Removing the file makes the next loadParameters() a first start, unless the test puts
    // something at that path itself. A failed removal, as when there is no file, is ignored.
    QFile::remove(parameterFilePath());
    resetParameterValues();
}

void TestSettings::cleanup()
{
    // Leave no directory or file in the way of the next test's parameter file.
    const QString netkiteDir = QFileInfo(parameterFilePath()).absolutePath();
    // Two tests leave unusual things behind: one puts a plain file where the directory belongs,
    // another makes a directory named like the parameter file. The first needs QFile::remove(),
    // the second goes away with the recursive removal.
    QFileInfo info(netkiteDir);
    if (info.isFile())
        QFile::remove(netkiteDir);
    else
        QDir(netkiteDir).removeRecursively();
}

void TestSettings::parameterFileInDataHome()
{
    const QString path = parameterFilePath();
    // The slash is part of the prefix so that a sibling directory whose name merely begins with
    // the same characters does not pass.
    QVERIFY2(path.startsWith(QDir(dataHome).absolutePath() + QLatin1Char('/')), qPrintable(path));
    QVERIFY(path.endsWith(QStringLiteral("/Netkite/param.ini")));
    QVERIFY(!path.contains(QLatin1Char('\\')));
}

void TestSettings::firstStartCreatesFile()
{
    const QString path = parameterFilePath();
    QVERIFY(!QFile::exists(path));

    loadParameters();

    QCOMPARE(paramFilePath, path);
    QVERIFY(QFile::exists(path));
    QCOMPARE(paramAccount, QStringLiteral("admin"));
    QVERIFY(!initialPassword().isEmpty());
    QCOMPARE(paramPassword, initialPassword());

    QSettings file(path, QSettings::IniFormat);
    QStringList keys = file.allKeys();
    keys.sort();
    // The exact list also shows that a first start writes no language key. The 0 expected after
    // the second load is thus the value for a missing key.
    QCOMPARE(keys, (QStringList{"account", "pwd"}));
    QCOMPARE(file.value("account").toString(), QStringLiteral("admin"));
    const QString stored = file.value("pwd").toString();
    // The file must hold the scrambled form, not the plain password, and decoding it must lead
    // back to the same initial password.
    QVERIFY(stored != initialPassword());
    QCOMPARE(scramblePassword(stored, ScrambleDecode), initialPassword());

    // The next start reads back what the first one wrote.
    resetParameterValues();
    loadParameters();
    QCOMPARE(paramAccount, QStringLiteral("admin"));
    QCOMPARE(paramPassword, initialPassword());
    QCOMPARE(paramLanguage, 0);
}

// The defaults apply whether or not the new file could be written.
void TestSettings::firstStartWhenFileCannotBeWritten()
{
    const QString netkiteDir = QFileInfo(parameterFilePath()).absolutePath();
    QDir().mkpath(QFileInfo(netkiteDir).absolutePath());
    // A plain file in place of the directory blocks the creation of anything below it whatever the
    // user's rights are, so this also works when the tests run as root.
    QVERIFY(writeFile(netkiteDir, "a file where the directory belongs"));
    QVERIFY(!QFile::exists(parameterFilePath()));

    loadParameters();

    QCOMPARE(paramAccount, QStringLiteral("admin"));
    // No message or status is checked here: the test requires the same defaults in memory as after
    // a successful first start, and a path that still names the intended file.
    QCOMPARE(paramPassword, initialPassword());
    QCOMPARE(paramFilePath, parameterFilePath());
}

void TestSettings::existingFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("language");

    // "s3cret" scrambled, as a file written by an earlier version holds it.
    const QByteArray secret("\x71\x7c\x79\x7f\x34\x60");

    // Adding the secret to a literal gives a QByteArray, which is the type of the column. Rows
    // without it wrap their literal explicitly, because QTest stores a bare literal as a QString
    // and the column type would not match.
    QTest::newRow("all keys") << "[General]\naccount=alice\npwd=" + secret + "\nlanguage=1\n"
                              << QStringLiteral("alice") << QStringLiteral("s3cret") << 1;
    QTest::newRow("language 0") << "[General]\naccount=bob\npwd=" + secret + "\nlanguage=0\n"
                                << QStringLiteral("bob") << QStringLiteral("s3cret") << 0;
    QTest::newRow("language not a number") << "[General]\naccount=alice\npwd=" + secret + "\nlanguage=abc\n"
                                           << QStringLiteral("alice") << QStringLiteral("s3cret") << 0;
    QTest::newRow("language missing") << "[General]\naccount=alice\npwd=" + secret + "\n"
                                      << QStringLiteral("alice") << QStringLiteral("s3cret") << 0;
    QTest::newRow("password missing") << QByteArray("[General]\naccount=alice\nlanguage=1\n")
                                      << QStringLiteral("alice") << QString() << 1;
    QTest::newRow("account missing") << "[General]\npwd=" + secret + "\n" << QString() << QStringLiteral("s3cret")
                                     << 0;
    // A file that exists but lacks the keys is not a first start: account and password come out
    // empty, not as "admin" and the initial password.
    QTest::newRow("other keys only") << QByteArray("[General]\nother=1\n") << QString() << QString() << 0;
    QTest::newRow("keys in another group") << "[Other]\naccount=alice\npwd=" + secret + "\nlanguage=1\n"
                                           << QString() << QString() << 0;
    QTest::newRow("empty file") << QByteArray() << QString() << QString() << 0;
    // Binary lines around the keys: the keys are still read, the rest ignored.
    static const char garbage[] = "\x01\x02\xff\xfe\x00garbage\n=\n[General]\naccount=alice\npwd="
                                  "\x77\x62\x71\x63\x72\n\xff\xfe=\x01\x02\nlanguage=1\n";
    // The size is passed because the data contains a zero byte, at which a QByteArray made from
    // the bare pointer would end. Subtracting 1 leaves out the terminating zero of the literal.
    QTest::newRow("binary garbage") << QByteArray(garbage, sizeof garbage - 1)
                                    << QStringLiteral("alice") << QStringLiteral("admin") << 1;
}

void TestSettings::existingFile()
{
    QFETCH(QByteArray, content);

    QVERIFY(writeFile(parameterFilePath(), content));
    loadParameters();

    QCOMPARE(paramFilePath, parameterFilePath());
    // QTEST compares with the value of the named column in the current row, so these columns need
    // no QFETCH.
    QTEST(paramAccount, "account");
    QTEST(paramPassword, "password");
    QTEST(paramLanguage, "language");

    // An existing file is only read, even when it lacks keys.
    QFile file(parameterFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

// A path that exists but cannot be read as a file.
void TestSettings::existingFileUnreadable()
{
    // mkpath() makes a directory named like the parameter file. The path then exists, so the
    // values must be those of an existing file without keys, and the directory must still be there
    // afterwards.
    QVERIFY(QDir().mkpath(parameterFilePath()));
    loadParameters();
    QCOMPARE(paramAccount, QString());
    QCOMPARE(paramPassword, QString());
    QCOMPARE(paramLanguage, 0);
    QVERIFY(QFileInfo(parameterFilePath()).isDir());
}

// Each writer of the parameter file changes its own keys only: the other
// writers' keys and keys of a later version stay as they were.
void TestSettings::writersKeepOtherKeys_data()
{
    QTest::addColumn<QString>("writer");
    // The state of the affected keys after the writer has run. An invalid QVariant stands for a
    // key that must be gone, as in the last row, where an empty adapter list removes the key.
    QTest::addColumn<QVariantMap>("changed");
    const QString secret = QStringLiteral("n3w;pw");
    // The account is listed because storing a password also sets it: the file starts with "alice"
    // and must end with "admin". The password itself has to be the same literal that
    // writersKeepOtherKeys() passes to the writer.
    QTest::newRow("password") << "password"
                              << QVariantMap{{QStringLiteral("account"), QStringLiteral("admin")},
                                             {QStringLiteral("pwd"), scramblePassword(secret, ScrambleEncode)}};
    QTest::newRow("language") << "language" << QVariantMap{{QStringLiteral("language"), 0}};
    QTest::newRow("adapters") << "adapters"
                              << QVariantMap{{QStringLiteral("excludedAdapters"), QStringList{QStringLiteral("nk9")}}};
    QTest::newRow("no adapters") << "no adapters" << QVariantMap{{QStringLiteral("excludedAdapters"), QVariant()}};
}

void TestSettings::writersKeepOtherKeys()
{
    QFETCH(QString, writer);
    QFETCH(QVariantMap, changed);
    const QString path = parameterFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // The file's content before the writer runs. The last two entries are keys that none of the
    // writers handles, one of them in a group of its own.
    QVariantMap expected{{QStringLiteral("account"), QStringLiteral("alice")},
                         {QStringLiteral("pwd"), scramblePassword(QStringLiteral("old"), ScrambleEncode)},
                         {QStringLiteral("language"), 1},
                         {QStringLiteral("excludedAdapters"), QStringList{QStringLiteral("nkA"), QStringLiteral("nkB")}},
                         {QStringLiteral("laterVersionKey"), QStringLiteral("kept")},
                         {QStringLiteral("Later/grouped"), 7}};
    {
        // The block ends the life of this object so that its values are in the file before the
        // writer opens it.
        QSettings file(path, QSettings::IniFormat);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            file.setValue(it.key(), it.value());
    }

    bool written = false;
    if (writer == QLatin1String("password"))
        written = storeParameterPassword(path, QStringLiteral("n3w;pw"));
    else if (writer == QLatin1String("language"))
        written = storeParameterLanguage(path, 0);
    else
        written = setExcludedRawAdapters(path, changed.value(QStringLiteral("excludedAdapters")).toStringList());
    QVERIFY(written);

    // Carries the row's changes over into the expected content, so the comparison below covers the
    // whole file and catches a lost or an added key as well as a wrong value.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        if (it.value().isValid())
            expected.insert(it.key(), it.value());
        else
            expected.remove(it.key());
    }
    const QSettings file(path, QSettings::IniFormat);
    QStringList keys = file.allKeys();
    keys.sort();
    QStringList expectedKeys = expected.keys();
    expectedKeys.sort();
    QCOMPARE(keys, expectedKeys);
    // Comparing as strings evens out types, since an INI file gives the number 1 back as the text
    // "1".
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(file.value(it.key()).toString(), it.value().toString());
    // The loop above cannot judge a list of several items: toString() of a QStringList with two
    // entries is empty on both sides. This comparison checks the entries themselves.
    QCOMPARE(file.value(QStringLiteral("excludedAdapters")).toStringList(),
             expected.value(QStringLiteral("excludedAdapters")).toStringList());
}

void TestSettings::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("plain");

    // The lengths run past the 16-byte key twice, so they include 15, 16 and 17 as well as 31, 32
    // and 33, where an error in starting the key again would show.
    for (int length = 0; length <= 40; ++length)
        QTest::addRow("ASCII, %d characters", length) << asciiPassword(length);
    QTest::newRow("Chinese") << QStringLiteral("\u5bc6\u7801");
    QTest::newRow("Chinese with ASCII") << QStringLiteral("\u7ba1\u7406\u5458Admin123");
    QTest::newRow("long Chinese") << repeatToLength(QStringLiteral("\u4e2d\u6587\u5bc6\u7801\u6d4b\u8bd5"), 30);
    QTest::newRow("Latin-1 letters") << QStringLiteral("p\u00e4ssw\u00f6rd");
    // The last character takes two QChars but four UTF-8 bytes, so with "key" the encoded text has
    // 7 characters.
    QTest::newRow("outside the basic plane") << QStringLiteral("key\U0001F511");
    QTest::newRow("spaces and INI characters") << QStringLiteral(" a=b;c#d\"e\\f, [x]");
}

// In memory, and as the password dialog stores it: encoded, in the "pwd" key.
void TestSettings::scrambleRoundTrip()
{
    QFETCH(QString, plain);

    const QString encoded = scramblePassword(plain, ScrambleEncode);
    QCOMPARE(encoded.isEmpty(), plain.isEmpty());
    // The encoded text has one character per UTF-8 byte of the plain text, not per character: two
    // Chinese characters of three bytes each become six.
    QCOMPARE(encoded.size(), plain.toUtf8().size());
    if (!plain.isEmpty())
        QVERIFY(encoded != plain);
    QCOMPARE(scramblePassword(encoded, ScrambleDecode), plain);

    {
        QSettings file(parameterFilePath(), QSettings::IniFormat);
        file.setValue("account", "admin");
        file.setValue("pwd", encoded);
        // An explicit sync makes a write error visible in status(). Left to the destructor, it
        // would go unnoticed and the load below would fail for an unclear reason.
        file.sync();
        QCOMPARE(file.status(), QSettings::NoError);
    }
    loadParameters();
    QCOMPARE(paramPassword, plain);
}

// Fixed vectors worked out from the key table by hand: every param.ini
// already written depends on exactly these bytes.
void TestSettings::scrambleKnownAnswers_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("admin") << QStringLiteral("admin") << QByteArray("\x77\x62\x71\x63\x72");
    QTest::newRow("s3cret") << QStringLiteral("s3cret") << QByteArray("\x71\x7c\x79\x7f\x34\x60");
    // Longer than the 16-byte key: positions 16 to 19 reuse its start.
    QTest::newRow("20 characters") << QStringLiteral("Password-2026!xyzABC")
                                   << QByteArray("\x48\x5e\x46\x69\x61\x77\x35\x3f\x28\x32"
                                                 "\x24\x20\x7a\x63\x6a\x6e\x78\x6f\x66\x43");
    // Non-ASCII text is scrambled as its UTF-8 bytes, stored one byte per character.
    QTest::newRow("Chinese") << QStringLiteral("\u5bc6\u7801") << QByteArray("\x84\xb9\xec\x9a\xa8\xf6");
    // Four characters make five bytes here, since the umlaut takes two in UTF-8.
    QTest::newRow("Latin-1 letter") << QStringLiteral("p\u00e4ss") << QByteArray("\x6a\x78\xb8\xc4\x63");
}

void TestSettings::scrambleKnownAnswers()
{
    QFETCH(QString, plain);
    QFETCH(QByteArray, encoded);

    // fromLatin1() maps each byte to the character with the same number, which is the form
    // scramblePassword() returns and accepts. Reading the vectors as UTF-8 would garble those with
    // bytes from 0x80 up.
    QCOMPARE(scramblePassword(plain, ScrambleEncode), QString::fromLatin1(encoded));
    QCOMPARE(scramblePassword(QString::fromLatin1(encoded), ScrambleDecode), plain);
}

// A printable ASCII password is kept as printable text in the file.
void TestSettings::scrambleAsciiStaysAscii()
{
    for (int length = 1; length <= 40; ++length) {
        // The second text alternates 0x7e and 0x20, the two ends of the printable range, so both
        // extremes meet the key at many positions.
        for (const QString &plain : {asciiPassword(length), repeatToLength(QStringLiteral("~ "), length)}) {
            const QString encoded = scramblePassword(plain, ScrambleEncode);
            QCOMPARE(encoded.size(), plain.size());
            for (QChar c : encoded)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x80, qPrintable(plain));
        }
    }
}

// Changing plain character j changes encoded character n-1-j and no other.
void TestSettings::scrambleReversesByteOrder_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("position");

    QTest::newRow("ab: first byte depends on b") << 2 << 1;
    QTest::newRow("ab: second byte depends on a") << 2 << 0;
    QTest::newRow("1 character") << 1 << 0;
    QTest::newRow("5 characters, middle") << 5 << 2;
    QTest::newRow("17 characters, first") << 17 << 0;
    // Position 16 of 17 maps to index 0, and position 0 in the row before it to index 16.
    QTest::newRow("17 characters, last") << 17 << 16;
    QTest::newRow("40 characters, 33rd") << 40 << 32;
}

void TestSettings::scrambleReversesByteOrder()
{
    QFETCH(int, length);
    QFETCH(int, position);

    const QString plain = length == 2 ? QStringLiteral("ab") : asciiPassword(length);
    QString changed = plain;
    // The replacement has to differ from the character it replaces, hence "y" where a "z" already
    // stands.
    changed[position] = plain.at(position) == QLatin1Char('z') ? QLatin1Char('y') : QLatin1Char('z');

    const QString a = scramblePassword(plain, ScrambleEncode);
    const QString b = scramblePassword(changed, ScrambleEncode);
    QCOMPARE(a.size(), length);
    QCOMPARE(b.size(), length);
    for (int i = 0; i < length; ++i) {
        // With "ab" and position 1 the changed text is "az", and only index 2 - 1 - 1 = 0 may
        // differ. The index arithmetic holds because the texts are ASCII, with one byte per
        // character.
        if (i == length - 1 - position)
            QVERIFY2(a.at(i) != b.at(i), qPrintable(QString::number(i)));
        else
            QVERIFY2(a.at(i) == b.at(i), qPrintable(QString::number(i)));
    }
}

// The key depends on the position in the plain text only, not on the text:
// the encoding of a prefix is the tail of the encoding of the whole.
void TestSettings::scrambleKeyFollowsPlainPosition()
{
    const QString whole = asciiPassword(40);
    const QString encodedWhole = scramblePassword(whole, ScrambleEncode);
    // Plain character 0 lands at the very end of the encoding, so a prefix of 2 characters must
    // give the last 2 characters of encodedWhole. A key counted from the encoded side would match
    // only where the lengths happen to line up with it. Length 0 compares two empty strings.
    for (int length = 0; length <= whole.size(); ++length)
        QCOMPARE(scramblePassword(whole.left(length), ScrambleEncode), encodedWhole.right(length));
}

void TestSettings::segmentsFromFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<NetworkSegmentList>("segments");

    QTest::newRow("one item") << QByteArray("[General]\nNetworkSegment=192.168.1.1#192.168.1.254\n")
                              << NetworkSegmentList{{"192.168.1.1", "192.168.1.254"}};
    QTest::newRow("item without #") << QByteArray("[General]\nNetworkSegment=192.168.1.1\n") << NetworkSegmentList{};
    // Only the first two parts of an item count; a third is dropped without making the item
    // invalid.
    QTest::newRow("a#b#c") << QByteArray("[General]\nNetworkSegment=a#b#c\n") << NetworkSegmentList{{"a", "b"}};
    QTest::newRow("empty parts kept") << QByteArray("[General]\nNetworkSegment=#, 10.0.0.1#\n")
                                      << NetworkSegmentList{{"", ""}, {"10.0.0.1", ""}};
    QTest::newRow("list order preserved")
        << QByteArray("[General]\nNetworkSegment=10.0.9.1#10.0.9.9, 10.0.0.1#10.0.0.9, 172.16.0.1#172.16.0.5\n")
        << NetworkSegmentList{{"10.0.9.1", "10.0.9.9"}, {"10.0.0.1", "10.0.0.9"}, {"172.16.0.1", "172.16.0.5"}};
    // Of the four items, "x" and the empty one have no # and are left out, while the last one
    // loses its third part.
    QTest::newRow("bad items skipped, order kept")
        << QByteArray("[General]\nNetworkSegment=x, 10.0.0.1#10.0.0.9, , 10.0.1.1#10.0.1.9#z\n")
        << NetworkSegmentList{{"10.0.0.1", "10.0.0.9"}, {"10.0.1.1", "10.0.1.9"}};
    QTest::newRow("key missing") << QByteArray("[General]\nOther=1#2\n") << NetworkSegmentList{};
    QTest::newRow("empty value") << QByteArray("[General]\nNetworkSegment=\n") << NetworkSegmentList{};
    QTest::newRow("empty file") << QByteArray() << NetworkSegmentList{};
}

void TestSettings::segmentsFromFile()
{
    QFETCH(QByteArray, content);
    QFETCH(NetworkSegmentList, segments);

    // All rows write to this one path. That works because writeFile() truncates the file and gives
    // it a new modification time, so no row sees the parsed content of the row before it.
    const QString path = scratch.filePath(QStringLiteral("conf-read"));
    QVERIFY(writeFile(path, content));
    const Search_Settings settings(path);
    QCOMPARE(settings.networkSegment(), segments);
}

// kind: 0 no file, 1 directory in its place, 2 missing parent directory,
// 3 binary garbage around one good item.
void TestSettings::segmentsFromMissingOrBadFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<NetworkSegmentList>("segments");

    QTest::newRow("no file") << 0 << NetworkSegmentList{};
    QTest::newRow("directory") << 1 << NetworkSegmentList{};
    QTest::newRow("missing directory") << 2 << NetworkSegmentList{};
    QTest::newRow("binary garbage") << 3 << NetworkSegmentList{{"10.0.0.1", "10.0.0.9"}};
}

void TestSettings::segmentsFromMissingOrBadFile()
{
    QFETCH(int, kind);

    QString path = scratch.filePath(QStringLiteral("conf-bad-%1").arg(kind));
    switch (kind) {
    case 1:
        QVERIFY(QDir().mkpath(path));
        break;
    case 2:
        path = scratch.filePath(QStringLiteral("missing/deeper/conf"));
        break;
    case 3: {
        QByteArray garbage;
        // The factor 131 is odd, so any 256 bytes in a row contain every byte value once,
        // including zero, line breaks, "[" and "=". The sequence starts 7, 138, 13.
        for (int i = 0; i < 4096; ++i)
            garbage += char((i * 131 + 7) & 0xff);
        // The line break in front of the group header is needed so that the header starts a line
        // of its own and is not swallowed by the last line of garbage.
        QVERIFY(writeFile(path, garbage + "\n[General]\nNetworkSegment=10.0.0.1#10.0.0.9\n" + garbage));
        break;
    }
    // Kind 0 does nothing: the path is new in scratch, so there is no file.
    default:
        break;
    }

    const Search_Settings settings(path);
    QTEST(settings.networkSegment(), "segments");
}

void TestSettings::setSegmentsRoundTrip_data()
{
    QTest::addColumn<NetworkSegmentList>("segments");

    QTest::newRow("one") << NetworkSegmentList{{"192.168.1.1", "192.168.1.254"}};
    QTest::newRow("order preserved") << NetworkSegmentList{{"10.0.9.1", "10.0.9.9"},
                                                           {"10.0.0.1", "10.0.0.9"},
                                                           {"192.168.0.1", "192.168.0.20"}};
    QTest::newRow("empty") << NetworkSegmentList{};
    QTest::newRow("empty end") << NetworkSegmentList{{"10.0.0.1", ""}, {"10.0.1.1", "10.0.1.2"}};
}

void TestSettings::setSegmentsRoundTrip()
{
    QFETCH(NetworkSegmentList, segments);

    // The row's name is part of the file name, which keeps a list saved by one row out of the
    // next.
    const QString path = scratch.filePath(QStringLiteral("conf-roundtrip-%1").arg(QTest::currentDataTag()));
    {
        // Something else first, so that an empty list must really replace it.
        auto writer = std::make_unique<Search_Settings>(path);
        writer->setNetworkSegment({{"172.16.0.1", "172.16.0.9"}});
        writer->setNetworkSegment(segments);
        QCOMPARE(writer->networkSegment(), segments);
    }   // flushed to the file when the store closes

    const Search_Settings reader(path);
    QCOMPARE(reader.networkSegment(), segments);

    QSettings raw(path, QSettings::IniFormat);
    QStringList items;
    for (const NetworkSegment &segment : std::as_const(segments))
        items << segment.first + QLatin1Char('#') + segment.second;
    QCOMPARE(raw.value("NetworkSegment").toStringList(), items);
}

void TestSettings::setSegmentsAlwaysSignals()
{
    const QString path = scratch.filePath(QStringLiteral("conf-signal"));
    Search_Settings settings(path);
    QSignalSpy changed(&settings, &Search_Settings::sigNetworkSegmentChanged);

    // Saving an empty list to a store that holds none changes nothing, yet the signal is expected.
    // The same goes for the repeated list further down.
    settings.setNetworkSegment({});
    QCOMPARE(changed.size(), 1);
    QVERIFY(settings.networkSegment().isEmpty());

    const NetworkSegmentList segments{{"192.168.1.1", "192.168.1.254"}};
    settings.setNetworkSegment(segments);
    QCOMPARE(changed.size(), 2);
    settings.setNetworkSegment(segments);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(settings.networkSegment(), segments);

    // The list is stored by the time the signal arrives.
    NetworkSegmentList seenInSlot;
    // The slot runs inside the emitting call, as both objects live in the same thread, so
    // seenInSlot is filled when setNetworkSegment() returns. The captured locals are safe to refer
    // to because the connection ends with settings, at the end of this function.
    connect(&settings, &Search_Settings::sigNetworkSegmentChanged, this,
            [&] { seenInSlot = settings.networkSegment(); });
    const NetworkSegmentList next{{"10.0.0.1", "10.0.0.9"}};
    settings.setNetworkSegment(next);
    QCOMPARE(changed.size(), 4);
    QCOMPARE(seenInSlot, next);
}

void TestSettings::singleInstanceBesideExecutable()
{
    Search_Settings *settings = Search_Settings::instance();
    QVERIFY(settings);
    QCOMPARE(Search_Settings::instance(), settings);
    // The path is outside the temporary directories, so this test only asks for names. Saving
    // through the shared instance would leave a file beside the test program.
    QCOMPARE(settings->fileName(), QCoreApplication::applicationDirPath() + QStringLiteral("/conf"));
    QCOMPARE(Search_Settings::defaultFilePath(), settings->fileName());
    QCOMPARE(Search_Settings::userFilePath(), QDir(configHome).absolutePath() + QStringLiteral("/Netkite/conf"));
}

// The file beside the executable and the user's: which one is read, and which
// one a save goes to. A null content means no file.
void TestSettings::besideAndUserFile_data()
{
    QTest::addColumn<QByteArray>("beside");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<bool>("besideWritable");
    QTest::addColumn<NetworkSegmentList>("read");
    QTest::addColumn<bool>("savedToUser");

    const QByteArray a("[General]\nNetworkSegment=10.0.0.1#10.0.0.9\n");
    const QByteArray b("[General]\nNetworkSegment=172.16.0.1#172.16.0.5, 172.16.1.1#172.16.1.5\n");
    const NetworkSegmentList listA{{"10.0.0.1", "10.0.0.9"}};
    const NetworkSegmentList listB{{"172.16.0.1", "172.16.0.5"}, {"172.16.1.1", "172.16.1.5"}};

    // QByteArray() is null and means no file, unlike an empty but non-null array, which would
    // create an empty one.
    QTest::newRow("only beside") << a << QByteArray() << true << listA << false;
    QTest::newRow("only the user's") << QByteArray() << b << true << listB << true;
    QTest::newRow("both: the user's wins") << a << b << true << listB << true;
    // What decides is the key, not the file: a user's file without NetworkSegment is passed over
    // for reading and for saving. In the next row the key is there with an empty value, so the
    // empty list counts and hides the one beside the executable.
    QTest::newRow("user's without segments") << a << QByteArray("[General]\nOther=1\n") << true << listA << false;
    QTest::newRow("user's with an empty list") << a << QByteArray("[General]\nNetworkSegment=\n") << true
                                               << NetworkSegmentList{} << true;
    QTest::newRow("neither") << QByteArray() << QByteArray() << true << NetworkSegmentList{} << false;
#ifndef Q_OS_WIN  // a read-only folder is a matter of access lists there
    // With no user's file, the list is still read from beside the executable, but the save has to
    // move to the user's file and create it.
    QTest::newRow("beside not writable") << a << QByteArray() << false << listA << true;
    QTest::newRow("beside not writable, both") << a << b << false << listB << true;
#endif
}

void TestSettings::besideAndUserFile()
{
    QFETCH(QByteArray, beside);
    QFETCH(QByteArray, user);
    QFETCH(bool, besideWritable);
    QFETCH(NetworkSegmentList, read);
    QFETCH(bool, savedToUser);
#ifdef Q_OS_WIN
    Q_UNUSED(besideWritable);
#else
    // Permission bits do not hold root back, so in a run as root the directory would stay writable
    // and these rows would not test what they are meant to.
    if (!besideWritable)
        RUN_ROW_UNPRIVILEGED_IF_ROOT();
#endif

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString programDir = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(programDir));
    const QString besidePath = programDir + QStringLiteral("/conf");
    // The user's directory may not exist yet: the save makes it.
    const QString userPath = dir.filePath(QStringLiteral("config/Netkite/conf"));
    if (!beside.isNull())
        QVERIFY(writeFile(besidePath, beside));
    if (!user.isNull())
        QVERIFY(writeFile(userPath, user));
    // Taken before the store is opened. If the file does not exist, the marker from fileContent()
    // is kept, so creating it later counts as a change too.
    const QByteArray besideBefore = fileContent(besidePath);
    const QByteArray userBefore = fileContent(userPath);

#ifndef Q_OS_WIN
    // An installed program's directory; writable again for the clean-up.
    const QByteArray programDirName = QFile::encodeName(programDir);
    // Declared after dir and therefore run before the temporary directory is removed, which needs
    // write permission on this folder. The guard also runs when a failed check returns early.
    const auto writableAgain = qScopeGuard([&] { ::chmod(programDirName.constData(), 0755); });
    if (!besideWritable)
        QVERIFY(::chmod(programDirName.constData(), 0555) == 0);
#endif

    Search_Settings settings(besidePath, userPath);
    QCOMPARE(settings.networkSegment(), read);

    const NetworkSegmentList saved{{"192.168.7.1", "192.168.7.9"}};
    QVERIFY(settings.setNetworkSegment(saved));
    // The save goes to the user's file if that one supplied the list or if the place beside the
    // executable cannot be written, and otherwise beside the executable.
    const QString target = savedToUser ? userPath : besidePath;
    QCOMPARE(settings.fileName(), target);
    QCOMPARE(settings.networkSegment(), saved);
    QCOMPARE(Search_Settings(target).networkSegment(), saved);
    // The other file is left as it was.
    if (savedToUser)
        QCOMPARE(fileContent(besidePath), besideBefore);
    else
        QCOMPARE(fileContent(userPath), userBefore);
    // The next start reads what was saved.
    QCOMPARE(Search_Settings(besidePath, userPath).networkSegment(), saved);
}

// The data and configuration homes must point at private directories before
// the application object exists, since the locations are fixed then.
int main(int argc, char *argv[])
{
    // Declared first, and so destroyed last, after the test object and the application that use
    // the directory.
    TestDataHome dataHome;
    if (!dataHome.isValid())
        return 2;
#ifdef Q_OS_WIN
    // Qt's test mode, switched on for the data home, gives the configuration
    // location a folder of its own too.
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#else
    QTemporaryDir configDir;
    if (!configDir.isValid())
        return 2;
    // encodeName() turns the path into the bytes the file system uses, which is what an
    // environment variable has to hold.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir.path()));
    const QString configHome = configDir.path();
#endif

    QCoreApplication app(argc, argv);
    // Gets the directories as main() set them, so the path tests compare with a value that does
    // not come from the functions under test.
    TestSettings test(dataHome.path(), configHome);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
