// The list's judgements about a card: gone quiet, reachable from the PC, and
// matching the filter. Pure functions, checked as tables.

#include "protocol/deviceinfo.h"
#include "session/cardstaleness.h"
#include "ui/cardpresence.h"

#include <QTest>

using CardStaleness::CycleCounts;

Q_DECLARE_METATYPE(CycleCounts)

namespace {

AdapterInfo adapter(const char *name, const QString &display, const QString &ip, const QString &mask)
{
    AdapterInfo info;
    info.name = name;
    info.displayName = display;
    info.ipAddress = ip.toLatin1();
    info.subnets.append({CardPresence::addressValue(ip), CardPresence::addressValue(mask)});
    return info;
}

} // namespace

class tst_CardPresence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stale_data();
    void stale();
    void filter_data();
    void filter();
    void reachability_data();
    void reachability();
    void suggestion_data();
    void suggestion();
};

void tst_CardPresence::stale_data()
{
    QTest::addColumn<CycleCounts>("lastSeen");    // raw, UDP
    QTest::addColumn<CycleCounts>("completed");
    QTest::addColumn<bool>("stale");

    QTest::newRow("just seen by UDP") << CycleCounts{-1, 5} << CycleCounts{0, 5} << false;
    QTest::newRow("UDP: two cycles missed") << CycleCounts{-1, 5} << CycleCounts{0, 8} << false;
    QTest::newRow("UDP: three cycles missed") << CycleCounts{-1, 5} << CycleCounts{0, 9} << true;
    QTest::newRow("raw: three cycles missed") << CycleCounts{10, -1} << CycleCounts{14, 3} << true;
    QTest::newRow("both saw it, raw still does") << CycleCounts{13, 5} << CycleCounts{14, 9} << false;
    QTest::newRow("both saw it, both missed three") << CycleCounts{10, 5} << CycleCounts{14, 9} << true;
    QTest::newRow("UDP never saw it: its cycles do not count") << CycleCounts{13, -1} << CycleCounts{14, 100}
                                                               << false;
    QTest::newRow("never seen at all") << CycleCounts{-1, -1} << CycleCounts{50, 50} << false;
}

void tst_CardPresence::stale()
{
    QFETCH(CycleCounts, lastSeen);
    QFETCH(CycleCounts, completed);
    QTEST(CardStaleness::isStale(lastSeen, completed), "stale");
}

void tst_CardPresence::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("match");
    // The card: serial "LONG-SN-000042", MAC 02-4e-4b-00-00-2a, IP 192.168.1.42.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blank") << QStringLiteral("   ") << true;
    QTest::newRow("serial, other case") << QStringLiteral("long-sn") << true;
    QTest::newRow("serial digits") << QStringLiteral("0042") << true;
    QTest::newRow("MAC as shown") << QStringLiteral("00-2a") << true;
    QTest::newRow("MAC, upper case") << QStringLiteral("4E-4B") << true;
    QTest::newRow("MAC with colons") << QStringLiteral("4b:00:00:2a") << true;
    QTest::newRow("MAC without separators") << QStringLiteral("024e4b") << true;
    QTest::newRow("IP part") << QStringLiteral("168.1.4") << true;
    QTest::newRow("surrounding spaces") << QStringLiteral(" 192.168 ") << true;
    QTest::newRow("no match") << QStringLiteral("10.0.") << false;
    QTest::newRow("separators only") << QStringLiteral("--") << false;
}

void tst_CardPresence::filter()
{
    QFETCH(QString, filter);
    QTEST(CardPresence::matchesFilter(filter, QStringLiteral("LONG-SN-000042"), QStringLiteral("02-4e-4b-00-00-2a"),
                                      QStringLiteral("192.168.1.42")),
          "match");
}

void tst_CardPresence::reachability_data()
{
    QTest::addColumn<QString>("cardIp");
    QTest::addColumn<bool>("viaUdp");
    QTest::addColumn<QStringList>("seenOn");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("noAddress");
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("suggestion");

    const QStringList lan{QStringLiteral("LAN")};
    QTest::newRow("in the LAN's network") << "192.168.1.42" << false << lan << true << false << "" << "";
    QTest::newRow("in the second adapter's network") << "10.20.30.40" << false << QStringList() << true << false
                                                     << "" << "";
    QTest::newRow("factory address, seen on the LAN")
        << "192.168.0.100" << false << lan << false << false << "LAN" << "192.168.1.11";
    QTest::newRow("outside, seen on the lab adapter (a /30 has room)")
        << "172.16.0.9" << false << QStringList{QStringLiteral("Lab")} << false << false << "Lab" << "10.99.0.2";
    QTest::newRow("outside, only UDP reached it (routed)") << "172.16.0.9" << true << QStringList() << true << false
                                                           << "" << "";
    QTest::newRow("outside, adapter unknown") << "172.16.0.9" << false << QStringList{QStringLiteral("gone")}
                                              << false << false << "" << "";
    QTest::newRow("no address") << "0.0.0.0" << false << lan << false << true << "LAN" << "192.168.1.11";
}

void tst_CardPresence::reachability()
{
    QFETCH(QString, cardIp);
    QFETCH(bool, viaUdp);
    QFETCH(QStringList, seenOn);

    const QList<AdapterInfo> adapters{
        adapter("eth0", QStringLiteral("LAN"), QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.0")),
        adapter("eth1", QStringLiteral("Office"), QStringLiteral("10.20.0.1"), QStringLiteral("255.255.0.0")),
        adapter("eth2", QStringLiteral("Lab"), QStringLiteral("10.99.0.1"), QStringLiteral("255.255.255.252")),
    };
    const QSet<std::uint32_t> taken{CardPresence::addressValue(QStringLiteral("192.168.1.42"))};
    const CardPresence::Reachability r =
        CardPresence::reachability(CardPresence::addressValue(cardIp), viaUdp, seenOn, adapters, taken);
    QTEST(r.reachable, "reachable");
    QTEST(r.noAddress, "noAddress");
    QTEST(r.adapter, "adapter");
    QTEST(r.suggestion == 0 ? QString() : CardPresence::addressText(r.suggestion), "suggestion");
}

void tst_CardPresence::suggestion_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");

    QTest::newRow("next above the adapter") << "192.168.1.10" << "255.255.255.0" << QStringList() << "192.168.1.11";
    QTest::newRow("taken ones skipped")
        << "192.168.1.10" << "255.255.255.0" << QStringList{"192.168.1.11", "192.168.1.12"} << "192.168.1.13";
    QTest::newRow("wraps past the broadcast") << "192.168.1.254" << "255.255.255.0" << QStringList() << "192.168.1.1";
    QTest::newRow("a /30 with its one other host") << "10.0.0.1" << "255.255.255.252" << QStringList() << "10.0.0.2";
    QTest::newRow("a full /30") << "10.0.0.1" << "255.255.255.252" << QStringList{"10.0.0.2"} << "";
    QTest::newRow("a /31 has none") << "10.0.0.0" << "255.255.255.254" << QStringList() << "";
    QTest::newRow("no mask") << "10.0.0.1" << "0.0.0.0" << QStringList() << "";
}

void tst_CardPresence::suggestion()
{
    QFETCH(QString, own);
    QFETCH(QString, mask);
    QFETCH(QStringList, taken);
    QSet<std::uint32_t> takenSet;
    for (const QString &ip : std::as_const(taken))
        takenSet.insert(CardPresence::addressValue(ip));
    const std::uint32_t found = CardPresence::suggestAddress(
        {CardPresence::addressValue(own), CardPresence::addressValue(mask)}, takenSet);
    QTEST(found == 0 ? QString() : CardPresence::addressText(found), "expected");
}

QTEST_GUILESS_MAIN(tst_CardPresence)
#include "tst_cardpresence.moc"
