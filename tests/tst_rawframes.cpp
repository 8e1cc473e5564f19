// The raw-Ethernet frames byte for byte, the text encoders behind them, and
// the walk over a capture batch, including batches that lie about lengths.

#include "platform/packetdriver.h"
#include "discovery/raw/rawframes.h"
#include "protocol/recarp.h"
#include "testsupport.h"

#include <QByteArray>
#include <QtTest>

#include <vector>

using namespace RawFrames;

namespace {


// Card and Local share no byte at any position, so a builder that swaps destination and source
// fails the comparison. The hex strings 001a2b3c4d5e and 021122334455 in the expected frames are
// these two addresses and must change along with them.
const MacBytes Card{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const MacBytes Local{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// Destination, source, 08 06 00 01, opcode.
QByteArray header(const char *destination, const char *source, const char *opcode)
{
    // 6 + 6 + 4 + 2 gives 18 bytes, so the payload of an expected frame starts at offset 18 and
    // the opcode sits in bytes 16 and 17, high byte first.
    return hex(destination) + hex(source) + hex("08060001") + hex(opcode);
}

// Only extends: size has to be at least the length of bytes, because the difference is the number
// of zeros added.
QByteArray padded(QByteArray bytes, int size)
{
    return bytes + zeros(size - int(bytes.size()));
}

// Cuts before padding, so the result has exactly size bytes for short and long text alike. Text
// that fills the field leaves no room for a closing NUL.
QByteArray latin1Field(const QByteArray &text, int size)
{
    return padded(text.left(size), size);
}

// A search reply of the given length: ARP type, 0xEA02, every other byte
// counting up from 18 so that misplaced copies show.
QByteArray searchReplyFrame(int length, std::uint8_t serialKind = 1)
{
    // For lengths up to 18 the loop adds nothing and truncate cuts the header itself, which is how
    // the 17-byte row is made.
    QByteArray frame = header("ffffffffffff", "001a2b3c4d5e", "ea02");
    // Each filler byte holds the low byte of its own offset: offset 60 holds 0x3c, and offset 256
    // starts again at 0.
    for (int i = int(frame.size()); i < length; ++i)
        frame += char(i & 0xff);
    frame.truncate(length);
    // Byte 108 is the one filler byte a caller chooses. The check keeps the write inside shorter
    // frames, which go without it.
    if (length > 108)
        frame[108] = char(serialKind);
    return frame;
}

// A capture record with a header that says what the test wants it to say.
QByteArray rawRecord(std::uint32_t capturedLength, std::uint16_t headerLength, const QByteArray &frame)
{
    // The bytes not written below stay zero, the wire length at 12 to 15 among them. The frame
    // follows after CaptureHeaderSize bytes whatever headerLength claims, and no alignment padding
    // is added, so a 30-byte frame gives a record of 50 bytes.
    QByteArray record(PacketDriver::CaptureHeaderSize, '\0');
    // Little-endian: 500 is 0x01f4 and is stored as f4 01 00 00.
    for (int i = 0; i < 4; ++i)
        record[8 + i] = char(capturedLength >> (8 * i));
    record[16] = char(headerLength & 0xff);
    record[17] = char(headerLength >> 8);
    return record + frame;
}

// What the walk handed to its callback for one frame. The bytes are a deep copy, since the buffer
// walked over is gone once walk() returns.
struct Visit
{
    std::ptrdiff_t recordOffset;
    std::uint32_t length;
    QByteArray bytes;
};

// Walks an exactly sized copy of batch, so that a read past its end is a
// read past the allocation.
QList<Visit> walk(const QByteArray &batch, std::uint32_t size, int *returned = nullptr)
{
    // size may be smaller than the batch, in which case the rest is left out of the copy. It must
    // not be larger, or the copy itself would read past the batch.
    const std::vector<std::uint8_t> bytes(batch.constBegin(), batch.constBegin() + size);
    const std::uint8_t *begin = bytes.data();
    QList<Visit> visits;
    // The value returned by the walk is kept apart from the visits collected, so a test can check
    // that both agree.
    const int count = forEachCapturedFrame(begin, size, [&](const std::uint8_t *frame, std::uint32_t length) {
        // Inside the lambda a failed QVERIFY returns from the lambda only: the test is marked as
        // failed and this visit is not appended, but the walk goes on.
        QVERIFY(frame >= begin && frame + length <= begin + size);
        // Subtracting the header size from the frame pointer gives the start of the record. That
        // holds for records whose header length is the usual 20.
        visits.append({frame - begin - PacketDriver::CaptureHeaderSize, length,
                       QByteArray(reinterpret_cast<const char *>(frame), int(length))});
    });
    if (returned != nullptr)
        *returned = count;
    return visits;
}

} // namespace

class TestRawFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frames_data();
    void frames();

    void arpClaim_data();
    void arpClaim();
    void arpSender_data();
    void arpSender();

    void serialAndMacFields_data();
    void serialAndMacFields();

    void macFromText_data();
    void macFromText();

    void ipv4FromText_data();
    void ipv4FromText();

    void captureWalkVisitsEveryFrame();
    void captureWalkStopsSafely_data();
    void captureWalkStopsSafely();
    void captureRecordLayout();
    void capturedRecordWithTimestamp();

    void searchReply_data();
    void searchReply();

    void deviceIpReply_data();
    void deviceIpReply();
};

// The builders already run while the table is filled; frames() merely compares the two columns. A
// new frame type therefore needs just a row here.
void TestRawFrames::frames_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");

    const Ipv4Bytes ip{192, 168, 1, 50};
    const Ipv4Bytes mask{255, 255, 255, 0};
    const Ipv4Bytes gateway{192, 168, 1, 1};

    // The 18 header bytes are followed by 24 zeros.
    QTest::newRow("search: broadcast, 42 bytes")
        << buildSearch(Local) << padded(header("ffffffffffff", "021122334455", "ea01"), 42);
    QTest::newRow("search from a zero source")
        << buildSearch(MacBytes{}) << padded(header("ffffffffffff", "000000000000", "ea01"), 42);
    QTest::newRow("check online: 42 bytes to the card")
        << buildCheckOnline(Card, Local) << padded(header("001a2b3c4d5e", "021122334455", "ea03"), 42);
    QTest::newRow("device-IP query: 110 bytes to the card")
        << buildDeviceIpQuery(Card, Local) << padded(header("001a2b3c4d5e", "021122334455", "ea05"), 110);
    QTest::newRow("restore: 38 bytes to the card")
        << buildRestore(Card, Local) << padded(header("001a2b3c4d5e", "021122334455", "ea0b"), 38);

    // 4 + 17 + 1 + 64 + 10 is 96 bytes, 114 with the header. The MAC text starts at offset 22, the
    // serial number at 40 and the closing zeros at 104.
    const QByteArray serialAndMac = zeros(4) + QByteArray("02-aa-bb-cc-dd-ee") + zeros(1)
        + latin1Field("SN-0001", 64) + zeros(10);
    QTest::newRow("set serial number: 114 bytes, both fields")
        << buildSetSerialOrMac(0xEA19, Card, Local, QStringLiteral("02-aa-bb-cc-dd-ee"), QStringLiteral("SN-0001"))
        << header("001a2b3c4d5e", "021122334455", "ea19") + serialAndMac;
    QTest::newRow("set MAC: 114 bytes, both fields")
        << buildSetSerialOrMac(0xEA1A, Card, Local, QStringLiteral("02-aa-bb-cc-dd-ee"), QStringLiteral("SN-0001"))
        << header("001a2b3c4d5e", "021122334455", "ea1a") + serialAndMac;

    // The header and 46 zeros reach offset 64. Four zero bytes take the gateway's place there and
    // the 55 bytes follow at 68. The real addresses are passed in so that a builder that writes
    // them in DHCP mode fails.
    QTest::newRow("set network, DHCP: 92 bytes, 55 x 4 at 68, addresses ignored")
        << buildSetNetwork(false, ip, mask, gateway, Card, Local)
        << padded(header("001a2b3c4d5e", "021122334455", "ea07") + zeros(46) + zeros(4) + hex("55555555"), 92);
    // In fixed mode the gateway comes first, at 64, then four ff bytes at 68, the address at 72
    // and the mask at 76. Zeros fill the frame from 80 to 92.
    QTest::newRow("set network, fixed 192.168.1.50/255.255.255.0 via 192.168.1.1")
        << buildSetNetwork(true, ip, mask, gateway, Card, Local)
        << padded(header("001a2b3c4d5e", "021122334455", "ea07") + zeros(46)
                      + hex("c0a80101ffffffffc0a80132ffffff00"),
                  92);
    // Written out from RFC 826/5227: Ethernet, IPv4, sizes 6 and 4, request,
    // sender MAC, sender address 0.0.0.0, target MAC zero, target address.
    QTest::newRow("ARP probe for 192.168.1.50: 42 bytes, broadcast")
        << buildArpProbe(ip, Local)
        << hex("ffffffffffff" "021122334455" "0806" "0001" "0800" "06" "04" "0001" "021122334455" "00000000"
               "000000000000" "c0a80132");
}

// Each row but the last starts from one valid ARP reply and changes a single property. Offsets in
// that frame: protocol type 16, operation 20, sender MAC 22, sender address 28, target MAC 32,
// target address 38.
void TestRawFrames::arpClaim_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("claimed");

    // sender 02-4e-4b-00-00-09 at 192.168.1.50, answering 02-11-22-33-44-55
    const QByteArray reply = hex("021122334455" "024e4b000009" "0806" "0001" "0800" "0604" "0002"
                                 "024e4b000009" "c0a80132" "021122334455" "00000000");
    QTest::newRow("reply from the holder") << reply << true;
    QByteArray gratuitous = reply;
    // Byte 21 is the low byte of the operation, where 1 is a request and 2 a reply. Both count as
    // a claim, since the sender fields name the holder either way.
    gratuitous[21] = 1;
    QTest::newRow("request from the holder (announcement)") << gratuitous << true;
    QByteArray other = reply;
    other[31] = char(0x33);
    QTest::newRow("reply for another address") << other << false;
    QByteArray ipv6 = reply;
    // Bytes 16 and 17 hold the protocol type, which changes from 0800 to 86dd. The Ethernet type
    // at 12 still says ARP.
    ipv6[16] = char(0x86);
    ipv6[17] = char(0xdd);
    QTest::newRow("not IPv4") << ipv6 << false;
    QByteArray unknownOp = reply;
    unknownOp[21] = 3;
    QTest::newRow("other operation") << unknownOp << false;
    // The sender address occupies bytes 28 to 31, so 30 bytes end in the middle of it.
    QTest::newRow("cut before the sender address") << reply.left(30) << false;
    // A card frame has the ARP Ethernet type too, but carries its opcode ea02 in the place of the
    // protocol type 0800.
    QTest::newRow("card frame") << padded(header("ffffffffffff", "024e4b000009", "ea02"), 230) << false;
}

void TestRawFrames::arpClaim()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, claimed);
    const auto claim = arpClaimOf(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                  std::uint32_t(frame.size()), Ipv4Bytes{192, 168, 1, 50});
    // QCOMPARE leaves the function on a mismatch, so the dereference below is reached only with a
    // value present.
    QCOMPARE(claim.has_value(), claimed);
    if (claimed)
        QCOMPARE(macBytesToText(claim->data()), QStringLiteral("02-4e-4b-00-00-09"));
}

void TestRawFrames::arpSender_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("sender");   // "MAC address"; empty: none

    const QByteArray request = hex("ffffffffffff" "024e4b000009" "0806" "0001" "0800" "0604" "0001"
                                   "024e4b000009" "c0a80132" "000000000000" "c0a80101");
    // The request with the byte at offset set to value.
    const auto changed = [&request](int offset, char value) {
        QByteArray bytes = request;
        bytes[offset] = value;
        return bytes;
    };
    const QString sender = QStringLiteral("02-4e-4b-00-00-09 192.168.1.50");
    QTest::newRow("request") << request << sender;
    QTest::newRow("reply") << changed(21, 2) << sender;
    // The sender in the ARP body, not the frame's source: a proxy may differ.
    QTest::newRow("the body's sender") << changed(11, char(0x77)) << sender;
    QTest::newRow("probe: no sender address")
        << buildArpProbe({192, 168, 1, 50}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}) << "02-11-22-33-44-55 0.0.0.0";
    QTest::newRow("not Ethernet") << changed(15, 6) << "";
    QTest::newRow("MAC of eight bytes") << changed(18, 8) << "";
    QTest::newRow("not IPv4") << changed(16, char(0x86)) << "";
    QTest::newRow("RARP request") << changed(21, 3) << "";
    QTest::newRow("cut in the sender address") << request.left(31) << "";
    QTest::newRow("card frame") << padded(header("ffffffffffff", "024e4b000009", "ea01"), 42) << "";
}

void TestRawFrames::arpSender()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, sender);
    const auto found = arpSenderOf(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                   std::uint32_t(frame.size()));
    QCOMPARE(found ? macBytesToText(found->mac.data()) + u' ' + ipv4BytesToText(found->ip.data()) : QString(),
             sender);
}

void TestRawFrames::frames()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex so that a failure prints readable bytes.
    QCOMPARE(built.toHex(' '), expected.toHex(' '));
}

// Each row fills one of the two texts and leaves the other empty, which also pins that an empty
// text gives a field of zeros.
void TestRawFrames::serialAndMacFields_data()
{
    QTest::addColumn<QString>("newMac");
    QTest::addColumn<QString>("newSerialNo");
    QTest::addColumn<QByteArray>("macField");     // bytes 22..39
    QTest::addColumn<QByteArray>("serialField");  // bytes 40..103

    const QString mac = QStringLiteral("02-aa-bb-cc-dd-ee");
    const QByteArray macBytes = QByteArray("02-aa-bb-cc-dd-ee") + zeros(1);

    QTest::newRow("MAC of 17 characters") << mac << QString() << macBytes << zeros(64);
    // The MAC text is written only at exactly 17 characters. One fewer or one more leaves all 18
    // bytes zero instead of a partial address.
    QTest::newRow("MAC of 16 characters: left zero") << mac.left(16) << QString() << zeros(18) << zeros(64);
    QTest::newRow("MAC of 18 characters: left zero") << mac + QLatin1Char('f') << QString() << zeros(18)
                                                     << zeros(64);
    // U+20AC counts as one character, so the length is still 17 and the field is written. The two
    // zeros expected at the end are the replaced character and the byte after the text.
    QTest::newRow("MAC character above 255 written as 0")
        << QStringLiteral("02-aa-bb-cc-dd-e") + QChar(0x20ac) << QString()
        << QByteArray("02-aa-bb-cc-dd-e") + zeros(2) << zeros(64);
    // U+00E9 fits in one byte and stays e9. The \xe9 escape ends its literal because a hex digit
    // right behind it would be read as part of the escape.
    QTest::newRow("Latin-1 MAC character kept")
        << QStringLiteral("02-aa-bb-cc-dd-e") + QChar(0xe9) << QString()
        << QByteArray("02-aa-bb-cc-dd-e\xe9") + zeros(1) << zeros(64);

    const QString serial70 = QString(70, QLatin1Char('7'));
    // The 64 digits fill the field completely, so no NUL follows the serial number.
    QTest::newRow("serial of 70 characters capped at 64")
        << QString() << serial70 << zeros(18) << QByteArray(64, '7');
    QTest::newRow("serial of 10 characters padded with NUL")
        << QString() << QStringLiteral("0123456789") << zeros(18) << latin1Field("0123456789", 64);
    // The replaced character becomes a NUL in the middle and the C after it is kept. The expected
    // bytes need the explicit length 4, as QByteArray would otherwise stop at that NUL.
    QTest::newRow("serial character above 255 written as 0")
        << QString() << QStringLiteral("AB") + QChar(0x4e2d) + QStringLiteral("C") << zeros(18)
        << latin1Field(QByteArray("AB\0C", 4), 64);
}

void TestRawFrames::serialAndMacFields()
{
    QFETCH(QString, newMac);
    QFETCH(QString, newSerialNo);
    QFETCH(QByteArray, macField);
    QFETCH(QByteArray, serialField);

    // One opcode is enough here; frames_data() covers the same layout for 0xEA1A.
    const QByteArray frame = buildSetSerialOrMac(0xEA19, Card, Local, newMac, newSerialNo);
    QCOMPARE(frame.size(), SetSerialOrMacSize);
    QCOMPARE(frame.left(18).toHex(), header("001a2b3c4d5e", "021122334455", "ea19").toHex());
    // Together with the checks around it this covers the frame without gaps: 0 to 17, 18 to 21, 22
    // to 39, 40 to 103, and 104 to the end.
    QCOMPARE(frame.mid(18, 4), zeros(4));
    QCOMPARE(frame.mid(22, 18).toHex(' '), macField.toHex(' '));
    QCOMPARE(frame.mid(40, 64).toHex(' '), serialField.toHex(' '));
    QCOMPARE(frame.mid(104), zeros(10));
}

// The rows pin a lenient parser: at least six parts separated by hyphens are required, but the
// content of a part does not make the text invalid.
void TestRawFrames::macFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("six parts") << QStringLiteral("00-1a-2b-3c-4d-5e") << true << hex("001a2b3c4d5e");
    QTest::newRow("upper case") << QStringLiteral("00-1A-2B-3C-4D-5E") << true << hex("001a2b3c4d5e");
    QTest::newRow("more than six parts: the first six")
        << QStringLiteral("01-02-03-04-05-06-07") << true << hex("010203040506");
    // 0x1ff is cut to its low byte ff, and single digits such as 2 are read as 02.
    QTest::newRow("wide part: low byte") << QStringLiteral("1ff-2-3-4-5-6") << true << hex("ff0203040506");
    QTest::newRow("not hexadecimal: 0") << QStringLiteral("zz-02-03-04-05-06") << true << hex("000203040506");
    // Five hyphens separate six empty parts, and an empty part reads as 0.
    QTest::newRow("six empty parts") << QStringLiteral("-----") << true << hex("000000000000");
    QTest::newRow("five parts: none") << QStringLiteral("00-1a-2b-3c-4d") << false << QByteArray();
    // Without a hyphen the whole text is a single part, too few for an address.
    QTest::newRow("colon separated: none") << QStringLiteral("00:1a:2b:3c:4d:5e") << false << QByteArray();
    QTest::newRow("empty: none") << QString() << false << QByteArray();
}

void TestRawFrames::macFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, expected);

    // The qualification is needed: inside the class the plain name finds the test slot
    // macFromText(), which hides the function from the namespace.
    const std::optional<MacBytes> mac = RawFrames::macFromText(text);
    QCOMPARE(mac.has_value(), valid);
    if (valid)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(mac->data()), 6).toHex(), expected.toHex());
}

void TestRawFrames::ipv4FromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("four parts") << QStringLiteral("192.168.1.50") << true << hex("c0a80132");
    // 300 is 0x12c, so 2c remains; -1 becomes ff.
    QTest::newRow("low bytes: 300 and -1") << QStringLiteral("300.-1.0.1") << true << hex("2cff0001");
    QTest::newRow("not a number: 0") << QStringLiteral("a.1.2.3") << true << hex("00010203");
    QTest::newRow("five parts: the first four") << QStringLiteral("1.2.3.4.5") << true << hex("01020304");
    // Three dots separate four empty parts, each of which reads as 0.
    QTest::newRow("four empty parts") << QStringLiteral("...") << true << hex("00000000");
    QTest::newRow("three parts: none") << QStringLiteral("192.168.1") << false << QByteArray();
    QTest::newRow("empty: none") << QString() << false << QByteArray();
}

void TestRawFrames::ipv4FromText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, expected);

    // Qualified because the slot of the same name would be found first.
    const std::optional<Ipv4Bytes> octets = RawFrames::ipv4FromText(text);
    QCOMPARE(octets.has_value(), valid);
    if (valid)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(octets->data()), 4).toHex(), expected.toHex());
}

void TestRawFrames::captureWalkVisitsEveryFrame()
{
    // Lengths 60 and 42 cover both alignment cases: 20 + 60 is already a multiple of 4, while 20 +
    // 42 needs two bytes of padding. The walk must skip that padding to find the third record.
    const QByteArray first = searchReplyFrame(60);
    const QByteArray second = buildSearch(Local);
    const QByteArray third = searchReplyFrame(110);
    QByteArray batch;
    appendCaptureRecord(batch, first, 60);
    appendCaptureRecord(batch, second, 42);
    appendCaptureRecord(batch, third, 110);

    int returned = 0;
    const QList<Visit> visits = walk(batch, std::uint32_t(batch.size()), &returned);
    QCOMPARE(returned, 3);
    QCOMPARE(visits.size(), 3);
    QCOMPARE(visits.at(0).recordOffset, 0);
    QCOMPARE(visits.at(1).recordOffset, 80);     // 20 + 60
    QCOMPARE(visits.at(2).recordOffset, 144);    // 80 + 20 + 42, rounded up to 4
    QCOMPARE(visits.at(0).bytes, first);
    QCOMPARE(visits.at(1).bytes, second);
    QCOMPARE(visits.at(2).bytes, third);
    for (const Visit &visit : visits)
        QCOMPARE(visit.recordOffset % 4, 0);
}

// The size column is the number of bytes the walk is told about, which can be less than the batch
// holds. The lengths column lists the frames expected before the walk ends.
void TestRawFrames::captureWalkStopsSafely_data()
{
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<std::uint32_t>>("lengths");

    QByteArray good;
    // 20 + 42 is 62, padded to 64, so a record appended behind this one starts aligned.
    appendCaptureRecord(good, searchReplyFrame(42), 42);   // 64 bytes, aligned
    const QByteArray thirty = searchReplyFrame(30);

    QTest::newRow("empty batch") << QByteArray() << 0 << QList<std::uint32_t>{};
    QTest::newRow("shorter than a header") << good.left(10) << 10 << QList<std::uint32_t>{};
    // Only 12 of the 20 header bytes are left after the first record, so the walk ends there with
    // one frame.
    QTest::newRow("cut inside the second header")
        << good + good.left(12) << int(good.size()) + 12 << QList<std::uint32_t>{42};
    // The size ends after the 30 frame bytes, at 64 + 50 = 114. The claimed 500 is cut to the 30
    // that exist, and the last good record lies beyond the size.
    QTest::newRow("captured length runs past the batch: frame cut, walk ends")
        << good + rawRecord(500, 20, thirty) + good << int(good.size()) + 50 << QList<std::uint32_t>{42, 30};
    // Added to the header length in 32 bits this value would wrap: 20 + 0xffffffff is 19. A bounds
    // check written as that sum would pass, so the row expects the cut to 30 instead.
    QTest::newRow("captured length 0xFFFFFFFF")
        << rawRecord(0xffffffffu, 20, thirty) + good << 50 << QList<std::uint32_t>{30};
    // The good record behind it lies within the size but is not visited: a header length below 20
    // ends the walk, rather than being replaced by the usual one.
    QTest::newRow("header length 0 ends the walk")
        << rawRecord(30, 0, thirty) + good << 50 + int(good.size()) << QList<std::uint32_t>{};
    QTest::newRow("header length 17 ends the walk")
        << good + rawRecord(30, 17, thirty) << int(good.size()) + 50 << QList<std::uint32_t>{42};
    // 0xffff is 65535, far beyond the 50 bytes left, so no frame start can be derived from it.
    QTest::newRow("header length past the batch")
        << good + rawRecord(30, 0xffff, thirty) << int(good.size()) + 50 << QList<std::uint32_t>{42};
    // An empty frame is still visited and counted, with length 0, and the next record is found 20
    // bytes on.
    QTest::newRow("captured length 0 moves on")
        << rawRecord(0, 20, QByteArray()) + good << 20 + int(good.size()) << QList<std::uint32_t>{0, 42};
}

void TestRawFrames::captureWalkStopsSafely()
{
    QFETCH(QByteArray, batch);
    QFETCH(int, size);
    QFETCH(QList<std::uint32_t>, lengths);

    // Guards the precondition of walk(), since the sizes in the table are worked out by hand.
    QVERIFY(size <= batch.size());
    // No row expects -1, so a count that is not filled in cannot match by chance.
    int returned = -1;
    const QList<Visit> visits = walk(batch, std::uint32_t(size), &returned);
    QCOMPARE(returned, int(lengths.size()));
    QList<std::uint32_t> seen;
    for (const Visit &visit : visits)
        seen.append(visit.length);
    QCOMPARE(seen, lengths);
}

void TestRawFrames::captureRecordLayout()
{
    // 61 bytes on the wire against 45 captured give the two length fields different values, 0x3d
    // and 0x2d, so an exchange of them shows.
    const QByteArray frame = searchReplyFrame(61);
    QByteArray batch;
    appendCaptureRecord(batch, frame, 45);   // a snap length cuts it

    QCOMPARE(batch.size(), 68);               // 20 + 45, padded to 4
    QCOMPARE(batch.mid(8, 4).toHex(), QByteArray("2d000000"));     // captured length, LE
    QCOMPARE(batch.mid(12, 4).toHex(), QByteArray("3d000000"));    // wire length, LE
    QCOMPARE(batch.mid(16, 2).toHex(), QByteArray("1400"));        // header length, LE
    QCOMPARE(batch.mid(20, 45), frame.left(45));
    QCOMPARE(batch.mid(65), zeros(3));

    // Walking the record back must give 45 bytes, neither the wire length of 61 nor the three
    // padding bytes.
    const QList<Visit> visits = walk(batch, std::uint32_t(batch.size()));
    QCOMPARE(visits.size(), 1);
    QCOMPARE(visits.at(0).bytes, frame.left(45));
}

// The record as a capture backend writes it into a receive buffer: with the
// capture's time, the whole record overwritten, padding included.
void TestRawFrames::capturedRecordWithTimestamp()
{
    const QByteArray frame = searchReplyFrame(42);
    QByteArray buffer(80, '\xee');
    const std::uint32_t size = CaptureRecord::write(reinterpret_cast<std::uint8_t *>(buffer.data()),
                                                    reinterpret_cast<const std::uint8_t *>(frame.constData()), 41,
                                                    60, 0x01020304, 0x000a0b0c);
    QCOMPARE(size, 64u);                     // 20 + 41, padded to 4
    QCOMPARE(size, CaptureRecord::size(41));
    QCOMPARE(buffer.left(4).toHex(), QByteArray("04030201"));     // seconds, LE
    QCOMPARE(buffer.mid(4, 4).toHex(), QByteArray("0c0b0a00"));   // microseconds, LE
    QCOMPARE(buffer.mid(8, 4).toHex(), QByteArray("29000000"));   // captured length
    QCOMPARE(buffer.mid(12, 4).toHex(), QByteArray("3c000000"));  // wire length
    QCOMPARE(buffer.mid(16, 4).toHex(), QByteArray("14000000"));  // header length, then zero
    QCOMPARE(buffer.mid(20, 41), frame.left(41));
    QCOMPARE(buffer.mid(61, 3), zeros(3));
    QCOMPARE(buffer.mid(64), QByteArray(16, '\xee'));             // nothing past the record

    const QList<Visit> visits = walk(buffer.left(int(size)), size);
    QCOMPARE(visits.size(), 1);
    QCOMPARE(visits.at(0).bytes, frame.left(41));
}

// A reply always yields a record of 230 bytes: longer frames are cut and shorter ones filled with
// zeros, as long as the 18 header bytes are there.
void TestRawFrames::searchReply_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("isReply");
    QTest::addColumn<QByteArray>("record");

    const QByteArray full = searchReplyFrame(230);
    QTest::newRow("230 bytes") << full << true << full;
    QTest::newRow("longer: the first 230") << searchReplyFrame(300) << true << searchReplyFrame(300).left(230);
    QTest::newRow("60 bytes: zero-filled") << searchReplyFrame(60) << true << padded(searchReplyFrame(60), 230);
    QTest::newRow("header only") << searchReplyFrame(18) << true << padded(searchReplyFrame(18), 230);
    // One byte short of the header, so the low byte of the opcode is missing.
    QTest::newRow("17 bytes: none") << searchReplyFrame(17) << false << QByteArray();
    QByteArray otherType = full;
    // Turns the Ethernet type 0806 into 0800 and leaves the opcode valid.
    otherType[13] = 0x00;
    QTest::newRow("IPv4 ethertype: none") << otherType << false << QByteArray();
    QByteArray otherCode = full;
    // Turns the opcode ea02 into ea04, so the Ethernet type alone is not enough to be accepted.
    otherCode[17] = 0x04;
    QTest::newRow("check-online reply: none") << otherCode << false << QByteArray();
}

void TestRawFrames::searchReply()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, isReply);
    QFETCH(QByteArray, record);

    // An exactly sized copy, as in walk(), so that reading beyond a short frame leaves the
    // allocation.
    const std::vector<std::uint8_t> bytes(frame.constBegin(), frame.constEnd());
    const std::optional<recARP> reply = RawFrames::searchReply(bytes.data(), std::uint32_t(bytes.size()));
    QCOMPARE(reply.has_value(), isReply);
    if (isReply)
        QCOMPARE(reply->toByteArray().toHex(' '), record.toHex(' '));
}

void TestRawFrames::deviceIpReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("gateway");
    QTest::addColumn<QByteArray>("ip");
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("webPort");
    QTest::addColumn<QByteArray>("reservedWord");

    // From offset 64 on: gateway, four ff bytes, address, mask, then two words with their bytes in
    // swapped order. 90 1f has to arrive in the record as 1f 90, which is 8080, and 34 12 as 12
    // 34.
    const QByteArray fields = hex("c0a80101") + hex("ffffffff") + hex("c0a80177") + hex("ffffff00") + hex("901f3412");
    const QByteArray reply = padded(header("021122334455", "001a2b3c4d5e", "ea06") + zeros(46) + fields, 110);
    QTest::newRow("110 bytes: 80-83 exchanged pairwise")
        << reply << hex("c0a80101") << hex("c0a80177") << hex("ffffff00") << hex("1f90") << hex("1234");
    // The frame ends just before the two words, so they are written as zero.
    QTest::newRow("cut at 80: port and word zero")
        << reply.left(80) << hex("c0a80101") << hex("c0a80177") << hex("ffffff00") << hex("0000") << hex("0000");
    // The gateway at 64 to 67 survives the cut, while the address at 72 and the mask at 76 are
    // gone. They are expected as zero, not as the values the record held before.
    QTest::newRow("cut at 70: address and mask zero")
        << reply.left(70) << hex("c0a80101") << hex("00000000") << hex("00000000") << hex("0000") << hex("0000");
}

void TestRawFrames::deviceIpReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, gateway);
    QFETCH(QByteArray, ip);
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, webPort);
    QFETCH(QByteArray, reservedWord);

    // The filler is nonzero at the offsets that the reply overwrites, so a field left alone is
    // told apart from one set to zero.
    const QByteArray original = searchReplyFrame(230, 0);
    recARP record(original);
    const std::vector<std::uint8_t> bytes(reply.constBegin(), reply.constEnd());
    applyDeviceIpReply(record, bytes.data(), std::uint32_t(bytes.size()));

    const QByteArray after = record.toByteArray();
    // Offsets move from reply to record: gateway 64 to 122, address 72 to 114, mask 76 to 118, and
    // the two words from 80 and 82 to 104 and 106.
    QCOMPARE(after.mid(122, 4).toHex(), gateway.toHex());
    QCOMPARE(after.mid(114, 4).toHex(), ip.toHex());
    QCOMPARE(after.mid(118, 4).toHex(), mask.toHex());
    QCOMPARE(after.mid(104, 2).toHex(), webPort.toHex());
    QCOMPARE(after.mid(106, 2).toHex(), reservedWord.toHex());
    // Nothing else of the search reply changes.
    QCOMPARE(after.left(104), original.left(104));
    // The unchanged ranges skip just 104 to 107 and 114 to 125, the bytes checked above.
    QCOMPARE(after.mid(108, 6), original.mid(108, 6));
    QCOMPARE(after.mid(126), original.mid(126));
}

// Creates no application object, so tests added here cannot rely on an event loop or on anything
// else that needs QCoreApplication.
QTEST_APPLESS_MAIN(TestRawFrames)
#include "tst_rawframes.moc"
