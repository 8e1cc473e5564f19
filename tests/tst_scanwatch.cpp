// netkite-scan watch: the events derived from two snapshots of a card, their
// lines, the card list's batches turned into lines, and the watch end to end
// against netkite-cardsim in a network namespace of the test's own.

#include "cardrecord.h"
#include "cardsimprocess.h"
#include "requiredinci.h"
#include "testnamespaces.h"
#include "session/cardlist.h"
#include "tools/scan/scanoptions.h"
#include "tools/scan/scanwatch.h"
#include "tools/scan/watchevent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// In milliseconds, handed to the simulator's start as the time it has to report that it is ready.
constexpr int ReadyTimeout = 10000;
// In milliseconds. It has to exceed the 27 s that watchAgainstCards asks of the scan: 60000 leaves
// 33 s for starting and ending on a slow machine.
constexpr int ScanTimeout = 60000;
// Ends a simulator even if this test dies before its cleanup.
constexpr int SimulatorSeconds = 120;
// startPlant passes the same base to the simulator, so cardSimMac(MacBase, n) tells a test the MAC
// of card n without asking the simulator.
constexpr quint64 MacBase = 0x024e4b000001;
// A search cycle of the UDP search, in seconds.
constexpr int CycleSeconds = 5;

// What a row changes in a card: a key of the settings below, or "quiet",
// "paths" and "seen" (only the time last seen).
Card cardWith(const QStringList &changes)
{
    CardRecord record = CardRecord::numbered(3);
    // The words are looked up one by one, so their order in a row has no effect. A word not known
    // here, such as "new" in jsonLines_data, leaves the card as it is.
    if (changes.contains(QLatin1String("ip")))
        record.ip = {10, 0, 0, 99};
    // Mode 0 is what the events report as dhcp true; the numbered record has it off, as the
    // "changed" row of jsonLines_data shows with old false and new true.
    if (changes.contains(QLatin1String("dhcp")))
        record.addressMode = 0;
    if (changes.contains(QLatin1String("webPort")))
        record.webPort = 8080;
    if (changes.contains(QLatin1String("serial")))
        record.longSerialNo = "LONG-SN-777777";
    if (changes.contains(QLatin1String("softVersion")))
        record.softVersion = "V2.0.0";
    Card card;
    // The settings go in through a raw record, so a change here passes through the record's
    // parsing. Paths, the time last seen and the quiet state are no part of the record and are set
    // directly.
    card.setRecord(record.record());
    card.paths = {QStringLiteral("UDP")};
    // Milliseconds since the epoch: 1000 is one second past midnight UTC on 1970-01-01. The word
    // "seen" moves it to 9000 and nothing else.
    card.lastSeenMs = 1000;
    if (changes.contains(QLatin1String("quiet")))
        card.quiet = true;
    if (changes.contains(QLatin1String("paths")))
        card.paths.append(QStringLiteral("eth1"));
    if (changes.contains(QLatin1String("seen")))
        card.lastSeenMs = 9000;
    return card;
}

// The order is kept because it is part of what the tests compare. As words, the kinds can be read
// in the message of a failed comparison.
QStringList kindsOf(const QList<WatchEvent> &events)
{
    QStringList kinds;
    for (const WatchEvent &event : events)
        kinds.append(WatchEvent::kindName(event.kind));
    return kinds;
}

// The lines of a watch's JSON output, each an object.
QList<QJsonObject> objectsOf(const QByteArray &out)
{
    QList<QJsonObject> lines;
    // The output ends with a newline, so the split leaves an empty last piece: "a\nb\n" gives "a",
    // "b" and "". Empty pieces are passed over.
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A broken line is not dropped. It goes into the list as an empty object, so the line
        // counts still include it and a lookup of its members finds nothing, which fails the
        // checks of the tests.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            qWarning("not a JSON object: %s", line.constData());
        lines.append(document.object());
    }
    return lines;
}

// Keeps the order of the output, which lets the tests read the result as one card's history. A
// line without a MAC gives an empty text here and matches no card.
QList<QJsonObject> eventsOf(const QList<QJsonObject> &lines, const QString &mac)
{
    QList<QJsonObject> events;
    for (const QJsonObject &line : lines) {
        if (line.value(QStringLiteral("mac")).toString() == mac)
            events.append(line);
    }
    return events;
}

// A line without an event name adds an empty text rather than being left out, so a comparison
// shows the gap at its place.
QStringList namesOf(const QList<QJsonObject> &events)
{
    QStringList names;
    for (const QJsonObject &event : events)
        names.append(event.value(QStringLiteral("event")).toString());
    return names;
}

// The rows' snapshots of a card: the one told before (none: never told), the
// one now.
using Changes = QStringList;

} // namespace

// Qt Test runs the private slots in the order declared here, a test once for each row of its _data
// slot, with cleanup() after every run. The in-process tests feed hand-made cards to the event
// code; the last two start both programs, and these share the two members below.
class tst_ScanWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    // In-process.
    void derive_data();
    void derive();
    void timeText_data();
    void timeText();
    void jsonLines_data();
    void jsonLines();
    void textLinesAlign();
    void batchesOfManyCards();
    void options_data();
    void options();

    // netkite-scan and netkite-cardsim in a namespace of their own.
    void watchAgainstCards();
    void watchEndsOnSignal_data();
    void watchEndsOnSignal();

private:
    // A namespace whose loopback holds cards plant cards from 127.0.0.10 on,
    // with the simulator's extra options.
    bool startPlant(int cards, const QStringList &simulatorOptions, QString *ns);

    // Declared before the simulator and therefore destroyed after it: the namespace outlasts the
    // process that runs in it.
    TestNamespaces namespaces{QStringLiteral("nkwatch")};
    std::unique_ptr<CardSimProcess> simulator;
};

// Runs after a failed or skipped test too, so a QVERIFY that returns early from a namespace test
// leaves no simulator and no namespace to the next one.
void tst_ScanWatch::cleanup()
{
    // The in-process tests start no simulator, so the pointer may be null. The process is stopped
    // before its namespace is removed, since it lives inside it.
    if (simulator)
        simulator->stop(TestNamespaces::CommandTimeout);
    simulator.reset();
    namespaces.removeAll();
}

// --- in-process -------------------------------------------------------------

void tst_ScanWatch::derive_data()
{
    // With false, derive() is given a null pointer for the old snapshot and the "before" column
    // has no effect.
    QTest::addColumn<bool>("told");          // a snapshot was told before
    QTest::addColumn<Changes>("before");
    QTest::addColumn<Changes>("after");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("fields");  // of the changed event

    // Changes is another name for QStringList, so this one empty list stands for no change, no
    // event and no field alike.
    const QStringList none;
    QTest::newRow("first seen") << false << none << none << QStringList{QStringLiteral("appeared")} << none;
    // Two paths at first sight still make one event: the paths are part of "appeared", and "path"
    // is kept for a card already told.
    QTest::newRow("first seen on two paths")
        << false << none << Changes{QStringLiteral("paths")} << QStringList{QStringLiteral("appeared")} << none;
    // The time last seen moves from 1000 to 9000 and that alone is no event; otherwise every
    // answer of a card would write a line.
    QTest::newRow("answers again, nothing new") << true << none << Changes{QStringLiteral("seen")} << none << none;
    QTest::newRow("moved") << true << none << Changes{QStringLiteral("ip")} << QStringList{QStringLiteral("changed")}
                           << QStringList{QStringLiteral("ip")};
    QTest::newRow("moved back") << true << Changes{QStringLiteral("ip")} << none
                                << QStringList{QStringLiteral("changed")} << QStringList{QStringLiteral("ip")};
    // The row names webPort first and expects dhcp first: the order of the fields comes from the
    // event code, not from the caller.
    QTest::newRow("dhcp and web port, in the settings' order")
        << true << none << Changes{QStringLiteral("webPort"), QStringLiteral("dhcp")}
        << QStringList{QStringLiteral("changed")} << QStringList{QStringLiteral("dhcp"), QStringLiteral("webPort")};
    QTest::newRow("serial number") << true << none << Changes{QStringLiteral("serial")}
                                   << QStringList{QStringLiteral("changed")} << QStringList{QStringLiteral("serial")};
    QTest::newRow("software version") << true << none << Changes{QStringLiteral("softVersion")}
                                      << QStringList{QStringLiteral("changed")}
                                      << QStringList{QStringLiteral("softVersion")};
    QTest::newRow("goes quiet") << true << none << Changes{QStringLiteral("quiet")}
                                << QStringList{QStringLiteral("quiet")} << none;
    // Quiet is told at the transition. A card that was quiet in the told snapshot and still is
    // gives no second line.
    QTest::newRow("stays quiet") << true << Changes{QStringLiteral("quiet")} << Changes{QStringLiteral("quiet")}
                                 << none << none;
    QTest::newRow("returns") << true << Changes{QStringLiteral("quiet")} << Changes{QStringLiteral("seen")}
                             << QStringList{QStringLiteral("returned")} << none;
    // One answer can bring three events, and their order is fixed: that the card is back, then the
    // new path, then the changed settings.
    QTest::newRow("returns elsewhere, on another path")
        << true << Changes{QStringLiteral("quiet")} << Changes{QStringLiteral("ip"), QStringLiteral("paths")}
        << QStringList{QStringLiteral("returned"), QStringLiteral("path"), QStringLiteral("changed")}
        << QStringList{QStringLiteral("ip")};
    QTest::newRow("seen on raw too") << true << none << Changes{QStringLiteral("paths")}
                                     << QStringList{QStringLiteral("path")} << none;
    QTest::newRow("quiet a second time, already told as appeared")
        << true << Changes{QStringLiteral("seen")} << Changes{QStringLiteral("quiet")}
        << QStringList{QStringLiteral("quiet")} << none;
}

void tst_ScanWatch::derive()
{
    QFETCH(bool, told);
    QFETCH(Changes, before);
    QFETCH(Changes, after);
    QFETCH(QStringList, events);
    QFETCH(QStringList, fields);

    const Card old = cardWith(before);
    const Card now = cardWith(after);
    // Untold rows pass null here, which is how derive() learns that the card is new; "old" is
    // built for them all the same and goes unused.
    const QList<WatchEvent> derived = WatchEvent::derive(told ? &old : nullptr, now);
    QCOMPARE(kindsOf(derived), events);
    QStringList changedFields;
    for (const WatchEvent &event : derived) {
        // Events carry the card as it is now, so a line can be written from the event alone.
        QCOMPARE(event.card.mac, now.mac);
        if (event.kind == WatchEvent::Kind::Path) {
            // A path event needs both lists, because its line shows the old and the new one. In
            // these rows they are UDP alone, then UDP and eth1.
            QCOMPARE(event.pathsBefore, old.paths);
            QCOMPARE(event.card.paths, now.paths);
        }
        if (event.kind != WatchEvent::Kind::Changed)
            continue;
        // Field names are gathered over the whole list of events. A row that expects no changed
        // event therefore also proves, with its empty list, that no field was reported.
        for (const WatchEvent::FieldChange &field : event.fields) {
            changedFields.append(field.name);
            // A field named as changed must really differ, which catches an event that lists a
            // setting with the same value on both sides.
            QVERIFY2(field.before != field.after, qPrintable(field.name));
        }
    }
    QCOMPARE(changedFields, fields);
}

void tst_ScanWatch::timeText_data()
{
    QTest::addColumn<int>("offset");   // seconds ahead of UTC
    QTest::addColumn<QString>("text");
    QTest::newRow("UTC") << 0 << QStringLiteral("2026-03-04T05:06:07.089+00:00");
    QTest::newRow("ahead") << 7200 << QStringLiteral("2026-03-04T07:06:07.089+02:00");
    // The offset is -12600 s, so 05:06:07 UTC reads 01:36:07. Dividing by 3600 gives -3 and a rest
    // of -1800; the sign must be written once and the rest as 30 minutes, not -30.
    QTest::newRow("behind, half an hour") << -(3 * 3600 + 1800) << QStringLiteral("2026-03-04T01:36:07.089-03:30");
}

void tst_ScanWatch::timeText()
{
    QFETCH(int, offset);
    QFETCH(QString, text);
    // The 89 milliseconds check the padding: they have to come out as .089, since .89 would be
    // another instant.
    const QDateTime utc(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    QCOMPARE(WatchEvent::timeText(utc.toOffsetFromUtc(offset)), text);
    // The same instant, as a reader of the line takes it.
    QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs), utc);
}

void tst_ScanWatch::jsonLines_data()
{
    QTest::addColumn<Changes>("before");
    QTest::addColumn<Changes>("after");
    QTest::addColumn<QJsonObject>("members");   // besides event, time, mac and serial

    const QJsonArray udp{QStringLiteral("UDP")};
    const QJsonArray both{QStringLiteral("UDP"), QStringLiteral("eth1")};
    // "new" changes nothing in the card. jsonLines() looks for it and passes no old snapshot, so
    // the event is "appeared".
    QTest::newRow("appeared") << Changes{QStringLiteral("new")} << Changes{}
                              << QJsonObject{{QStringLiteral("ip"), QStringLiteral("10.0.0.3")},
                                             {QStringLiteral("mask"), QStringLiteral("255.0.0.0")},
                                             {QStringLiteral("gateway"), QStringLiteral("10.0.0.1")},
                                             {QStringLiteral("dhcp"), false},
                                             {QStringLiteral("webPort"), 80},
                                             {QStringLiteral("hardwareVersion"), QStringLiteral("HW1.0")},
                                             {QStringLiteral("softVersion"), QStringLiteral("V1.0.0")},
                                             {QStringLiteral("paths"), udp}};
    // Two settings change and one event carries both. dhcp is written as a JSON boolean, not as a
    // word. The order of the fields does not count in this comparison, as a QJsonObject has none;
    // derive() checks it.
    QTest::newRow("changed")
        << Changes{} << Changes{QStringLiteral("ip"), QStringLiteral("dhcp")}
        << QJsonObject{{QStringLiteral("fields"),
                        QJsonObject{{QStringLiteral("ip"), QJsonObject{{QStringLiteral("old"), QStringLiteral("10.0.0.3")},
                                                                       {QStringLiteral("new"), QStringLiteral("10.0.0.99")}}},
                                    {QStringLiteral("dhcp"), QJsonObject{{QStringLiteral("old"), false},
                                                                         {QStringLiteral("new"), true}}}}}};
    // Just the presence of lastSeen counts here. The text is a marker that jsonLines() removes
    // after comparing the instant itself.
    QTest::newRow("quiet") << Changes{} << Changes{QStringLiteral("quiet")}
                           << QJsonObject{{QStringLiteral("lastSeen"), QStringLiteral("(the instant)")},
                                          {QStringLiteral("paths"), udp}};
    QTest::newRow("returned") << Changes{QStringLiteral("quiet")} << Changes{}
                              << QJsonObject{{QStringLiteral("paths"), udp}};
    // Old and new are the complete lists of paths; a reader need not add the new path to an
    // earlier line.
    QTest::newRow("path") << Changes{} << Changes{QStringLiteral("paths")}
                          << QJsonObject{{QStringLiteral("old"), udp}, {QStringLiteral("new"), both}};
}

void tst_ScanWatch::jsonLines()
{
    QFETCH(Changes, before);
    QFETCH(Changes, after);
    QFETCH(QJsonObject, members);

    const Card old = cardWith(before);
    const Card now = cardWith(after);
    const QList<WatchEvent> events =
        WatchEvent::derive(before.contains(QLatin1String("new")) ? nullptr : &old, now);
    // Each row is made to give exactly one event, so first() below is the event the row describes.
    QCOMPARE(events.size(), 1);
    // The clock time is given in the zone one hour ahead of UTC, so the text keeps 05:06:07.089
    // and adds +01:00. An unconverted UTC time would show a different hour.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::OffsetFromUTC, 3600);
    const QByteArray line = events.first().jsonLine(time);
    // One object on one line, closed by its newline: a reader that splits the stream at newlines,
    // as objectsOf() does, gets whole objects.
    QVERIFY(line.endsWith("}\n"));
    QCOMPARE(line.count('\n'), 1);
    // The event first: a reader sees it without parsing the line.
    const QByteArray kind = WatchEvent::kindName(events.first().kind).toLatin1();
    // This has to be checked on the raw bytes. Parsing loses the order of the members, and an
    // object written from a plain QJsonObject would put "dhcp" ahead of "event", since Qt sorts
    // the keys.
    QVERIFY2(line.startsWith("{\"event\":\"" + kind + "\",\"time\":"), line.constData());

    QJsonObject expected = members;
    expected.insert(QStringLiteral("event"), QString::fromLatin1(kind));
    expected.insert(QStringLiteral("time"), QStringLiteral("2026-03-04T05:06:07.089+01:00"));
    expected.insert(QStringLiteral("mac"), QStringLiteral("02-4e-4b-00-00-03"));
    expected.insert(QStringLiteral("serial"), now.serial);
    // A line that does not parse gives an empty object, which fails the comparison at the end.
    QJsonObject written = QJsonDocument::fromJson(line).object();
    // The time last seen is written in this machine's zone: the instant counts.
    if (expected.contains(QStringLiteral("lastSeen"))) {
        // Taken out of both sides before the full comparison, because the text differs from zone
        // to zone while the instant stays the same.
        const QString lastSeen = written.take(QStringLiteral("lastSeen")).toString();
        QCOMPARE(QDateTime::fromString(lastSeen, Qt::ISODateWithMs).toMSecsSinceEpoch(), now.lastSeenMs);
        expected.remove(QStringLiteral("lastSeen"));
    }
    // The whole object is compared, so a member too many fails as well as one missing.
    QCOMPARE(written, expected);
}

// One line per event, its columns where those of the other events are; the
// details as name=value, a change as old->new.
void tst_ScanWatch::textLinesAlign()
{
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::OffsetFromUTC, 0);
    const Card first = cardWith({});
    // Two changes in one step give two events, so that the three lines have kinds of different
    // length: appeared, quiet and changed.
    const Card moved = cardWith({QStringLiteral("ip"), QStringLiteral("quiet")});
    QList<WatchEvent> events = WatchEvent::derive(nullptr, first);
    events += WatchEvent::derive(&first, moved);
    QCOMPARE(kindsOf(events), (QStringList{QStringLiteral("appeared"), QStringLiteral("quiet"),
                                           QStringLiteral("changed")}));
    QList<QByteArray> lines;
    for (const WatchEvent &event : events)
        lines.append(event.textLine(time));
    // The exact first line is the measure for the others. The time takes 29 characters and two
    // spaces follow, so the kind starts at 31, the MAC at 41 and the serial number at 60. For a
    // person dhcp reads "no", where the JSON has false.
    QCOMPARE(lines.at(0),
             QByteArray("2026-03-04T05:06:07.089+00:00  appeared  02-4e-4b-00-00-03  LONG-SN-000003  ip=10.0.0.3 "
                        "mask=255.0.0.0 gateway=10.0.0.1 dhcp=no webPort=80 hardwareVersion=HW1.0 "
                        "softVersion=V1.0.0 paths=UDP\n"));
    QVERIFY2(lines.at(2).endsWith("  ip=10.0.0.3->10.0.0.99\n"), lines.at(2).constData());
    for (const QByteArray &line : std::as_const(lines)) {
        // "quiet" is three letters shorter than "appeared" and needs three more spaces for the MAC
        // to stand at 41 again. The exact comparison above has shown that both texts are in the
        // first line, so -1 cannot match -1 here.
        QCOMPARE(line.indexOf("02-4e-4b-00-00-03"), lines.at(0).indexOf("02-4e-4b-00-00-03"));
        QCOMPARE(line.indexOf("LONG-SN"), lines.at(0).indexOf("LONG-SN"));
    }
}

// The list's batches as the watch writes them: a thousand new cards are a
// thousand lines however often they answer, then one line per card that
// goes quiet, and one for the card that comes back.
void tst_ScanWatch::batchesOfManyCards()
{
    constexpr int Cards = 1000;
    // The watch writes to a C stream, and this one can be read back by the test; the file
    // disappears when the stream is closed.
    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    CardList list;
    // Built before the first report, so that it is there for the first batch. The second argument
    // chooses JSON, which is what objectsOf() expects. Declared after the list it watches, it is
    // destroyed first.
    ScanWatch watch(list, true, out);
    // The second and third rounds report the same records again and must add no line.
    for (int round = 0; round < 3; ++round) {
        for (int n = 1; n <= Cards; ++n)
            list.report(CardRecord::numbered(n).record(), ReportPath::udp());
        list.flush();
    }
    // The reports came before the first of these, so that cycle counts as answered. The other
    // three are the missed ones after which a card is quiet.
    for (int cycle = 0; cycle < 4; ++cycle)
        list.cycleCompleted(ReportPath::Carrier::Udp);
    list.flush();
    // The same record as before, so the card comes back without a "changed" or "path" line.
    list.report(CardRecord::numbered(7).record(), ReportPath::udp());
    list.flush();

    QByteArray written;
    // Needed between writing and reading the same stream: it also passes on what is still buffered
    // and goes back to the start.
    std::rewind(out);
    char buffer[65536];
    // fread gives 0 at the end of the file, which ends the loop. A last, partly filled buffer is
    // appended with the count read, not with its full size.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        written.append(buffer, qsizetype(n));
    // The watch was given this stream and is still alive, so no report may follow the close.
    std::fclose(out);
    QVERIFY(!watch.writeFailed());

    const QList<QJsonObject> lines = objectsOf(written);
    // 1000 appeared, 1000 quiet and 1 returned make 2001 lines.
    QCOMPARE(lines.size(), 2 * Cards + 1);
    QSet<QString> appeared;
    for (int i = 0; i < Cards; ++i) {
        QCOMPARE(lines.at(i).value(QStringLiteral("event")).toString(), QStringLiteral("appeared"));
        appeared.insert(lines.at(i).value(QStringLiteral("mac")).toString());
        QCOMPARE(lines.at(Cards + i).value(QStringLiteral("event")).toString(), QStringLiteral("quiet"));
    }
    // The set holds each MAC once. A size of 1000 shows that the lines name 1000 different cards.
    QCOMPARE(appeared.size(), Cards);
    QCOMPARE(lines.last().value(QStringLiteral("event")).toString(), QStringLiteral("returned"));
    QCOMPARE(lines.last().value(QStringLiteral("mac")).toString(), CardRecord::numbered(7).macText());
}

void tst_ScanWatch::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("seconds");          // 0: until stopped
    // For a refused row the json and seconds columns are not looked at, as options() returns after
    // checking the message.
    QTest::addColumn<QString>("error");        // part of the message; empty: parsed

    const QString watch = QStringLiteral("watch");
    QTest::newRow("until stopped") << QStringList{watch} << false << 0 << QString();
    QTest::newRow("json, for a while") << QStringList{watch, QStringLiteral("--json"), QStringLiteral("--time"),
                                                      QStringLiteral("30")}
                                       << true << 30 << QString();
    // The word "watch" need not come first: what belongs to the search may stand before it.
    QTest::newRow("search options before the word")
        << QStringList{QStringLiteral("--segment"), QStringLiteral("127.0.0.1-127.0.0.30"), QStringLiteral("--trace"),
                       watch}
        << false << 0 << QString();
    QTest::newRow("an argument") << QStringList{watch, QStringLiteral("02-4e-4b-00-00-01")} << false << 0
                                 << QStringLiteral("takes none");
    QTest::newRow("csv") << QStringList{watch, QStringLiteral("--csv")} << false << 0
                         << QStringLiteral("--csv belongs to the listing");
    QTest::newRow("until") << QStringList{watch, QStringLiteral("--until"), QStringLiteral("3")} << false << 0
                           << QStringLiteral("--until belongs to the listing");
    QTest::newRow("a command's option") << QStringList{watch, QStringLiteral("--dhcp")} << false << 0
                                        << QStringLiteral("--dhcp needs a command");
    // 0 is the stored value for "until stopped", so it is refused as an argument; taken literally
    // it would turn a limit into none at all.
    QTest::newRow("no time") << QStringList{watch, QStringLiteral("--time"), QStringLiteral("0")} << false << 0
                             << QStringLiteral("--time");
}

void tst_ScanWatch::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, json);
    QFETCH(int, seconds);
    QFETCH(QString, error);

    QString message;
    QString help;
    // The list starts with the program's name, as the arguments of a process do.
    const std::optional<ScanOptions> options =
        ScanOptions::parse(QStringList{QStringLiteral("netkite-scan")} + arguments, &message, &help);
    QCOMPARE(bool(options), error.isEmpty());
    if (!options) {
        // The message is searched for the expected part, so its remaining words can change without
        // touching the rows.
        QVERIFY2(message.contains(error), qPrintable(message));
        return;
    }
    QVERIFY(options->isWatch());
    QVERIFY(!options->isCommand());
    QCOMPARE(options->commandName(), QStringLiteral("watch"));
    QCOMPARE(options->json, json);
    QCOMPARE(options->seconds, seconds);
}

// --- in a namespace ---------------------------------------------------------

bool tst_ScanWatch::startPlant(int cards, const QStringList &simulatorOptions, QString *ns)
{
    QString error;
    *ns = namespaces.create(QStringLiteral("udp"), false, &error);
    // An empty name is the sign of failure. The reason is written as a warning here because the
    // caller's QVERIFY sees just false.
    if (ns->isEmpty()) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // Kept in the member, not in a local variable, so that cleanup() can stop it however the test
    // ends.
    simulator = CardSimProcess::inNamespace(cards, *ns);
    const QStringList arguments = QStringList{QStringLiteral("--cards"), QString::number(cards),
                                              QStringLiteral("--mac-base"), cardSimMac(MacBase, 0),
                                              QStringLiteral("--first-ip"), QStringLiteral("127.0.0.10"),
                                              QStringLiteral("--duration"), QString::number(SimulatorSeconds)}
                                  + simulatorOptions;
    if (!simulator->start(arguments, ReadyTimeout)) {
        qWarning("%s", qPrintable(simulator->failure()));
        return false;
    }
    return true;
}

// Four cards: one that answers throughout, one that falls silent and answers
// again, one silent from early on to the end, one that takes another address.
void tst_ScanWatch::watchAgainstCards()
{
    QString reason;
    if (!TestNamespaces::usable(&reason))
        SKIP_OR_FAIL_IN_CI(qPrintable(reason));
    const QString steady = cardSimMac(MacBase, 0);
    const QString comesBack = cardSimMac(MacBase, 1);
    const QString gone = cardSimMac(MacBase, 2);
    const QString moves = cardSimMac(MacBase, 3);
    // The searches go out at 0, 5, 10, ... s of the scan, which starts just
    // after the simulator: the silent cards answer the first and miss the
    // next four (quiet once the third of them has ended); one answers again
    // from 22 s, before the search at 25 s; the other card moves between the
    // searches at 5 and 10 s.
    QString ns;
    // The silence runs from second 2 to second 22 for one card and from second 2 on for the other.
    // The new address lies inside the searched segment; outside it the moved card would not be
    // asked again.
    QVERIFY(startPlant(4,
                       {QStringLiteral("--silence"), comesBack + QStringLiteral(",2,22"), QStringLiteral("--silence"),
                        gone + QStringLiteral(",2"), QStringLiteral("--move"),
                        moves + QStringLiteral(",7,127.0.0.25")},
                       &ns));

    QProcess scan;
    // The scan runs in the simulator's namespace, since the cards answer on that loopback alone.
    // 27 s take in the search at 25 s and leave 2 s for the answer that makes "returned".
    scan.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ns,
                                      QStringLiteral(NETKITE_SCAN_PATH), QStringLiteral("--segment"),
                                      QStringLiteral("127.0.0.1-127.0.0.30"), QStringLiteral("watch"),
                                      QStringLiteral("--json"), QStringLiteral("--time"), QStringLiteral("27")});
    QVERIFY2(scan.waitForStarted(TestNamespaces::CommandTimeout), qPrintable(scan.errorString()));
    if (!scan.waitForFinished(ScanTimeout)) {
        // QFAIL leaves the function, so the process is ended and waited for first; cleanup() knows
        // nothing of it.
        scan.kill();
        scan.waitForFinished(TestNamespaces::CommandTimeout);
        QFAIL("netkite-scan watch did not end");
    }
    const QByteArray out = scan.readAllStandardOutput();
    const QByteArray err = scan.readAllStandardError();
    // Comes before the exit code, which has a meaning only after a normal exit.
    QCOMPARE(scan.exitStatus(), QProcess::NormalExit);
    QVERIFY2(scan.exitCode() == 0, err.constData());

    const QList<QJsonObject> lines = objectsOf(out);
    // Anchored, so the whole text has to fit. The offset is always in digits, +00:00 and not Z,
    // and the milliseconds have three.
    static const QRegularExpression iso(QRegularExpression::anchoredPattern(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d")));
    for (const QJsonObject &line : lines) {
        QVERIFY2(iso.match(line.value(QStringLiteral("time")).toString()).hasMatch(), out.constData());
        QVERIFY2(line.value(QStringLiteral("serial")).toString().startsWith(QLatin1String("NK")), out.constData());
    }

    // Each card appears once, first.
    for (const QString &mac : {steady, comesBack, gone, moves}) {
        const QStringList events = namesOf(eventsOf(lines, mac));
        QVERIFY2(!events.isEmpty() && events.first() == QLatin1String("appeared"), out.constData());
        QVERIFY2(events.count(QStringLiteral("appeared")) == 1, out.constData());
        // A "path" line would mean that a card was heard in a second way, which this setup does
        // not provide.
        QVERIFY2(!events.contains(QLatin1String("path")), out.constData());
    }
    QCOMPARE(namesOf(eventsOf(lines, steady)), QStringList{QStringLiteral("appeared")});
    QCOMPARE(namesOf(eventsOf(lines, comesBack)),
             (QStringList{QStringLiteral("appeared"), QStringLiteral("quiet"), QStringLiteral("returned")}));
    QCOMPARE(namesOf(eventsOf(lines, gone)), (QStringList{QStringLiteral("appeared"), QStringLiteral("quiet")}));
    QCOMPARE(namesOf(eventsOf(lines, moves)), (QStringList{QStringLiteral("appeared"), QStringLiteral("changed")}));

    // The list compared above has "changed" as its last event, so last() is that line.
    const QJsonObject changed = eventsOf(lines, moves).last();
    QCOMPARE(changed.value(QStringLiteral("fields")).toObject(),
             (QJsonObject{{QStringLiteral("ip"), QJsonObject{{QStringLiteral("old"), QStringLiteral("127.0.0.13")},
                                                              {QStringLiteral("new"), QStringLiteral("127.0.0.25")}}}}));
    // Quiet only after three missed cycles: at least two whole cycles after
    // the card last answered, however late the searches ran.
    for (const QString &mac : {comesBack, gone}) {
        // Position 1 is the quiet event for both cards, as the lists above have shown.
        const QJsonObject quiet = eventsOf(lines, mac).at(1);
        const QDateTime lastSeen =
            QDateTime::fromString(quiet.value(QStringLiteral("lastSeen")).toString(), Qt::ISODateWithMs);
        const QDateTime at = QDateTime::fromString(quiet.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        // An example: last answer just after 0 s, searches at 5, 10 and 15 s missed, quiet at
        // about 20 s, well over the 10 s asked for. A time that does not parse makes secsTo() 0
        // and fails too.
        QVERIFY2(lastSeen.isValid() && lastSeen.secsTo(at) >= 2 * CycleSeconds, out.constData());
    }
}

void tst_ScanWatch::watchEndsOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("json");
    QTest::newRow("SIGTERM, JSON") << int(SIGTERM) << true;
    QTest::newRow("SIGINT, for a person") << int(SIGINT) << false;
}

// Without --time the watch runs until told to end, and each event is out as
// it happens, long before the end.
void tst_ScanWatch::watchEndsOnSignal()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, json);
    QString reason;
    if (!TestNamespaces::usable(&reason))
        SKIP_OR_FAIL_IN_CI(qPrintable(reason));
    constexpr int Cards = 3;
    QString ns;
    QVERIFY(startPlant(Cards, {}, &ns));

    QStringList arguments{QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral(NETKITE_SCAN_PATH),
                          QStringLiteral("--segment"), QStringLiteral("127.0.0.1-127.0.0.30"), QStringLiteral("watch")};
    if (json)
        arguments.append(QStringLiteral("--json"));
    QProcess scan;
    scan.start(QStringLiteral("ip"), arguments);
    QVERIFY2(scan.waitForStarted(TestNamespaces::CommandTimeout), qPrintable(scan.errorString()));
    QByteArray out;
    // The event loop runs while waiting, so output keeps coming in. Reading empties the process's
    // buffer, hence the adding up in "out". The wait also ends when the scan has died, instead of
    // using up the full minute.
    const bool told = QTest::qWaitFor(
        [&] {
            out += scan.readAllStandardOutput();
            // The word stands once in the line of each such event, in JSON as in text, so it can
            // be counted in both. The third line may still be incomplete at this moment.
            return out.count("appeared") == Cards || scan.state() == QProcess::NotRunning;
        },
        ScanTimeout);
    // "told" is also true for a scan that has ended, so the state is checked as well.
    QVERIFY2(told && scan.state() == QProcess::Running, out.constData());
    // ip netns exec replaces itself with the command it runs, so this process id is netkite-scan's
    // own and the signal reaches it directly.
    QCOMPARE(::kill(pid_t(scan.processId()), signalNumber), 0);
    QVERIFY(scan.waitForFinished(ScanTimeout));
    // Adds what came after the last read, including the rest of a line cut short above.
    out += scan.readAllStandardOutput();
    QCOMPARE(scan.exitStatus(), QProcess::NormalExit);
    QVERIFY2(scan.exitCode() == 0, scan.readAllStandardError().constData());

    // Without the trim, the final newline would give one empty line too many.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), Cards);
    for (int i = 0; i < Cards; ++i) {
        const QString mac = cardSimMac(MacBase, i);
        // The cards may be told in either order. In text the MAC has to be a column of its own
        // between spaces, not part of a longer word.
        const bool listed = std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray &line) {
            return json ? QJsonDocument::fromJson(line).object().value(QStringLiteral("mac")).toString() == mac
                        : line.split(' ').contains(mac.toLatin1());
        });
        QVERIFY2(listed, out.constData());
    }
}

// Runs on a QCoreApplication: processes and timers need an event loop, but no display.
QTEST_GUILESS_MAIN(tst_ScanWatch)
#include "tst_scanwatch.moc"
