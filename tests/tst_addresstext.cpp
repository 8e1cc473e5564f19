// Every reader of address, MAC and field text side by side: the same input
// through each parser, so that their different rules stay visible and stay
// what both transports and the simulated card have always done.

#include "protocol/addresstext.h"
#include "testsupport.h"

#include <QByteArray>
#include <QtTest>

#include <optional>

namespace {

// Runs the AddressText functions over tables of sample text and compares what they return with
// expected bytes. The parsers return arrays, numbers, text or a yes/no, so parse() picks one by
// the name in the row and the helpers here turn its result into an optional QByteArray, empty when
// the text was refused. parsers() then checks first whether there is a value and only after that
// which bytes it holds. Two smaller tables cover the opposite direction, bytes to text and back
// again, and the comparison of two MAC texts.
template <std::size_t N>
QByteArray bytesOf(const std::array<std::uint8_t, N> &array)
{
    // The explicit length keeps zero bytes inside the address, and the constructor copies, so the
    // result outlives a temporary array.
    return QByteArray(reinterpret_cast<const char *>(array.data()), int(N));
}

// For parsers that can refuse text: no value stays no value and is not turned into an empty array.
// A plain array goes to the overload above, since template deduction does not convert it to an
// optional.
template <std::size_t N>
std::optional<QByteArray> bytesOf(const std::optional<std::array<std::uint8_t, N>> &array)
{
    if (!array)
        return std::nullopt;
    return bytesOf(*array);
}

// A number's lowest size bytes, highest first.
std::optional<QByteArray> number(std::optional<quint64> value, int size)
{
    if (!value)
        return std::nullopt;
    QByteArray bytes;
    // With size 4, 0xc0a80114 is shifted by 24, 16, 8 and 0 and gives c0 a8 01 14; with size 6 the
    // first shift is 40.
    for (int i = size - 1; i >= 0; --i)
        bytes += char((*value >> (8 * i)) & 0xff);
    return bytes;
}

// size is the field size or maximum length for the two text-field encoders.
std::optional<QByteArray> parse(const QString &parser, const QString &text, int size)
{
    // The names are those of the "parser" column, so a new parser needs a branch here before a row
    // can use it. An empty array is still a value: macHexPairs on "-----" is expected to give one,
    // while macSixParts on empty text gives no value at all.
    if (parser == QLatin1String("macHexPairs"))
        return AddressText::macHexPairs(text);
    if (parser == QLatin1String("macHexPairsField"))
        return bytesOf(AddressText::macHexPairsField(text));
    if (parser == QLatin1String("macSixParts"))
        return bytesOf(AddressText::macSixParts(text));
    if (parser == QLatin1String("ipv4Lenient"))
        return bytesOf(AddressText::ipv4Lenient(text));
    if (parser == QLatin1String("ipv4FourParts"))
        return bytesOf(AddressText::ipv4FourParts(text));
    if (parser == QLatin1String("latin1Field"))
        return AddressText::latin1Field(text, size);
    if (parser == QLatin1String("latin1OrZero"))
        return AddressText::latin1OrZero(text, size);
    if (parser == QLatin1String("ipv4Strict"))
        return number(AddressText::ipv4Strict(text), 4);
    if (parser == QLatin1String("ipv4OrZero"))
        return number(AddressText::ipv4OrZero(text), 4);
    if (parser == QLatin1String("ipv4Masked"))
        return number(AddressText::ipv4Masked(text), 4);
    if (parser == QLatin1String("macKey"))
        return number(AddressText::macKey(text), 6);
    // The result is text, so the bytes compared are its characters, dashes included, and not the
    // six address bytes.
    if (parser == QLatin1String("macCanonical")) {
        const std::optional<QString> mac = AddressText::macCanonical(text);
        return mac ? std::optional<QByteArray>(mac->toLatin1()) : std::nullopt;
    }
    // A yes becomes an empty array and a no becomes no value; the row's valid flag therefore
    // carries the whole answer.
    if (parser == QLatin1String("macGroupsFilled"))
        return AddressText::macGroupsFilled(text) ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    // Aborts the run, so a misspelt name in a row cannot pass for refused text. qFatal does not
    // return, which is why no return statement follows.
    qFatal("no parser %s", qPrintable(parser));
}

} // namespace

// Qt Test finds the tests through the private slots. A slot whose name ends in _data is not a test
// itself: it runs before the slot of the same name and fills its table, so the two names must be
// kept in step.
class TestAddressText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsers_data();
    void parsers();
    void writers_data();
    void writers();
    void sameMac_data();
    void sameMac();
};

void TestAddressText::parsers_data()
{
    // QFETCH in parsers() looks the columns up by these names and types, and the lambda below must
    // stream its values in this order.
    QTest::addColumn<QString>("parser");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");

    // The parser name is part of the row's tag, so two parsers can share one quirk text and still
    // be told apart in the output. size matters only to the two text-field encoders, hence the
    // default.
    const auto row = [](const char *parser, const char *quirk, const QString &text, bool valid,
                        const QByteArray &bytes, int size = 0) {
        QTest::addRow("%s: %s", parser, quirk) << QString::fromLatin1(parser) << text << size << valid << bytes;
    };
    // In a row with valid false this is a filler that is not compared; in a valid row it means
    // that exactly zero bytes are expected.
    const QByteArray none;

    // MAC text: hex pairs (UDP) against six "-" parts (raw).
    const QString wellFormed = QStringLiteral("00-1a-2b-3c-4d-5e");
    row("macHexPairs", "well formed", wellFormed, true, hex("001a2b3c4d5e"));
    row("macHexPairsField", "well formed", wellFormed, true, hex("001a2b3c4d5e"));
    row("macSixParts", "well formed", wellFormed, true, hex("001a2b3c4d5e"));

    const QString upper = QStringLiteral("00-1A-2B-3C-4D-5E");
    row("macHexPairs", "upper case", upper, true, hex("001a2b3c4d5e"));
    row("macSixParts", "upper case", upper, true, hex("001a2b3c4d5e"));

    const QString colons = QStringLiteral("00:1a:2b:3c:4d:5e");
    // Dashes do not use up the 12 characters but colons do: "00:1a:2b:3c:" is already 12, and its
    // eight digits make four bytes.
    row("macHexPairs", "colons count towards the 12 characters", colons, true, hex("001a2b3c"));
    row("macHexPairsField", "colons: missing bytes zero", colons, true, hex("001a2b3c0000"));
    row("macSixParts", "colons: one part, none", colons, false, none);

    const QString bare = QStringLiteral("001a2b3c4d5e");
    row("macHexPairs", "no separators", bare, true, hex("001a2b3c4d5e"));
    row("macSixParts", "no separators: one part, none", bare, false, none);

    const QString short3 = QStringLiteral("00-1a-2b");
    row("macHexPairs", "three groups: three bytes", short3, true, hex("001a2b"));
    row("macHexPairsField", "three groups: missing bytes zero", short3, true, hex("001a2b000000"));
    row("macSixParts", "three groups: none", short3, false, none);

    const QString nonHex = QStringLiteral("00-1a-zz-3c-4d-5e");
    row("macHexPairs", "non-hex characters skipped", nonHex, true, hex("001a3c4d5e"));
    // The skipped "zz" moves the later bytes forward, so 3c lands in third place and the zero goes
    // to the end. macSixParts keeps the positions and puts 00 in third place.
    row("macHexPairsField", "non-hex characters skipped", nonHex, true, hex("001a3c4d5e00"));
    row("macSixParts", "non-hex part reads 0", nonHex, true, hex("001a003c4d5e"));

    const QString oddDigits = QStringLiteral("00-1a-2b-3c-4d-5");
    row("macHexPairs", "lone last digit makes no byte", oddDigits, true, hex("001a2b3c4d"));
    row("macSixParts", "one-digit part", oddDigits, true, hex("001a2b3c4d05"));

    // The "g" is skipped and the digits close up across the dashes: 01 a2 b3 c4 d5, with the last
    // "e" left without a partner.
    row("macHexPairs", "digits pair from the start", QStringLiteral("0g-1a-2b-3c-4d-5e"), true,
        hex("01a2b3c4d5"));
    row("macHexPairs", "three digits", QStringLiteral("abc"), true, hex("ab"));

    const QString wide = QStringLiteral("1ff-2-3-4-5-6");
    // The digits run together as 1ff23456 and pair up as 1f f2 34 56, whereas macSixParts reads
    // 0x1ff as one part and keeps ff.
    row("macHexPairs", "wide part: digits re-paired", wide, true, hex("1ff23456"));
    row("macSixParts", "wide part: low byte", wide, true, hex("ff0203040506"));

    const QString seven = QStringLiteral("01-02-03-04-05-06-07");
    row("macHexPairs", "more than six groups: first 12 digits", seven, true, hex("010203040506"));
    row("macSixParts", "more than six parts: the first six", seven, true, hex("010203040506"));

    const QString longBare = QStringLiteral("0123456789abcdef0123456789abcdef");
    row("macHexPairs", "very long: first 12 digits", longBare, true, hex("0123456789ab"));
    row("macSixParts", "very long without separators: none", longBare, false, none);

    const QString dashes = QStringLiteral("-----");
    // Five dashes hold no digits for the pair readers but separate six empty parts, which is
    // enough for macSixParts to accept the text.
    row("macHexPairs", "only dashes: no bytes", dashes, true, none);
    row("macHexPairsField", "only dashes: zero", dashes, true, hex("000000000000"));
    row("macSixParts", "six empty parts: zero", dashes, true, hex("000000000000"));

    row("macHexPairs", "empty", QString(), true, none);
    row("macHexPairsField", "empty", QString(), true, hex("000000000000"));
    row("macSixParts", "empty: none", QString(), false, none);

    // IPv4 text: the same octets, but the raw reader wants four parts.
    const QString address = QStringLiteral("192.168.1.20");
    row("ipv4Lenient", "four parts", address, true, hex("c0a80114"));
    row("ipv4FourParts", "four parts", address, true, hex("c0a80114"));

    const QString wrapped = QStringLiteral("300.-1.0.1");
    // 300 is 0x12c, so 2c remains; -1 has all its low bits set and gives ff.
    row("ipv4Lenient", "low 8 bits: 300 and -1", wrapped, true, hex("2cff0001"));
    row("ipv4FourParts", "low 8 bits: 300 and -1", wrapped, true, hex("2cff0001"));
    row("ipv4Lenient", "-256 gives 0", QStringLiteral("1.-256.3.4"), true, hex("01000304"));

    const QString letters = QStringLiteral("a.1.x.3y");
    // A part counts as a whole: "3y" reads 0, not 3.
    row("ipv4Lenient", "not a number: 0", letters, true, hex("00010000"));
    row("ipv4FourParts", "not a number: 0", letters, true, hex("00010000"));

    const QString hexOctet = QStringLiteral("0x10.1.1.1");
    row("ipv4Lenient", "hexadecimal is not decimal", hexOctet, true, hex("00010101"));
    row("ipv4FourParts", "hexadecimal is not decimal", hexOctet, true, hex("00010101"));

    const QString three = QStringLiteral("192.168.1");
    row("ipv4Lenient", "three parts: fourth octet 0", three, true, hex("c0a80100"));
    row("ipv4FourParts", "three parts: none", three, false, none);

    const QString one = QStringLiteral("7");
    row("ipv4Lenient", "one part", one, true, hex("07000000"));
    row("ipv4FourParts", "one part: none", one, false, none);

    const QString five = QStringLiteral("1.2.3.4.5");
    // Four parts are a minimum for ipv4FourParts, not an exact count, so both readers accept a
    // fifth and drop it.
    row("ipv4Lenient", "extra parts ignored", five, true, hex("01020304"));
    row("ipv4FourParts", "extra parts ignored", five, true, hex("01020304"));

    const QString dots = QStringLiteral("...");
    row("ipv4Lenient", "four empty parts", dots, true, hex("00000000"));
    row("ipv4FourParts", "four empty parts", dots, true, hex("00000000"));
    // The empty part holds its place as 0; were it skipped, the result would be 01020300.
    row("ipv4Lenient", "empty part kept", QStringLiteral("1..2.3"), true, hex("01000203"));

    row("ipv4Lenient", "empty", QString(), true, hex("00000000"));
    row("ipv4FourParts", "empty: none", QString(), false, none);

    // Text fields: padded Latin-1 (UDP) against one byte per character (raw).
    const QString abc = QStringLiteral("abc");
    // The length is given because the expected bytes contain NULs; without it the QByteArray would
    // end at the first one and the padding would go unchecked.
    row("latin1Field", "shorter: NUL padded", abc, true, QByteArray("abc\0\0", 5), 5);
    row("latin1OrZero", "shorter: not padded", abc, true, QByteArray("abc"), 5);

    const QString abcde = QStringLiteral("abcde");
    row("latin1Field", "exact", abcde, true, QByteArray("abcde"), 5);
    row("latin1OrZero", "exact", abcde, true, QByteArray("abcde"), 5);

    const QString longer = QStringLiteral("abcdefgh");
    row("latin1Field", "longer: cut", longer, true, QByteArray("abcde"), 5);
    row("latin1OrZero", "longer: cut", longer, true, QByteArray("abcde"), 5);

    const QString latin1 = QStringLiteral("\u00e9\u00ff");
    row("latin1Field", "Latin-1 one byte per character", latin1, true, hex("e9ff00"), 3);
    row("latin1OrZero", "Latin-1 one byte per character", latin1, true, hex("e9ff"), 3);

    const QString wideChar = QStringLiteral("AB") + QChar(0x4e2d) + QStringLiteral("C");
    // Both encoders keep a place for the wide character, so "C" stays fourth. Only latin1Field
    // then pads from four bytes to five.
    row("latin1Field", "character above 255 gives ?", wideChar, true, QByteArray("AB?C\0", 5), 5);
    row("latin1OrZero", "character above 255 gives 0", wideChar, true, QByteArray("AB\0C", 4), 5);

    row("latin1Field", "empty: all NUL", QString(), true, QByteArray(4, '\0'), 4);
    row("latin1OrZero", "empty: no bytes", QString(), true, none, 4);

    // IPv4 text as numbers: strict (UDP destinations, netkite-scan), four
    // numbers or zero (card presence), low bytes of what there is (network
    // dialog).
    const struct { const char *quirk; const char *text; const char *strict; const char *orZero; const char *masked; }
        // A null strict entry means refusal; the other two columns have a value in each row
        // because those parsers are expected to accept all of these texts.
        addresses[] = {
            {"well formed", "192.168.1.20", "c0a80114", "c0a80114", "c0a80114"},
            {"leading zeros", "01.002.3.4", "01020304", "01020304", "01020304"},
            {"octet above 255", "300.1.1.1", nullptr, "00000000", "2c010101"},
            {"four digits", "1.2.3.1000", nullptr, "00000000", "010203e8"},
            {"two parts", "10.1", nullptr, "00000000", "0a010000"},
            {"five parts", "1.2.3.4.5", nullptr, "00000000", "01020304"},
            {"empty part", "1..3.4", nullptr, "00000000", "01000304"},
            {"negative part", "1.2.3.-1", nullptr, "00000000", "01020300"},
            {"hexadecimal part", "0x7f.0.0.1", nullptr, "00000000", "00000001"},
            {"empty", "", nullptr, "00000000", "00000000"},
        };
    for (const auto &a : addresses) {
        const QString text = QString::fromLatin1(a.text);
        row("ipv4Strict", a.quirk, text, a.strict != nullptr, QByteArray::fromHex(a.strict));
        row("ipv4OrZero", a.quirk, text, true, QByteArray::fromHex(a.orZero));
        // 1000 is 0x3e8 and leaves e8. A negative part reads 0 here, unlike in ipv4Lenient, where
        // -1 gives ff.
        row("ipv4Masked", a.quirk, text, true, QByteArray::fromHex(a.masked));
    }

    // MAC text as the card table keys it, as netkite-scan takes it, and as
    // the factory dialog checks it.
    const struct { const char *quirk; const char *text; const char *key; const char *canonical; bool filled; }
        // The three differ in what they demand. macKey takes "0" as a group but no colons,
        // macCanonical takes either separator but not a mix and wants two digits per group, and
        // macGroupsFilled objects only to the empty group, not to a wrong count or a non-hex
        // digit.
        macs[] = {
            {"well formed", "00-1a-2b-3c-4d-5e", "001a2b3c4d5e", "00-1a-2b-3c-4d-5e", true},
            {"upper case", "00-1A-2B-3C-4D-5E", "001a2b3c4d5e", "00-1a-2b-3c-4d-5e", true},
            {"colons", "00:1A:2B:3C:4D:5E", nullptr, "00-1a-2b-3c-4d-5e", true},
            {"mixed separators", "00-1a-2b:3c-4d-5e", nullptr, nullptr, true},
            {"one-digit group", "0-1a-2b-3c-4d-5e", "001a2b3c4d5e", nullptr, true},
            {"three-digit group", "100-1a-2b-3c-4d-5e", nullptr, nullptr, true},
            {"empty last group", "00-1a-2b-3c-4d-", nullptr, nullptr, false},
            {"seven groups", "00-1a-2b-3c-4d-5e-6f", nullptr, nullptr, true},
            {"not hexadecimal", "00-1a-2b-3c-4d-5g", nullptr, nullptr, true},
        };
    for (const auto &m : macs) {
        const QString text = QString::fromLatin1(m.text);
        row("macKey", m.quirk, text, m.key != nullptr, QByteArray::fromHex(m.key));
        // The expected value is the canonical text itself, so it is not decoded with fromHex as
        // the key above is.
        row("macCanonical", m.quirk, text, m.canonical != nullptr, QByteArray(m.canonical));
        row("macGroupsFilled", m.quirk, text, m.filled, none);
    }
}

void TestAddressText::parsers()
{
    QFETCH(QString, parser);
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);

    const std::optional<QByteArray> parsed = parse(parser, text, size);
    // Must come first: QCOMPARE leaves the function on a mismatch, so the optional is read below
    // only when it holds a value.
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(parsed->toHex(' '), bytes.toHex(' '));
}

// Address bytes and numbers written as text.
void TestAddressText::writers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("ipv4");

    QTest::newRow("zero") << QByteArray(6, '\0') << QStringLiteral("00-00-00-00-00-00") << QStringLiteral("0.0.0.0");
    QTest::newRow("mixed") << QByteArray::fromHex("c0a8011e4d5e") << QStringLiteral("c0-a8-01-1e-4d-5e")
                           << QStringLiteral("192.168.1.30");
    QTest::newRow("all ones") << QByteArray(6, '\xff') << QStringLiteral("ff-ff-ff-ff-ff-ff")
                              << QStringLiteral("255.255.255.255");
}

void TestAddressText::writers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mac);
    QFETCH(QString, ipv4);

    // Read as unsigned, so that ff is 255 even where char is signed; the "all ones" row depends on
    // it. The pointer is valid only as long as bytes is left unchanged.
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    QCOMPARE(AddressText::macText(data), mac);
    QCOMPARE(AddressText::ipv4Text(data), ipv4);
    // The first byte becomes the highest. Widening before the shift matters, since a plain byte
    // would be promoted to int and c0 shifted by 24 does not fit there.
    const quint32 number = quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3];
    QCOMPARE(AddressText::ipv4Text(number), ipv4);
    // Reads the written text back. Comparing whole optionals makes a refusal a failed test instead
    // of a read of a missing value.
    QCOMPARE(AddressText::ipv4Strict(ipv4), std::optional<quint32>(number));
}

void TestAddressText::sameMac_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    // Qt Test stores plain string literals as QString, which is what these columns hold.
    QTest::newRow("equal") << "00-1a-2b-3c-4d-5e" << "00-1a-2b-3c-4d-5e" << true;
    QTest::newRow("case aside") << "00-1a-2b-3c-4d-5e" << "00-1A-2B-3C-4D-5E" << true;
    QTest::newRow("other card") << "00-1a-2b-3c-4d-5e" << "00-1a-2b-3c-4d-5f" << false;
    // The same six bytes written with another separator count as different, so sameMac compares
    // the spelling, apart from case, and not the address.
    QTest::newRow("other separator") << "00-1a-2b-3c-4d-5e" << "00:1a:2b:3c:4d:5e" << false;
    QTest::newRow("empty") << "" << "00-1a-2b-3c-4d-5e" << false;
}

void TestAddressText::sameMac()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(AddressText::sameMac(a, b), same);
}

// Supplies a main() without an application object, enough for tests that need no event loop. The
// moc include has to stay below the class, because the class is declared in a source file and not
// in a header.
QTEST_APPLESS_MAIN(TestAddressText)
#include "tst_addresstext.moc"
