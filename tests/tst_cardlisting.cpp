// The card list's CSV and the follow of one card after a command: pure
// functions over records, checked against hand-written expectations.

#include "cardrecord.h"

#include "protocol/cardcsv.h"
#include "protocol/cardfollower.h"
#include "protocol/deviceinfo.h"

#include <QTest>

// Checks how card records become CSV text and how a follower decides whether a command has taken
// effect on a card. Qt Test runs each slot once per row of its _data partner, so the tables hold
// the cases and the slots hold the steps. The CSV slots compare exact bytes. The follow slots
// build a target, feed one reported record to a fresh follower and read its state. Times are plain
// numbers passed in by the test, so no case waits on a real clock.
class tst_CardListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void csvField_data();
    void csvField();
    void csvDocument();
    void follow_data();
    void follow();
    void followTimesOut();
};

void tst_CardListing::csvField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QStringLiteral("SN000001") << QByteArray("SN000001");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("comma") << QStringLiteral("a,b") << QByteArray("\"a,b\"");
    // A quote inside the text is doubled and the whole field is then wrapped, so say "hi" gains
    // four quote characters: two from doubling and two from wrapping.
    QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line break") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QByteArray("\"a\rb\"");
    // A spreadsheet would evaluate text starting with =, +, - or @, so the field gets a leading
    // apostrophe. Without a comma, quote or line break it still goes unquoted.
    QTest::newRow("formula =") << QStringLiteral("=1+2") << QByteArray("'=1+2");
    QTest::newRow("formula +") << QStringLiteral("+cmd") << QByteArray("'+cmd");
    QTest::newRow("formula -") << QStringLiteral("-2+3") << QByteArray("'-2+3");
    QTest::newRow("formula @") << QStringLiteral("@SUM(A1)") << QByteArray("'@SUM(A1)");
    // Both rules apply at once: the apostrophe goes in first and the quotes go around the result,
    // so it must sit inside the quotes.
    QTest::newRow("formula with comma") << QStringLiteral("=A1,B1") << QByteArray("\"'=A1,B1\"");
    // A dash with nothing after it cannot be a formula and is left as it is, unlike -2+3 above.
    QTest::newRow("lone dash") << QStringLiteral("-") << QByteArray("-");
    // The expected bytes are the UTF-8 form of the text: four characters of three bytes each.
    QTest::newRow("chinese") << QStringLiteral("网卡一号") << QByteArray("\xe7\xbd\x91\xe5\x8d\xa1\xe4\xb8\x80\xe5\x8f\xb7");
}

void tst_CardListing::csvField()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(CardCsv::field(text), expected);
}

void tst_CardListing::csvDocument()
{
    CardRecord fixed = CardRecord::numbered(1);
    // With kind 0 the Serial Number column is taken from serialNo; the second card keeps its kind
    // and shows its long serial instead. The comma makes that one cell quoted.
    fixed.serialKind = 0;
    fixed.serialNo = "SN,1";
    CardRecord dhcp = CardRecord::numbered(2);
    // Mode 0x55 is what turns the DHCP column to yes. The first card keeps the mode it was built
    // with and shows no.
    dhcp.addressMode = 0x55;
    dhcp.webPort = 0;
    dhcp.ip = {192, 168, 1, 50};
    dhcp.mask = {255, 255, 255, 0};
    dhcp.gateway = {192, 168, 1, 1};

    QList<CardCsv::Row> rows;
    rows.append({fixed.record(), {QStringLiteral("UDP"), QStringLiteral("eth0")},
                 QDateTime(QDate(2026, 12, 16), QTime(13, 45, 2))});
    // An invalid QDateTime must give an empty last cell, not a placeholder date, so this row ends
    // in a comma and the line break.
    rows.append({dhcp.record(), {QStringLiteral("eth1")}, QDateTime()});
    // Every line, the last one included, ends in CRLF, and several "seen via" names share one
    // cell, joined by a semicolon and a space.
    const QByteArray expected =
        "Serial Number,MAC Address,IP Address,Hardware Version,Soft Version,Mask,Gateway,DHCP,Web Port,Seen via,"
        "Last seen\r\n"
        "\"SN,1\",02-4e-4b-00-00-01,10.0.0.1,HW1.0,V1.0.0,255.0.0.0,10.0.0.1,no,80,UDP; eth0,2026-12-16T13:45:02\r\n"
        "LONG-SN-000002,02-4e-4b-00-00-02,192.168.1.50,HW1.0,V1.0.0,255.255.255.0,192.168.1.1,yes,0,eth1,\r\n";
    QCOMPARE(CardCsv::document(rows), expected);
    QCOMPARE(CardCsv::columnNames().size(), 11);
}

void tst_CardListing::follow_data()
{
    // The enum travels as an int, so it needs no metatype registration; follow() casts it back.
    QTest::addColumn<int>("expect");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("value");     // ip for fixed, serial, or new MAC
    QTest::addColumn<int>("reportCard");    // which card reports: 1 the followed one, 2 another
    QTest::addColumn<int>("addressMode");
    QTest::addColumn<QString>("reportIp");
    QTest::addColumn<QString>("reportSerial");
    QTest::addColumn<bool>("confirmed");

    const int net = int(CardFollower::Expect::Network);
    const QString newIp = QStringLiteral("192.168.1.50");
    const QString oldSerial = QStringLiteral("LONG-SN-000001");
    QTest::newRow("fixed: new settings") << net << false << newIp << 1 << 0xff << newIp << oldSerial << true;
    QTest::newRow("fixed: still old address") << net << false << newIp << 1 << 0xff << "10.0.0.1" << oldSerial
                                              << false;
    // The right address is not enough for a fixed setting: the card must also report the fixed
    // mode, 0xff.
    QTest::newRow("fixed: right address, DHCP") << net << false << newIp << 1 << 0x55 << newIp << oldSerial
                                                << false;
    QTest::newRow("fixed: another card there") << net << false << newIp << 2 << 0xff << newIp << oldSerial
                                               << false;
    QTest::newRow("dhcp: address obtained") << net << true << QString() << 1 << 0x55 << "192.168.7.9"
                                            << oldSerial << true;
    QTest::newRow("dhcp: none yet") << net << true << QString() << 1 << 0x55 << "0.0.0.0" << oldSerial << false;
    QTest::newRow("dhcp: still fixed") << net << true << QString() << 1 << 0xff << "10.0.0.1" << oldSerial
                                       << false;
    QTest::newRow("answer: any report") << int(CardFollower::Expect::Answer) << false << QString() << 1 << 0xff
                                        << "10.0.0.1" << oldSerial << true;
    QTest::newRow("answer: another card") << int(CardFollower::Expect::Answer) << false << QString() << 2 << 0xff
                                          << "10.0.0.1" << oldSerial << false;
    QTest::newRow("serial: new one") << int(CardFollower::Expect::Serial) << false << "NEW-SN" << 1 << 0xff
                                     << "10.0.0.1" << "NEW-SN" << true;
    QTest::newRow("serial: old one") << int(CardFollower::Expect::Serial) << false << "NEW-SN" << 1 << 0xff
                                     << "10.0.0.1" << oldSerial << false;
    // Here the success case comes from card 2, because a card whose MAC was changed reports under
    // the new one.
    QTest::newRow("mac: new MAC reports") << int(CardFollower::Expect::Mac) << false << "02-4e-4b-00-00-02" << 2
                                          << 0xff << "10.0.0.1" << oldSerial << true;
    QTest::newRow("mac: old MAC reports") << int(CardFollower::Expect::Mac) << false << "02-4e-4b-00-00-02" << 1
                                          << 0xff << "10.0.0.1" << oldSerial << false;
}

void tst_CardListing::follow()
{
    QFETCH(int, expect);
    QFETCH(bool, dhcp);
    QFETCH(QString, value);
    QFETCH(int, reportCard);
    QFETCH(int, addressMode);
    QFETCH(QString, reportIp);
    QFETCH(QString, reportSerial);
    QFETCH(bool, confirmed);

    CardFollower::Target target;
    target.mac = CardRecord::numbered(1).macText();
    target.expect = CardFollower::Expect(expect);
    target.dhcp = dhcp;
    // One column fills ip, serial and newMac; the expectation under test decides which of them
    // matters.
    target.ip = value;
    // Mask and gateway equal the ones reported below, so a fixed row can fail just on address,
    // mode or card.
    target.mask = QStringLiteral("255.255.255.0");
    target.gateway = QStringLiteral("192.168.1.1");
    target.serial = value;
    target.newMac = value.toUpper();   // MAC texts compare without regard to case
    CardFollower follower(target, 1000);

    CardRecord card = CardRecord::numbered(reportCard);
    card.addressMode = std::uint8_t(addressMode);
    // Each reportIp in the table has four dotted parts, which the loop relies on when it calls
    // at(i).
    const QStringList octets = reportIp.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        card.ip[std::size_t(i)] = std::uint8_t(octets.at(i).toUInt());
    card.mask = {255, 255, 255, 0};
    card.gateway = {192, 168, 1, 1};
    card.longSerialNo = reportSerial.toLatin1();

    const CardFollower::State state = follower.observe(card.record(), SourceUdp, 2000);
    QCOMPARE(state == CardFollower::State::Confirmed, confirmed);
    if (confirmed)
        QCOMPARE(follower.answeredIp(), reportIp);
    // A report from another card must not count as a sighting. The exception is a MAC change,
    // where both the old and the new MAC belong to the followed card.
    QCOMPARE(follower.seenSinceStart(), reportCard == 1 || target.expect == CardFollower::Expect::Mac);
    // The report came by UDP, so the separate flag for the raw search has to stay down.
    QVERIFY(!follower.seenOnRawSinceStart());
}

void tst_CardListing::followTimesOut()
{
    CardFollower::Target target;
    target.mac = CardRecord::numbered(1).macText();
    target.expect = CardFollower::Expect::Network;
    target.ip = QStringLiteral("192.168.1.50");
    target.mask = QStringLiteral("255.255.255.0");
    target.gateway = QStringLiteral("192.168.1.1");
    // The follower starts at 1000 and gives up at 16000, so the limit is 15000 and the boundary
    // itself already counts as timed out.
    CardFollower follower(target, 1000);

    // The raw search still sees the card at its old settings.
    QCOMPARE(follower.observe(CardRecord::numbered(1).record(), SourceRaw, 15999),
             CardFollower::State::Waiting);
    QVERIFY(follower.seenOnRawSinceStart());
    QCOMPARE(follower.poll(15999), CardFollower::State::Waiting);
    QCOMPARE(follower.poll(16000), CardFollower::State::TimedOut);
    // A late confirmation does not undo the verdict.
    CardRecord moved = CardRecord::numbered(1);
    // These are exactly the address, mask and gateway asked for, so just the earlier timeout keeps
    // this report from confirming.
    moved.ip = {192, 168, 1, 50};
    moved.mask = {255, 255, 255, 0};
    moved.gateway = {192, 168, 1, 1};
    QCOMPARE(follower.observe(moved.record(), SourceUdp, 16001), CardFollower::State::TimedOut);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(tst_CardListing)
#include "tst_cardlisting.moc"
