// Commissioning many cards at once, the pure parts: the address plan read
// from CSV (the window's own export among them), addresses allotted from a
// range, the UDP segments that reach them, and the change log in a directory
// of the test's own.

#include "cardrecord.h"
#include "protocol/addresstext.h"
#include "protocol/cardcsv.h"
#include "session/addressallocator.h"
#include "session/addressplanreader.h"
#include "session/cardsession.h"
#include "session/card.h"
#include "session/changelog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Problem = AddressPlanError::Problem;
using Refusal = AddressAllocator::Refusal;
using Entry = ChangeLogEntry;

const char *problemName(Problem problem)
{
    switch (problem) {
    case Problem::Unreadable: return "Unreadable";
    case Problem::TooLarge: return "TooLarge";
    case Problem::NoHeader: return "NoHeader";
    case Problem::MissingColumn: return "MissingColumn";
    case Problem::UnclosedQuote: return "UnclosedQuote";
    case Problem::MissingField: return "MissingField";
    case Problem::BadMac: return "BadMac";
    case Problem::BadDhcp: return "BadDhcp";
    case Problem::BadAddress: return "BadAddress";
    case Problem::MaskNotContiguous: return "MaskNotContiguous";
    case Problem::AddressNotHost: return "AddressNotHost";
    case Problem::GatewayOutside: return "GatewayOutside";
    case Problem::GatewayIsAddress: return "GatewayIsAddress";
    case Problem::DuplicateMac: return "DuplicateMac";
    case Problem::DuplicateAddress: return "DuplicateAddress";
    }
    return "?";
}

// "3 01 dhcp", "2 01 10.0.0.5/255.255.255.0 via 10.0.0.1": line, the MAC's
// last byte, settings.
QStringList rowsOf(const AddressPlan &plan)
{
    QStringList rows;
    for (const AddressPlanRow &row : plan.rows) {
        const QString settings = row.dhcp ? QStringLiteral("dhcp")
                                          : QStringLiteral("%1/%2 via %3")
                                                .arg(AddressText::ipv4Text(row.ip), AddressText::ipv4Text(row.mask),
                                                     AddressText::ipv4Text(row.gateway));
        rows.append(QStringLiteral("%1 %2 %3").arg(row.line).arg(Card::macText(row.mac).right(2), settings));
    }
    return rows;
}

// "4 BadMac", "5 DuplicateMac of 2".
QStringList errorsOf(const AddressPlan &plan)
{
    QStringList errors;
    for (const AddressPlanError &error : plan.errors) {
        QString text = QStringLiteral("%1 %2").arg(error.line).arg(QLatin1String(problemName(error.problem)));
        if (error.otherLine > 0)
            text += QStringLiteral(" of %1").arg(error.otherLine);
        errors.append(text);
    }
    return errors;
}

quint32 ip(const char *text)
{
    return AddressText::ipv4Strict(QLatin1String(text)).value_or(0);
}

QSet<quint32> ips(const QStringList &texts)
{
    QSet<quint32> set;
    for (const QString &text : texts)
        set.insert(AddressText::ipv4Strict(text).value_or(0));
    return set;
}

quint64 macOf(int n)
{
    return Card::macKey(CardRecord::numbered(n).mac.data());
}

// The header of the hand-written plans.
const QByteArray PlanHeader = "MAC Address,IP Address,Mask,Gateway,DHCP\n";

} // namespace

class tst_Commissioning : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportReadsAsPlan_data();
    void exportReadsAsPlan();
    void plan_data();
    void plan();
    void planErrors_data();
    void planErrors();
    void unreadablePlanFile();

    void allocation_data();
    void allocation();
    void secondRunChangesNothing();
    void allocationRefusesMask();
    void sweepReachesAssigned_data();
    void sweepReachesAssigned();

    void logReadsBack();
    void logNeverWritesPassword();
    void logRotatesAtLimit();
    void logSkipsDamagedLine_data();
    void logSkipsDamagedLine();
    void logUnwritable();
};

void tst_Commissioning::exportReadsAsPlan_data()
{
    QTest::addColumn<QByteArray>("document");

    // Texts a card sent that the export quotes and guards: the columns after
    // them must still be found where the header says.
    CardRecord fixed = CardRecord::numbered(2);
    fixed.serialNo = "SN \"7\", rev 2";
    fixed.serialKind = 0;
    CardRecord lease = CardRecord::numbered(3);
    lease.addressMode = 0;
    lease.hardwareVersion = "=HW(1)";
    CardRecord other = CardRecord::numbered(4);
    other.mask = {255, 255, 255, 0};
    other.gateway = {10, 0, 0, 254};
    const QList<CardCsv::Row> rows{
        {fixed.record(), {QStringLiteral("UDP"), QStringLiteral("eth1")}, QDateTime::currentDateTime()},
        {lease.record(), {QStringLiteral("UDP")}, {}},
        {other.record(), {QStringLiteral("eth1")}, {}},
    };
    const QByteArray document = CardCsv::document(rows);
    QVERIFY(document.contains("\"SN \"\"7\"\", rev 2\"") && document.contains("'=HW(1)"));

    QTest::newRow("as written: CRLF") << document;
    QTest::newRow("with a byte-order mark") << "\xef\xbb\xbf" + document;
    QTest::newRow("LF line ends") << QByteArray(document).replace("\r\n", "\n");
}

void tst_Commissioning::exportReadsAsPlan()
{
    QFETCH(QByteArray, document);
    const AddressPlan plan = AddressPlanReader::read(document);
    QCOMPARE(errorsOf(plan), QStringList());
    QCOMPARE(rowsOf(plan), (QStringList{"2 02 10.0.0.2/255.0.0.0 via 10.0.0.1", "3 03 dhcp",
                                        "4 04 10.0.0.4/255.255.255.0 via 10.0.0.254"}));
    QVERIFY(plan.isUsable());
    QCOMPARE(plan.rows.first().mac, macOf(2));
}

void tst_Commissioning::plan_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("rows");

    const QString fixedRow = QStringLiteral("2 01 10.0.0.5/255.255.255.0 via 10.0.0.1");
    QTest::newRow("semicolons")
        << QByteArray("MAC Address;IP Address;Mask;Gateway;DHCP\r\n"
                      "02-4e-4b-00-00-01;10.0.0.5;255.255.255.0;10.0.0.1;no\r\n")
        << QStringList{fixedRow};
    QTest::newRow("semicolons, a field with commas")
        << QByteArray("Note;MAC Address;DHCP\n\"a, b, c\";02-4e-4b-00-00-01;yes\n") << QStringList{"2 01 dhcp"};
    QTest::newRow("commas, a quoted header with semicolons")
        << QByteArray("\"Seen; via; here\",MAC Address,DHCP\n\"UDP; eth1\",02-4e-4b-00-00-01,yes\n")
        << QStringList{"2 01 dhcp"};
    QTest::newRow("columns in any order, names in any case, others ignored")
        << QByteArray("dhcp, gateway ,Extra,Mask,ip address,mac address\nNo,10.0.0.1,x,255.255.255.0,10.0.0.5,"
                      "02-4E-4B-00-00-01\n")
        << QStringList{fixedRow};
    QTest::newRow("MAC joined by colons, values padded")
        << PlanHeader + " 02:4e:4b:00:00:01 , 10.0.0.5 ,255.255.255.0,10.0.0.1,\n" << QStringList{fixedRow};
    QTest::newRow("DHCP yes: the address columns are not read")
        << PlanHeader + "02-4e-4b-00-00-01,0.0.0.0,,,YES\n" << QStringList{"2 01 dhcp"};
    QTest::newRow("MAC and DHCP only") << QByteArray("MAC Address,DHCP\n02-4e-4b-00-00-01,yes\n")
                                       << QStringList{"2 01 dhcp"};
    QTest::newRow("no DHCP column: fixed addresses")
        << QByteArray("MAC Address,IP Address,Mask,Gateway\n02-4e-4b-00-00-01,10.0.0.5,255.255.255.0,10.0.0.1")
        << QStringList{fixedRow};
    QTest::newRow("a quoted line break and doubled quotes: lines still counted")
        << QByteArray("Note,MAC Address,DHCP\n\"first \"\"line\"\"\r\nsecond\",02-4e-4b-00-00-01,yes\n"
                      "x,02-4e-4b-00-00-02,yes\n")
        << QStringList{"2 01 dhcp", "4 02 dhcp"};
    QTest::newRow("blank rows skipped, line numbers kept")
        << QByteArray("\nMAC Address,DHCP\n\n,\n02-4e-4b-00-00-01,yes\r\n,,\n") << QStringList{"5 01 dhcp"};
    QTest::newRow("a header and no rows") << PlanHeader << QStringList();
}

void tst_Commissioning::plan()
{
    QFETCH(QByteArray, document);
    const AddressPlan plan = AddressPlanReader::read(document);
    QCOMPARE(errorsOf(plan), QStringList());
    QTEST(rowsOf(plan), "rows");
}

void tst_Commissioning::planErrors_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("rows");   // the well-formed ones

    const QByteArray good = "02-4e-4b-00-00-01,10.0.0.5,255.255.255.0,10.0.0.1,no\n";
    const auto row = [&](const char *fields) { return PlanHeader + good + fields + '\n'; };
    const QStringList goodRow{"2 01 10.0.0.5/255.255.255.0 via 10.0.0.1"};

    QTest::newRow("address not four octets") << row("02-4e-4b-00-00-02,10.0.0.256,255.255.255.0,10.0.0.1,no")
                                             << QStringList{"3 BadAddress"} << goodRow;
    QTest::newRow("mask not an address") << row("02-4e-4b-00-00-02,10.0.0.6,255.255.255,10.0.0.1,no")
                                         << QStringList{"3 BadAddress"} << goodRow;
    QTest::newRow("mask not contiguous") << row("02-4e-4b-00-00-02,10.0.0.6,255.0.255.0,10.0.0.1,no")
                                         << QStringList{"3 MaskNotContiguous"} << goodRow;
    QTest::newRow("mask of no bits") << row("02-4e-4b-00-00-02,10.0.0.6,0.0.0.0,10.0.0.1,no")
                                     << QStringList{"3 MaskNotContiguous"} << goodRow;
    QTest::newRow("gateway outside the network") << row("02-4e-4b-00-00-02,10.0.0.6,255.255.255.0,10.0.1.1,no")
                                                 << QStringList{"3 GatewayOutside"} << goodRow;
    QTest::newRow("gateway the broadcast address") << row("02-4e-4b-00-00-02,10.0.0.6,255.255.255.0,10.0.0.255,no")
                                                   << QStringList{"3 GatewayOutside"} << goodRow;
    QTest::newRow("gateway the card's own address") << row("02-4e-4b-00-00-02,10.0.0.6,255.255.255.0,10.0.0.6,no")
                                                    << QStringList{"3 GatewayIsAddress"} << goodRow;
    QTest::newRow("the network's own address") << row("02-4e-4b-00-00-02,10.0.0.0,255.255.255.0,10.0.0.1,no")
                                               << QStringList{"3 AddressNotHost"} << goodRow;
    QTest::newRow("the broadcast address") << row("02-4e-4b-00-00-02,10.0.0.255,255.255.255.0,10.0.0.1,no")
                                           << QStringList{"3 AddressNotHost"} << goodRow;
    QTest::newRow("a /31 has no host") << row("02-4e-4b-00-00-02,10.0.0.6,255.255.255.254,10.0.0.7,no")
                                       << QStringList{"3 AddressNotHost", "3 GatewayOutside"} << goodRow;
    QTest::newRow("MAC of five parts") << row("02-4e-4b-00-00,10.0.0.6,255.255.255.0,10.0.0.1,no")
                                       << QStringList{"3 BadMac"} << goodRow;
    QTest::newRow("MAC without separators") << row("024e4b000002,10.0.0.6,255.255.255.0,10.0.0.1,no")
                                            << QStringList{"3 BadMac"} << goodRow;
    QTest::newRow("MAC joined by both") << row("02-4e:4b-00-00-02,10.0.0.6,255.255.255.0,10.0.0.1,no")
                                        << QStringList{"3 BadMac"} << goodRow;
    QTest::newRow("DHCP neither yes nor no") << row("02-4e-4b-00-00-02,10.0.0.6,255.255.255.0,10.0.0.1,maybe")
                                             << QStringList{"3 BadDhcp"} << goodRow;
    QTest::newRow("a row cut short") << row("02-4e-4b-00-00-02,10.0.0.6")
                                     << QStringList{"3 MissingField", "3 MissingField"} << goodRow;
    QTest::newRow("no MAC") << row(",10.0.0.6,255.255.255.0,10.0.0.1,no") << QStringList{"3 MissingField"}
                            << goodRow;
    QTest::newRow("a fixed row where the header has DHCP only")
        << QByteArray("MAC Address,DHCP\n02-4e-4b-00-00-01,yes\n02-4e-4b-00-00-02,no\n")
        << QStringList{"3 MissingField", "3 MissingField", "3 MissingField"} << QStringList{"2 01 dhcp"};
    QTest::newRow("the same MAC twice") << row("02:4E:4B:00:00:01,,,,yes") << QStringList{"3 DuplicateMac of 2"}
                                        << goodRow;
    QTest::newRow("the same address twice") << row("02-4e-4b-00-00-02,10.0.0.5,255.255.255.0,10.0.0.1,no")
                                            << QStringList{"3 DuplicateAddress of 2"} << goodRow;
    QTest::newRow("the same address, one row DHCP") << row("02-4e-4b-00-00-02,10.0.0.5,255.255.255.0,10.0.0.1,yes")
                                                    << QStringList() << (goodRow + QStringList{"3 02 dhcp"});
    QTest::newRow("every error, each with its line")
        << PlanHeader + good + "\n02-4e-4b-00-00-02,10.0.0.5,255.255.255.0,10.0.0.1,no\n" + good
               + "02-4e-4b-00-00-03,10.0.0.9,255.255.255.0,10.0.0.1,no\nzz,10.0.0.300,255.255.0.255,10.0.0.1,no\n"
        << QStringList{"4 DuplicateAddress of 2", "5 DuplicateMac of 2", "5 DuplicateAddress of 2", "7 BadMac",
                       "7 BadAddress", "7 MaskNotContiguous"}
        << (goodRow + QStringList{"6 03 10.0.0.9/255.255.255.0 via 10.0.0.1"});
    QTest::newRow("header without MAC Address") << QByteArray("IP Address,Mask,Gateway,DHCP\n10.0.0.5,,,no\n")
                                                << QStringList{"1 MissingColumn"} << QStringList();
    QTest::newRow("header without DHCP and Gateway") << QByteArray("MAC Address,IP Address,Mask\n" + good)
                                                     << QStringList{"1 MissingColumn"} << QStringList();
    QTest::newRow("a quote left open") << row("02-4e-4b-00-00-02,\"10.0.0.6,255.255.255.0")
                                       << QStringList{"3 UnclosedQuote"} << goodRow;
    QTest::newRow("empty") << QByteArray() << QStringList{"1 NoHeader"} << QStringList();
    QTest::newRow("a byte-order mark and blank lines")
        << QByteArray("\xef\xbb\xbf\r\n\r\n") << QStringList{"1 NoHeader"} << QStringList();
}

void tst_Commissioning::planErrors()
{
    QFETCH(QByteArray, document);
    const AddressPlan plan = AddressPlanReader::read(document);
    QTEST(errorsOf(plan), "errors");
    QTEST(rowsOf(plan), "rows");
    QFETCH(QStringList, errors);
    QCOMPARE(plan.isUsable(), errors.isEmpty());
    for (const AddressPlanError &error : plan.errors)
        QVERIFY2(error.text().startsWith(QStringLiteral("Line %1: ").arg(error.line)), qPrintable(error.text()));
}

void tst_Commissioning::unreadablePlanFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const AddressPlan missing = AddressPlanReader::readFile(dir.filePath(QStringLiteral("none.csv")));
    QCOMPARE(errorsOf(missing), QStringList{"0 Unreadable"});

    QFile file(dir.filePath(QStringLiteral("plan.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(PlanHeader + "02-4e-4b-00-00-01,,,,yes\n");
    file.close();
    QCOMPARE(rowsOf(AddressPlanReader::readFile(file.fileName())), QStringList{"2 01 dhcp"});
}

void tst_Commissioning::allocation_data()
{
    QTest::addColumn<QStringList>("cards");   // card n+1 now: "", "dhcp 10.0.0.7", "10.0.0.7 255.255.255.0 10.0.0.1"
    QTest::addColumn<QString>("first");
    QTest::addColumn<qint64>("last");        // -count for a first and a count
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("own");
    QTest::addColumn<QStringList>("allotted");   // "n 10.0.0.5", "n 10.0.0.5 unchanged"
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("missing");

    const QStringList three{"", "", ""};
    const auto none = int(Refusal::None);
    const auto last = [](const char *text) { return qint64(ip(text)); };

    QTest::newRow("in order from the first")
        << three << "10.0.0.10" << last("10.0.0.20") << "10.0.0.1" << QStringList() << QStringList()
        << QStringList{"1 10.0.0.10", "2 10.0.0.11", "3 10.0.0.12"} << none << 0;
    QTest::newRow("network, gateway, held and the PC's own skipped")
        << three << "10.0.0.0" << last("10.0.0.8") << "10.0.0.3" << QStringList{"10.0.0.1", "10.0.0.5"}
        << QStringList{"10.0.0.6", "192.168.1.2"} << QStringList{"1 10.0.0.2", "2 10.0.0.4", "3 10.0.0.7"} << none
        << 0;
    QTest::newRow("held outside the range changes nothing")
        << three << "10.0.0.10" << last("10.0.0.12") << "10.0.0.1" << QStringList{"10.0.0.9", "10.0.0.13"}
        << QStringList() << QStringList{"1 10.0.0.10", "2 10.0.0.11", "3 10.0.0.12"} << none << 0;
    QTest::newRow("a first and a count")
        << three << "10.0.0.10" << qint64(-3) << "10.0.0.1" << QStringList() << QStringList()
        << QStringList{"1 10.0.0.10", "2 10.0.0.11", "3 10.0.0.12"} << none << 0;
    QTest::newRow("a card that has its address already is unchanged")
        << QStringList{"10.0.0.10 255.255.255.0 10.0.0.1", "10.0.0.11 255.255.255.0 10.0.0.254", "dhcp 10.0.0.12",
                       "10.0.0.13 255.255.0.0 10.0.0.1"}
        << "10.0.0.10" << last("10.0.0.20") << "10.0.0.1" << QStringList{"10.0.0.10", "10.0.0.11", "10.0.0.12"}
        << QStringList()
        << QStringList{"1 10.0.0.10 unchanged", "2 10.0.0.11", "3 10.0.0.12", "4 10.0.0.13"} << none << 0;
    QTest::newRow("another card's current address is skipped")
        << QStringList{"", "10.0.0.10 255.255.255.0 10.0.0.1"} << "10.0.0.10" << last("10.0.0.20") << "10.0.0.1"
        << QStringList() << QStringList() << QStringList{"1 10.0.0.11", "2 10.0.0.12"} << none << 0;
    QTest::newRow("its own address is no card's when the PC has it")
        << QStringList{"10.0.0.10 255.255.255.0 10.0.0.1"} << "10.0.0.10" << last("10.0.0.20") << "10.0.0.1"
        << QStringList() << QStringList{"10.0.0.10"} << QStringList{"1 10.0.0.11"} << none << 0;
    QTest::newRow("the broadcast address not handed out: one missing")
        << QStringList{"", "", "", "", "", ""} << "10.0.0.250" << last("10.0.0.255") << "10.0.0.1" << QStringList()
        << QStringList() << QStringList() << int(Refusal::TooFewAddresses) << 1;
    QTest::newRow("held addresses leave two missing")
        << three << "10.0.0.10" << last("10.0.0.12") << "10.0.0.1" << QStringList{"10.0.0.10", "10.0.0.12"}
        << QStringList() << QStringList() << int(Refusal::TooFewAddresses) << 2;
    QTest::newRow("a range across networks")
        << three << "10.0.0.250" << last("10.0.1.5") << "10.0.0.1" << QStringList() << QStringList()
        << QStringList() << int(Refusal::RangeAcrossNetworks) << 0;
    QTest::newRow("a count past the last address")
        << three << "255.255.255.250" << qint64(-10) << "255.255.255.1" << QStringList() << QStringList()
        << QStringList() << int(Refusal::RangeAcrossNetworks) << 0;
    QTest::newRow("a count of none") << three << "10.0.0.10" << qint64(0) << "10.0.0.1" << QStringList()
                                     << QStringList() << QStringList() << int(Refusal::RangeEmpty) << 0;
    QTest::newRow("last before first") << three << "10.0.0.10" << last("10.0.0.9") << "10.0.0.1" << QStringList()
                                       << QStringList() << QStringList() << int(Refusal::RangeEmpty) << 0;
    QTest::newRow("gateway outside the network")
        << three << "10.0.0.10" << last("10.0.0.20") << "10.0.1.1" << QStringList() << QStringList()
        << QStringList() << int(Refusal::GatewayOutside) << 0;
}

void tst_Commissioning::allocation()
{
    QFETCH(QStringList, cards);
    QFETCH(QString, first);
    QFETCH(qint64, last);
    QFETCH(QString, gateway);
    QFETCH(QStringList, held);
    QFETCH(QStringList, own);
    QFETCH(int, refusal);
    QFETCH(int, missing);

    AddressAllocator::Request request;
    for (int i = 0; i < cards.size(); ++i) {
        AddressAllocator::Card card;
        card.mac = macOf(i + 1);
        QStringList now = cards.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        card.dhcp = now.value(0) == QLatin1String("dhcp");
        if (card.dhcp)
            now.removeFirst();
        card.ip = AddressText::ipv4Strict(now.value(0)).value_or(0);
        card.mask = AddressText::ipv4Strict(now.value(1)).value_or(0);
        card.gateway = AddressText::ipv4Strict(now.value(2)).value_or(0);
        request.cards.append(card);
    }
    const quint32 start = AddressText::ipv4Strict(first).value_or(0);
    request.range = last > 0 ? AddressAllocator::Range::fromLast(start, quint32(last))
                             : AddressAllocator::Range::fromCount(start, quint32(-last));
    request.mask = ip("255.255.255.0");
    request.gateway = AddressText::ipv4Strict(gateway).value_or(0);
    request.held = ips(held);
    request.own = ips(own);

    const AddressAllocator::Allocation allocation = AddressAllocator::allocate(request);
    QStringList allotted;
    for (const AddressAllocator::Allotment &allotment : allocation.allotments) {
        const int n = int(allotment.mac - macOf(0));
        allotted.append(QStringLiteral("%1 %2%3").arg(n).arg(AddressText::ipv4Text(allotment.ip),
                                                          allotment.unchanged ? QStringLiteral(" unchanged") : ""));
    }
    QTEST(allotted, "allotted");
    QCOMPARE(int(allocation.refusal), refusal);
    QCOMPARE(allocation.missing, missing);
    QCOMPARE(allocation.text().isEmpty(), refusal == int(Refusal::None));
    if (missing > 0)
        QVERIFY2(allocation.text().contains(QString::number(missing)), qPrintable(allocation.text()));
}

void tst_Commissioning::secondRunChangesNothing()
{
    // The operator runs the same assignment again after some cards took
    // theirs: those are unchanged, the rest get what they would have got.
    AddressAllocator::Request request;
    request.range = AddressAllocator::Range::fromLast(ip("192.168.5.1"), ip("192.168.5.254"));
    request.mask = ip("255.255.255.0");
    request.gateway = ip("192.168.5.1");
    request.own = {ip("192.168.5.3")};
    for (int n = 1; n <= 5; ++n)
        request.cards.append({macOf(n), true, ip("169.254.0.1") + quint32(n), 0, 0});
    const AddressAllocator::Allocation firstRun = AddressAllocator::allocate(request);
    QVERIFY(!firstRun.isRefused());

    for (int n = 0; n < 3; ++n) {
        AddressAllocator::Card &card = request.cards[n];
        card = {card.mac, false, firstRun.allotments.at(n).ip, request.mask, request.gateway};
        request.held.insert(card.ip);
    }
    const AddressAllocator::Allocation secondRun = AddressAllocator::allocate(request);
    QCOMPARE(secondRun.allotments.size(), firstRun.allotments.size());
    for (int n = 0; n < 5; ++n) {
        QCOMPARE(secondRun.allotments.at(n).ip, firstRun.allotments.at(n).ip);
        QCOMPARE(secondRun.allotments.at(n).unchanged, n < 3);
    }
    QCOMPARE(AddressText::ipv4Text(firstRun.allotments.at(1).ip), QStringLiteral("192.168.5.4"));
}

void tst_Commissioning::allocationRefusesMask()
{
    AddressAllocator::Request request;
    request.cards.append({macOf(1), true, 0, 0, 0});
    request.range = AddressAllocator::Range::fromCount(ip("10.0.0.10"), 5);
    request.gateway = ip("10.0.0.1");
    request.mask = ip("255.255.0.255");
    QCOMPARE(AddressAllocator::allocate(request).refusal, Refusal::MaskNotContiguous);
    request.mask = ip("255.255.255.0");
    QCOMPARE(AddressAllocator::allocate(request).allotments,
             (QList<AddressAllocator::Allotment>{{macOf(1), ip("10.0.0.10"), false}}));
}

namespace {

QDateTime at(int minute)
{
    // An hour ahead of UTC, so that the offset is written out.
    return QDateTime(QDate(2027, 1, 2), QTime(18, minute), Qt::OffsetFromUTC, 3600);
}

Entry networkChange(int card)
{
    Entry entry;
    entry.time = at(card);
    entry.mac = macOf(card);
    entry.serial = QStringLiteral("SN%1").arg(card);
    entry.what = Entry::What::SetNetwork;
    entry.before = Entry::networkValue(true, 0, 0, 0);
    entry.after = Entry::networkValue(false, ip("10.0.0.5") + quint32(card), ip("255.255.255.0"), ip("10.0.0.1"));
    entry.path = QStringList{QStringLiteral("UDP"), QStringLiteral("eth1")};
    return entry;
}

QList<QByteArray> linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}

} // namespace

void tst_Commissioning::sweepReachesAssigned_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("added");   // "BEGIN-END" segments after the given one, 10.0.0.1-10.0.0.6

    QTest::newRow("swept already") << QStringList{"10.0.0.5", "10.0.0.1"} << QStringList();
    QTest::newRow("one run past the segment") << QStringList{"10.0.0.7", "10.0.0.5", "10.0.0.6"}
                                              << QStringList{"10.0.0.6-10.0.0.8"};
    QTest::newRow("runs split by a gap and by a /24")
        << QStringList{"10.0.0.9", "10.0.1.255", "10.0.2.0", "10.0.0.10", "10.0.0.12"}
        << QStringList{"10.0.0.9-10.0.0.11", "10.0.0.12-10.0.0.13", "10.0.1.255-10.0.1.256", "10.0.2.0-10.0.2.1"};
    QTest::newRow("twice the same") << QStringList{"10.0.3.4", "10.0.3.4"} << QStringList{"10.0.3.4-10.0.3.5"};
}

// The addresses a bulk job hands out join the UDP sweep, in as few segments
// as their runs need, so that a card is found there once it has moved.
void tst_Commissioning::sweepReachesAssigned()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, added);

    const NetworkSegmentList given{{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.6")}};
    QList<quint32> values;
    for (const QString &address : addresses)
        values.append(ip(address.toLatin1().constData()));
    const NetworkSegmentList segments = CardSession::reaching(given, values);
    QStringList texts;
    for (const NetworkSegment &segment : segments.mid(1))
        texts.append(segment.first + QLatin1Char('-') + segment.second);
    QCOMPARE(segments.first(), given.first());
    QCOMPARE(texts, added);
    QSet<QString> swept;
    for (const QHostAddress &address : Search_Udp::sweepAddresses(segments))
        swept.insert(address.toString());
    for (const QString &address : addresses)
        QVERIFY2(swept.contains(address), qPrintable(address));
}

void tst_Commissioning::logReadsBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    ChangeLog log(dir.filePath(QStringLiteral("data/netkite")), Entry::Program::Scan, QStringLiteral("1.4.0"));

    const QString first = log.recordSent(networkChange(1));
    Entry serial;
    serial.time = at(2);
    serial.mac = macOf(2);
    serial.what = Entry::What::Serial;
    serial.before = QStringLiteral("SN2");
    serial.after = QStringLiteral("SN-NEW");
    serial.path = QStringList{QStringLiteral("eth1")};
    const QString second = log.recordSent(serial);
    QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
    QVERIFY(log.recordResult(first, Entry::Result::Confirmed, QStringLiteral("answered after 2 s"), at(3)));

    // One JSON object a line, each ended; the time with its offset.
    const QList<QByteArray> lines = linesOf(log.filePath());
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.last().isEmpty());
    const QJsonObject sent = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(sent.value("time").toString(), QStringLiteral("2027-01-02T18:01:00.000+01:00"));
    QCOMPARE(Entry::timeText(at(1).toUTC()), QStringLiteral("2027-01-02T17:01:00.000+00:00"));
    QCOMPARE(sent.value("mac").toString(), QStringLiteral("02-4e-4b-00-00-01"));
    QCOMPARE(sent.value("what").toString(), QStringLiteral("set-network"));
    QCOMPARE(sent.value("program").toString(), QStringLiteral("scan"));
    QCOMPARE(sent.value("after").toObject().value("ip").toString(), QStringLiteral("10.0.0.6"));
    const QJsonObject result = QJsonDocument::fromJson(lines.at(2)).object();
    QCOMPARE(result.value("id").toString(), first);
    QCOMPARE(result.value("result").toString(), QStringLiteral("confirmed"));

    const QList<Entry> entries = log.read();
    QCOMPARE(entries.size(), 2);
    const Entry &change = entries.at(0);
    QCOMPARE(change.id, first);
    QCOMPARE(change.time, at(1));
    QCOMPARE(change.program, Entry::Program::Scan);
    QCOMPARE(change.version, QStringLiteral("1.4.0"));
    QCOMPARE(change.mac, macOf(1));
    QCOMPARE(change.serial, QStringLiteral("SN1"));
    QCOMPARE(change.before, QJsonValue(networkChange(1).before));
    QCOMPARE(change.after, QJsonValue(networkChange(1).after));
    QCOMPARE(change.path, (QStringList{"UDP", "eth1"}));
    QCOMPARE(change.result, Entry::Result::Confirmed);
    QCOMPARE(change.resultDetail, QStringLiteral("answered after 2 s"));
    QCOMPARE(change.resultTime, at(3));
    QCOMPARE(entries.at(1).what, Entry::What::Serial);
    QCOMPARE(entries.at(1).after.toString(), QStringLiteral("SN-NEW"));
    QCOMPARE(entries.at(1).result, Entry::Result::Unknown);

    const QList<Entry> secondCard = log.read(macOf(2));
    QCOMPARE(secondCard.size(), 1);
    QCOMPARE(secondCard.first().id, second);
    QVERIFY(log.read(macOf(3)).isEmpty());
}

void tst_Commissioning::logNeverWritesPassword()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ChangeLog log(dir.path(), Entry::Program::Window, QStringLiteral("1.4.0"));
    Entry entry;
    entry.mac = macOf(1);
    entry.what = Entry::What::Password;
    entry.before = QStringLiteral("old-secret");
    entry.after = QStringLiteral("new-secret");
    const QString id = log.recordSent(entry);
    QVERIFY(!id.isEmpty());
    QVERIFY(log.recordResult(id, Entry::Result::NoAnswer));

    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(!written.contains("secret"));
    const QList<Entry> entries = log.read();
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries.first().before.isUndefined());
    QCOMPARE(entries.first().after.toString(), QStringLiteral("changed"));
    QCOMPARE(entries.first().result, Entry::Result::NoAnswer);
}

void tst_Commissioning::logRotatesAtLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const qint64 lineBytes = [&] {
        ChangeLog probe(dir.filePath(QStringLiteral("probe")), Entry::Program::Window, QStringLiteral("1.4.0"));
        probe.recordSent(networkChange(1));
        return QFileInfo(probe.filePath()).size();
    }();
    // A result whose command fell out is no damage.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    // Room for three lines of about that size.
    const qint64 limit = 3 * lineBytes + lineBytes / 2;
    ChangeLog log(dir.path(), Entry::Program::Window, QStringLiteral("1.4.0"), limit);

    QStringList ids;
    for (int n = 1; n <= 3; ++n)
        ids.append(log.recordSent(networkChange(n)));
    QVERIFY(!QFile::exists(log.olderFilePath()));
    ids.append(log.recordSent(networkChange(4)));
    QVERIFY(QFile::exists(log.olderFilePath()));
    QCOMPARE(linesOf(log.olderFilePath()).size() - 1, 3);
    QCOMPARE(linesOf(log.filePath()).size() - 1, 1);

    // The result of a command now in the older file still reaches it.
    QVERIFY(log.recordResult(ids.at(2), Entry::Result::Conflict));
    QList<Entry> entries = log.read();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(2).id, ids.at(2));
    QCOMPARE(entries.at(2).result, Entry::Result::Conflict);
    QCOMPARE(entries.at(3).id, ids.at(3));

    // Rotated once more: the older file replaced, the three oldest lines
    // gone, no file over the limit.
    const auto olderStartsWith = [&](const QString &id) {
        return QJsonDocument::fromJson(linesOf(log.olderFilePath()).value(0)).object().value(QLatin1String("id")) == id;
    };
    for (int n = 5; n <= 12 && olderStartsWith(ids.first()); ++n)
        ids.append(log.recordSent(networkChange(n)));
    QVERIFY(olderStartsWith(ids.at(3)));
    QVERIFY(QFileInfo(log.filePath()).size() <= limit);
    QVERIFY(QFileInfo(log.olderFilePath()).size() <= limit);
    QStringList read;
    for (const Entry &entry : log.read())
        read.append(entry.id);
    QCOMPARE(read, ids.mid(3));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("changes*")}, QDir::Files).size(), 2);
}

void tst_Commissioning::logSkipsDamagedLine_data()
{
    QTest::addColumn<QByteArray>("damage");   // written as line 2, between two good ones

    QTest::newRow("cut short by a crash, no line break") << QByteArray("{\"event\":\"sent\",\"id\":\"x");
    QTest::newRow("not JSON") << QByteArray("garbage\n");
    QTest::newRow("not an object") << QByteArray("[1,2,3]\n");
    QTest::newRow("an unknown command")
        << QByteArray("{\"event\":\"sent\",\"id\":\"a\",\"time\":\"2027-01-02T18:00:00+01:00\",\"program\":\"window\","
                      "\"mac\":\"02-4e-4b-00-00-01\",\"what\":\"reboot\"}\n");
    QTest::newRow("a sent line without a time")
        << QByteArray("{\"event\":\"sent\",\"id\":\"a\",\"program\":\"window\",\"mac\":\"02-4e-4b-00-00-01\","
                      "\"what\":\"restore\"}\n");
    QTest::newRow("a result without a time")
        << QByteArray("{\"event\":\"result\",\"id\":\"FIRST\",\"result\":\"confirmed\"}\n");
    QTest::newRow("an unknown result")
        << QByteArray("{\"event\":\"result\",\"id\":\"FIRST\",\"time\":\"2027-01-02T18:00:00+01:00\","
                      "\"result\":\"great\"}\n");
}

void tst_Commissioning::logSkipsDamagedLine()
{
    QFETCH(QByteArray, damage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ChangeLog log(dir.path(), Entry::Program::Window, QStringLiteral("1.4.0"));
    const QString first = log.recordSent(networkChange(1));
    {
        QFile file(log.filePath());
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(damage).replace("FIRST", first.toLatin1()));
    }
    const QString third = log.recordSent(networkChange(3));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("changes\\.jsonl line 2 .*skipped")));
    const QList<Entry> entries = log.read();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).id, first);
    QCOMPARE(entries.at(0).result, Entry::Result::Unknown);
    QCOMPARE(entries.at(1).id, third);
    QCOMPARE(entries.at(1).mac, macOf(3));
}

void tst_Commissioning::logUnwritable()
{
    // The directory cannot be made: a file stands where it would be.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("netkite")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ChangeLog log(blocker.fileName(), Entry::Program::Window, QStringLiteral("1.4.0"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("went unrecorded")));
    QVERIFY(log.recordSent(networkChange(1)).isEmpty());
}

QTEST_GUILESS_MAIN(tst_Commissioning)
#include "tst_commissioning.moc"
