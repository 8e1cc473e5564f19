// The list's judgements about a card: gone quiet, silent over UDP, reachable
// from the PC, matching the filter; and the search hints drawn from them, the
// adapters' networks and the search segments. Pure functions, checked as
// tables.

#include "protocol/deviceinfo.h"
#include "session/cardstaleness.h"
#include "ui/cardpresence.h"
#include "ui/searchhints.h"

#include <QTest>

using CardStaleness::CycleCounts;

// The stale() table holds CycleCounts values, and Qt Test keeps column values by metatype. The
// macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(CycleCounts)

namespace {

// Builds an adapter with a single subnet. The address goes in twice, as text in ipAddress and as a
// number in the subnet, so both forms agree for whichever one the tested code reads.
AdapterInfo adapter(const char *name, const QString &display, const QString &ip, const QString &mask)
{
    AdapterInfo info;
    info.name = name;
    info.displayName = display;
    info.ipAddress = ip.toLatin1();
    info.subnets.append({CardPresence::addressValue(ip), CardPresence::addressValue(mask)});
    return info;
}

// "name ip mask" per adapter; the display name is left empty for a name
// starting with "eth".
QList<AdapterInfo> adaptersOf(const QStringList &descriptions)
{
    QList<AdapterInfo> adapters;
    for (const QString &description : descriptions) {
        // Splits at single spaces and expects exactly three parts, so an adapter name in these
        // tables may hold a hyphen ("Wi-Fi") but no space. With fewer parts, at(1) or at(2) would
        // be out of range.
        const QStringList parts = description.split(QLatin1Char(' '));
        const QString name = parts.at(0);
        // The temporary from toLatin1() lives until the whole append expression ends, so the
        // pointer stays valid while adapter() runs.
        adapters.append(adapter(name.toLatin1().constData(),
                                name.startsWith(QLatin1String("eth")) ? QString() : name, parts.at(1), parts.at(2)));
    }
    return adapters;
}

// "begin-end" per segment.
NetworkSegmentList segmentsOf(const QStringList &spans)
{
    NetworkSegmentList segments;
    for (const QString &span : spans)
        segments.append({span.section(QLatin1Char('-'), 0, 0), span.section(QLatin1Char('-'), 1)});
    return segments;
}

// The reverse of segmentsOf(). Results become plain string lists that can be compared with a table
// column; the order counts, so a row also fixes the order of the segments.
QStringList spansOf(const NetworkSegmentList &segments)
{
    QStringList spans;
    for (const NetworkSegment &segment : segments)
        spans.append(segment.first + QLatin1Char('-') + segment.second);
    return spans;
}

} // namespace

// Needed for the firewall column of hintWords_data(), again at global scope.
Q_DECLARE_METATYPE(FirewallHint::Firewall)

class tst_CardPresence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests. A slot named like a test plus "_data" is not a test
    // itself: it fills the table first, and the test then runs once per row. Renaming one of a
    // pair without the other leaves the test without its rows.
    void stale_data();
    void stale();
    void missesUdp_data();
    void missesUdp();
    void adapterSegments_data();
    void adapterSegments();
    void missingSegments_data();
    void missingSegments();
    void udpBlocked_data();
    void udpBlocked();
    void hintWords_data();
    void hintWords();
    void filter_data();
    void filter();
    void reachability_data();
    void reachability();
    void suggestion_data();
    void suggestion();
};

// Each value is a pair of cycle counts, raw search first, UDP second: the count at the last
// sighting and the count completed by now. -1 means that search never saw the card.
void tst_CardPresence::stale_data()
{
    QTest::addColumn<CycleCounts>("lastSeen");    // raw, UDP
    QTest::addColumn<CycleCounts>("completed");
    QTest::addColumn<bool>("stale");

    QTest::newRow("just seen by UDP") << CycleCounts{-1, 5} << CycleCounts{0, 5} << false;
    // The cycle that was running at the sighting does not count as missed, so the difference is
    // one more than the misses: 8 - 5 = 3 is two missed cycles, and only 9 - 5 = 4 makes three.
    QTest::newRow("UDP: two cycles missed") << CycleCounts{-1, 5} << CycleCounts{0, 8} << false;
    QTest::newRow("UDP: three cycles missed") << CycleCounts{-1, 5} << CycleCounts{0, 9} << true;
    QTest::newRow("raw: three cycles missed") << CycleCounts{10, -1} << CycleCounts{14, 3} << true;
    // UDP is four counts behind (9 - 5), but raw only one (14 - 13). One search that still sees
    // the card keeps it from going stale; the next row has both behind by four.
    QTest::newRow("both saw it, raw still does") << CycleCounts{13, 5} << CycleCounts{14, 9} << false;
    QTest::newRow("both saw it, both missed three") << CycleCounts{10, 5} << CycleCounts{14, 9} << true;
    // Guards against subtracting the -1: 100 - (-1) would look like a long silence, although UDP
    // never knew this card.
    QTest::newRow("UDP never saw it: its cycles do not count") << CycleCounts{13, -1} << CycleCounts{14, 100}
                                                               << false;
    // With no sighting by either search there is nothing to have gone quiet, so the answer is
    // false however many cycles have passed.
    QTest::newRow("never seen at all") << CycleCounts{-1, -1} << CycleCounts{50, 50} << false;
}

void tst_CardPresence::stale()
{
    QFETCH(CycleCounts, lastSeen);
    QFETCH(CycleCounts, completed);
    // QTEST compares the result with the column of that name in the current row, so the string has
    // to match the one given to addColumn().
    QTEST(CardStaleness::isStale(lastSeen, completed), "stale");
}

// All three numbers are UDP cycle counts, including the one taken when the raw search first saw
// the card. That makes them comparable: the silence is measured from the raw sighting or from a
// later UDP answer.
void tst_CardPresence::missesUdp_data()
{
    QTest::addColumn<qint64>("rawFirstSeen");   // UDP counts; -1: never
    QTest::addColumn<qint64>("udpLastSeen");
    QTest::addColumn<qint64>("completed");
    QTest::addColumn<bool>("silent");

    // Without a raw sighting nothing shows that the card is there, so 100 cycles without a UDP
    // answer are not held against it.
    QTest::newRow("never on raw") << qint64(-1) << qint64(-1) << qint64(100) << false;
    QTest::newRow("raw only: two cycles missed") << qint64(5) << qint64(-1) << qint64(8) << false;
    QTest::newRow("raw only: three cycles missed") << qint64(5) << qint64(-1) << qint64(9) << true;
    QTest::newRow("answered UDP since: two missed") << qint64(5) << qint64(7) << qint64(10) << false;
    // The UDP answer at 7 restarts the count: 11 - 7 = 4 is three missed cycles, while 10 in the
    // row above gives 3 and is still two. Counted from the raw sighting at 5, that row would
    // already be silent.
    QTest::newRow("answered UDP since: three missed") << qint64(5) << qint64(7) << qint64(11) << true;
    QTest::newRow("answered UDP before raw saw it") << qint64(5) << qint64(2) << qint64(9) << true;
    QTest::newRow("answers UDP now") << qint64(5) << qint64(20) << qint64(20) << false;
}

void tst_CardPresence::missesUdp()
{
    QFETCH(qint64, rawFirstSeen);
    QFETCH(qint64, udpLastSeen);
    QFETCH(qint64, completed);
    QTEST(CardStaleness::missesUdp(rawFirstSeen, udpLastSeen, completed), "silent");
}

void tst_CardPresence::adapterSegments_data()
{
    QTest::addColumn<QStringList>("adapters");
    QTest::addColumn<QStringList>("segments");

    QTest::newRow("a /24") << QStringList{"LAN 192.168.1.10 255.255.255.0"}
                           << QStringList{"192.168.1.1-192.168.1.254"};
    // A network wider than a /24 is cut down to the 254 hosts around the PC's own address, so a
    // /16 does not turn into a search of some 65,000 addresses.
    QTest::newRow("a /16: the /24 of the PC's address") << QStringList{"LAN 10.20.30.40 255.255.0.0"}
                                                         << QStringList{"10.20.30.1-10.20.30.254"};
    // A network smaller than a /24 keeps its own bounds: 20 masked with 240 gives 16, the block
    // runs from 16 to 31, and without network and broadcast address 17 to 30 remain.
    QTest::newRow("a /28") << QStringList{"LAN 10.0.0.20 255.255.255.240"} << QStringList{"10.0.0.17-10.0.0.30"};
    QTest::newRow("a /30") << QStringList{"LAN 10.99.0.1 255.255.255.252"} << QStringList{"10.99.0.1-10.99.0.2"};
    QTest::newRow("a /31 and a /32 have no hosts")
        << QStringList{"A 10.0.0.0 255.255.255.254", "B 10.0.1.1 255.255.255.255"} << QStringList();
    QTest::newRow("two adapters, one /24 once")
        << QStringList{"LAN 192.168.1.10 255.255.255.0", "Wi-Fi 192.168.1.77 255.255.255.0",
                       "eth2 172.16.5.1 255.255.0.0"}
        << QStringList{"192.168.1.1-192.168.1.254", "172.16.5.1-172.16.5.254"};
    QTest::newRow("no address, no mask") << QStringList{"A 0.0.0.0 255.255.255.0", "B 10.0.0.1 0.0.0.0"}
                                         << QStringList();
}

void tst_CardPresence::adapterSegments()
{
    QFETCH(QStringList, adapters);
    QTEST(spansOf(SearchHints::adapterSegments(adaptersOf(adapters))), "segments");
}

void tst_CardPresence::missingSegments_data()
{
    QTest::addColumn<QStringList>("adapters");
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QStringList>("missing");

    const QStringList pc{"LAN 192.168.1.10 255.255.255.0", "Office 10.20.0.1 255.255.0.0"};
    const QStringList both{"192.168.1.1-192.168.1.254", "10.20.0.1-10.20.0.254"};
    QTest::newRow("no ranges") << pc << QStringList() << both;
    QTest::newRow("ranges elsewhere") << pc << QStringList{"172.16.0.1-172.16.0.254", "192.168.2.1-192.168.2.9"}
                                      << both;
    // One range that meets one adapter's network is enough to empty the whole list: the office's
    // segment is not covered here either, yet it is not reported.
    QTest::newRow("a range in the LAN") << pc << QStringList{"192.168.1.100-192.168.1.120"} << QStringList();
    QTest::newRow("a range in the office's other /24s") << pc << QStringList{"10.20.200.1-10.20.200.9"}
                                                        << QStringList();
    QTest::newRow("a range touching the LAN's broadcast")
        << pc << QStringList{"192.168.1.255-192.168.1.255"} << QStringList();
    QTest::newRow("a range just past the office") << pc << QStringList{"10.21.0.0-10.21.0.9"} << both;
    // One span has a part that is not a number, the other runs backwards. Both count as no range
    // at all, so the result equals that of the "no ranges" row.
    QTest::newRow("ranges the search cannot read") << pc
                                                   << QStringList{"192.168.1.x-192.168.1.9",
                                                                  "192.168.1.9-192.168.1.1"}
                                                   << both;
    QTest::newRow("no adapter network") << QStringList{"A 0.0.0.0 0.0.0.0"} << QStringList() << QStringList();
}

void tst_CardPresence::missingSegments()
{
    QFETCH(QStringList, adapters);
    QFETCH(QStringList, segments);
    QTEST(spansOf(SearchHints::missingSegments(segmentsOf(segments), adaptersOf(adapters))), "missing");
}

void tst_CardPresence::udpBlocked_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("udpSilent");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("otherAnswersThere");
    QTest::addColumn<bool>("blocked");

    const QStringList lan{QStringLiteral("LAN")};
    // The one combination that holds in full: silent over UDP, not quiet, no other card answering
    // there, and an address both in a search range and in the network of an adapter that saw the
    // card. The false rows below each break one of these.
    QTest::newRow("raw on the LAN, in its network and the ranges") << "192.168.1.42" << lan << true << false
                                                                   << false << true;
    QTest::newRow("another card answers UDP at its address") << "192.168.1.42" << lan << true << false << true
                                                             << false;
    QTest::newRow("UDP has not missed it three times") << "192.168.1.42" << lan << false << false << false << false;
    QTest::newRow("quiet: the raw search misses it too") << "192.168.1.42" << lan << true << true << false << false;
    // The paths may hold entries that are not adapters. "UDP" matches none and is passed over, and
    // "LAN" still decides.
    QTest::newRow("answered UDP once, silent since") << "192.168.1.42" << QStringList{"UDP", "LAN"} << true
                                                     << false << false << true;
    QTest::newRow("adapter known by its name") << "10.20.5.7" << QStringList{"eth1"} << true << false << false << true;
    QTest::newRow("in the office's network, seen on the LAN") << "10.20.5.7" << lan << true << false << false << false;
    QTest::newRow("in the ranges, outside the seeing adapter's network") << "172.16.0.9" << lan << true << false
                                                                         << false << false;
    QTest::newRow("in the adapter's network, outside the ranges") << "10.20.6.7" << QStringList{"eth1"} << true
                                                                  << false << false << false;
    // The address would fit the LAN adapter and the ranges, but the card was not seen there. Only
    // adapters named in the paths are considered.
    QTest::newRow("on an adapter the PC no longer has") << "192.168.1.42" << QStringList{"gone"} << true << false
                                                        << false << false;
    QTest::newRow("no address") << "0.0.0.0" << lan << true << false << false << false;
}

void tst_CardPresence::udpBlocked()
{
    QFETCH(QString, ip);
    QFETCH(QStringList, paths);
    QFETCH(bool, udpSilent);
    QFETCH(bool, quiet);
    QFETCH(bool, otherAnswersThere);
    Card card;
    card.ip = CardPresence::addressValue(ip);
    card.paths = paths;
    card.udpSilent = udpSilent;
    card.quiet = quiet;
    const QList<AdapterInfo> adapters = adaptersOf({"LAN 192.168.1.10 255.255.255.0", "eth1 10.20.0.1 255.255.0.0"});
    // The second range covers a small part of eth1's /16 and the third lies in no adapter's
    // network, which lets the rows test "in the network" and "in the ranges" apart from each
    // other.
    const NetworkSegmentList segments
        = segmentsOf({"192.168.1.1-192.168.1.254", "10.20.5.1-10.20.5.100", "172.16.0.1-172.16.0.254"});
    QTEST(SearchHints::udpBlocked(card, otherAnswersThere, adapters, SearchHints::addressRanges(segments)), "blocked");
}

// The firewall is named on Windows; elsewhere the port to allow.
void tst_CardPresence::hintWords_data()
{
    QTest::addColumn<FirewallHint::Firewall>("firewall");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("notNamed");

    QTest::newRow("Windows") << FirewallHint::Firewall::WindowsDefender
                             << QStringLiteral("Allow Netkite in Windows Defender Firewall.")
                             << QStringLiteral("nftables");
    QTest::newRow("Linux") << FirewallHint::Firewall::Netfilter
                           << QStringLiteral("Allow UDP from port 30376 in the firewall (e.g. nftables or ufw).")
                           << QStringLiteral("Windows");
}

void tst_CardPresence::hintWords()
{
    QFETCH(FirewallHint::Firewall, firewall);
    QFETCH(QString, named);
    QFETCH(QString, notNamed);
    const QString tip = SearchHints::udpBlockedTip(firewall);
    const QString notice = SearchHints::udpBlockedNotice(4, firewall);
    QVERIFY2(tip.startsWith(QStringLiteral("Answers on the wire but not over UDP")), qPrintable(tip));
    QVERIFY(notice.startsWith(QStringLiteral("4 cards answer on the wire but not over UDP")));
    // The tooltip and the notice must both name the UDP port and close with the advice for the
    // given firewall, and neither may mention the other system's.
    for (const QString &text : {tip, notice}) {
        QVERIFY2(text.contains(QStringLiteral("UDP port 30376")) && text.endsWith(named), qPrintable(text));
        QVERIFY(!text.contains(notNamed));
    }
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
    // Colons and missing separators work as well as the hyphens the MAC is shown with, so an
    // address can be pasted in whichever notation it was copied.
    QTest::newRow("MAC with colons") << QStringLiteral("4b:00:00:2a") << true;
    QTest::newRow("MAC without separators") << QStringLiteral("024e4b") << true;
    QTest::newRow("IP part") << QStringLiteral("168.1.4") << true;
    QTest::newRow("surrounding spaces") << QStringLiteral(" 192.168 ") << true;
    QTest::newRow("no match") << QStringLiteral("10.0.") << false;
    // Once its separators are dropped this filter is empty, and an empty text is contained in
    // every MAC. It must still not match, unlike a blank filter, which shows all cards.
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
    // No adapter's network holds the address, but a UDP answer proves that a route exists. The
    // card counts as reachable and gets no suggestion.
    QTest::newRow("outside, only UDP reached it (routed)") << "172.16.0.9" << true << QStringList() << true << false
                                                           << "" << "";
    QTest::newRow("outside, adapter unknown") << "172.16.0.9" << false << QStringList{QStringLiteral("gone")}
                                              << false << false << "" << "";
    // A card without an address has its own flag besides being unreachable, and still gets the
    // adapter and a free address from the network it was seen on.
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
    // The address of another card, as a number like everything that suggestAddress() compares.
    const QSet<std::uint32_t> taken{CardPresence::addressValue(QStringLiteral("192.168.1.42"))};
    const CardPresence::Reachability r =
        CardPresence::reachability(CardPresence::addressValue(cardIp), viaUdp, seenOn, adapters, taken);
    QTEST(r.reachable, "reachable");
    QTEST(r.noAddress, "noAddress");
    QTEST(r.adapter, "adapter");
    // 0 stands for "no suggestion" and is turned into an empty string, to match the empty cells of
    // the table.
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
    // The search starts above the adapter's own address and goes round: after .254 come the
    // broadcast .255 and the network address .0, both skipped, then .1.
    QTest::newRow("wraps past the broadcast") << "192.168.1.254" << "255.255.255.0" << QStringList() << "192.168.1.1";
    QTest::newRow("a /30 with its one other host") << "10.0.0.1" << "255.255.255.252" << QStringList() << "10.0.0.2";
    // Of the four addresses .0 and .3 are network and broadcast, .1 is the adapter and .2 is
    // taken, so the search has to end without a result instead of circling on.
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
    // as_const keeps the range-for from calling the non-const begin(), which could detach and copy
    // the shared list.
    for (const QString &ip : std::as_const(taken))
        takenSet.insert(CardPresence::addressValue(ip));
    const std::uint32_t found = CardPresence::suggestAddress(
        {CardPresence::addressValue(own), CardPresence::addressValue(mask)}, takenSet);
    QTEST(found == 0 ? QString() : CardPresence::addressText(found), "expected");
}

// Creates a QCoreApplication instead of a GUI one, so the test runs without a display. The moc
// include below is needed because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_CardPresence)
#include "tst_cardpresence.moc"
