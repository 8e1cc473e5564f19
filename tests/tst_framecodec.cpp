// The card protocol's request frames, byte for byte, and the encoders that
// fill their bodies.

#include "protocol/deviceinfo.h"
#include "protocol/framecodec.h"
#include "testsupport.h"

#include <QByteArray>
#include <QtTest>

using namespace FrameCodec;

namespace {


// 08 06 00 01 EA xx preceded by the two MAC addresses.
QByteArray header(const char *destination, const char *opcode)
{
    // Six destination bytes, six zero bytes, four constant bytes and the two opcode bytes make 18,
    // so the body of each frame below starts at offset 18.
    return hex(destination) + zeros(6) + hex("08060001") + hex(opcode);
}

// The texts come in the order address, mask, gateway, but the frame carries gateway, address flag,
// address, mask. Expected bytes have to follow the frame's order, not this one.
DeviceInfo networkSettings(bool fixed, const QString &ip, const QString &mask, const QString &gateway)
{
    DeviceInfo info;
    info.addressFlag = fixed;
    info.ip = ip;
    info.mask = mask;
    info.gateway = gateway;
    return info;
}

const QString CardMac = QStringLiteral("00-1a-2b-3c-4d-5e");

} // namespace

// QtTest runs each private slot as a test. Where a slot of the same name ending in _data exists,
// it runs first and fills a table, and the test body then runs once per row. QFETCH finds a column
// by name and type, so a change to addColumn must be made in the body too.
class TestFrameCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestFrames_data();
    void requestFrames();

    void setNetworkUsesOnlyAddressFields();

    void ipv4Text_data();
    void ipv4Text();

    void macText_data();
    void macText();

    void macTextDigitsPairFromTheStart_data();
    void macTextDigitsPairFromTheStart();

    void fixedTextField_data();
    void fixedTextField();

    void opcodeOf_data();
    void opcodeOf();
};

// The frames are built while the table is filled, so requestFrames only compares two byte arrays.
// The expected side is put together from hex digits, plain text and zero runs, not from the
// encoders, so a change of layout cannot alter both sides at once.
void TestFrameCodec::requestFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");

    // A search is addressed to no particular card: the destination is six 01 bytes and the builder
    // takes no MAC. 18 + 24 gives 42 bytes, the same length as the check-online and restore
    // frames.
    QTest::newRow("search")
        << buildSearchRequest()
        << hex("010101010101" "000000000000" "0806" "0001" "ea01") + zeros(24);

    QTest::newRow("check online 00-1a-2b-3c-4d-5e")
        << buildCheckOnlineRequest(CardMac)
        << header("001a2b3c4d5e", "ea03") + hex("0001") + zeros(22);

    QTest::newRow("restore 00-1a-2b-3c-4d-5e")
        << buildRestoreRequest(CardMac)
        << header("001a2b3c4d5e", "ea0b") + zeros(24);

    // The MAC text is decoded to bytes here, so the case of its digits leaves no trace in the
    // frame. The set-MAC rows further down differ: there the new address travels as text.
    QTest::newRow("restore, upper-case MAC text")
        << buildRestoreRequest(QStringLiteral("00-1A-2B-3C-4D-5E"))
        << header("001a2b3c4d5e", "ea0b") + zeros(24);

    // After the 18-byte header, 46 zero bytes put the gateway at offset 64, the address flag at
    // 68, the address at 72 and the mask at 76; 48 more zero bytes end the frame at 128. The flag
    // is 55 four times for DHCP and FF four times for a fixed address.
    QTest::newRow("set network: DHCP, empty texts")
        << buildSetDeviceIpRequest(networkSettings(false, QString(), QString(), QString()))
        << header("000000000000", "ea07") + zeros(46) + zeros(4) + hex("55555555") + zeros(8) + zeros(48);

    QTest::newRow("set network: fixed 192.168.1.20/255.255.255.0 via 192.168.1.1")
        << buildSetDeviceIpRequest(networkSettings(true, QStringLiteral("192.168.1.20"),
                                                   QStringLiteral("255.255.255.0"),
                                                   QStringLiteral("192.168.1.1")))
        << header("000000000000", "ea07") + zeros(46)
               + hex("c0a80101") + hex("ffffffff") + hex("c0a80114") + hex("ffffff00") + zeros(48);

    // The flag does not blank the other fields. Only the four flag bytes tell this frame from a
    // fixed-address one with the same texts.
    QTest::newRow("set network: DHCP still carries the texts given")
        << buildSetDeviceIpRequest(networkSettings(false, QStringLiteral("10.0.0.7"),
                                                   QStringLiteral("255.0.0.0"),
                                                   QStringLiteral("10.0.0.1")))
        << header("000000000000", "ea07") + zeros(46)
               + hex("0a000001") + hex("55555555") + hex("0a000007") + hex("ff000000") + zeros(48);

    // The 64-byte field starts at offset 40 and 10 zero bytes follow, 114 in all. A text of 64
    // characters or more fills the field completely and leaves no NUL inside it.
    const QString serial70 = QStringLiteral("0123456789").repeated(7);
    QTest::newRow("serial number of 70 characters, cut to 64")
        << buildSetSerialNoRequest(CardMac, serial70)
        << header("001a2b3c4d5e", "ea19") + zeros(22) + serial70.left(64).toLatin1() + zeros(10);

    QTest::newRow("serial number of 10 characters, NUL padded")
        << buildSetSerialNoRequest(CardMac, QStringLiteral("SN12345678"))
        << header("001a2b3c4d5e", "ea19") + zeros(22) + QByteArray("SN12345678") + zeros(54) + zeros(10);

    QTest::newRow("serial number of exactly 64 characters")
        << buildSetSerialNoRequest(CardMac, serial70.left(64))
        << header("001a2b3c4d5e", "ea19") + zeros(22) + serial70.left(64).toLatin1() + zeros(10);

    QTest::newRow("empty serial number")
        << buildSetSerialNoRequest(CardMac, QString())
        << header("001a2b3c4d5e", "ea19") + zeros(22) + zeros(64) + zeros(10);

    // The three characters become 4e b0 e9, and 61 zero bytes fill the field up to 64. UTF-8 would
    // need five bytes for the same text and shift the padding.
    QTest::newRow("serial number with Latin-1 characters, one byte each")
        << buildSetSerialNoRequest(CardMac, QStringLiteral("N\u00b0\u00e9"))
        << header("001a2b3c4d5e", "ea19") + zeros(22) + hex("4eb0e9") + zeros(61) + zeros(10);

    // The new address is an 18-byte text field at offset 22: 17 characters and one NUL. With 30
    // zero bytes behind it the frame is 70 bytes long.
    QTest::newRow("new MAC of 17 characters, one NUL")
        << buildSetMacRequest(CardMac, QStringLiteral("00-1a-2b-3c-4d-5f"))
        << header("001a2b3c4d5e", "ea1a") + zeros(4) + QByteArray("00-1a-2b-3c-4d-5f") + zeros(1) + zeros(30);

    // The cut keeps the third-last character, a dash, and leaves no room for a NUL.
    QTest::newRow("new MAC of 20 characters, cut to 18")
        << buildSetMacRequest(CardMac, QStringLiteral("00-1a-2b-3c-4d-5f-60"))
        << header("001a2b3c4d5e", "ea1a") + zeros(4) + QByteArray("00-1a-2b-3c-4d-5f-") + zeros(30);

    QTest::newRow("new MAC sent as typed, upper case")
        << buildSetMacRequest(CardMac, QStringLiteral("AA-BB-CC-DD-EE-FF"))
        << header("001a2b3c4d5e", "ea1a") + zeros(4) + QByteArray("AA-BB-CC-DD-EE-FF") + zeros(1) + zeros(30);

    QTest::newRow("empty new MAC")
        << buildSetMacRequest(CardMac, QString())
        << header("001a2b3c4d5e", "ea1a") + zeros(4) + zeros(18) + zeros(30);
}

void TestFrameCodec::requestFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);

    // Comparing hex text with a space between bytes makes a failure readable, since both frames
    // are then printed byte by byte.
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestFrameCodec::setNetworkUsesOnlyAddressFields()
{
    DeviceInfo plain = networkSettings(true, QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"),
                                       QStringLiteral("192.168.1.1"));
    DeviceInfo busy = plain;
    busy.mac = CardMac;
    busy.serialNo = QStringLiteral("SN");
    busy.hardwareVersion = QStringLiteral("HW");
    busy.softVersion = QStringLiteral("SW");
    busy.webPort = 80;
    busy.source = 2;
    busy.serialKind = 1;

    const QByteArray frame = buildSetDeviceIpRequest(busy);
    QCOMPARE(frame, buildSetDeviceIpRequest(plain));
    QCOMPARE(frame.size(), SetDeviceIpRequestSize);
    QCOMPARE(frame.left(6), zeros(6));
}

// The rows fix the rules for one part: it is read as a decimal number, it counts as 0 if it is not
// one, and only its low 8 bits are kept. Parts that are absent are 0 as well, so every text yields
// four octets.
void TestFrameCodec::ipv4Text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("octets");

    QTest::newRow("192.168.1.20") << QStringLiteral("192.168.1.20") << hex("c0a80114");
    QTest::newRow("0.0.0.0") << QStringLiteral("0.0.0.0") << hex("00000000");
    QTest::newRow("255.255.255.255") << QStringLiteral("255.255.255.255") << hex("ffffffff");
    QTest::newRow("three parts: fourth octet 0") << QStringLiteral("1.2.3") << hex("01020300");
    QTest::newRow("one part") << QStringLiteral("7") << hex("07000000");
    // 300 is 256 + 44, and 44 is 2c.
    QTest::newRow("300 keeps its low 8 bits") << QStringLiteral("300.1.1.1") << hex("2c010101");
    QTest::newRow("256 and 511") << QStringLiteral("10.256.511.1") << hex("0a00ff01");
    QTest::newRow("-1 gives FF") << QStringLiteral("-1.0.0.1") << hex("ff000001");
    QTest::newRow("-256 gives 0") << QStringLiteral("1.-256.3.4") << hex("01000304");
    QTest::newRow("letters") << QStringLiteral("a.b.c.d") << hex("00000000");
    // A part is taken whole or not at all: 3y gives 0, not 3.
    QTest::newRow("letters mixed with numbers") << QStringLiteral("10.x.3y.4") << hex("0a000004");
    QTest::newRow("hexadecimal is not decimal") << QStringLiteral("0x10.1.1.1") << hex("00010101");
    QTest::newRow("empty") << QString() << hex("00000000");
    // Dropping the empty part instead would move the later ones forward and give 01 02 03 00.
    QTest::newRow("empty part kept") << QStringLiteral("1..2.3") << hex("01000203");
    QTest::newRow("extra parts ignored") << QStringLiteral("1.2.3.4.5.6") << hex("01020304");
    QTest::newRow("only dots") << QStringLiteral("...") << hex("00000000");
}

void TestFrameCodec::ipv4Text()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, octets);

    const Ipv4Bytes bytes = ipv4TextToBytes(text);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())).toHex(' '),
             octets.toHex(' '));
}

// field: the six bytes a frame's MAC field receives; decodedBytes: how many of
// them the text itself gives.
void TestFrameCodec::macText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("decodedBytes");

    QTest::newRow("well formed") << QStringLiteral("00-1a-2b-3c-4d-5e") << hex("001a2b3c4d5e") << 6;
    QTest::newRow("upper case") << QStringLiteral("A0-B1-C2-D3-E4-F5") << hex("a0b1c2d3e4f5") << 6;
    QTest::newRow("without separators") << QStringLiteral("001a2b3c4d5e") << hex("001a2b3c4d5e") << 6;
    QTest::newRow("missing groups") << QStringLiteral("00-1a-2b") << hex("001a2b000000") << 3;
    // Without its dashes the text is 001azz3c4d5e, 12 characters. Losing the two z leaves ten
    // digits, so the later bytes move forward and a zero fills the sixth.
    QTest::newRow("non-hex characters skipped") << QStringLiteral("00-1a-zz-3c-4d-5e") << hex("001a3c4d5e00") << 5;
    // Dashes are removed before the text is cut to 12 characters, colons are not. The cut leaves
    // 00:1a:2b:3c: with eight digits, hence four bytes.
    QTest::newRow("colons count towards the 12 characters")
        << QStringLiteral("00:1a:2b:3c:4d:5e") << hex("001a2b3c0000") << 4;
    QTest::newRow("empty") << QString() << hex("000000000000") << 0;
    QTest::newRow("very long: first 12 digits") << QStringLiteral("00-1a-2b-3c-4d-5e-6f-70-81-92")
                                                << hex("001a2b3c4d5e") << 6;
    QTest::newRow("very long without separators") << QStringLiteral("0123456789abcdef0123456789abcdef")
                                                  << hex("0123456789ab") << 6;
}

void TestFrameCodec::macText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QFETCH(int, decodedBytes);

    // macTextToBytes returns only what the text gives, while macTextToField below fills up to six
    // bytes with zeros; both are checked against the same column.
    const QByteArray bytes = macTextToBytes(text);
    QCOMPARE(bytes.toHex(' '), field.left(decodedBytes).toHex(' '));

    const MacBytes mac = macTextToField(text);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(mac.data()), int(mac.size())).toHex(' '), field.toHex(' '));

    // The restore request carries the same six bytes as its destination.
    QCOMPARE(buildRestoreRequest(text).left(6).toHex(' '), field.toHex(' '));
}

// With an odd number of digits, the digits still pair up from the start of the
// text: a digit missing near the end must not shift the bytes before it.
void TestFrameCodec::macTextDigitsPairFromTheStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("leadingBytes");

    QTest::newRow("last group one digit short") << QStringLiteral("00-1a-2b-3c-4d-5") << hex("001a2b3c4d");
    // With the g gone the digits are 01 a2 b3 c4 d5 and a single e, so each byte after the gap
    // takes its digits from two neighbouring groups.
    QTest::newRow("non-hex character leaves 11 digits") << QStringLiteral("0g-1a-2b-3c-4d-5e") << hex("01a2b3c4d5");
    // Pairing from the end would give 0a bc.
    QTest::newRow("three digits") << QStringLiteral("abc") << hex("ab");
}

void TestFrameCodec::macTextDigitsPairFromTheStart()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, leadingBytes);

    const QByteArray bytes = macTextToBytes(text);
    // The size is only a lower bound because these rows leave open what becomes of the last,
    // unpaired digit.
    QVERIFY(bytes.size() >= leadingBytes.size());
    QCOMPARE(bytes.left(leadingBytes.size()).toHex(' '), leadingBytes.toHex(' '));

    const MacBytes mac = macTextToField(text);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(mac.data()), int(leadingBytes.size())).toHex(' '),
             leadingBytes.toHex(' '));
}

void TestFrameCodec::fixedTextField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected");

    // The length has to be given: without it the constructor would stop at the first NUL and drop
    // the padding.
    QTest::newRow("shorter: NUL padded") << QStringLiteral("abc") << 5 << QByteArray("abc\0\0", 5);
    QTest::newRow("exact") << QStringLiteral("abcde") << 5 << QByteArray("abcde");
    QTest::newRow("longer: cut") << QStringLiteral("abcdefgh") << 5 << QByteArray("abcde");
    QTest::newRow("empty") << QString() << 4 << zeros(4);
    QTest::newRow("Latin-1 one byte per character") << QStringLiteral("\u00e9\u00ff") << 3 << hex("e9ff00");
}

void TestFrameCodec::fixedTextField()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);

    // The namespace is needed because the test slot of the same name hides the function inside
    // this class; opcodeOf below has the same need.
    QCOMPARE(FrameCodec::fixedTextField(text, size).toHex(' '), expected.toHex(' '));
}

void TestFrameCodec::opcodeOf_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("code");

    const QByteArray head = header("001a2b3c4d5e", "ea02");
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("17 bytes") << head.left(17) << false << 0;
    // The opcode occupies bytes 16 and 17, so 17 bytes hold only its first half and no value may
    // be returned.
    QTest::newRow("17 bytes ending EA") << zeros(16) + hex("ea") << false << 0;
    QTest::newRow("18 bytes") << head << true << 0xEA02;
    QTest::newRow("big-endian") << zeros(16) + hex("1234") << true << 0x1234;
    // Bytes after the opcode make no difference: 18 + 212 gives the 230.
    QTest::newRow("230-byte reply") << head + zeros(212) << true << 0xEA02;
    QTest::newRow("restore reply") << header("001a2b3c4d5e", "ea0c") + zeros(24) << true << 0xEA0C;
}

void TestFrameCodec::opcodeOf()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, present);
    QFETCH(int, code);

    const std::optional<quint16> opcode = FrameCodec::opcodeOf(frame);
    QCOMPARE(opcode.has_value(), present);
    // Reading an empty optional is undefined, so the 0 in the code column of the rows without an
    // opcode is never compared.
    if (present)
        QCOMPARE(int(*opcode), code);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestFrameCodec)
#include "tst_framecodec.moc"
