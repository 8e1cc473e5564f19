// What a card may be given: the rules the factory dialog, netkite-scan and
// the commander share, and the sentences they tell.

#include "session/card.h"
#include "session/cardrequest.h"
#include "session/cardvalues.h"

#include <QtTest>

namespace {

using Fault = CardValues::Fault;

constexpr quint64 CardMac = Q_UINT64_C(0x024e4b000001);

} // namespace

Q_DECLARE_METATYPE(CardValues::Fault)

class tst_CardValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void capacities();
    void serial_data();
    void serial();
    void newMac_data();
    void newMac();
    void cloudSerial_data();
    void cloudSerial();
    void requestAgainstTheListedCard_data();
    void requestAgainstTheListedCard();
    void sentences_data();
    void sentences();
};

void tst_CardValues::capacities()
{
    QCOMPARE(CardValues::serialCapacity(1), 64);
    QCOMPARE(CardValues::serialCapacity(0), 20);
    QCOMPARE(CardValues::serialCapacity(2), 20);
}

void tst_CardValues::serial_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<Fault>("fault");

    QTest::newRow("one character") << QStringLiteral("A") << 20 << Fault::None;
    QTest::newRow("20 to the short field") << QString(20, QLatin1Char('S')) << 20 << Fault::None;
    QTest::newRow("21 to the short field") << QString(21, QLatin1Char('S')) << 20 << Fault::SerialTooLong;
    QTest::newRow("30 to the short field") << QString(30, QLatin1Char('S')) << 20 << Fault::SerialTooLong;
    QTest::newRow("30 to the long field") << QString(30, QLatin1Char('S')) << 64 << Fault::None;
    QTest::newRow("64 to the long field") << QString(64, QLatin1Char('L')) << 64 << Fault::None;
    QTest::newRow("65 to the long field") << QString(65, QLatin1Char('L')) << 64 << Fault::SerialTooLong;
    QTest::newRow("empty") << QString() << 64 << Fault::SerialEmpty;
    QTest::newRow("spaces and Latin-1 letters") << QStringLiteral("NK 01 \u00e9\u00ff~") << 20 << Fault::None;
    QTest::newRow("no-break space") << QStringLiteral("NK\u00a001") << 20 << Fault::None;
    QTest::newRow("Chinese") << QStringLiteral("NK\u53610") << 20 << Fault::SerialNotLatin1;
    // Outside Latin-1 is refused before the length: cut to the field it
    // would still lose the character.
    QTest::newRow("Chinese and too long") << QStringLiteral("\u5361") + QString(30, QLatin1Char('S')) << 20
                                          << Fault::SerialNotLatin1;
    QTest::newRow("NUL padding") << QStringLiteral("AB") + QString(62, QChar(0)) << 64 << Fault::SerialNotLatin1;
    QTest::newRow("tab") << QStringLiteral("A\tB") << 20 << Fault::SerialNotLatin1;
    QTest::newRow("DEL") << QStringLiteral("A\u007fB") << 20 << Fault::SerialNotLatin1;
    QTest::newRow("C1 control") << QStringLiteral("A\u0085B") << 20 << Fault::SerialNotLatin1;
}

void tst_CardValues::serial()
{
    QFETCH(QString, serial);
    QFETCH(int, capacity);
    QTEST(CardValues::checkSerial(serial, capacity), "fault");
}

void tst_CardValues::newMac_data()
{
    QTest::addColumn<quint64>("newMac");
    QTest::addColumn<Fault>("fault");

    QTest::newRow("locally administered") << Q_UINT64_C(0x024e4b000002) << Fault::None;
    QTest::newRow("vendor's") << Q_UINT64_C(0xa0b1c2d3e4f5) << Fault::None;
    QTest::newRow("group bit only in a later octet") << Q_UINT64_C(0x020000000001) << Fault::None;
    QTest::newRow("IPv4 multicast") << Q_UINT64_C(0x01005e000001) << Fault::MacNotUnicast;
    QTest::newRow("group bit with others") << Q_UINT64_C(0x030000000000) << Fault::MacNotUnicast;
    QTest::newRow("broadcast") << Q_UINT64_C(0xffffffffffff) << Fault::MacNotUnicast;
    QTest::newRow("all zero") << quint64(0) << Fault::MacZero;
    QTest::newRow("the card's own") << CardMac << Fault::MacUnchanged;
    QTest::newRow("a seventh octet") << (Q_UINT64_C(1) << 48 | Q_UINT64_C(0x024e4b000002)) << Fault::MacNotSixOctets;
}

void tst_CardValues::newMac()
{
    QFETCH(quint64, newMac);
    QTEST(CardValues::checkNewMac(newMac, CardMac), "fault");
}

void tst_CardValues::cloudSerial_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<Fault>("fault");

    QTest::newRow("ASCII") << QStringLiteral("CS000001") << Fault::None;
    QTest::newRow("99 bytes") << QString(99, QLatin1Char('c')) << Fault::None;
    QTest::newRow("100 bytes") << QString(100, QLatin1Char('c')) << Fault::CloudSerialTooLong;
    // Sent as UTF-8: three bytes a character here.
    QTest::newRow("33 Chinese characters") << QString(33, QChar(0x4e91)) << Fault::None;
    QTest::newRow("34 Chinese characters") << QString(34, QChar(0x4e91)) << Fault::CloudSerialTooLong;
    QTest::newRow("empty") << QString() << Fault::CloudSerialEmpty;
}

void tst_CardValues::cloudSerial()
{
    QFETCH(QString, serial);
    QTEST(CardValues::checkCloudSerial(serial), "fault");
}

void tst_CardValues::requestAgainstTheListedCard_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint8>("serialKind");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<quint64>("newMac");
    QTest::addColumn<Fault>("fault");

    const int serial = int(CardRequest::Kind::SetSerial);
    const int mac = int(CardRequest::Kind::SetMac);
    const QString thirty(30, QLatin1Char('S'));
    QTest::newRow("30 characters, long field") << serial << quint8(1) << thirty << quint64(0) << Fault::None;
    QTest::newRow("30 characters, short field") << serial << quint8(0) << thirty << quint64(0) << Fault::SerialTooLong;
    QTest::newRow("outside Latin-1") << serial << quint8(1) << QStringLiteral("NK\u5361 01") << quint64(0)
                                     << Fault::SerialNotLatin1;
    QTest::newRow("new MAC") << mac << quint8(1) << QString() << Q_UINT64_C(0x024e4b0000aa) << Fault::None;
    QTest::newRow("multicast MAC") << mac << quint8(1) << QString() << Q_UINT64_C(0x01005e000001)
                                   << Fault::MacNotUnicast;
    QTest::newRow("the card's own MAC") << mac << quint8(1) << QString() << CardMac << Fault::MacUnchanged;
    // The values of other commands are not a serial number or a MAC.
    QTest::newRow("restore") << int(CardRequest::Kind::Restore) << quint8(0) << thirty << quint64(0) << Fault::None;
    QTest::newRow("network") << int(CardRequest::Kind::SetNetwork) << quint8(0) << QString() << quint64(0)
                             << Fault::None;
}

void tst_CardValues::requestAgainstTheListedCard()
{
    QFETCH(int, kind);
    QFETCH(quint8, serialKind);
    QFETCH(QString, serial);
    QFETCH(quint64, newMac);

    Card card;
    card.mac = CardMac;
    card.serialKind = serialKind;
    CardRequest request;
    request.kind = CardRequest::Kind(kind);
    request.mac = CardMac;
    request.serial = serial;
    request.newMac = newMac;
    QTEST(CardValues::checkRequest(request, card), "fault");
}

void tst_CardValues::sentences_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<quint64>("newMac");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("none") << Fault::None << 64 << quint64(0) << QString();
    QTest::newRow("empty serial") << Fault::SerialEmpty << 64 << quint64(0)
                                  << "invalid serial number: it is empty; expected 1 to 64 printable Latin-1 characters";
    QTest::newRow("serial outside Latin-1")
        << Fault::SerialNotLatin1 << 20 << quint64(0)
        << "invalid serial number: expected 1 to 20 printable Latin-1 characters; the card cannot store the others";
    QTest::newRow("serial too long") << Fault::SerialTooLong << 20 << quint64(0)
                                     << "invalid serial number: the card keeps at most 20 characters";
    QTest::newRow("not six octets") << Fault::MacNotSixOctets << 64 << quint64(0)
                                    << "invalid new MAC: expected six hex pairs, e.g. 02-4e-4b-00-00-01";
    QTest::newRow("multicast") << Fault::MacNotUnicast << 64 << Q_UINT64_C(0x01005e000001)
                               << "new MAC 01-00-5e-00-00-01 is not a card's address: it must be unicast and not all "
                                  "zero";
    QTest::newRow("zero") << Fault::MacZero << 64 << quint64(0)
                          << "new MAC 00-00-00-00-00-00 is not a card's address: it must be unicast and not all zero";
    QTest::newRow("unchanged") << Fault::MacUnchanged << 64 << CardMac
                               << "new MAC 02-4e-4b-00-00-01 is the card's MAC already";
    QTest::newRow("empty cloud serial") << Fault::CloudSerialEmpty << 64 << quint64(0)
                                        << "invalid cloud platform serial number: it is empty";
    QTest::newRow("cloud serial too long")
        << Fault::CloudSerialTooLong << 64 << quint64(0)
        << "invalid cloud platform serial number: the card keeps at most 99 bytes of it as UTF-8";
}

// netkite-scan prints them as they are, on one line after its name.
void tst_CardValues::sentences()
{
    QFETCH(Fault, fault);
    QFETCH(int, capacity);
    QFETCH(quint64, newMac);
    QTEST(CardValues::sentence(fault, capacity, newMac), "sentence");
}

QTEST_GUILESS_MAIN(tst_CardValues)
#include "tst_cardvalues.moc"
