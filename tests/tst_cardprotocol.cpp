// The simulated card's answers, byte for byte, without any socket.

#include "tools/cardsim/cardplant.h"
#include "tools/cardsim/cardprotocol.h"
#include "tools/cardsim/cardsimoptions.h"
#include "tools/cardsim/cardstate.h"
#include "protocol/deviceinfo.h"
#include "protocol/framecodec.h"

#include <QtTest>

using FrameCodec::MacBytes;

namespace {

// Sends hand-built request frames to a simulated card and compares its replies and its changed
// state with expected bytes. Most frames come from request() and the helpers around it, which
// write the offsets out themselves, so an error shared by the program's own builders and parser
// would still show. A slot makes a card with sampleCard(), passes a frame to
// CardProtocol::handleRequest(), which answers with a frame or with nothing, and then inspects
// both reply and card. Where no answer is due, snapshot() taken before and after proves that
// nothing changed. The last two slots do the same for a plant of several cards found by address or
// MAC.
const MacBytes CardMac{0x02, 0x4e, 0x4b, 0x00, 0x00, 0x07};
const MacBytes OtherMac{0x02, 0x4e, 0x4b, 0x00, 0x00, 0x08};
const MacBytes Requester{0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
const MacBytes SearchMac{0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
const MacBytes Broadcast{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const MacBytes NoMac{};
const QString CardMacText = QStringLiteral("02-4e-4b-00-00-07");

// Gives each test its own card, so that changes made by one request do not reach the next row. The
// kind is set ahead of the serial text because it decides which of the two serial fields is in
// use: 1 means the long one, while the other kinds tested use the short one.
CardState sampleCard(quint8 serialKind = 1)
{
    CardState card;
    card.mac = CardMac;
    card.ip = {127, 0, 0, 17};
    card.mask = {255, 0, 0, 0};
    card.gateway = {127, 0, 0, 1};
    card.addressMode = CardState::ModeFixed;
    card.serialKind = serialKind;
    card.setSerialText(QStringLiteral("NK000007"));
    card.hardwareVersion = QStringLiteral("HW1.0");
    card.softVersion = QStringLiteral("V1.0.0");
    card.webPort = 8080;
    card.rememberInitialNetwork();
    return card;
}

// Everything the card could change, as bytes.
QByteArray snapshot(const CardState &card)
{
    // The search reply carries the current settings but not the remembered start network, which is
    // why the initial values are appended by hand. Without them a request that altered just those
    // would look harmless.
    QByteArray bytes = card.searchReply().toByteArray();
    for (const auto &octets : {card.initialIp, card.initialMask, card.initialGateway})
        bytes.append(reinterpret_cast<const char *>(octets.data()), 4);
    bytes.append(char(card.initialAddressMode));
    return bytes;
}

// Overwrites as many bytes as it is given, so the frame keeps its length as long as the field fits
// inside it. Empty input changes nothing and leaves the zeros in place, which the restore test
// uses for its DHCP request.
void put(QByteArray &frame, int offset, const QByteArray &bytes)
{
    frame.replace(offset, bytes.size(), bytes);
}

// The length is passed explicitly because these arrays may hold zero bytes, at which a plain C
// string would end. The result is a copy and does not depend on the array's lifetime.
template <std::size_t N>
QByteArray bytesOf(const std::array<std::uint8_t, N> &array)
{
    return QByteArray(reinterpret_cast<const char *>(array.data()), int(N));
}

// A request written out by hand, independent of the program's builders.
QByteArray request(quint16 opcode, int size, const MacBytes &destination, const MacBytes &source = Requester)
{
    // Starting from zeros means that any field not written later is zero, which is also what the
    // short replies are expected to have as their body.
    QByteArray frame(size, '\0');
    put(frame, 0, bytesOf(destination));
    put(frame, 6, bytesOf(source));
    // Bytes 12 and 13 are the ARP EtherType 0806 and bytes 14 and 15 the hardware type 0001. A
    // card ignores a frame where either differs, as foreignFrame checks.
    put(frame, 12, QByteArray::fromHex("08060001"));
    // The code is big-endian: 0xEA1A puts ea at byte 16 and 1a at byte 17.
    frame[16] = char(opcode >> 8);
    frame[17] = char(opcode & 0xff);
    return frame;
}

// The argument order is not the order in the frame, where the gateway comes first, at 64, then the
// mode at 68, the address at 72 and the mask at 76. The last field ends at byte 80, the shortest
// length at which the card answers this request.
QByteArray setNetworkRequest(const MacBytes &destination, const QByteArray &mode, const QByteArray &gateway,
                             const QByteArray &ip, const QByteArray &mask)
{
    QByteArray frame = request(FrameCodec::SetDeviceIpRequest, FrameCodec::SetDeviceIpRequestSize, destination);
    put(frame, 64, gateway);
    put(frame, 68, mode);
    put(frame, 72, ip);
    put(frame, 76, mask);
    return frame;
}

// A well-formed request of each code the card answers.
QByteArray validRequest(quint16 opcode, const MacBytes &destination)
{
    // The opcode is a plain number, so a code without a case falls out of the switch and yields an
    // empty frame.
    switch (opcode) {
    case FrameCodec::SearchRequest:
        return request(opcode, FrameCodec::SearchRequestSize, destination);
    case FrameCodec::CheckOnlineRequest:
        return request(opcode, FrameCodec::CheckOnlineRequestSize, destination);
    case FrameCodec::RestoreRequest:
        return request(opcode, FrameCodec::RestoreRequestSize, destination);
    case FrameCodec::SetDeviceIpRequest:
        return setNetworkRequest(destination, QByteArray(4, char(0xff)), QByteArray::fromHex("0a000001"),
                                 QByteArray::fromHex("0a000032"), QByteArray::fromHex("ffffff00"));
    case FrameCodec::SetSerialNoRequest: {
        QByteArray frame = request(opcode, FrameCodec::SetSerialNoRequestSize, destination);
        // The serial field starts at 40 and is 64 bytes long, so the card needs 104 bytes; the
        // rest of the field stays zero after the text.
        put(frame, 40, "NEW-SERIAL");
        return frame;
    }
    case FrameCodec::SetMacRequest: {
        QByteArray frame = request(opcode, FrameCodec::SetMacRequestSize, destination);
        // The new MAC is sent as text, 17 characters at offset 22 in a field of 18, which ends at
        // byte 40.
        put(frame, 22, "00-1a-2b-3c-4d-5e");
        return frame;
    }
    }
    return {};
}

// Every reply but the search reply: 42 bytes, back to the requester, from the
// card, code plus one, zero body.
void verifyShortReply(const std::optional<QByteArray> &reply, const CardState &card, quint16 requestCode)
{
    // Keeps the dereference below from touching an empty optional. A failed check here leaves just
    // this helper, and the calling slot goes on.
    QVERIFY(reply.has_value());
    // The sender is read from the card as it is after the request, and the request's own source
    // becomes the destination.
    QByteArray expected = request(quint16(requestCode + 1), CardProtocol::ShortReplySize, Requester, card.mac);
    QCOMPARE(reply->toHex(), expected.toHex());
}

} // namespace

class tst_CardProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchReplyLayout_data();
    void searchReplyLayout();
    void addressing_data();
    void addressing();
    void setNetwork_data();
    void setNetwork();
    void restoreBringsBackStartNetwork();
    void serialNumber_data();
    void serialNumber();
    void macAddress_data();
    void macAddress();
    void truncatedRequest_data();
    void truncatedRequest();
    void foreignFrame_data();
    void foreignFrame();
    void ignoredCommands_data();
    void ignoredCommands();
    void muteFollowUps_data();
    void muteFollowUps();
    void plantFromOptions();
    void plantAtOneAddress();
    void plantFollowsNewAddressAndMac();
    void silenceAndMoveOptions_data();
    void silenceAndMoveOptions();
    void plantSilencesAndMovesCards();
};

void tst_CardProtocol::searchReplyLayout_data()
{
    // The kind selects both the place and the width of the serial: offset 166 with 64 bytes for
    // kind 1, offset 84 with 20 bytes for the other kinds listed.
    QTest::addColumn<int>("serialKind");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("serialOffset");
    QTest::addColumn<int>("serialField");

    QTest::newRow("kind 1: long field") << 1 << QStringLiteral("NK000007") << 166 << 64;
    QTest::newRow("kind 0: short field") << 0 << QStringLiteral("NK000007") << 84 << 20;
    // A kind that is neither 0 nor 1 falls back to the short field, while its value is still sent
    // unchanged in byte 108.
    QTest::newRow("kind 7: short field") << 7 << QStringLiteral("S7") << 84 << 20;
    QTest::newRow("long field full") << 1 << QString(64, QLatin1Char('L')) << 166 << 64;
    QTest::newRow("short field full") << 0 << QString(20, QLatin1Char('S')) << 84 << 20;
    // 25 characters do not fit the short field. They must be cut to 20, because the web port
    // follows directly at 84 + 20 = 104.
    QTest::newRow("short field cut") << 0 << QString(25, QLatin1Char('C')) << 84 << 20;
}

void tst_CardProtocol::searchReplyLayout()
{
    QFETCH(int, serialKind);
    QFETCH(QString, serial);
    QFETCH(int, serialOffset);
    QFETCH(int, serialField);

    CardState card = sampleCard(quint8(serialKind));
    // sampleCard() has already filled in a serial. Both fields are cleared so that the reply can
    // hold nothing but the text of this row.
    card.shortSerial.clear();
    card.longSerial.clear();
    card.setSerialText(serial);

    // The long serial field fills the frame to its end, 166 + 64 = 230, so a full 64-character
    // serial has no terminating zero.
    QByteArray expected(230, '\0');
    put(expected, 0, bytesOf(Requester));
    put(expected, 6, bytesOf(CardMac));
    put(expected, 12, QByteArray::fromHex("08060001ea02"));
    put(expected, 52, "HW1.0");
    put(expected, 68, "V1.0.0");
    // left() repeats the cut the card has to make; a shorter serial leaves the rest of its field
    // zero.
    put(expected, serialOffset, serial.left(serialField).toLatin1());
    put(expected, 104, QByteArray::fromHex("1f90")); // 8080, big-endian
    expected[108] = char(serialKind);
    // The address mode as a single byte, 0xff for fixed. In a set-network request the same mode
    // takes four bytes.
    expected[109] = char(0xff);
    put(expected, 114, QByteArray::fromHex("7f000011"));
    put(expected, 118, QByteArray::fromHex("ff000000"));
    put(expected, 122, QByteArray::fromHex("7f000001"));

    const std::optional<QByteArray> reply =
        CardProtocol::handleRequest(card, validRequest(FrameCodec::SearchRequest, SearchMac));
    QVERIFY(reply.has_value());
    QCOMPARE(reply->toHex(), expected.toHex());

    // The program's own record reads it back.
    const recARP record(*reply);
    // Reading the reply back with the program's own record shows that both sides agree on the
    // layout, including a serial that fills its field without a terminator.
    QCOMPARE(record.serialText(), serial.left(serialField));
    QCOMPARE(record.macText(), CardMacText);
    QCOMPARE(record.ipText(), QStringLiteral("127.0.0.17"));
    QCOMPARE(record.webPortValue(), quint16(8080));
}

void tst_CardProtocol::addressing_data()
{
    QTest::addColumn<int>("opcode");
    QTest::addColumn<MacBytes>("destination");
    QTest::addColumn<bool>("answered");

    // These four codes follow one addressing rule, so the loop below makes the same five rows for
    // each: the card's own MAC and broadcast are answered, the other three destinations are not.
    const struct {
        const char *name;
        quint16 opcode;
    } codes[] = {
        {"check online", FrameCodec::CheckOnlineRequest},
        {"restore", FrameCodec::RestoreRequest},
        {"serial", FrameCodec::SetSerialNoRequest},
        {"mac", FrameCodec::SetMacRequest},
    };
    QTest::newRow("search to 01s") << int(FrameCodec::SearchRequest) << SearchMac << true;
    QTest::newRow("search to broadcast") << int(FrameCodec::SearchRequest) << Broadcast << true;
    // A search is answered when sent to 01-01-01-01-01-01 or to broadcast, and ignored even when
    // it names the card's own MAC.
    QTest::newRow("search to card MAC") << int(FrameCodec::SearchRequest) << CardMac << false;
    QTest::newRow("search to zero") << int(FrameCodec::SearchRequest) << NoMac << false;
    // Setting the network goes by yet another rule: a zero destination or the card's MAC is
    // accepted, while broadcast is not, so one frame cannot give several cards the same address
    // that way.
    QTest::newRow("set network to zero") << int(FrameCodec::SetDeviceIpRequest) << NoMac << true;
    QTest::newRow("set network to card MAC") << int(FrameCodec::SetDeviceIpRequest) << CardMac << true;
    QTest::newRow("set network to broadcast") << int(FrameCodec::SetDeviceIpRequest) << Broadcast << false;
    QTest::newRow("set network to other MAC") << int(FrameCodec::SetDeviceIpRequest) << OtherMac << false;
    for (const auto &code : codes) {
        QTest::addRow("%s to card MAC", code.name) << int(code.opcode) << CardMac << true;
        QTest::addRow("%s to broadcast", code.name) << int(code.opcode) << Broadcast << true;
        QTest::addRow("%s to other MAC", code.name) << int(code.opcode) << OtherMac << false;
        QTest::addRow("%s to zero", code.name) << int(code.opcode) << NoMac << false;
        QTest::addRow("%s to 01s", code.name) << int(code.opcode) << SearchMac << false;
    }
}

void tst_CardProtocol::addressing()
{
    QFETCH(int, opcode);
    QFETCH(MacBytes, destination);
    QFETCH(bool, answered);

    CardState card = sampleCard();
    // Taken before the call, because handleRequest() changes the card in place.
    const QByteArray before = snapshot(card);
    const std::optional<QByteArray> reply = CardProtocol::handleRequest(card, validRequest(quint16(opcode), destination));
    QCOMPARE(reply.has_value(), answered);
    if (!answered) {
        // An unanswered request must also have had no effect; a missing reply alone would not show
        // that.
        QCOMPARE(snapshot(card).toHex(), before.toHex());
        return;
    }
    // The card's MAC is read after the request, so for a MAC change the reply has to come from the
    // new address already.
    QCOMPARE(reply->left(12).toHex(), (bytesOf(Requester) + bytesOf(card.mac)).toHex());
    // The casts to an unsigned byte matter where char is signed: 0xea would otherwise become
    // negative and spoil the upper bits when the two halves are combined.
    QCOMPARE(quint16(std::uint8_t(reply->at(16)) << 8 | std::uint8_t(reply->at(17))), quint16(opcode + 1));
}

void tst_CardProtocol::setNetwork_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("gateway");
    QTest::addColumn<QByteArray>("ip");
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<bool>("answered");
    // Thirteen bytes read from the card after the request, in an order that differs from the order
    // of the fields in the request.
    QTest::addColumn<QByteArray>("expectedNetwork"); // ip, mask, gateway, mode byte

    const QByteArray unchanged = QByteArray::fromHex("7f000011" "ff000000" "7f000001" "ff");
    QTest::newRow("fixed") << QByteArray::fromHex("ffffffff") << QByteArray::fromHex("c0a80101")
                           << QByteArray::fromHex("c0a80114") << QByteArray::fromHex("ffffff00") << true
                           << QByteArray::fromHex("c0a80114" "ffffff00" "c0a80101" "ff");
    // No DHCP server is played: the card keeps its address as its lease.
    QTest::newRow("dhcp") << QByteArray::fromHex("55555555") << QByteArray(4, '\0') << QByteArray(4, '\0')
                          << QByteArray(4, '\0') << true
                          << QByteArray::fromHex("7f000011" "ff000000" "7f000001" "55");
    // In DHCP mode the addresses in the request are disregarded even when they are filled in; just
    // the mode byte goes from ff to 55.
    QTest::newRow("dhcp ignores addresses") << QByteArray::fromHex("55555555") << QByteArray::fromHex("0a000001")
                                            << QByteArray::fromHex("0a000002") << QByteArray::fromHex("ff000000")
                                            << true
                                            << QByteArray::fromHex("7f000011" "ff000000" "7f000001" "55");
    // All four mode bytes must agree. Two of each kind are neither fixed nor DHCP, so the request
    // gets no answer and changes nothing.
    QTest::newRow("mixed mode bytes") << QByteArray::fromHex("ffff5555") << QByteArray::fromHex("0a000001")
                                      << QByteArray::fromHex("0a000002") << QByteArray::fromHex("ff000000") << false
                                      << unchanged;
    QTest::newRow("zero mode") << QByteArray(4, '\0') << QByteArray::fromHex("0a000001")
                               << QByteArray::fromHex("0a000002") << QByteArray::fromHex("ff000000") << false
                               << unchanged;
}

void tst_CardProtocol::setNetwork()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, gateway);
    QFETCH(QByteArray, ip);
    QFETCH(QByteArray, mask);
    QFETCH(bool, answered);
    QFETCH(QByteArray, expectedNetwork);

    CardState card = sampleCard();
    const std::optional<QByteArray> reply =
        CardProtocol::handleRequest(card, setNetworkRequest(NoMac, mode, gateway, ip, mask));
    QCOMPARE(reply.has_value(), answered);
    if (answered)
        verifyShortReply(reply, card, FrameCodec::SetDeviceIpRequest);
    // The fields are read straight from the card instead of from a search reply, so an error in
    // building the reply cannot hide a wrong setting.
    const QByteArray network = bytesOf(card.ip) + bytesOf(card.mask) + bytesOf(card.gateway)
                               + QByteArray(1, char(card.addressMode));
    QCOMPARE(network.toHex(), expectedNetwork.toHex());
}

void tst_CardProtocol::restoreBringsBackStartNetwork()
{
    CardState card = sampleCard();
    QVERIFY(CardProtocol::handleRequest(card, validRequest(FrameCodec::SetDeviceIpRequest, NoMac)));
    QVERIFY(CardProtocol::handleRequest(card, setNetworkRequest(NoMac, QByteArray(4, 0x55), {}, {}, {})));
    QVERIFY(CardProtocol::handleRequest(card, validRequest(FrameCodec::SetSerialNoRequest, CardMac)));
    QCOMPARE(card.ip, (FrameCodec::Ipv4Bytes{10, 0, 0, 50}));
    QCOMPARE(card.addressMode, CardState::ModeDhcp);

    const std::optional<QByteArray> reply =
        CardProtocol::handleRequest(card, validRequest(FrameCodec::RestoreRequest, CardMac));
    // The restore is acknowledged with the usual short reply, which carries no restored addresses;
    // those are checked on the card itself.
    verifyShortReply(reply, card, FrameCodec::RestoreRequest);
    QCOMPARE(card.ip, (FrameCodec::Ipv4Bytes{127, 0, 0, 17}));
    QCOMPARE(card.mask, (FrameCodec::Ipv4Bytes{255, 0, 0, 0}));
    QCOMPARE(card.gateway, (FrameCodec::Ipv4Bytes{127, 0, 0, 1}));
    QCOMPARE(card.addressMode, CardState::ModeFixed);
    // Only the network settings go back; the serial number stays written.
    QCOMPARE(card.serialText(), QStringLiteral("NEW-SERIAL"));
}

void tst_CardProtocol::serialNumber_data()
{
    QTest::addColumn<int>("serialKind");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expectedLong");
    QTest::addColumn<QString>("expectedShort");

    const QString full64(64, QLatin1Char('x'));
    // Just the field that belongs to the card's kind may change; the other one is expected to stay
    // empty.
    QTest::newRow("long") << 1 << QStringLiteral("SN-LONG-0001") << QStringLiteral("SN-LONG-0001") << QString();
    QTest::newRow("long, full field") << 1 << full64 << full64 << QString();
    // 66 characters are written but the field in the request holds 64, so the last two, yz, do not
    // reach the card.
    QTest::newRow("long, cut by the request") << 1 << full64 + QStringLiteral("yz") << full64 << QString();
    QTest::newRow("short") << 0 << QStringLiteral("SN-0002") << QString() << QStringLiteral("SN-0002");
    // The request has room for all 26 letters. It is the card that cuts them to the 20 of its
    // short field, which ends the text at T.
    QTest::newRow("short, cut to 20") << 0 << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << QString()
                                      << QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    // An empty serial is a legitimate write and is answered like the others.
    QTest::newRow("empty") << 0 << QString() << QString() << QString();
}

void tst_CardProtocol::serialNumber()
{
    QFETCH(int, serialKind);
    QFETCH(QString, written);
    QFETCH(QString, expectedLong);
    QFETCH(QString, expectedShort);

    CardState card = sampleCard(quint8(serialKind));
    // Both fields start out empty, so a serial written into the wrong one would show up in the
    // comparisons below.
    card.shortSerial.clear();
    card.longSerial.clear();
    const std::optional<QByteArray> reply =
        CardProtocol::handleRequest(card, FrameCodec::buildSetSerialNoRequest(CardMacText, written));
    // The request's source MAC is zero over UDP, so the reply goes to zero.
    QVERIFY(reply.has_value());
    QCOMPARE(reply->toHex(), request(0xEA1A, 42, NoMac, CardMac).toHex());
    QCOMPARE(card.longSerial, expectedLong);
    QCOMPARE(card.shortSerial, expectedShort);
}

void tst_CardProtocol::macAddress_data()
{
    QTest::addColumn<QString>("newMac");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<MacBytes>("expectedMac");

    const MacBytes newMac{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    QTest::newRow("lower case") << QStringLiteral("00-1a-2b-3c-4d-5e") << true << newMac;
    QTest::newRow("upper case") << QStringLiteral("00-1A-2B-3C-4D-5E") << true << newMac;
    // The text has 20 characters and the field takes 18, which leaves the full MAC with a dash
    // behind it. The card has to accept that trailing dash.
    QTest::newRow("cut to 18 characters") << QStringLiteral("00-1a-2b-3c-4d-5e-77") << true << newMac;
    // A text that does not give six bytes separated by dashes is refused: no reply is sent and the
    // old MAC stays. The rows below cover colons, characters that are not hex digits, and an empty
    // text.
    QTest::newRow("three bytes") << QStringLiteral("00-1a-2b") << false << CardMac;
    QTest::newRow("colons") << QStringLiteral("00:1a:2b:3c:4d:5e") << false << CardMac;
    QTest::newRow("not hex") << QStringLiteral("zz-zz-zz-zz-zz-zz") << false << CardMac;
    QTest::newRow("empty") << QString() << false << CardMac;
}

void tst_CardProtocol::macAddress()
{
    QFETCH(QString, newMac);
    QFETCH(bool, applied);
    QFETCH(MacBytes, expectedMac);

    CardState card = sampleCard();
    const std::optional<QByteArray> reply =
        CardProtocol::handleRequest(card, FrameCodec::buildSetMacRequest(CardMacText, newMac));
    QCOMPARE(reply.has_value(), applied);
    QCOMPARE(card.mac, expectedMac);
    // The reply already comes from the new MAC. Its code 0xEA1B makes the request 0xEA1A, the same
    // number that answers a serial write, so that code alone does not tell a reply from a request.
    if (applied)
        QCOMPARE(reply->toHex(), request(0xEA1B, 42, NoMac, expectedMac).toHex());
}

void tst_CardProtocol::truncatedRequest_data()
{
    QTest::addColumn<int>("opcode");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("answered");

    // The shortest length with an answer is the end of the last field the card reads: 18 just past
    // the code, 80 = 76 + 4 for the mask, 104 = 40 + 64 for the serial, 40 = 22 + 18 for the MAC
    // text.
    const struct {
        const char *name;
        quint16 opcode;
        int needed;
    } codes[] = {
        {"search", FrameCodec::SearchRequest, 18},
        {"check online", FrameCodec::CheckOnlineRequest, 18},
        {"restore", FrameCodec::RestoreRequest, 18},
        {"set network", FrameCodec::SetDeviceIpRequest, 80},
        {"serial", FrameCodec::SetSerialNoRequest, 104},
        {"mac", FrameCodec::SetMacRequest, 40},
    };
    for (const auto &code : codes) {
        QTest::addRow("%s, empty", code.name) << int(code.opcode) << 0 << false;
        // 17 bytes cut the code in half. For the three requests that need 18 this is the same
        // length as the "one short" row.
        QTest::addRow("%s, 17 bytes", code.name) << int(code.opcode) << 17 << false;
        QTest::addRow("%s, one short", code.name) << int(code.opcode) << code.needed - 1 << false;
        QTest::addRow("%s, just enough", code.name) << int(code.opcode) << code.needed << true;
    }
}

void tst_CardProtocol::truncatedRequest()
{
    QFETCH(int, opcode);
    QFETCH(int, length);
    QFETCH(bool, answered);

    // A search to the card's own MAC goes unanswered at any length, so it needs the search address
    // for the "just enough" row to mean something.
    const MacBytes destination = opcode == FrameCodec::SearchRequest ? SearchMac : CardMac;
    const QByteArray whole = validRequest(quint16(opcode), destination);
    // The bytes past the end are the rest of a valid request, so a card that
    // read beyond the frame would answer it.
    const QByteArray truncated = QByteArray::fromRawData(whole.constData(), length);
    CardState card = sampleCard();
    const QByteArray before = snapshot(card);
    QCOMPARE(CardProtocol::handleRequest(card, truncated).has_value(), answered);
    if (!answered)
        QCOMPARE(snapshot(card).toHex(), before.toHex());
}

void tst_CardProtocol::foreignFrame_data()
{
    QTest::addColumn<QByteArray>("frame");

    // Each of these two frames is a valid search request with one byte altered, so that byte must
    // be the reason for the silence.
    QByteArray ipv4Type = validRequest(FrameCodec::SearchRequest, SearchMac);
    ipv4Type[13] = 0x00;
    QByteArray otherHardware = validRequest(FrameCodec::SearchRequest, SearchMac);
    otherHardware[15] = 0x06;
    QTest::newRow("ethertype 0800") << ipv4Type;
    QTest::newRow("hardware type 0006") << otherHardware;
    // A card hears replies as well as requests on a shared network. Answering one would make cards
    // talk to each other, so reply codes have to be ignored even when addressed to this card.
    QTest::newRow("search reply") << request(FrameCodec::SearchReply, 230, CardMac);
    QTest::newRow("check-online reply") << request(FrameCodec::CheckOnlineReply, 42, CardMac);
    // Codes the card does not know get no reply, whether they resemble the known ones or are zero.
    QTest::newRow("code ea05") << request(0xEA05, 110, CardMac);
    QTest::newRow("code ea99") << request(0xEA99, 128, CardMac);
    QTest::newRow("code 0000") << request(0x0000, 42, CardMac);
}

void tst_CardProtocol::foreignFrame()
{
    QFETCH(QByteArray, frame);

    CardState card = sampleCard();
    const QByteArray before = snapshot(card);
    QVERIFY(!CardProtocol::handleRequest(card, frame).has_value());
    QCOMPARE(snapshot(card).toHex(), before.toHex());
}

void tst_CardProtocol::ignoredCommands_data()
{
    QTest::addColumn<int>("opcode");
    QTest::addColumn<bool>("answered");
    QTest::newRow("search") << int(FrameCodec::SearchRequest) << true;
    QTest::newRow("check online") << int(FrameCodec::CheckOnlineRequest) << true;
    QTest::newRow("restore") << int(FrameCodec::RestoreRequest) << false;
    QTest::newRow("set network") << int(FrameCodec::SetDeviceIpRequest) << false;
    QTest::newRow("serial number") << int(FrameCodec::SetSerialNoRequest) << false;
    QTest::newRow("MAC") << int(FrameCodec::SetMacRequest) << false;
}

// A card that ignores commands still answers what only asks, and a command
// neither changes it nor gets an answer.
void tst_CardProtocol::ignoredCommands()
{
    QFETCH(int, opcode);
    QFETCH(bool, answered);
    CardState card = sampleCard();
    card.ignoresCommands = true;
    // The same request is answered in setNetwork and addressing, so the flag is what silences it
    // here.
    QVERIFY(CardProtocol::handleRequest(card, validRequest(FrameCodec::SetDeviceIpRequest, NoMac)) == std::nullopt);
    const QByteArray before = snapshot(card);
    // Every request gets a destination it would normally accept, broadcast for the search and the
    // card's MAC for the rest. A missing answer is then due to the flag and not to addressing.
    const MacBytes destination = opcode == FrameCodec::SearchRequest ? Broadcast : CardMac;
    QCOMPARE(CardProtocol::handleRequest(card, validRequest(quint16(opcode), destination)).has_value(), answered);
    QCOMPARE(snapshot(card).toHex(), before.toHex());
}

void tst_CardProtocol::muteFollowUps_data()
{
    QTest::addColumn<int>("opcode");
    QTest::addColumn<bool>("answered");
    QTest::newRow("search") << int(FrameCodec::SearchRequest) << true;
    QTest::newRow("check online") << int(FrameCodec::CheckOnlineRequest) << false;
    QTest::newRow("device-IP query") << int(FrameCodec::DeviceIpQuery) << false;
    QTest::newRow("restore") << int(FrameCodec::RestoreRequest) << true;
}

// --mute-follow-ups N: the first N cards answer the raw search, and commands,
// but not the follow-ups; the others answer them all.
void tst_CardProtocol::muteFollowUps()
{
    QFETCH(int, opcode);
    QFETCH(bool, answered);
    CardSimOptions options;
    QString message;
    QCOMPARE(CardSimOptions::parse({QStringLiteral("netkite-cardsim"), QStringLiteral("--cards"), QStringLiteral("3"),
                                    QStringLiteral("--mute-follow-ups"), QStringLiteral("2")},
                                   &options, &message),
             CardSimOptions::ParseResult::Ok);
    CardPlant plant = CardPlant::fromOptions(options);
    for (int index = 0; index < 3; ++index) {
        const MacBytes card = plant.card(index).mac;
        const QByteArray frame = opcode == FrameCodec::DeviceIpQuery
            ? request(FrameCodec::DeviceIpQuery, 110, card)   // the raw query's length
            : validRequest(quint16(opcode), opcode == FrameCodec::SearchRequest ? Broadcast : card);
        QCOMPARE(plant.handleRequest(index, frame, CardProtocol::Carrier::Raw).has_value(), answered || index == 2);
    }
    QCOMPARE(CardSimOptions::parse({QStringLiteral("netkite-cardsim"), QStringLiteral("--cards"), QStringLiteral("3"),
                                    QStringLiteral("--mute-follow-ups"), QStringLiteral("4")},
                                   &options, &message),
             CardSimOptions::ParseResult::Error);
    QVERIFY2(message.contains(QStringLiteral("--mute-follow-ups")), qPrintable(message));
}

void tst_CardProtocol::plantFromOptions()
{
    CardSimOptions options;
    options.cards = 3;
    options.firstIp = 0x7f0000ff;      // 127.0.0.255: the next cards carry into 127.0.1.x
    options.macBase = 0x024e4b0000ff;  // likewise into the fifth MAC byte
    options.serialKind = 0;
    options.serialPrefix = QStringLiteral("QA");
    options.addressMode = CardState::ModeDhcp;
    // The list names MACs, not positions: base + 2 is the third card, so the first card must not
    // get the flag.
    options.ignoreCommandMacs = {options.macBase + 2};
    const CardPlant plant = CardPlant::fromOptions(options);

    QCOMPARE(plant.cardCount(), 3);
    const CardState &last = plant.card(2);
    QCOMPARE(last.ip, (FrameCodec::Ipv4Bytes{127, 0, 1, 1}));
    QCOMPARE(last.mac, (MacBytes{0x02, 0x4e, 0x4b, 0x00, 0x01, 0x01}));
    // Cards are indexed from 0 but their serials count from 1, so index 2 gets number 3, padded to
    // six digits.
    QCOMPARE(last.shortSerial, QStringLiteral("QA000003"));
    QCOMPARE(last.longSerial, QString());
    QCOMPARE(last.addressMode, CardState::ModeDhcp);
    // The plant must remember each card's start network too, or a later restore would have nothing
    // to go back to.
    QCOMPARE(last.initialIp, last.ip);
    QVERIFY(last.ignoresCommands);
    QVERIFY(!plant.card(0).ignoresCommands);
    QCOMPARE(plant.cardsAt(0x7f000100), QList<int>{1});
    QCOMPARE(plant.cardsWithMac(MacBytes{0x02, 0x4e, 0x4b, 0x00, 0x00, 0xff}), QList<int>{0});
}

// --same-address: a batch fresh from the factory, every card at one address,
// told apart by MAC only; even at the last address there is room for all.
void tst_CardProtocol::plantAtOneAddress()
{
    CardSimOptions options;
    QString message;
    QCOMPARE(CardSimOptions::parse({QStringLiteral("netkite-cardsim"), QStringLiteral("--cards"), QStringLiteral("3"),
                                    QStringLiteral("--first-ip"), QStringLiteral("255.255.255.255"),
                                    QStringLiteral("--same-address")},
                                   &options, &message),
             CardSimOptions::ParseResult::Ok);
    const CardPlant plant = CardPlant::fromOptions(options);
    QList<int> atOne = plant.cardsAt(0xffffffff);
    std::sort(atOne.begin(), atOne.end());
    QCOMPARE(atOne, (QList<int>{0, 1, 2}));
    QCOMPARE(plant.card(2).mac, (MacBytes{0x02, 0x4e, 0x4b, 0x00, 0x00, 0x03}));
    QCOMPARE(CardSimOptions::parse({QStringLiteral("netkite-cardsim"), QStringLiteral("--cards"), QStringLiteral("3"),
                                    QStringLiteral("--first-ip"), QStringLiteral("255.255.255.255")},
                                   &options, &message),
             CardSimOptions::ParseResult::Error);
}

void tst_CardProtocol::plantFollowsNewAddressAndMac()
{
    CardSimOptions options;
    options.cards = 3;
    CardPlant plant = CardPlant::fromOptions(options);
    const quint32 first = 0x7f00000a;
    QCOMPARE(plant.cardsAt(first + 1), QList<int>{1});

    // Requests go through the plant and not straight to the card, since the lookups by address and
    // MAC have to follow the change: the old address must stop finding the card and the new one
    // must start to.
    QVERIFY(plant.handleRequest(1, validRequest(FrameCodec::SetDeviceIpRequest, NoMac))); // to 10.0.0.50
    QVERIFY(plant.cardsAt(first + 1).isEmpty());
    QCOMPARE(plant.cardsAt(0x0a000032), QList<int>{1});

    // A copy, taken before the request changes the card; it serves as the destination and
    // afterwards as the key that must find nothing.
    const MacBytes oldMac = plant.card(1).mac;
    QVERIFY(plant.handleRequest(1, validRequest(FrameCodec::SetMacRequest, oldMac)));
    QVERIFY(plant.cardsWithMac(oldMac).isEmpty());
    QCOMPARE(plant.cardsWithMac(MacBytes{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}), QList<int>{1});

    // Restored, it is found at its old address again; a second card moved
    // onto the same address makes both answer there.
    QVERIFY(plant.handleRequest(1, validRequest(FrameCodec::RestoreRequest, Broadcast)));
    QCOMPARE(plant.cardsAt(first + 1), QList<int>{1});
    QVERIFY(plant.handleRequest(2, setNetworkRequest(NoMac, QByteArray(4, char(0xff)), QByteArray::fromHex("7f000001"),
                                                     QByteArray::fromHex("7f00000b"), QByteArray::fromHex("ff000000"))));
    QList<int> shared = plant.cardsAt(first + 1);
    // Sorted before comparing, so the test does not depend on the order in which the plant lists
    // cards that share an address.
    std::sort(shared.begin(), shared.end());
    QCOMPARE(shared, (QList<int>{1, 2}));
    QVERIFY(plant.cardsAt(first + 2).isEmpty());
}

void tst_CardProtocol::silenceAndMoveOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("silentCard");   // -1: none
    QTest::addColumn<int>("fromMs");
    QTest::addColumn<int>("untilMs");
    QTest::addColumn<int>("movedCard");    // -1: none
    QTest::addColumn<int>("atMs");
    QTest::addColumn<bool>("ok");

    const QString silence = QStringLiteral("--silence");
    const QString move = QStringLiteral("--move");
    QTest::newRow("silent for a while") << QStringList{silence, QStringLiteral("02-4e-4b-00-00-02,2,22.5")} << 1 << 2000
                                        << 22500 << -1 << 0 << true;
    QTest::newRow("silent to the end") << QStringList{silence, QStringLiteral("02-4e-4b-00-00-03,0.5")} << 2 << 500 << -1
                                       << -1 << 0 << true;
    QTest::newRow("moves") << QStringList{move, QStringLiteral("02-4e-4b-00-00-01,7,127.0.0.25")} << -1 << 0 << 0 << 0
                           << 7000 << true;
    QTest::newRow("no such card") << QStringList{silence, QStringLiteral("02-4e-4b-00-00-04,2")} << -1 << 0 << 0 << -1
                                  << 0 << false;
    QTest::newRow("back before silent") << QStringList{silence, QStringLiteral("02-4e-4b-00-00-01,5,5")} << -1 << 0 << 0
                                        << -1 << 0 << false;
    QTest::newRow("negative time") << QStringList{silence, QStringLiteral("02-4e-4b-00-00-01,-1")} << -1 << 0 << 0 << -1
                                   << 0 << false;
    QTest::newRow("move without address") << QStringList{move, QStringLiteral("02-4e-4b-00-00-01,7")} << -1 << 0 << 0
                                          << -1 << 0 << false;
    QTest::newRow("move to no address") << QStringList{move, QStringLiteral("02-4e-4b-00-00-01,7,127.0.0.256")} << -1
                                        << 0 << 0 << -1 << 0 << false;
}

void tst_CardProtocol::silenceAndMoveOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, silentCard);
    QFETCH(int, fromMs);
    QFETCH(int, untilMs);
    QFETCH(int, movedCard);
    QFETCH(int, atMs);
    QFETCH(bool, ok);

    CardSimOptions options;
    QString message;
    const auto result = CardSimOptions::parse(
        QStringList{QStringLiteral("netkite-cardsim"), QStringLiteral("--cards"), QStringLiteral("3")} + arguments,
        &options, &message);
    QCOMPARE(result == CardSimOptions::ParseResult::Ok, ok);
    if (!ok) {
        QVERIFY2(message.contains(arguments.first()), qPrintable(message));
        return;
    }
    QCOMPARE(options.silences.size(), silentCard < 0 ? 0 : 1);
    if (silentCard >= 0) {
        QCOMPARE(options.silences.first().mac, options.macBase + quint64(silentCard));
        QCOMPARE(options.silences.first().fromMs, fromMs);
        QCOMPARE(options.silences.first().untilMs, untilMs);
    }
    QCOMPARE(options.moves.size(), movedCard < 0 ? 0 : 1);
    if (movedCard >= 0) {
        QCOMPARE(options.moves.first().mac, options.macBase + quint64(movedCard));
        QCOMPARE(options.moves.first().atMs, atMs);
        QCOMPARE(options.moves.first().ip, 0x7f000019u);
    }
}

// A silent card answers nothing, on either carrier, until it is set back; a
// moved card is found at its new address only.
void tst_CardProtocol::plantSilencesAndMovesCards()
{
    CardSimOptions options;
    options.cards = 2;
    CardPlant plant = CardPlant::fromOptions(options);
    const QByteArray search = validRequest(FrameCodec::SearchRequest, Broadcast);
    plant.setSilent(1, true);
    QVERIFY(!plant.handleRequest(1, search));
    QVERIFY(!plant.handleRequest(1, search, CardProtocol::Carrier::Raw));
    QVERIFY(plant.handleRequest(0, search));
    plant.setSilent(1, false);
    QVERIFY(plant.handleRequest(1, search));

    plant.moveCard(0, 0x7f000019);
    QVERIFY(plant.cardsAt(0x7f00000a).isEmpty());
    QCOMPARE(plant.cardsAt(0x7f000019), QList<int>{0});
    QCOMPARE(plant.card(0).ip, (FrameCodec::Ipv4Bytes{127, 0, 0, 25}));
}

QTEST_GUILESS_MAIN(tst_CardProtocol)
#include "tst_cardprotocol.moc"
