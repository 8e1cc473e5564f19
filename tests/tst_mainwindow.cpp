// The main window on in-memory raw backends, without the start-up probe:
// window size per screen, the search cycle and the status line, replies from
// both workers reaching the table, closing; and the window chrome shared by
// the frameless windows (title-bar drag, style-sheet loading).

#include "ui/about.h"
#include "ui/cardtablemodel.h"
#include "cardrecord.h"
#include "cardsimprocess.h"
#include "ui/common_wtitlebar.h"
#include "ui/dlg_networksegmentset.h"
#include "ui/networkset.h"
#include "ui/search_deviceinfotable.h"
#include "ui/search_mframe.h"
#include "ui/searchhints.h"
#include "core/search_settings.h"
#include "discovery/udp/search_udp.h"
#include "discovery/udp/search_udpthread.h"
#include "ui/stylesheet.h"
#include "ui/tipbox.h"
#include "windowrig.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Milliseconds, as the QTRY macros take them. They are upper bounds rather than waits: the macro
// returns as soon as its condition holds, so a generous value costs time in a failing run alone.
constexpr int SearchTimeout = 10000;
constexpr int UdpTimeout = 20000;

// Delivers the event synchronously, so its effect can be checked on the next line. The local
// position is fixed at (5, 5) for every call, and only the global position varies, which makes the
// drag tests depend on global coordinates alone.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(5, 5), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The singular has a wording of its own, so 1 cannot go through the plural template. Zero would
// give a "0 devices found" text that the window is not expected to show: with no card the status
// line stays empty, and the tests compare with QString() there.
QString countText(int n)
{
    return n == 1 ? QStringLiteral("<font color = #1296f3>1</font> device found")
                  : QStringLiteral("<font color = #1296f3>%1</font> devices found").arg(n);
}

// The worker that reported each row's card last (1 raw, 2 UDP).
QList<int> sourcesOf(const Search_DeviceInfoTable *table)
{
    // A row without a card falls back to a default Card instead of dereferencing an empty
    // optional, so a mismatch shows up in the caller's list comparison.
    QList<int> sources;
    for (int row = 0; row < table->view()->model()->rowCount(); ++row)
        sources.append(table->cardAtRow(row).value_or(Card()).lastReporter.source());
    return sources;
}

// Reads the display text of one column and sorts it, because cards are listed in whatever order
// their replies came in. Comparisons built on it check which values are present, not which row
// holds them.
QStringList sortedColumn(const QTableView *view, int column)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts.append(view->model()->index(row, column).data().toString());
    texts.sort();
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calling a slot once for each row
// of its _data partner. cleanup() runs after every such call. What the tests share sits in the
// three members below and in the Search_Settings singleton; windows are local to each test and are
// gone before cleanup() runs.
class tst_MainWindow : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls a static initMain() before it creates the application object, so the
    // private loopback is entered before Qt or a test starts a thread or opens a socket.
    static void initMain() { enterPrivateLoopback(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void geometryForScreen_data();
    void geometryForScreen();
    void windowTakesItsGeometry_data();
    void windowTakesItsGeometry();
    void searchCycle();
    void f5Refreshes();
    void refreshEndsTheNotice();
    void noAdapterToldOnce();
    void deviceCountText_data();
    void deviceCountText();
    void rawRepliesReachTheTable();
    void udpRepliesReachTheTable();
    void segmentsReachTheUdpWorker();
    void closesAndStopsWorkers();
    void closeDropsTheAddressCheck_data();
    void closeDropsTheAddressCheck();
    void unansweredChangeStaysOnItsRow();

    void titleBarDrag_data();
    void titleBarDrag();
    void parentlessTitleBarMovesItself();
    void windowFollowsItsTitleBar_data();
    void windowFollowsItsTitleBar();
    void maximiseAndRestore();
    void noticeWithoutCaptureRights();
    void hintAddsTheAdaptersNetwork_data();
    void hintAddsTheAdaptersNetwork();
    void hintOnCardsSilentOverUdp();
    void loadStyleSheet_data();
    void loadStyleSheet();

private:
    std::unique_ptr<Search_Mframe> makeWindow(const QSize &screen = QSize(1366, 768));
    QPushButton *refreshButton(Search_Mframe *window) const;

    // Lives from initTestCase() to cleanupTestCase(), so it covers the settings that every test
    // writes. It is optional because it has to be constructed at a chosen moment, not together
    // with the test object.
    std::optional<ConfigurationFileGuard> conf;
    // Supplies the in-memory adapters and wire that the window is built on. A test that needs
    // cards, failures or other adapters creates it first and then calls makeWindow(); otherwise
    // makeWindow() creates a plain one.
    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<CardSimProcess> simulator;
};

void tst_MainWindow::initTestCase()
{
    registerRecArpMetaType();
    conf.emplace();
}

void tst_MainWindow::cleanupTestCase()
{
    conf.reset();
}

// The resets stand here and not at the end of each test because a failing QVERIFY or QCOMPARE
// returns from the test function at once. The ranges live in a singleton: left in place, they
// would be picked up by the window of the next test. The rig goes after the window, which was a
// local of the test.
void tst_MainWindow::cleanup()
{
    Search_Settings::instance()->setNetworkSegment({});
    rig.reset();
    if (simulator) {
        simulator->stop(10000);
        simulator.reset();
    }
}

// Keeps a rig the test has already prepared and creates one only when there is none, so cards,
// failures and adapters must be set up before this call: the window starts its first search while
// it is being built.
std::unique_ptr<Search_Mframe> tst_MainWindow::makeWindow(const QSize &screen)
{
    if (!rig)
        rig = std::make_unique<WindowRig>();
    return std::make_unique<Search_Mframe>(rig->environment(screen));
}

// Looks the button up by object name and yields null when there is no such child. searchCycle()
// checks for that; the later callers click the result directly.
QPushButton *tst_MainWindow::refreshButton(Search_Mframe *window) const
{
    return window->findChild<QPushButton *>(QStringLiteral("btn_refresh"));
}

// The expected sizes are 0.7 of the screen's width and 0.49 of its height, truncated, then held to
// 640–1500 by 490–800. For 1366x768 that is 956.2, cut to 956, and 376.3, raised to 490. The table
// is as wide as the window in these rows, and columns are to be fitted up to a width of 1014.
void tst_MainWindow::geometryForScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("tableWidth");
    QTest::addColumn<bool>("fitColumns");

    QTest::newRow("1366x768") << QSize(1366, 768) << QSize(956, 490) << 956 << true;
    // 1920 times 0.7 is 1344 on paper, but the double nearest to 0.7 lies slightly below it, so
    // the product truncates to 1343. Rounding instead of truncating would break this row.
    QTest::newRow("1920x1080: 0.7 is a little below 0.7") << QSize(1920, 1080) << QSize(1343, 529) << 1343 << false;
    QTest::newRow("800x600") << QSize(800, 600) << QSize(640, 490) << 640 << true;
    QTest::newRow("3840x2160: capped") << QSize(3840, 2160) << QSize(1500, 800) << 1500 << false;
    QTest::newRow("7680x4320: capped") << QSize(7680, 4320) << QSize(1500, 800) << 1500 << false;
    QTest::newRow("320x240: floor") << QSize(320, 240) << QSize(640, 490) << 640 << true;
    QTest::newRow("no screen") << QSize(0, 0) << QSize(640, 490) << 640 << true;
    // 915 times 0.7 is 640.5, cut to 640, which is exactly the lower limit; 1000 times 0.49 is
    // 490, the lower limit of the height. The next row is the first width above the floor.
    QTest::newRow("915 wide: 640") << QSize(915, 1000) << QSize(640, 490) << 640 << true;
    QTest::newRow("916x1200: 641x587, 0.49 is a little below 0.49") << QSize(916, 1200) << QSize(641, 587) << 641
                                                                   << true;
    // These two rows pin the switch of fitColumns between neighbouring widths. 1450 gives 1015 on
    // paper and 1014 after truncation, which still fits; 1451 gives 1015.7, cut to 1015, which
    // does not. Their heights also straddle the cap: 799.68 is cut to 799, while 800.17 becomes
    // 800.
    QTest::newRow("1450 wide: 1014 fits") << QSize(1450, 1632) << QSize(1014, 799) << 1014 << true;
    QTest::newRow("1451 wide: 1015 stretches") << QSize(1451, 1633) << QSize(1015, 800) << 1015 << false;
    QTest::newRow("2145 wide: 1500") << QSize(2145, 1634) << QSize(1500, 800) << 1500 << false;
}

void tst_MainWindow::geometryForScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(int, tableWidth);
    QFETCH(bool, fitColumns);

    // The calculation is static and takes nothing but the screen size, so these rows need neither
    // a window nor a rig.
    const Search_Mframe::Geometry g = Search_Mframe::geometryForScreen(screen);
    QCOMPARE(g.windowSize, window);
    QCOMPARE(g.tableWidth, tableWidth);
    QCOMPARE(g.fitColumns, fitColumns);
}

// Three ways to the column mode: 956 asks for fitting but is wider than 806, so its columns
// stretch; 1343 does not ask for it and stretches as well; 640 asks and is narrow enough, so its
// columns are fixed.
void tst_MainWindow::windowTakesItsGeometry_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("tableWidth");
    QTest::addColumn<bool>("stretched");

    // Fitting asked for, but only a table of at most 806 pixels gets it.
    QTest::newRow("1366x768") << QSize(1366, 768) << QSize(956, 490) << 956 << true;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(1343, 529) << 1343 << true;
    QTest::newRow("800x600") << QSize(800, 600) << QSize(640, 490) << 640 << false;
}

void tst_MainWindow::windowTakesItsGeometry()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(int, tableWidth);
    QFETCH(bool, stretched);

    const std::unique_ptr<Search_Mframe> w = makeWindow(screen);
    QCOMPARE(w->size(), window);
    // Minimum and maximum equal to the size pin the window: the user cannot resize it by its
    // edges.
    QCOMPARE(w->minimumSize(), window);
    QCOMPARE(w->maximumSize(), window);
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w->windowTitle(), QStringLiteral("Netkite"));
    QCOMPARE(w->deviceTable()->currentTableWidth(), tableWidth);
    const QHeaderView *header = w->deviceTable()->view()->horizontalHeader();
    // The serial column stretches in both modes and takes up the width the fixed columns leave.
    // The loop below starts at 1 because this column is column 0.
    QCOMPARE(header->sectionResizeMode(Search_DeviceInfoTable::ColSerial), QHeaderView::Stretch);
    for (int c = 1; c < Search_DeviceInfoTable::ColumnCount; ++c)
        QCOMPARE(header->sectionResizeMode(c), stretched ? QHeaderView::Stretch : QHeaderView::Fixed);
}

// Follows one window through three searches: the one it starts itself, which ends silently; a
// refresh that finds nothing and says so; and a refresh that ends with a card listed and shows the
// count. Cards are fed in by calling the window's slots directly, so no reply has to arrive over a
// wire.
void tst_MainWindow::searchCycle()
{
    // One address on this test's own loopback, which nothing answers.
    Search_Settings::instance()->setNetworkSegment({{QStringLiteral("127.0.0.99"), QStringLiteral("127.0.0.100")}});
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QPushButton *refresh = refreshButton(w.get());
    QVERIFY(refresh);

    // Built: the first search is under way, its UDP sweep out already
    // rather than a tick later.
    QCOMPARE(w->searchState(), Search_Mframe::StateSearching);
    QVERIFY(!refresh->isEnabled());
    QCOMPARE(w->statusText(), QString());
    // The range runs from .99 to .100 and its end is not swept, which leaves one address. That
    // sweep can be over before this line is reached, so either state is accepted: still running,
    // or finished with exactly one address. The empty queue on the next lines shows that the
    // search command is not still waiting.
    const Search_Udp *engine = w->udpWorker()->searchEngine();
    QVERIFY(engine->sweepInProgress() || engine->lastSweep().addresses == 1);
    QVERIFY(!w->udpWorker()->queuedCommands().contains(OpSearch));

    // The raw worker's end of search ends it, without a word: the start-up
    // search's cards are counted as they come.
    QTRY_COMPARE_WITH_TIMEOUT(w->searchState(), Search_Mframe::StateFinished, SearchTimeout);
    QVERIFY(refresh->isEnabled());
    QCOMPARE(w->statusText(), QString());

    // No card: the status line keeps its text.
    w->onUpdate();
    QCOMPARE(w->deviceTable()->deviceCount(), 0);
    QCOMPARE(w->statusText(), QString());

    // One card from each worker: the second argument is the source, 1 for raw and 2 for UDP. Both
    // must land in the same table and be counted together.
    w->onSearchArp(CardRecord::numbered(1).record(), 1);
    w->onSearchArp(CardRecord::numbered(2).record(), 2);
    w->onUpdate();
    QCOMPARE(w->statusText(), countText(2));
    QCOMPARE(w->deviceTable()->view()->model()->rowCount(), 2);

    // Refresh empties the table and the status line at once and searches.
    refresh->click();
    // Everything up to the queue check is compared without waiting: the click itself has to empty
    // the list, clear the text and disable the button. Unlike the first search, this one reaches
    // the UDP worker through its command queue.
    QCOMPARE(w->searchState(), Search_Mframe::StateSearching);
    QVERIFY(!refresh->isEnabled());
    QCOMPARE(w->statusText(), QString());
    QCOMPARE(w->deviceTable()->view()->model()->rowCount(), 0);
    QCOMPARE(w->session().cards().count(), 0);
    QVERIFY(w->udpWorker()->queuedCommands().contains(OpSearch));

    // The operator's search ends with a word when it found nothing.
    QTRY_COMPARE_WITH_TIMEOUT(w->searchState(), Search_Mframe::StateFinished, SearchTimeout);
    QVERIFY(refresh->isEnabled());
    QCOMPARE(w->statusText(), QStringLiteral("search end"));

    // With a card listed by its end, the count at once instead.
    refresh->click();
    w->onSearchArp(CardRecord::numbered(3).record(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(w->searchState(), Search_Mframe::StateFinished, SearchTimeout);
    QCOMPARE(w->statusText(), countText(1));
}

// F5 is the Refresh button: nothing while a search is under way, else the
// list empties and a search starts.
void tst_MainWindow::f5Refreshes()
{
    Search_Settings::instance()->setNetworkSegment({{QStringLiteral("127.0.0.99"), QStringLiteral("127.0.0.100")}});
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    w->show();
    // Key events reach a window's shortcuts only while it is active, so being shown is not enough
    // here.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const QAbstractItemModel *rows = w->deviceTable()->view()->model();
    w->onSearchArp(CardRecord::numbered(1).record(), 2);
    w->onUpdate();
    // Guards the check that follows: had the search already ended, F5 would rightly empty the list
    // and the row count would fail for a misleading reason.
    QCOMPARE(w->searchState(), Search_Mframe::StateSearching);
    QTest::keyClick(w.get(), Qt::Key_F5);
    QCOMPARE(rows->rowCount(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(w->searchState(), Search_Mframe::StateFinished, SearchTimeout);
    QTest::keyClick(w.get(), Qt::Key_F5);
    QCOMPARE(w->searchState(), Search_Mframe::StateSearching);
    QCOMPARE(rows->rowCount(), 0);
}

// Refresh empties the status line, a notice with it: the search that follows
// ends with its count, not with a blank line until the notice's time is up.
void tst_MainWindow::refreshEndsTheNotice()
{
    Search_Settings::instance()->setNetworkSegment({{QStringLiteral("127.0.0.99"), QStringLiteral("127.0.0.100")}});
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QTRY_COMPARE_WITH_TIMEOUT(w->searchState(), Search_Mframe::StateFinished, SearchTimeout);
    QTemporaryDir dir;
    // Exporting an empty list succeeds and puts up a notice, which is an easy way to get timed
    // text on the status line without any card.
    QVERIFY(w->exportCardsTo(dir.filePath(QStringLiteral("cards.csv"))));
    QVERIFY(w->statusText().startsWith(QStringLiteral("0 cards exported to ")));

    refreshButton(w.get())->click();
    QCOMPARE(w->statusText(), QString());
    w->onSearchArp(CardRecord::numbered(1).record(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(w->searchState(), Search_Mframe::StateFinished, SearchTimeout);
    QCOMPARE(w->statusText(), countText(1));
    // A further update must leave the count standing, which shows that the notice is gone and does
    // not hide or replace the text later.
    w->onUpdate();
    QCOMPARE(w->statusText(), countText(1));
}

// With no adapter at all the raw search says so once, and not again at each
// search over what the status line says since.
void tst_MainWindow::noAdapterToldOnce()
{
    rig = std::make_unique<WindowRig>();
    // Has to come before makeWindow(), since the window's first raw search already looks for
    // adapters.
    rig->adapters->setAdapters({});
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), QStringLiteral("no adapter"), SearchTimeout);
    QTemporaryDir dir;
    // The export notice overwrites "no adapter". It serves as the marker: should a later search
    // repeat its message, the text kept here would no longer match.
    QVERIFY(w->exportCardsTo(dir.filePath(QStringLiteral("cards.csv"))));
    const QString notice = w->statusText();
    // Created after the notice is up, so the three searches it counts all end later than the
    // notice. Each of them had the chance to overwrite it.
    QSignalSpy searches(&w->session(), &CardSession::rawSearchFinished);
    QTRY_VERIFY_WITH_TIMEOUT(searches.count() >= 3, SearchTimeout);
    QCOMPARE(w->statusText(), notice);
}

void tst_MainWindow::deviceCountText_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<QString>("status");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("one") << 1 << countText(1);
    QTest::newRow("two") << 2 << countText(2);
    QTest::newRow("twelve") << 12 << countText(12);
}

// The first search is left to finish before cards are added, so its end cannot change the status
// line between the update and the comparison. The source 1 + n % 2 alternates between the workers:
// card 1 comes from UDP, card 2 from raw, and twelve cards make six from each.
void tst_MainWindow::deviceCountText()
{
    QFETCH(int, cards);
    QFETCH(QString, status);

    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QTRY_COMPARE_WITH_TIMEOUT(w->searchState(), Search_Mframe::StateFinished, SearchTimeout);
    for (int n = 1; n <= cards; ++n)
        w->onSearchArp(CardRecord::numbered(n).record(), 1 + n % 2);
    w->onUpdate();
    QCOMPARE(w->deviceTable()->deviceCount(), cards);
    QCOMPARE(w->statusText(), status);
}

void tst_MainWindow::rawRepliesReachTheTable()
{
    // The cards are put on the wire before the window exists, so that its first search can already
    // be answered.
    rig = std::make_unique<WindowRig>();
    const QList<CardRecord> cards{CardRecord::numbered(0x21), CardRecord::numbered(0x22)};
    rig->addCards(cards);
    const std::unique_ptr<Search_Mframe> w = makeWindow();

    // The update timer rewrites the rows once a second.
    QTRY_COMPARE_WITH_TIMEOUT(w->deviceTable()->deviceCount(), 2, SearchTimeout);
    const QTableView *view = w->deviceTable()->view();
    QCOMPARE(sortedColumn(view, Search_DeviceInfoTable::ColMac), (QStringList{cards[0].macText(), cards[1].macText()}));
    // No UDP responder runs in this test, so every row must name the raw worker as its last
    // reporter.
    QCOMPARE(sourcesOf(w->deviceTable()), (QList<int>{1, 1}));
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), countText(2), SearchTimeout);

    // Looks for at least one search frame sent to everybody: the first six bytes of an Ethernet
    // frame are the destination, and all of them 0xff means broadcast. The command is compared at
    // bytes 16 and 17. Other frames on the wire are passed over.
    bool broadcast = false;
    for (const QByteArray &frame : rig->wire->sentFrames("nk0"))
        broadcast = broadcast || (frame.startsWith(QByteArray(6, char(0xff))) && frame.mid(16, 2) == "\xea\x01");
    QVERIFY(broadcast);
}

void tst_MainWindow::udpRepliesReachTheTable()
{
    // Checked up front so that a simulator that was not built fails with its path, instead of as a
    // start failure further down.
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_CARDSIM_PATH)).isExecutable(), NETKITE_CARDSIM_PATH);
    // The simulator counts up from the first address and the first MAC, so two cards answer at .61
    // and .62 with MACs ending in 01 and 02. The comparisons at the end of the test rely on
    // exactly these values.
    const QStringList arguments{QStringLiteral("--cards"),      QStringLiteral("2"),
                                QStringLiteral("--first-ip"),   QStringLiteral("127.0.0.61"),
                                QStringLiteral("--mac-base"),   QStringLiteral("02-4e-4b-00-61-01"),
                                QStringLiteral("--web-port"),   QStringLiteral("8080"),
                                QStringLiteral("--duration"),   QStringLiteral("120")};
    // Another run may hold the card port for a while: bounded retries.
    simulator = std::make_unique<CardSimProcess>(2);
    QVERIFY2(simulator->start(arguments, 10000), qPrintable(simulator->failure()));

    // The end address itself is not swept.
    Search_Settings::instance()->setNetworkSegment({{QStringLiteral("127.0.0.61"), QStringLiteral("127.0.0.63")}});
    const std::unique_ptr<Search_Mframe> w = makeWindow();

    // The rig made by makeWindow() holds no cards, so both rows can come only from UDP; the source
    // list {2, 2} below confirms it.
    QTRY_COMPARE_WITH_TIMEOUT(w->deviceTable()->deviceCount(), 2, UdpTimeout);
    const QTableView *view = w->deviceTable()->view();
    QCOMPARE(sortedColumn(view, Search_DeviceInfoTable::ColMac),
             (QStringList{QStringLiteral("02-4e-4b-00-61-01"), QStringLiteral("02-4e-4b-00-61-02")}));
    QCOMPARE(sortedColumn(view, Search_DeviceInfoTable::ColIp),
             (QStringList{QStringLiteral("127.0.0.61"), QStringLiteral("127.0.0.62")}));
    QCOMPARE(sourcesOf(w->deviceTable()), (QList<int>{2, 2}));
    QCOMPARE(w->deviceTable()->cardAtRow(0).value_or(Card()).webPort, quint16(8080));
}

// The window hands the UDP worker the saved segments, and every change of
// them after.
void tst_MainWindow::segmentsReachTheUdpWorker()
{
    // Both comparisons are made without waiting: the worker must have the ranges when the window's
    // constructor returns, and the new ones when setNetworkSegment() returns.
    const NetworkSegmentList first{{QStringLiteral("127.0.0.61"), QStringLiteral("127.0.0.63")}};
    Search_Settings::instance()->setNetworkSegment(first);
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QCOMPARE(w->udpWorker()->searchEngine()->segmentList(), first);

    // The second list has two ranges that are not in ascending order, so the comparison also shows
    // that the order given by the user is kept.
    const NetworkSegmentList next{{QStringLiteral("127.0.2.10"), QStringLiteral("127.0.2.12")},
                                  {QStringLiteral("127.0.0.20"), QStringLiteral("127.0.0.21")}};
    Search_Settings::instance()->setNetworkSegment(next);
    QCOMPARE(w->udpWorker()->searchEngine()->segmentList(), next);
}

void tst_MainWindow::closesAndStopsWorkers()
{
    std::unique_ptr<Search_Mframe> w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Both threads must be running before the spies are set up, otherwise a thread that had not
    // started yet could leave its finished() count at zero.
    QTRY_VERIFY(w->rawWorker().isRunning() && w->udpWorker()->isRunning());
    QSignalSpy rawFinished(&w->rawWorker(), &QThread::finished);
    QSignalSpy udpFinished(w->udpWorker(), &QThread::finished);

    // Closing by the button only has to hide the window. The counts are read after the window is
    // destroyed, with no turn of the event loop in between, so both threads must have ended by the
    // time its destructor returns.
    w->findChild<QPushButton *>(QStringLiteral("close_btn"))->click();
    QVERIFY(!w->isVisible());
    w.reset();
    QCOMPARE(rawFinished.count(), 1);
    QCOMPARE(udpFinished.count(), 1);
}

void tst_MainWindow::closeDropsTheAddressCheck_data()
{
    QTest::addColumn<bool>("heldByAListedCard");
    QTest::newRow("free address") << false;
    QTest::newRow("another listed card's address") << true;
}

// Closing the window while a fixed address is still being checked closes it:
// the check is dropped, nothing goes out on either carrier and no question
// comes up, also once the check would have ended.
void tst_MainWindow::closeDropsTheAddressCheck()
{
    QFETCH(bool, heldByAListedCard);

    rig = std::make_unique<WindowRig>();
    const QList<CardRecord> cards{CardRecord::numbered(0x31), CardRecord::numbered(0x32)};
    rig->addCards(cards);
    QStringList asked;
    // Answers yes to whatever is asked. A question that came up after the close would therefore
    // show twice, in the list and as settings sent.
    TipBox::setAskHandlerForTesting([&](const QString &, const QString &text) {
        asked << text;
        return true;
    });
    // The handler refers to the local list above, so it has to be removed on every way out,
    // including an early return from a failed check. Locals are destroyed in reverse order: the
    // window goes first, then this guard, then the list.
    const auto restore = qScopeGuard([] { TipBox::setAskHandlerForTesting({}); });
    std::unique_ptr<Search_Mframe> w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_COMPARE_WITH_TIMEOUT(w->deviceTable()->deviceCount(), 2, SearchTimeout);

    // The commander's clock stands still: the check waits for the sweep to
    // settle and for the probe, and is never overdue, until the clock moves.
    CardCommander &commander = w->session().commander();
    qint64 clockMs = 0;
    commander.setClock([&clockMs] { return clockMs; });
    QSignalSpy sendRequests(&commander, &CardCommander::sendRequested);
    QSignalSpy finished(w.get(), &Search_Mframe::commandFinished);
    NetWorkSet::Choice choice;
    choice.dhcp = false;
    // Numbered cards have addresses ending in their number, so 0x32 belongs to the second card
    // listed above, while no card has 0x99. The two rows cover a taken and a free address, and in
    // both the close must drop the check.
    choice.ip = heldByAListedCard ? 0x0a000032 : 0x0a000099;
    choice.mask = 0xff000000;
    choice.gateway = 0x0a000001;
    const quint64 mac = Card::macKey(cards[0].macText()).value();
    w->changeNetworkSettings(mac, choice);
    // Several ticks pass while the clock stands at zero, so the commander has run and still finds
    // the check unfinished. Without this pause the close might come before the check was taken up
    // at all.
    QTest::qWait(5 * CardCommander::TickMs);
    QCOMPARE(commander.activeCount(), 1);
    QVERIFY(w->statusText().startsWith(QStringLiteral("Checking whether")));

    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
    QCOMPARE(commander.activeCount(), 0);
    // Long past the check's limit; the workers still run.
    clockMs = 10 * CardCommander::CheckLimitMs;
    QTest::qWait(10 * CardCommander::TickMs);
    QCOMPARE(sendRequests.count(), 0);
    QCOMPARE(asked, QStringList());
    QCOMPARE(finished.count(), 0);
    // Search frames may still go out, since the workers run on, so the command at bytes 16 and 17
    // is what counts. Frames shorter than 18 bytes cannot hold it and pass.
    for (const QByteArray &frame : rig->wire->sentFrames("nk0"))
        QVERIFY2(frame.size() < 18 || frame.mid(16, 2) != "\xea\x07", frame.toHex().constData());
    // Searches go on over UDP as well, so OpSearch entries are taken out first; whatever remains
    // would come from the dropped change.
    QList<DevOperators> udpQueue = w->udpWorker()->queuedCommands();
    udpQueue.removeAll(OpSearch);
    QCOMPARE(udpQueue, QList<DevOperators>());
}

// A card that never takes its new settings (the wire's cards answer only
// searches): the row keeps the failure, as the status line worded it, with a
// mark of its own, until Refresh lists the cards anew.
void tst_MainWindow::unansweredChangeStaysOnItsRow()
{
    rig = std::make_unique<WindowRig>();
    const CardRecord card = CardRecord::numbered(0x41);
    rig->addCards({card, CardRecord::numbered(0x42)});
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QTRY_COMPARE_WITH_TIMEOUT(w->deviceTable()->deviceCount(), 2, SearchTimeout);
    // The end of the search is awaited as well as the cards, so that its text cannot replace the
    // messages about the change that are checked below.
    QTRY_COMPARE_WITH_TIMEOUT(w->searchState(), Search_Mframe::StateFinished, SearchTimeout);

    // The commander's clock: past the check's limit, then past the follow's.
    CardCommander &commander = w->session().commander();
    qint64 clockMs = 0;
    commander.setClock([&clockMs] { return clockMs; });
    NetWorkSet::Choice choice;
    choice.dhcp = false;
    choice.ip = 0x0a000077;
    choice.mask = 0xff000000;
    choice.gateway = 0x0a000001;
    const quint64 mac = Card::macKey(card.macText()).value();
    QSignalSpy finished(w.get(), &Search_Mframe::commandFinished);
    // The probe never answers: the operator is asked, and sends anyway.
    QStringList asked;
    TipBox::setAskHandlerForTesting([&asked](const QString &, const QString &text) {
        asked.append(text);
        return true;
    });
    const auto restore = qScopeGuard([] { TipBox::setAskHandlerForTesting({}); });
    w->changeNetworkSettings(mac, choice);
    // The clock moves in two steps, each ending one phase. At CheckLimitMs the unanswered check is
    // overdue, so the question comes up, is answered yes, and the settings are sent. The follow
    // starts with the clock at that value, and adding DefaultTimeoutMs ends it. Moving the clock
    // in one jump would not give the follow a start time of its own.
    clockMs = CardCommander::CheckLimitMs;
    QTRY_VERIFY(w->statusText().startsWith(QStringLiteral("New settings sent to ")));
    QCOMPARE(asked.size(), 1);
    clockMs += CardFollower::DefaultTimeoutMs;
    QTRY_COMPARE(finished.count(), 1);

    const QTableView *view = w->deviceTable()->view();
    // Finds the row again at each call, because refreshing lists the cards anew and may change
    // their order. If the card is not listed, the row stays -1, and the resulting invalid index
    // returns an empty QVariant.
    const auto serialCell = [&] {
        int shownAt = -1;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            if (w->deviceTable()->cardAtRow(row).value_or(Card()).mac == mac)
                shownAt = row;
        }
        return view->model()->index(shownAt, Search_DeviceInfoTable::ColSerial);
    };
    // Copied before the further checks, so that the tooltip is compared with the very text that
    // was verified. The tooltip may have something ahead of that text, hence endsWith with the
    // separator.
    const QString said = w->statusText();
    QVERIFY2(said.startsWith(card.macText() + QStringLiteral(" has not answered with its new settings")), qPrintable(said));
    QCOMPARE(serialCell().data(CardTableModel::OutcomeRole), QVariant(int(CardTableModel::Mark::Failed)));
    QVERIFY2(serialCell().data(Qt::ToolTipRole).toString().endsWith(QStringLiteral(": ") + said), qPrintable(said));

    refreshButton(w.get())->click();
    // The click empties the table at once, so a count of 2 can only mean that both cards have been
    // found again. Waiting for it also makes the last check meaningful, as a missing card would
    // have no mark either.
    QTRY_COMPARE_WITH_TIMEOUT(w->deviceTable()->deviceCount(), 2, SearchTimeout);
    QVERIFY(!serialCell().data(CardTableModel::OutcomeRole).isValid());
}

void tst_MainWindow::titleBarDrag_data()
{
    QTest::addColumn<int>("pressButton");
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<int>("heldButtons");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QList<QPoint>>("deltas");

    // Each delta is measured from the previous position, not from the press. From (100, 100) to
    // (130, 90) is (30, -10), then on to (131, 95) is (1, 5).
    const QList<QPoint> moves{QPoint(130, 90), QPoint(131, 95)};
    QTest::newRow("left drag") << int(Qt::LeftButton) << QPoint(100, 100) << int(Qt::LeftButton) << moves
                               << QList<QPoint>{QPoint(30, -10), QPoint(1, 5)};
    // A null point is what dragPoint() returns when nothing is being dragged, so a press at
    // exactly (0, 0) cannot be told from no press and starts no drag.
    QTest::newRow("press at the global origin") << int(Qt::LeftButton) << QPoint(0, 0) << int(Qt::LeftButton)
                                                << moves << QList<QPoint>{};
    // The held buttons must be the left one alone; an additional right button stops the movement.
    // The last two rows show that the press must be a left one too: holding left afterwards does
    // not start a drag.
    QTest::newRow("left and right held") << int(Qt::LeftButton) << QPoint(100, 100)
                                         << int(Qt::LeftButton | Qt::RightButton) << moves << QList<QPoint>{};
    QTest::newRow("right press") << int(Qt::RightButton) << QPoint(100, 100) << int(Qt::RightButton) << moves
                                 << QList<QPoint>{};
    QTest::newRow("right press, then left held") << int(Qt::RightButton) << QPoint(100, 100)
                                                 << int(Qt::LeftButton) << moves << QList<QPoint>{};
}

void tst_MainWindow::titleBarDrag()
{
    QFETCH(int, pressButton);
    QFETCH(QPoint, pressAt);
    QFETCH(int, heldButtons);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QList<QPoint>, deltas);

    QWidget window;
    // Parented to the window, which deletes it. With a parent the bar just reports movement
    // through sigMove; nothing is connected here but the spy, so neither the bar nor the window
    // may change place.
    auto *bar = new Common_wTitleBar(&window);
    window.move(400, 300);
    QSignalSpy moved(bar, &Common_wTitleBar::sigMove);
    const auto button = Qt::MouseButton(pressButton);

    sendMouse(bar, QEvent::MouseButtonPress, pressAt, button, button);
    for (const QPoint &global : std::as_const(moves))
        sendMouse(bar, QEvent::MouseMove, global, Qt::NoButton, Qt::MouseButtons(heldButtons));
    sendMouse(bar, QEvent::MouseButtonRelease, moves.last(), button, Qt::NoButton);
    QCOMPARE(bar->dragPoint(), QPoint());
    // Released: moving with the left button held drags nothing.
    sendMouse(bar, QEvent::MouseMove, moves.last() + QPoint(7, 7), Qt::NoButton, Qt::LeftButton);

    // Collected after the move that follows the release, so an extra delta from that move would
    // make the list too long.
    QList<QPoint> seen;
    for (const QList<QVariant> &arguments : std::as_const(moved))
        seen.append(arguments.at(0).toPoint());
    QCOMPARE(seen, deltas);
    // The title bar itself stays where the layout put it.
    QCOMPARE(bar->pos(), QPoint(0, 0));
    QCOMPARE(window.pos(), QPoint(400, 300));
}

void tst_MainWindow::parentlessTitleBarMovesItself()
{
    // Without a parent there is nobody to report to, so the bar moves itself and emits nothing.
    // The drag from (310, 205) to (340, 195) is (30, -10), which takes it from (300, 200) to (330,
    // 190).
    Common_wTitleBar bar;
    bar.move(300, 200);
    QSignalSpy moved(&bar, &Common_wTitleBar::sigMove);
    sendMouse(&bar, QEvent::MouseButtonPress, QPoint(310, 205), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&bar, QEvent::MouseMove, QPoint(340, 195), Qt::NoButton, Qt::LeftButton);
    sendMouse(&bar, QEvent::MouseButtonRelease, QPoint(340, 195), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(bar.pos(), QPoint(330, 190));
}

// Positions are local to the title bar. The expected shift is release minus press: (25, 10) for
// the main window, and (-20, 15) for the about box, so movement to the left and upwards is covered
// as well.
void tst_MainWindow::windowFollowsItsTitleBar_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("titleBar");
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("releaseAt");

    QTest::newRow("main window") << "main" << "w_titleBar" << QPoint(200, 10) << QPoint(225, 20);
    QTest::newRow("about") << "about" << "titlebar" << QPoint(80, 10) << QPoint(60, 25);
    QTest::newRow("search ranges") << "segments" << "titlebar" << QPoint(60, 10) << QPoint(90, 30);
    QTest::newRow("network settings") << "network" << "titlebar" << QPoint(60, 10) << QPoint(45, 3);
}

// A left-button drag on the title bar moves the frameless window by as much.
void tst_MainWindow::windowFollowsItsTitleBar()
{
    QFETCH(QString, window);
    QFETCH(QString, titleBar);
    QFETCH(QPoint, pressAt);
    QFETCH(QPoint, releaseAt);

    // The order of these three matters. They are destroyed from the last to the first, so the
    // window goes before the settings it points to, and the settings go before the directory that
    // holds their file.
    QTemporaryDir scratch;
    std::unique_ptr<Search_Settings> segmentSettings;
    std::unique_ptr<QWidget> shown;
    if (window == QLatin1String("main")) {
        shown = makeWindow();
    } else if (window == QLatin1String("about")) {
        shown = std::make_unique<About>();
    } else if (window == QLatin1String("segments")) {
        // Works on a file of its own in the scratch directory, which keeps the shared settings out
        // of this row.
        segmentSettings = std::make_unique<Search_Settings>(scratch.filePath(QStringLiteral("drag-conf")));
        shown = std::make_unique<Dlg_NetworkSegmentSet>(segmentSettings.get());
    } else {
        DeviceInfo card;
        card.mac = QStringLiteral("00-1b-2c-3d-4e-5f");
        card.ip = QStringLiteral("192.168.1.100");
        card.mask = QStringLiteral("255.255.255.0");
        card.gateway = QStringLiteral("192.168.1.1");
        shown = std::make_unique<NetWorkSet>(card);
    }
    shown->move(200, 150);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    const QPoint before = shown->pos();
    // Searched as a plain QWidget, since only the object name is given by the row; the main
    // window's bar has a different name from that of the dialogs.
    auto *bar = shown->findChild<QWidget *>(titleBar);
    QVERIFY(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, pressAt);
    QTest::mouseMove(bar, releaseAt);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, releaseAt);
    QTRY_COMPARE(shown->pos(), before + releaseAt - pressAt);
}

// Full screen and back, twice, with a drag of the title bar in between: the
// drag does not move the full-screen window, and restore always returns to
// the size and place the window had before.
void tst_MainWindow::maximiseAndRestore()
{
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *bar = w->findChild<Common_wTitleBar *>(QStringLiteral("w_titleBar"));
    auto *maxButton = w->findChild<QPushButton *>(QStringLiteral("max_btn"));
    QVERIFY(bar && maxButton);
    w->move(200, 150);
    // Taken after the move, so it holds the place that restoring must return to. Position and size
    // are compared together.
    const QRect normal(w->pos(), w->size());

    // The second round would fail if the first left a stale size or place behind, or if the drag
    // made in full screen had changed the remembered one.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(maxButton, Qt::LeftButton);
        // The window's own flag changes with the click and is checked at once. The full-screen
        // state and the geometry go through the window system, so they are waited for.
        QVERIFY(w->isMaximised());
        QTRY_VERIFY(w->isFullScreen());
        const QPoint fullPos = w->pos();
        // Emitted directly, which drives the window's reaction to a drag without depending on
        // where the bar lies in full screen.
        Q_EMIT bar->sigMove(QPoint(50, 40));
        QCOMPARE(w->pos(), fullPos);

        QTest::mouseClick(maxButton, Qt::LeftButton);
        QVERIFY(!w->isMaximised());
        QTRY_VERIFY(!w->isFullScreen());
        QTRY_COMPARE(QRect(w->pos(), w->size()), normal);
    }
    // An ordinary drag moves it again.
    Q_EMIT bar->sigMove(QPoint(25, 10));
    QCOMPARE(w->pos(), normal.topLeft() + QPoint(25, 10));
}

// The raw search cannot open its adapter for want of rights: the window says
// so, with the way to grant them, until the adapter opens.
void tst_MainWindow::noticeWithoutCaptureRights()
{
    rig = std::make_unique<WindowRig>();
    // Set before the window is built, so its first attempt to open the adapter is already refused.
    rig->wire->setFailure("nk0", VirtualWire::Failure::OpenDenied, true);
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(!w->captureNoticeText().isEmpty(), 10000);
    QVERIFY(w->captureNoticeText().contains(QLatin1String("sudo setcap cap_net_raw,cap_net_admin+ep ")));

    // Nothing is pressed after the failure is lifted: the worker has to try again by itself, and
    // the notice goes when it succeeds. The handle checked last shows that the adapter is really
    // open and that the text did not just time out.
    rig->wire->setFailure("nk0", VirtualWire::Failure::OpenDenied, false);
    QTRY_VERIFY_WITH_TIMEOUT(w->captureNoticeText().isEmpty(), 10000);
    QVERIFY(w->rawWorker().adapterHandle(0) != nullptr);
}

void tst_MainWindow::hintAddsTheAdaptersNetwork_data()
{
    QTest::addColumn<NetworkSegmentList>("segments");
    QTest::addColumn<bool>("hint");

    QTest::newRow("no ranges") << NetworkSegmentList() << true;
    QTest::newRow("ranges elsewhere")
        << NetworkSegmentList{{QStringLiteral("127.9.0.1"), QStringLiteral("127.9.0.9")}} << true;
    // The adapter's network is a /16, so third octets 5 and 77 belong to it alike. One range
    // anywhere in that network is enough to suppress the hint, even though it misses the /24 that
    // the link would add.
    QTest::newRow("a range in another /24 of the adapter's network")
        << NetworkSegmentList{{QStringLiteral("127.0.5.1"), QStringLiteral("127.0.5.9")}} << false;
}

// Search ranges that reach none of the PC's networks: a line above the list
// says so, and its link adds the /24 of the adapter's address (of its /16) to
// the ranges, which the UDP search then sweeps; the line goes.
void tst_MainWindow::hintAddsTheAdaptersNetwork()
{
    QFETCH(NetworkSegmentList, segments);
    QFETCH(bool, hint);
    Search_Settings::instance()->setNetworkSegment(segments);
    rig = std::make_unique<WindowRig>();
    AdapterInfo adapter = MemoryAdapterEnumerator::adapter("nk0", WindowRig::AdapterMac, "127.0.77.1", 1);
    // 0x7f004d01 is the adapter's own address in hexadecimal (0x4d is 77), and the mask 0xffff0000
    // makes its network a /16. The link nevertheless offers just the /24 around that address,
    // hosts 1 to 254.
    adapter.subnets = {{0x7f004d01u, 0xffff0000u}};
    rig->adapters->setAdapters({adapter});
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    // Rows without a hint end here: there is no link to follow, and the ranges must stay as they
    // are.
    if (!hint) {
        QCOMPARE(w->hintText(), QString());
        return;
    }
    QVERIFY2(w->hintText().contains(QStringLiteral("127.0.77.1 – 127.0.77.254")), qPrintable(w->hintText()));

    auto *line = w->findChild<QLabel *>(QStringLiteral("hint_label"));
    QVERIFY(line != nullptr);
    // Stands for a click on the link. The signal is handled within the call, so the settings, the
    // worker and the hint can be compared right after it.
    Q_EMIT line->linkActivated(SearchHints::addSegmentsLink());
    // The new range is appended and the existing ones stay in front, so the user loses none of
    // them.
    const NetworkSegmentList added
        = segments + NetworkSegmentList{{QStringLiteral("127.0.77.1"), QStringLiteral("127.0.77.254")}};
    QCOMPARE(Search_Settings::instance()->networkSegment(), added);
    // Saved, as Search Set saves them.
    const QSettings file(ConfigurationFileGuard::path(), QSettings::IniFormat);
    QCOMPARE(Search_Settings::parseSegmentItems(file.value(QStringLiteral("NetworkSegment")).toStringList()), added);
    QCOMPARE(w->udpWorker()->searchEngine()->segmentList(), added);
    QCOMPARE(w->hintText(), QString());
}

// Cards the raw search sees in the adapter's network and inside the ranges,
// silent over UDP for three UDP cycles: one tells it in its tooltip only,
// several in a line above the list as well.
void tst_MainWindow::hintOnCardsSilentOverUdp()
{
    // The range includes .5 and leaves out its end, .9, so the two cards used below, .5 and .6,
    // are both addresses that the UDP search is expected to reach. Cards outside the ranges would
    // be silent for an ordinary reason.
    Search_Settings::instance()->setNetworkSegment({{QStringLiteral("127.0.77.5"), QStringLiteral("127.0.77.9")}});
    rig = std::make_unique<WindowRig>();
    AdapterInfo adapter = MemoryAdapterEnumerator::adapter("nk0", WindowRig::AdapterMac, "127.0.77.1", 1);
    adapter.subnets = {{0x7f004d01u, 0xffffff00u}};
    rig->adapters->setAdapters({adapter});
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QCOMPARE(w->hintText(), QString());
    CardList &cards = w->session().cards();
    // Reports card n as seen on the raw adapter, then completes four UDP cycles without a UDP
    // reply, one more than the three needed. The cycles count for the whole list, so the second
    // call ages the first card further too. The address is replaced because a numbered card's own
    // lies outside the adapter's network; n must stay within 5 to 8.
    const auto silentOnRaw = [&](int n) {
        CardRecord card = CardRecord::numbered(n);
        card.ip = {127, 0, 77, std::uint8_t(n)};
        w->session().report(card.record(), ReportPath::raw(QStringLiteral("nk0")));
        for (int i = 0; i < 4; ++i)
            cards.cycleCompleted(ReportPath::Carrier::Udp);
        w->onUpdate();
    };
    silentOnRaw(5);
    // The first card is already marked silent here and still gives no line above the list; it
    // takes the second one to bring that up.
    QVERIFY(cards.find(CardRecord::numbered(5).macText())->udpSilent);
    QCOMPARE(w->hintText(), QString());
    silentOnRaw(6);
    QVERIFY2(w->hintText().startsWith(QStringLiteral("2 cards answer on the wire but not over UDP")),
             qPrintable(w->hintText()));
}

void tst_MainWindow::loadStyleSheet_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    const QString red = QStringLiteral("QWidget { color: red; }");
    QTest::newRow("missing, unstyled widget") << false << QByteArray() << QString() << QString();
    // A missing file leaves the widget's style as it was, whereas an empty file, or one that
    // begins with a zero byte, replaces it with nothing. The rows that start from the red style
    // tell these cases apart.
    QTest::newRow("missing, styled widget") << false << QByteArray() << red << red;
    QTest::newRow("whole file") << true << QByteArray("QLabel { color: blue; }") << red
                                << QStringLiteral("QLabel { color: blue; }");
    // The length is passed explicitly because the constructor would otherwise stop at the zero
    // byte: 23 characters, the zero and 24 more make 48. The row expects the text up to the zero
    // and nothing of what follows it.
    QTest::newRow("up to the zero byte") << true << QByteArray("QLabel { color: blue; }\0QWidget { margin: 3px; }", 48)
                                         << QString() << QStringLiteral("QLabel { color: blue; }");
    QTest::newRow("zero byte first") << true << QByteArray("\0QLabel { color: blue; }", 24) << red << QString();
    // These two bytes are not valid UTF-8 in this place, so decoding the file as UTF-8 would
    // replace them; the row holds only when each byte becomes the character with the same code.
    QTest::newRow("Latin-1 bytes") << true << QByteArray("/* \xe9\xb5 */ QLabel { color: blue; }") << QString()
                                   << QString::fromLatin1("/* \xe9\xb5 */ QLabel { color: blue; }");
    QTest::newRow("empty file") << true << QByteArray() << red << QString();
}

// The function under test has the same name as this slot, which hides it inside the class, so the
// call needs the leading :: to reach it. Without that the name would resolve to this slot, which
// takes no arguments.
void tst_MainWindow::loadStyleSheet()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, before);
    QFETCH(QString, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("style.qss"));
    // When the row says the file does not exist, nothing is written, and the fresh temporary
    // directory guarantees that the path is free. The file object closes at the end of this block,
    // so the content is on disk before it is loaded.
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    QWidget widget;
    widget.setStyleSheet(before);
    ::loadStyleSheet(&widget, path);
    QCOMPARE(widget.styleSheet(), after);
}

// Supplies main() with an application object for the widgets. The .moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
