// The device table: merging replies by MAC, the once-a-second rebuild of the
// rows, sorting and selection, the row context menu, double click, column
// sizing, and merges from another thread while the rows are rebuilt.

#include "cardrecord.h"
#include "session/cardlist.h"
#include "reportfeed.h"
#include "ui/cardtablemodel.h"
#include "ui/search_deviceinfotable.h"
#include "ui/searchhints.h"
#include "ui/urlopener.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QBrush>
#include <QIcon>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using Table = Search_DeviceInfoTable;

// What a menu request brought up.
struct MenuOutcome
{
    // Stays false when no popup ever came up. contextMenuAt then returns with texts empty too, so
    // a caller can tell a refused request from a menu.
    bool shown = false;
    // One string per action, separators included. A separator has no text and leaves an empty
    // string here, so positions in this list match the indexes that triggerAction counts by.
    QStringList texts;
};

// The PC's adapter eth0 at 192.168.1.10/24.
AdapterInfo lanAdapter()
{
    AdapterInfo lan;
    lan.name = "eth0";
    lan.displayName = QStringLiteral("eth0");
    // Address and mask are plain numbers with the first octet in the highest byte: c0 a8 01 0a is
    // 192 168 1 10, and ffffff00 leaves the last octet for hosts.
    lan.subnets.append({0xc0a8010a, 0xffffff00});
    return lan;
}

} // namespace

// Drives a real CardList and table through reports, flushes and synthetic input, then compares
// what the view shows with what the list and table say. A test with a _data partner runs once per
// data row, and init and cleanup run around every one of those rows, so no card, selection or sort
// order carries over.
class tst_DeviceTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void mergeByMacAcrossSources();
    void ipChangeKeepsTheRow();
    void rebuildWritesTheCard_data();
    void rebuildWritesTheCard();
    void sortIndicatorSurvivesRebuilds_data();
    void sortIndicatorSurvivesRebuilds();
    void batchesTouchOnlyTheirRows();
    void sortsByValue_data();
    void sortsByValue();
    void selectionFollowsTheCard_data();
    void selectionFollowsTheCard();
    void headerClickOnEmptyTable_data();
    void headerClickOnEmptyTable();
    void noSelectedDeviceWithoutContextMenu();
    void contextMenuOperators_data();
    void contextMenuOperators();
    void copyKeys();
    void extendedSelectionMenu_data();
    void extendedSelectionMenu();
    void selectedDeviceFollowsTheCard();
    void refreshClearsUntilNextRebuild();
    void doubleClickOpensWebPage_data();
    void doubleClickOpensWebPage();
    void keyboardMovesThroughTheCards_data();
    void keyboardMovesThroughTheCards();
    void adjustColumns_data();
    void adjustColumns();
    void mergesFromAnotherThread();
    void seenViaEveryPath();
    void quietCardsTurnGrey();
    void filterField_data();
    void filterField();
    void unreachableCardsMarked();
    void outcomesStayOnTheirRows();
    void udpSilentCardsTellOfTheFirewall();
    void sharedAddressMarked();
    void hostAtAddressMarked();
    void sameMacBehindTwoAdapters();

private:
    // Usable only between init and cleanup, since table is null outside a test.
    QTableView *view() const { return table->view(); }
    // Counts the rows the view shows, after filtering. table->deviceCount() counts the cards
    // whether shown or not: with a filter that matches one of three cards, this gives 1 and
    // deviceCount gives 3.
    int rows() const { return view()->model()->rowCount(); }
    // Rows are positions in the view as currently sorted and filtered. The index is a plain one
    // and does not follow its card, so fetch it again after anything that may move rows.
    QModelIndex cell(int row, int c) const { return view()->model()->index(row, c); }
    QString text(int row, int c) const { return cell(row, c).data().toString(); }
    // A row without a card gives a default Card, so a wrong row shows up as a failed comparison
    // instead of a read through an empty optional.
    Card cardAt(int row) const { return table->cardAtRow(row).value_or(Card()); }
    // A report as the session hands it to the list (1 raw, 2 UDP).
    void addDevice(const recARP &reply, int source, const QString &path = QString());
    // Hands the pending changes to the table now, so that tests need not wait for the periodic
    // rebuild. Until this is called, reported cards are counted by the list but are not among the
    // table's rows.
    void refreshRows() { list->flush(); }
    QStringList column(int c) const;
    QList<int> selectedRows() const;
    QPoint cellCenter(int row, int c) const;
    void clickRow(int row);
    void clickHeader(int c);
    // triggerAction is an index into the menu's actions, separators counted. With the default of
    // -1 the menu is only read and closed again.
    MenuOutcome contextMenuAt(const QPoint &viewportPos, int triggerAction = -1);
    void add(const QList<CardRecord> &cards, int source = 2);

    // Declared before the table, which is given a bare pointer to it. Members are destroyed in
    // reverse order, so the list outlives its user even if cleanup is not reached.
    std::unique_ptr<CardList> list;
    std::unique_ptr<Table> table;
    // Filled by the opener that initTestCase installs, in the order the pages were asked for.
    QList<QUrl> openedUrls;
};

void tst_DeviceTable::initTestCase()
{
    registerRecArpMetaType();
    // Installed once for the whole run in place of the normal way of opening a page: it notes the
    // URL and reports success. It captures this, so the URLs of all tests land in the same member.
    setUrlOpenerForTesting([this](const QUrl &url) {
        openedUrls.append(url);
        return true;
    });
}

void tst_DeviceTable::init()
{
    // The opener outlives the single tests, so URLs noted by an earlier one would otherwise be
    // counted in this one.
    openedUrls.clear();
    list = std::make_unique<CardList>();
    table = std::make_unique<Table>();
    table->setCardList(list.get());
    // The synthetic clicks go to cell centres in viewport coordinates, so the rows they aim at
    // have to fit. The height also leaves free space below a two-row table, which
    // noSelectedDeviceWithoutContextMenu needs.
    table->resize(800, 600);
    table->show();
    // Waits until the window is really on screen. Row rectangles and header positions are read
    // right after this, and they are only dependable once the layout has been done.
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
}

void tst_DeviceTable::cleanup()
{
    // The table goes first because it holds a pointer to the list.
    table.reset();
    list.reset();
}

void tst_DeviceTable::addDevice(const recARP &reply, int source, const QString &path)
{
    // Every source other than SourceRaw is taken as UDP, and path is used for raw reports only. A
    // raw report without a path names an empty adapter.
    list->report(reply, source == SourceRaw ? ReportPath::raw(path) : ReportPath::udp());
}

QStringList tst_DeviceTable::column(int c) const
{
    // Reads the rows from top to bottom, so comparing the result checks the order as well as the
    // contents. The position of a text in it is its view row, which is how tests find a card by
    // its MAC; a card that is not shown gives -1.
    QStringList texts;
    for (int row = 0; row < rows(); ++row)
        texts.append(text(row, c));
    return texts;
}

QList<int> tst_DeviceTable::selectedRows() const
{
    QList<int> rows;
    // Only rows selected across all columns are returned, and in no promised order. A caller that
    // compares several rows has to sort the result first.
    const QModelIndexList selected = view()->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    return rows;
}

QPoint tst_DeviceTable::cellCenter(int row, int c) const
{
    // The rectangle is in the viewport's coordinates, so the mouse events must be sent to the
    // viewport and not to the view. Nothing is scrolled here: a row out of sight gives a point out
    // of sight.
    return view()->visualRect(view()->model()->index(row, c)).center();
}

void tst_DeviceTable::clickRow(int row)
{
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cellCenter(row, Table::ColIp));
}

void tst_DeviceTable::clickHeader(int c)
{
    QHeaderView *header = view()->horizontalHeader();
    // Half the section's width keeps the click clear of the edges, where a press would grab the
    // resize handle instead of sorting. sectionViewportPosition already allows for horizontal
    // scrolling.
    const QPoint pos(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
}

// Asks for the context menu as a right click at viewportPos would. The menu
// runs modally: once it is up, its entries are noted and it is closed, after
// triggering entry triggerAction when that is not negative.
MenuOutcome tst_DeviceTable::contextMenuAt(const QPoint &viewportPos, int triggerAction)
{
    MenuOutcome outcome;
    // Sending the event blocks while the menu runs its own event loop, so whatever reads and
    // closes the menu has to be started beforehand. A zero-interval timer fires inside that nested
    // loop too.
    QTimer watcher;
    watcher.setInterval(0);
    // The lambda uses this function's locals by reference. The timer is one of them, so it stops
    // firing when they go.
    connect(&watcher, &QTimer::timeout, this, [&] {
        // Null until a popup is up, and null as well when the popup is not a QMenu. In both cases
        // the next tick looks again.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        // Stopped before an entry is triggered: a handler that runs an event loop of its own would
        // otherwise let the timer enter this code a second time.
        watcher.stop();
        outcome.shown = true;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions)
            outcome.texts.append(action->text());
        // An index past the last entry triggers nothing, but the menu is still closed below, so
        // the caller never hangs on a wrong index.
        if (triggerAction >= 0 && triggerAction < actions.size())
            actions.at(triggerAction)->trigger();
        // Ends the menu's event loop, which lets sendEvent below return.
        menu->close();
    });
    watcher.start();
    // Carries the same point twice, in viewport and in screen coordinates: the first finds the
    // row, the second is where a menu is placed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPos, view()->viewport()->mapToGlobal(viewportPos));
    // Returns only after the menu has closed. When the table brings up no menu it returns at once,
    // the watcher has had no popup to see, and shown is still false.
    QCoreApplication::sendEvent(view()->viewport(), &event);
    return outcome;
}

void tst_DeviceTable::add(const QList<CardRecord> &cards, int source)
{
    for (const CardRecord &card : cards)
        addDevice(card.record(), source);
}

void tst_DeviceTable::mergeByMacAcrossSources()
{
    const CardRecord card = CardRecord::numbered(1);
    addDevice(card.record(), 1);
    addDevice(card.record(), 2);
    // The list merges as the reports arrive, so its count is right before any flush. The table's
    // count below needs refreshRows first.
    QCOMPARE(list->count(), 1);
    refreshRows();
    QCOMPARE(table->deviceCount(), 1);
    QCOMPARE(rows(), 1);
    // The UDP report came last, so it is the one named as last reporter, although a raw worker
    // reported the card first.
    QCOMPARE(cardAt(0).lastReporter.source(), 2);

    // The same reply again, now from the raw worker: only the source differs.
    addDevice(card.record(), 1);
    refreshRows();
    QCOMPARE(rows(), 1);
    QCOMPARE(cardAt(0).lastReporter.source(), 1);
}

void tst_DeviceTable::ipChangeKeepsTheRow()
{
    const QList<CardRecord> cards{CardRecord::numbered(1), CardRecord::numbered(2), CardRecord::numbered(3)};
    add(cards);
    refreshRows();
    QCOMPARE(rows(), 3);

    CardRecord moved = cards.at(1);
    // Same MAC, other address. The MAC identifies the card, so the list has to overwrite the
    // address and must not add a fourth card.
    moved.ip = {192, 168, 5, 77};
    addDevice(moved.record(), 2);
    QCOMPARE(list->count(), 3);
    refreshRows();
    QCOMPARE(table->deviceCount(), 3);
    QCOMPARE(rows(), 3);
    // Looked up by MAC because the new address may have moved the row, depending on the sort
    // order.
    const int row = int(column(Table::ColMac).indexOf(moved.macText()));
    QVERIFY(row >= 0);
    QCOMPARE(text(row, Table::ColIp), QStringLiteral("192.168.5.77"));
    QCOMPARE(cardAt(row).ipText(), QStringLiteral("192.168.5.77"));
    // The old address must be gone from every row; finding it would mean the card had been listed
    // twice.
    QCOMPARE(column(Table::ColIp).count(QStringLiteral("10.0.0.2")), 0);
}

void tst_DeviceTable::rebuildWritesTheCard_data()
{
    QTest::addColumn<QByteArray>("hardware");
    QTest::addColumn<QByteArray>("software");
    QTest::addColumn<QByteArray>("serialNo");
    QTest::addColumn<QByteArray>("longSerialNo");
    // The rows below show the rule: kind 1 shows the long serial, kinds 0 and 2 show the short
    // one.
    QTest::addColumn<int>("serialKind");
    // In the rows below only 0xff stands for a fixed address; 0x55, 0x00 and 0xfe all count as
    // DHCP.
    QTest::addColumn<int>("addressMode");
    QTest::addColumn<int>("webPort");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("shownHardware");
    QTest::addColumn<QString>("shownSoftware");
    QTest::addColumn<QString>("shownSerial");
    QTest::addColumn<bool>("dhcp");
    // The table has no column for the port. The test builds this text itself from the card's
    // webPort, with a dash for 0.
    QTest::addColumn<QString>("shownPort");

    QTest::newRow("fixed address, long serial")
        << QByteArray("HW1.0") << QByteArray("V3.1.10") << QByteArray("SHORT01") << QByteArray("LONG-0001") << 1
        << 0xff << 80 << 2 << "HW1.0" << "V3.1.10" << "LONG-0001" << false << "80";
    QTest::newRow("DHCP 0x55, short serial, raw worker")
        << QByteArray("HW2") << QByteArray("SW2") << QByteArray("SHORT02") << QByteArray("LONG-0002") << 0
        << 0x55 << 8080 << 1 << "HW2" << "SW2" << "SHORT02" << true << "8080";
    QTest::newRow("address mode 0 counts as DHCP")
        << QByteArray("HW") << QByteArray("SW") << QByteArray("S") << QByteArray("L") << 1 << 0x00 << 80 << 2
        << "HW" << "SW" << "L" << true << "80";
    QTest::newRow("address mode 0xfe counts as DHCP")
        << QByteArray("HW") << QByteArray("SW") << QByteArray("S") << QByteArray("L") << 1 << 0xfe << 80 << 2
        << "HW" << "SW" << "L" << true << "80";
    QTest::newRow("web port 0 shows a dash")
        << QByteArray("HW") << QByteArray("SW") << QByteArray("S") << QByteArray("L") << 1 << 0xff << 0 << 2
        << "HW" << "SW" << "L" << false << "-";
    QTest::newRow("highest web port")
        << QByteArray("HW") << QByteArray("SW") << QByteArray("S") << QByteArray("L") << 1 << 0xff << 65535 << 2
        << "HW" << "SW" << "L" << false << "65535";
    // Both texts are exactly 16 characters long, so the fields hold no terminating zero. A reader
    // that ran on to the next zero byte would append whatever follows the field.
    QTest::newRow("versions fill their 16 bytes without a zero")
        << QByteArray("HARDWARE-VER-016") << QByteArray("SOFTWARE-VER-016") << QByteArray("S") << QByteArray("L")
        << 1 << 0xff << 80 << 2 << "HARDWARE-VER-016" << "SOFTWARE-VER-016" << "L" << false << "80";
    // Kind 1 alone decides which serial is used: the empty long serial is shown as it is, and
    // SHORT03 is not put in its place.
    QTest::newRow("long serial empty: empty serial, whatever the short one")
        << QByteArray("HW") << QByteArray("SW") << QByteArray("SHORT03") << QByteArray() << 1 << 0xff << 80 << 2
        << "HW" << "SW" << "" << false << "80";
    QTest::newRow("short serial fills its 20 bytes")
        << QByteArray("HW") << QByteArray("SW") << QByteArray("SERIAL-NUMBER-20-BYT") << QByteArray("L") << 0
        << 0xff << 80 << 2 << "HW" << "SW" << "SERIAL-NUMBER-20-BYT" << false << "80";
    QTest::newRow("long serial fills its 64 bytes")
        << QByteArray("HW") << QByteArray("SW") << QByteArray("S") << QByteArray(64, 'L') << 1 << 0xff << 80 << 2
        << "HW" << "SW" << QString(64, QLatin1Char('L')) << false << "80";
    QTest::newRow("serial kind 2 uses the short serial")
        << QByteArray("HW") << QByteArray("SW") << QByteArray("SHORT04") << QByteArray("L") << 2 << 0xff << 80 << 2
        << "HW" << "SW" << "SHORT04" << false << "80";
    // Byte e9 is one character in Latin-1 but an incomplete sequence in UTF-8, so decoding it as
    // UTF-8 would not give the expected text.
    QTest::newRow("version bytes read as Latin-1")
        << QByteArray("HW\xe9") << QByteArray("SW\xb5") << QByteArray("S") << QByteArray("L") << 1 << 0xff << 80
        << 2 << QString::fromLatin1("HW\xe9") << QString::fromLatin1("SW\xb5") << "L" << false << "80";
}

void tst_DeviceTable::rebuildWritesTheCard()
{
    QFETCH(QByteArray, hardware);
    QFETCH(QByteArray, software);
    QFETCH(QByteArray, serialNo);
    QFETCH(QByteArray, longSerialNo);
    QFETCH(int, serialKind);
    QFETCH(int, addressMode);
    QFETCH(int, webPort);
    QFETCH(int, source);
    QFETCH(QString, shownHardware);
    QFETCH(QString, shownSoftware);
    QFETCH(QString, shownSerial);
    QFETCH(bool, dhcp);
    QFETCH(QString, shownPort);

    CardRecord card;
    card.mac = {0x00, 0x1a, 0x0b, 0x3c, 0xfd, 0x5e};
    card.ip = {192, 168, 1, 200};
    card.mask = {255, 255, 255, 0};
    card.gateway = {192, 168, 1, 1};
    card.hardwareVersion = hardware;
    card.softVersion = software;
    card.serialNo = serialNo;
    card.longSerialNo = longSerialNo;
    // The data columns are ints, so the values are narrowed here to the width of the record's
    // fields. The largest ones used, 0xff and 65535, just fit.
    card.serialKind = std::uint8_t(serialKind);
    card.addressMode = std::uint8_t(addressMode);
    card.webPort = quint16(webPort);
    addDevice(card.record(), source);
    refreshRows();

    QCOMPARE(table->deviceCount(), 1);
    QCOMPARE(rows(), 1);
    QCOMPARE(view()->model()->columnCount(), int(Table::ColumnCount));
    const QString mac = QStringLiteral("00-1a-0b-3c-fd-5e");
    // Comparing with a one-element list checks the text and, at the same time, that there is just
    // one row.
    QCOMPARE(column(Table::ColSerial), QStringList{shownSerial});
    QCOMPARE(column(Table::ColMac), QStringList{mac});
    QCOMPARE(column(Table::ColIp), QStringList{QStringLiteral("192.168.1.200")});
    QCOMPARE(column(Table::ColHardware), QStringList{shownHardware});
    QCOMPARE(column(Table::ColSoftware), QStringList{shownSoftware});

    // The card behind the row, as typed values.
    QCOMPARE(cell(0, Table::ColMac).data(Qt::DisplayRole).toString(), mac);
    // Mask, gateway, DHCP flag, port and serial kind have no column of their own, so they can only
    // be checked on the card behind the row.
    const Card shown = cardAt(0);
    QCOMPARE(shown.macText(), mac);
    QCOMPARE(shown.hardwareVersion, shownHardware);
    QCOMPARE(shown.softVersion, shownSoftware);
    QCOMPARE(Card::addressText(shown.mask), QStringLiteral("255.255.255.0"));
    QCOMPARE(Card::addressText(shown.gateway), QStringLiteral("192.168.1.1"));
    QCOMPARE(shown.dhcp, dhcp);
    QCOMPARE(shown.ipText(), QStringLiteral("192.168.1.200"));
    QCOMPARE(shown.serial, shownSerial);
    QCOMPARE(shown.lastReporter.source(), source);
    QCOMPARE(shown.webPort == 0 ? QStringLiteral("-") : QString::number(shown.webPort), shownPort);
    QCOMPARE(int(shown.serialKind), serialKind);
}

void tst_DeviceTable::sortIndicatorSurvivesRebuilds_data()
{
    QTest::addColumn<int>("sortColumn");
    // One click on a header sorts ascending, a second click on the same header turns the order
    // round.
    QTest::addColumn<int>("clicks");
    QTest::addColumn<Qt::SortOrder>("order");

    QTest::newRow("serial, ascending") << int(Table::ColSerial) << 1 << Qt::AscendingOrder;
    QTest::newRow("IP, descending") << int(Table::ColIp) << 2 << Qt::DescendingOrder;
    QTest::newRow("MAC, ascending") << int(Table::ColMac) << 1 << Qt::AscendingOrder;
}

void tst_DeviceTable::sortIndicatorSurvivesRebuilds()
{
    QFETCH(int, sortColumn);
    QFETCH(int, clicks);
    QFETCH(Qt::SortOrder, order);

    // Serial numbers, MACs and addresses in different orders.
    QList<CardRecord> cards;
    // Card 3 gets an address ending in 70 and serial S6, card 1 gets 90 and S8, card 5 gets 50 and
    // S4. Addresses and serials run against the MACs, and the order of reporting matches none of
    // them, so a row order can't come out right by luck.
    for (int n : {3, 1, 5}) {
        CardRecord card = CardRecord::numbered(n);
        card.ip = {10, 0, 0, std::uint8_t(100 - n * 10)};
        card.serialNo = "S" + QByteArray::number(9 - n);
        // Kind 0 shows the short serial, which is the one set above.
        card.serialKind = 0;
        cards.append(card);
    }
    add(cards);
    refreshRows();
    for (int i = 0; i < clicks; ++i)
        clickHeader(sortColumn);

    // Sorts the shown texts as plain strings. That equals the table's own order only because the
    // last octets here all have two digits (50 to 95) and the serials one; other values could sort
    // differently as text.
    const auto expectSorted = [&] {
        QStringList texts = column(sortColumn);
        std::sort(texts.begin(), texts.end());
        if (order == Qt::DescendingOrder)
            std::reverse(texts.begin(), texts.end());
        return texts;
    };
    QCOMPARE(view()->horizontalHeader()->sortIndicatorSection(), sortColumn);
    QCOMPARE(view()->horizontalHeader()->sortIndicatorOrder(), order);
    QCOMPARE(column(sortColumn), expectSorted());

    // New cards, and a changed card, are sorted in by the same indicator.
    for (int n : {2, 4}) {
        // Card 2 becomes 80 and S7, card 4 becomes 60 and S5, so both belong between rows that are
        // already there.
        CardRecord card = CardRecord::numbered(n);
        card.ip = {10, 0, 0, std::uint8_t(100 - n * 10)};
        card.serialNo = "S" + QByteArray::number(9 - n);
        card.serialKind = 0;
        cards.append(card);
    }
    // Card 3 goes from 70 and S6 to 95 and S9. Sorted by address descending it has to move to the
    // top, by serial ascending to the bottom, and by MAC it stays where it is between its
    // neighbours.
    cards[0].ip = {10, 0, 0, 95};
    cards[0].serialNo = "S9";
    add(cards);
    refreshRows();
    // A second flush with nothing pending must leave rows and order alone.
    refreshRows();
    QCOMPARE(rows(), 5);
    QCOMPARE(view()->horizontalHeader()->sortIndicatorSection(), sortColumn);
    QCOMPARE(view()->horizontalHeader()->sortIndicatorOrder(), order);
    QCOMPARE(column(sortColumn), expectSorted());
}

// The model follows the list's batches row by row: new cards are inserted,
// a changed card is one changed row, and nothing resets the whole model.
void tst_DeviceTable::batchesTouchOnlyTheirRows()
{
    // The signals are watched on the table's own model and not on the one the view shows, so rows
    // here count in the order the cards were first reported.
    CardTableModel *model = table->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    add({CardRecord::numbered(1), CardRecord::numbered(2), CardRecord::numbered(3)});
    refreshRows();
    // Three new cards in one batch make one insertion. Arguments 1 and 2 of the signal are its
    // first and last row, here 0 and 2; argument 0 is the parent.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 2);

    CardRecord moved = CardRecord::numbered(2);
    moved.ip = {10, 0, 0, 99};
    // Cards 1 and 3 are reported again unchanged. They must neither add a signal nor widen the
    // changed range beyond row 1.
    add({CardRecord::numbered(1), moved, CardRecord::numbered(3)});
    refreshRows();
    QCOMPARE(changed.size(), 1);
    const QModelIndex from = changed.first().at(0).toModelIndex();
    const QModelIndex to = changed.first().at(1).toModelIndex();
    QCOMPARE(from.row(), 1);
    QCOMPARE(to.row(), 1);
    // The range may cover more columns than the address, as long as the address is within it.
    QVERIFY(from.column() <= Table::ColIp && to.column() >= Table::ColIp);
    QCOMPARE(model->card(1).ipText(), QStringLiteral("10.0.0.99"));

    // The same replies again: nothing to show.
    add({CardRecord::numbered(1), moved, CardRecord::numbered(3)});
    refreshRows();
    // The spies count from the start of the test, so 1 means that nothing was added since the
    // first change.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(resets.size(), 0);
}

void tst_DeviceTable::sortsByValue_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<QStringList>("values");   // one card each, in the order they are reported
    QTest::addColumn<QStringList>("ascending");

    QTest::newRow("addresses by number") << int(Table::ColIp)
                                         << QStringList{QStringLiteral("10.0.0.10"), QStringLiteral("9.0.0.200"),
                                                        QStringLiteral("10.0.0.9")}
                                         << QStringList{QStringLiteral("9.0.0.200"), QStringLiteral("10.0.0.9"),
                                                        QStringLiteral("10.0.0.10")};
    // As text V1.10 would come before V1.9. Read as numbers, 10 is greater than 9.
    QTest::newRow("versions by their numbers")
        << int(Table::ColSoftware) << QStringList{QStringLiteral("V1.10"), QStringLiteral("V2.0"), QStringLiteral("V1.9")}
        << QStringList{QStringLiteral("V1.9"), QStringLiteral("V1.10"), QStringLiteral("V2.0")};
}

// Addresses and versions sort by what they mean, not as text.
void tst_DeviceTable::sortsByValue()
{
    QFETCH(int, sortColumn);
    QFETCH(QStringList, values);
    QFETCH(QStringList, ascending);

    for (int n = 0; n < values.size(); ++n) {
        // A different number for each value gives each card its own MAC; with equal MACs the
        // reports would merge into one row.
        CardRecord card = CardRecord::numbered(n + 1);
        if (sortColumn == Table::ColIp) {
            const QStringList octets = values.at(n).split(u'.');
            card.ip = {std::uint8_t(octets.at(0).toInt()), std::uint8_t(octets.at(1).toInt()),
                       std::uint8_t(octets.at(2).toInt()), std::uint8_t(octets.at(3).toInt())};
        } else {
            // Any sort column other than the address is filled as a software version, so data for
            // a further column needs a branch of its own.
            card.softVersion = values.at(n).toLatin1();
        }
        addDevice(card.record(), SourceUdp);
    }
    refreshRows();
    view()->sortByColumn(sortColumn, Qt::AscendingOrder);
    QCOMPARE(column(sortColumn), ascending);
    view()->sortByColumn(sortColumn, Qt::DescendingOrder);
    // Turning the list round is enough because no two values are equal, so there are no ties whose
    // order could differ.
    std::reverse(ascending.begin(), ascending.end());
    QCOMPARE(column(sortColumn), ascending);
}

void tst_DeviceTable::selectionFollowsTheCard_data()
{
    QTest::addColumn<bool>("byHeaderClick");
    QTest::newRow("rebuild") << false;
    QTest::newRow("header click") << true;
}

void tst_DeviceTable::selectionFollowsTheCard()
{
    QFETCH(bool, byHeaderClick);

    // By MAC: 1, 2, 3. By address: 2, 3, 1.
    QList<CardRecord> cards{CardRecord::numbered(1), CardRecord::numbered(2), CardRecord::numbered(3)};
    cards[0].ip = {10, 0, 0, 3};
    cards[1].ip = {10, 0, 0, 1};
    cards[2].ip = {10, 0, 0, 2};
    add(cards);
    refreshRows();
    // Sorts by MAC without a click, which gives the known starting order 1, 2, 3 that the next
    // check confirms.
    view()->horizontalHeader()->setSortIndicator(Table::ColMac, Qt::AscendingOrder);
    QCOMPARE(column(Table::ColMac), (QStringList{cards[0].macText(), cards[1].macText(), cards[2].macText()}));

    clickRow(1);
    QCOMPARE(selectedRows(), QList<int>{1});
    const QString selectedCard = text(1, Table::ColMac);

    if (byHeaderClick) {
        // By address the order becomes 2, 3, 1, so the selected card 2 goes from row 1 to row 0.
        clickHeader(Table::ColIp);
        QCOMPARE(column(Table::ColMac), (QStringList{cards[1].macText(), cards[2].macText(), cards[0].macText()}));
    } else {
        // A card that sorts first pushes the selected card down a row.
        CardRecord first = CardRecord::numbered(0);
        addDevice(first.record(), 2);
        refreshRows();
        QCOMPARE(column(Table::ColMac).first(), first.macText());
    }
    // The card stays selected, wherever its row went.
    const QList<int> rows = selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(text(rows.first(), Table::ColMac), selectedCard);
    // The row has to have changed, otherwise the test would prove nothing: it is 0 after the
    // header click and 2 after the insertion of card 0.
    QVERIFY(rows.first() != 1);

    // And so it does across the next rebuild.
    addDevice(CardRecord::numbered(7).record(), 2);
    refreshRows();
    QCOMPARE(selectedRows(), rows);
}

void tst_DeviceTable::headerClickOnEmptyTable_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<bool>("afterClear");
    QTest::newRow("fresh table, column 0") << 0 << false;
    QTest::newRow("fresh table, column 4") << 4 << false;
    QTest::newRow("cleared table, column 2") << 2 << true;
}

void tst_DeviceTable::headerClickOnEmptyTable()
{
    QFETCH(int, sortColumn);
    QFETCH(bool, afterClear);

    if (afterClear) {
        add({CardRecord::numbered(1), CardRecord::numbered(2)});
        refreshRows();
        clickRow(1);
        // Cleared while a row is selected, so the selection has to go with the rows.
        table->clearDevices();
    }
    clickHeader(sortColumn);
    table->record_sortbycolunm(sortColumn);
    // The two values just outside the valid columns, which run from 0 to ColumnCount - 1. With an
    // empty table all three calls must leave rows, selection and list as they are.
    table->record_sortbycolunm(-1);
    table->record_sortbycolunm(Table::ColumnCount);
    QCOMPARE(rows(), 0);
    QVERIFY(selectedRows().isEmpty());
    QCOMPARE(list->count(), 0);

    // The table still works afterwards.
    addDevice(CardRecord::numbered(3).record(), 1);
    refreshRows();
    QCOMPARE(column(Table::ColMac), QStringList{CardRecord::numbered(3).macText()});
}

void tst_DeviceTable::noSelectedDeviceWithoutContextMenu()
{
    add({CardRecord::numbered(1), CardRecord::numbered(2)});
    refreshRows();
    clickRow(0);

    // A left click selects a row but does not make its card the context card; that takes a menu
    // request or Enter.
    QVERIFY(!table->contextCard());

    // A request below the last row brings up no menu and selects nothing.
    const QPoint belowRows(10, view()->viewport()->height() - 5);
    // Checks the assumption behind the point chosen above: there must be no row under it, or the
    // menu would rightly appear.
    QVERIFY(!view()->indexAt(belowRows).isValid());
    const MenuOutcome outcome = contextMenuAt(belowRows);
    QVERIFY(!outcome.shown);
    QVERIFY(!table->contextCard());
}

void tst_DeviceTable::contextMenuOperators_data()
{
    // Indexes count the separator, which is entry 3. That is why the rows below jump from 2 to 4.
    QTest::addColumn<int>("entry");
    // 0 is a real value, the one for WEB browsing, so having no command needs -1.
    QTest::addColumn<int>("op");          // -1: none
    QTest::addColumn<int>("copied");      // the column of the row's text the clipboard holds after; -1: none
    QTest::newRow("Configure NetWork") << 0 << 7 << -1;
    QTest::newRow("Factory Reset") << 1 << 2 << -1;
    QTest::newRow("WEB browsing") << 2 << 0 << -1;
    QTest::newRow("Copy IP address") << 4 << -1 << int(Table::ColIp);
    QTest::newRow("Copy MAC address") << 5 << -1 << int(Table::ColMac);
}

void tst_DeviceTable::contextMenuOperators()
{
    QFETCH(int, entry);
    QFETCH(int, op);
    QFETCH(int, copied);

    add({CardRecord::numbered(1), CardRecord::numbered(2)});
    refreshRows();
    // A known text in the clipboard shows whether an entry wrote to it. The command entries have
    // to leave it standing.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QSignalSpy operators(table.get(), &Table::sigOperator);
    // The menu is asked for on the software cell of row 1. The copy entries must still take their
    // own column of that row, not the cell under the mouse.
    const MenuOutcome outcome = contextMenuAt(cellCenter(1, Table::ColSoftware), entry);
    QVERIFY(outcome.shown);
    QCOMPARE(outcome.texts, (QStringList{QStringLiteral("Configure NetWork"), QStringLiteral("Factory Reset"),
                                         QStringLiteral("WEB browsing"), QString(), QStringLiteral("Copy IP address"),
                                         QStringLiteral("Copy MAC address")}));
    QCOMPARE(operators.count(), op < 0 ? 0 : 1);
    if (op >= 0)
        QCOMPARE(qint32(operators.at(0).at(0).value<CardMenuOp>()), op);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied < 0 ? QStringLiteral("before") : text(1, copied));
    // Nothing was clicked beforehand, so the menu request itself has selected the row.
    QCOMPARE(selectedRows(), QList<int>{1});
}

// Ctrl+C copies the selected row under the headers, tab-separated; in the
// filter field, which Ctrl+F puts the keyboard in, it copies the field's text.
void tst_DeviceTable::copyKeys()
{
    add({CardRecord::numbered(1), CardRecord::numbered(2), CardRecord::numbered(3)});
    refreshRows();
    table->activateWindow();
    // Key events and focus depend on an active window, so the shortcuts are not tried before the
    // window has become active.
    QVERIFY(QTest::qWaitForWindowActive(table.get()));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("before"));   // nothing selected

    clickRow(1);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = clipboard->text().split(QLatin1Char('\n'));
    // The copied text ends with a line break after the card's line, so splitting gives the
    // headers, the card and an empty string.
    QCOMPARE(lines.size(), 3);   // the last one empty
    QCOMPARE(lines.at(0),
             QStringLiteral("Serial Number\tMAC Address\tIP Address\tHardware Version\tSoft Version\tSeen via"));
    QCOMPARE(lines.at(1).split(QLatin1Char('\t')), (QStringList{text(1, 0), text(1, 1), text(1, 2), text(1, 3),
                                                                 text(1, 4), text(1, 5)}));
    QVERIFY(!lines.at(1).contains(text(0, Table::ColMac)));

    auto *filter = table->findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    filter->setText(QStringLiteral("10.0.0"));
    QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(filter->hasFocus());
    // Ctrl+F also selects what the field holds, so typing replaces the old filter and Ctrl+C just
    // after has something to copy.
    QCOMPARE(filter->selectedText(), QStringLiteral("10.0.0"));
    QTest::keyClick(filter, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("10.0.0"));
}

void tst_DeviceTable::extendedSelectionMenu_data()
{
    // Steps on the rows (sorted by MAC): "click N", "ctrl N", "shift N",
    // "all" (Ctrl+A); then the menu is asked for on menuRow.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("menuRow");
    QTest::addColumn<QList<int>>("selected");   // after the menu came up
    QTest::newRow("one card") << QStringList{"click 1"} << 1 << QList<int>{1};
    QTest::newRow("Ctrl-click adds a card") << QStringList{"click 0", "ctrl 2"} << 2 << QList<int>{0, 2};
    // Traced: click 0 selects row 0, Ctrl on 2 makes 0 and 2, Ctrl on 3 makes 0, 2 and 3, and Ctrl
    // on 2 again leaves 0 and 3.
    QTest::newRow("Ctrl-click takes one away") << QStringList{"click 0", "ctrl 2", "ctrl 3", "ctrl 2"} << 0
                                               << QList<int>{0, 3};
    QTest::newRow("Shift-click: the rows between") << QStringList{"click 1", "shift 3"} << 2 << QList<int>{1, 2, 3};
    // The cards go to the dialog in the table's order, not the clicks'.
    QTest::newRow("chosen from the bottom up") << QStringList{"click 3", "ctrl 1", "ctrl 0"} << 1 << QList<int>{0, 1, 3};
    QTest::newRow("Ctrl+A") << QStringList{"click 2", "all"} << 0 << QList<int>{0, 1, 2, 3};
    // Outside the selection the menu is for that card alone.
    QTest::newRow("menu on a card not selected") << QStringList{"click 0", "ctrl 1"} << 3 << QList<int>{3};
}

// Ctrl/Shift-click and Ctrl+A choose several cards; the row menu on two or
// more of them offers Assign addresses for those, and its single-card entries
// still act on the card under the mouse.
void tst_DeviceTable::extendedSelectionMenu()
{
    QFETCH(QStringList, steps);
    QFETCH(int, menuRow);
    QFETCH(QList<int>, selected);

    add({CardRecord::numbered(1), CardRecord::numbered(2), CardRecord::numbered(3), CardRecord::numbered(4)});
    refreshRows();
    // Descending puts card 4 in row 0 while it was the last one reported. Code that mixed up view
    // rows and the list's order would pick the wrong cards.
    view()->horizontalHeader()->setSortIndicator(Table::ColMac, Qt::DescendingOrder);
    table->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(table.get()));
    for (const QString &step : std::as_const(steps)) {
        const QStringList parts = step.split(u' ');
        // This step has no row number after it, so it has to be dealt with before parts.at(1) is
        // read.
        if (parts.first() == QLatin1String("all")) {
            QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
            continue;
        }
        const Qt::KeyboardModifiers modifiers = parts.first() == QLatin1String("ctrl")    ? Qt::ControlModifier
                                                : parts.first() == QLatin1String("shift") ? Qt::ShiftModifier
                                                                                          : Qt::NoModifier;
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, modifiers, cellCenter(parts.at(1).toInt(), Table::ColIp));
    }

    const bool offered = selected.size() >= 2;
    QStringList expected{QStringLiteral("Configure NetWork"), QStringLiteral("Factory Reset"),
                         QStringLiteral("WEB browsing"), QString(), QStringLiteral("Copy IP address"),
                         QStringLiteral("Copy MAC address")};
    // Two entries go in front, the new one and a separator, so every single-card entry moves up by
    // two: Configure NetWork goes from index 0 to 2.
    if (offered)
        expected = QStringList{QStringLiteral("Assign addresses..."), QString()} + expected;

    // Assign addresses, where it is offered; else Configure NetWork.
    QSignalSpy operators(table.get(), &Table::sigOperator);
    // Index 0 is Assign addresses with several cards selected and Configure NetWork with one. The
    // operator expected below depends on the same condition.
    const MenuOutcome outcome = contextMenuAt(cellCenter(menuRow, Table::ColSoftware), 0);
    QVERIFY(outcome.shown);
    QCOMPARE(outcome.texts, expected);
    QList<int> rowsNow = selectedRows();
    // The selection model lists rows in the order of its ranges, while the data names them from
    // top to bottom.
    std::sort(rowsNow.begin(), rowsNow.end());
    QCOMPARE(rowsNow, selected);
    QCOMPARE(operators.count(), 1);
    QCOMPARE(operators.at(0).at(0).value<CardMenuOp>(),
             offered ? CardMenuOp::AssignAddresses : CardMenuOp::ConfigureNetwork);
    QList<quint64> keys;
    // Collected from the top row down. The comparison with selectedCards is by order too, so the
    // cards must come in the table's order whatever order they were clicked in.
    for (const int row : std::as_const(selected))
        keys.append(cardAt(row).key);
    QCOMPARE(table->selectedCards(), keys);
    // The context card is the one under the mouse even when the selection holds others.
    QCOMPARE(table->contextCard().value_or(Card()).key, cardAt(menuRow).key);

    // A single-card entry with several cards selected: the card under the
    // mouse, the selection kept.
    if (offered) {
        operators.clear();
        // Index 2 because of the two entries in front. The request lands on a selected row, so the
        // selection has to survive it.
        QVERIFY(contextMenuAt(cellCenter(menuRow, Table::ColSerial), 2).shown);
        QCOMPARE(operators.count(), 1);
        QCOMPARE(operators.at(0).at(0).value<CardMenuOp>(), CardMenuOp::ConfigureNetwork);
        QCOMPARE(table->contextCard().value_or(Card()).key, cardAt(menuRow).key);
        QCOMPARE(table->selectedCards(), keys);
    }
}

void tst_DeviceTable::selectedDeviceFollowsTheCard()
{
    QList<CardRecord> cards{CardRecord::numbered(1), CardRecord::numbered(2), CardRecord::numbered(3)};
    // Card 1 gets values that differ from the other cards in every field checked below, so a
    // mix-up of cards cannot go unnoticed.
    cards[0].webPort = 0;
    cards[0].addressMode = 0x55;
    cards[0].mask = {255, 255, 0, 0};
    cards[0].gateway = {10, 0, 9, 254};
    cards[0].hardwareVersion = "HW-A";
    cards[0].softVersion = "SW-A";
    addDevice(cards[0].record(), 1);
    add({cards[1], cards[2]}, 2);
    refreshRows();
    view()->horizontalHeader()->setSortIndicator(Table::ColMac, Qt::AscendingOrder);

    // The menu is closed without choosing anything. The context card is set by the request itself
    // and stays after the menu is gone.
    QVERIFY(contextMenuAt(cellCenter(0, Table::ColSerial)).shown);
    // The menu's card as typed values.
    const auto expectCard1 = [&](const Card &out) {
        QCOMPARE(out.macText(), cards[0].macText());
        QCOMPARE(out.serial, QStringLiteral("LONG-SN-000001"));
        QVERIFY(out.dhcp);
        QCOMPARE(out.ipText(), QStringLiteral("10.0.0.1"));
        QCOMPARE(Card::addressText(out.mask), QStringLiteral("255.255.0.0"));
        QCOMPARE(Card::addressText(out.gateway), QStringLiteral("10.0.9.254"));
        QCOMPARE(out.hardwareVersion, QStringLiteral("HW-A"));
        QCOMPARE(out.softVersion, QStringLiteral("SW-A"));
        QCOMPARE(out.webPort, quint16(0));
        QCOMPARE(out.lastReporter.source(), 1);
        QCOMPARE(int(out.serialKind), 1);
    };
    QVERIFY(table->contextCard());
    expectCard1(*table->contextCard());

    // Re-sorted: the context row now holds card 3, but the menu's card is
    // still card 1.
    clickHeader(Table::ColMac);
    QCOMPARE(view()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(text(0, Table::ColMac), cards[2].macText());
    QVERIFY(table->contextCard());
    expectCard1(*table->contextCard());

    // Rewritten: a new card sorts first; the menu's card is still card 1.
    addDevice(CardRecord::numbered(9).record(), 2);
    refreshRows();
    QCOMPARE(text(0, Table::ColMac), CardRecord::numbered(9).macText());
    QVERIFY(table->contextCard());
    QCOMPARE(table->contextCard()->macText(), cards[0].macText());
    QCOMPARE(table->deviceCount(), 4);

    // The same card by MAC from the list.
    const Card *byMac = list->find(cards[0].macText());
    QVERIFY(byMac != nullptr);
    expectCard1(*byMac);
    QVERIFY(list->find(CardRecord::numbered(5).macText()) == nullptr);

    // Gone after a Refresh: no selected card.
    table->clearDevices();
    QVERIFY(!table->contextCard());
}

void tst_DeviceTable::refreshClearsUntilNextRebuild()
{
    add({CardRecord::numbered(1), CardRecord::numbered(2), CardRecord::numbered(3)});
    refreshRows();
    // Sets a context card first, so that the clear has one to drop.
    QVERIFY(contextMenuAt(cellCenter(2, Table::ColIp)).shown);
    QVERIFY(table->contextCard());

    // Rows, list and context card are empty straight after the call, without a flush. New reports,
    // in contrast, show only after the next one.
    table->clearDevices();
    QCOMPARE(rows(), 0);
    QCOMPARE(list->count(), 0);
    // The rows go with the cards, at once.
    QCOMPARE(table->deviceCount(), 0);
    QVERIFY(!table->contextCard());

    // Cards reported since, one of them seen before the clear: listed with
    // the next batch.
    add({CardRecord::numbered(2), CardRecord::numbered(8)});
    QCOMPARE(table->deviceCount(), 0);
    refreshRows();
    QCOMPARE(table->deviceCount(), 2);
    QStringList macs = column(Table::ColMac);
    macs.sort();
    QCOMPARE(macs, (QStringList{CardRecord::numbered(2).macText(), CardRecord::numbered(8).macText()}));
    // No row may be left with an empty address, which a row written without its card would show.
    QCOMPARE(column(Table::ColIp).count(QString()), 0);

    table->clearDevices();
    // A flush after the clear must not bring back cards from batches handled before.
    refreshRows();
    QCOMPARE(table->deviceCount(), 0);
    QCOMPARE(rows(), 0);
}

void tst_DeviceTable::doubleClickOpensWebPage_data()
{
    QTest::addColumn<int>("webPort");
    QTest::addColumn<bool>("blankAddress");
    QTest::addColumn<int>("clickedColumn");
    // An empty list means that no page may be opened, as for port 0 or an address of all zeros.
    QTest::addColumn<QList<QUrl>>("opened");

    QTest::newRow("port 80 on the MAC cell")
        << 80 << false << int(Table::ColMac) << QList<QUrl>{QUrl(QStringLiteral("http://10.0.0.2:80"))};
    QTest::newRow("port 8080 on another cell of the row")
        << 8080 << false << int(Table::ColSoftware) << QList<QUrl>{QUrl(QStringLiteral("http://10.0.0.2:8080"))};
    QTest::newRow("port 0") << 0 << false << int(Table::ColIp) << QList<QUrl>{};
    QTest::newRow("no address") << 80 << true << int(Table::ColIp) << QList<QUrl>{};
}

void tst_DeviceTable::doubleClickOpensWebPage()
{
    QFETCH(int, webPort);
    QFETCH(bool, blankAddress);
    QFETCH(int, clickedColumn);
    QFETCH(QList<QUrl>, opened);

    CardRecord card = CardRecord::numbered(2);
    card.webPort = quint16(webPort);
    if (blankAddress)
        card.ip = {0, 0, 0, 0};
    add({CardRecord::numbered(1), card});
    refreshRows();
    // Ascending by MAC, card 2 is in row 1, the row clicked below.
    view()->horizontalHeader()->setSortIndicator(Table::ColMac, Qt::AscendingOrder);

    // A double click: press and release, then the double-click press and
    // its release.
    const QPoint at = cellCenter(1, clickedColumn);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, at);
    // Comparing the whole list also shows that the page opened once, and that the single click
    // before the double click opened nothing further.
    QCOMPARE(openedUrls, opened);
}

void tst_DeviceTable::keyboardMovesThroughTheCards_data()
{
    QTest::addColumn<int>("startRow");   // clicked on its IP cell; -1: none
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("typedSerialOf");   // the row whose serial is typed then; -1: none
    // -1 stands for a page whose size is not known beforehand; the test then checks only that the
    // row lies within limits.
    QTest::addColumn<int>("current");   // the current row then

    // Thirty cards take rows 0 to 29.
    constexpr int Last = 29;
    QTest::newRow("first down after Tab") << -1 << QList<int>{Qt::Key_Down} << -1 << 0;
    QTest::newRow("down") << 0 << QList<int>{Qt::Key_Down, Qt::Key_Down} << -1 << 2;
    QTest::newRow("up") << 5 << QList<int>{Qt::Key_Up} << -1 << 4;
    QTest::newRow("end") << 3 << QList<int>{Qt::Key_End} << -1 << Last;
    QTest::newRow("home from the IP cell") << 20 << QList<int>{Qt::Key_Home} << -1 << 0;
    // -1: a page on, past the next row and short of the last.
    QTest::newRow("page down") << 0 << QList<int>{Qt::Key_PageDown} << -1 << -1;
    QTest::newRow("page down and back up") << 0 << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << -1 << 0;
    // The search must look at serials although the current cell is in the address column.
    // Descending by MAC, row r holds card 30 - r, so row 17 is card 13.
    QTest::newRow("serial typed on the IP cell") << 2 << QList<int>() << 17 << 17;
    QTest::newRow("serial typed without a current card") << -1 << QList<int>() << 23 << 23;
}

// The list from the keyboard, as any list: the keys move the selection from
// card to card and bring it into sight, typing a serial number's start
// finds its card, and Enter asks to configure the network of the card reached.
void tst_DeviceTable::keyboardMovesThroughTheCards()
{
    QFETCH(int, startRow);
    QFETCH(QList<int>, keys);
    QFETCH(int, typedSerialOf);
    QFETCH(int, current);

    QList<CardRecord> cards;
    for (int n = 1; n <= 30; ++n)
        cards.append(CardRecord::numbered(n));
    add(cards);
    refreshRows();
    // Sorted by MAC descending: the rows' order is the view's, not the list's.
    view()->horizontalHeader()->setSortIndicator(Table::ColMac, Qt::DescendingOrder);
    // Confirms the descending order by number: the MAC text is turned into the key that the card
    // itself carries.
    QCOMPARE(cardAt(0).mac, Card::macKey(CardRecord::numbered(30).macText()).value());

    // Tab from the filter field reaches the list.
    QLineEdit *edit = table->findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    table->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(table.get()));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(view()->hasFocus());

    if (startRow >= 0) {
        clickRow(startRow);
        QCOMPARE(selectedRows(), QList<int>{startRow});
    }
    for (const int key : std::as_const(keys))
        QTest::keyClick(view(), Qt::Key(key));
    // The characters follow each other quickly, so the view joins them into one search text. The
    // serials share a long beginning, and only the last digits tell the cards apart.
    if (typedSerialOf >= 0)
        QTest::keyClicks(view(), text(typedSerialOf, Table::ColSerial));

    if (current < 0) {
        // How many rows make a page depends on the row height, so any row past the next and short
        // of the last will do. The row found then serves as the expected one in the checks below.
        current = view()->currentIndex().row();
        QVERIFY2(current > 1 && current < rows() - 1, qPrintable(QString::number(current)));
    }
    QCOMPARE(selectedRows(), QList<int>{current});
    QCOMPARE(view()->currentIndex().row(), current);
    // The whole cell has to be in sight, so moving the current row must scroll along.
    QVERIFY(view()->viewport()->rect().contains(view()->visualRect(view()->currentIndex())));
    QSignalSpy asked(table.get(), &Search_DeviceInfoTable::sigOperator);
    QTest::keyClick(view(), Qt::Key_Return);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().at(0).value<CardMenuOp>(), CardMenuOp::ConfigureNetwork);
    // Enter sets the context card just as a menu request does, so the receiver of the signal finds
    // the card in the same place.
    QCOMPARE(table->contextCard().value_or(Card()).mac, cardAt(current).mac);
    QVERIFY(openedUrls.isEmpty());
}

void tst_DeviceTable::adjustColumns_data()
{
    QTest::addColumn<int>("tableWidth");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<bool>("stretchedBefore");
    // Fixed widths apply only when fit is asked for and the width is at most 806. From 807 on the
    // columns stretch even with fit.
    QTest::addColumn<bool>("fixed");

    QTest::newRow("640, fit") << 640 << true << false << true;
    QTest::newRow("806, fit") << 806 << true << false << true;
    QTest::newRow("807, fit") << 807 << true << false << false;
    QTest::newRow("956, fit") << 956 << true << false << false;
    QTest::newRow("640, stretch") << 640 << false << false << false;
    QTest::newRow("640, fit after stretching") << 640 << true << true << true;
}

void tst_DeviceTable::adjustColumns()
{
    QFETCH(int, tableWidth);
    QFETCH(bool, fit);
    QFETCH(bool, stretchedBefore);
    QFETCH(bool, fixed);

    // Set before adjustColumns, which picks its mode by this width.
    table->setTableWidth(tableWidth);
    // Fitting after a stretch has to bring back both the fixed mode and the exact widths, not just
    // leave the columns as they are.
    if (stretchedBefore)
        table->adjustColumns(false);
    table->adjustColumns(fit);

    const QHeaderView *header = view()->horizontalHeader();
    if (!fixed) {
        for (int c = 0; c < Table::ColumnCount; ++c)
            QCOMPARE(header->sectionResizeMode(c), QHeaderView::Stretch);
        return;
    }
    QCOMPARE(header->sectionResizeMode(Table::ColSerial), QHeaderView::Stretch);
    // Widths of columns 1 to 5 in column order, 635 together; the serial column takes what is
    // left. The loop reads one entry per column, so a new column needs an entry here.
    const int widths[] = {130, 115, 140, 140, 110};
    for (int c = 1; c < Table::ColumnCount; ++c) {
        QCOMPARE(header->sectionResizeMode(c), QHeaderView::Fixed);
        QCOMPARE(view()->columnWidth(c), widths[c - 1]);
    }
}

// The raw worker reports from its own thread while the GUI thread rebuilds.
// Every card is reported round after round with a new address; the last round
// comes from the UDP worker, and is what the rows must show in the end.
void tst_DeviceTable::mergesFromAnotherThread()
{
    constexpr int Cards = 200;
    constexpr int Rounds = 40;
    // Filled completely before the worker starts. From then on it is only read, so it needs no
    // lock.
    QList<QPair<recARP, int>> reports;
    for (int round = 0; round < Rounds; ++round) {
        for (int n = 0; n < Cards; ++n) {
            CardRecord card = CardRecord::numbered(n);
            card.ip = {172, 16, std::uint8_t(round), std::uint8_t(n)};
            reports.append({card.record(), round == Rounds - 1 ? 2 : 1});
        }
    }

    // The worker's only link to this thread is the list, whose thread takes
    // each report queued (as the session hands them over), and the atomic
    // flag it raises when done.
    ReportFeed feed(*list);
    std::atomic<bool> done{false};
    // The worker uses the feed, the reports and the flag by reference, so it has to be joined
    // before this function returns.
    std::thread worker([&feed, &reports, &done] {
        for (const auto &[reply, source] : std::as_const(reports))
            feed.push(reply, source == SourceRaw ? ReportPath::raw(QString()) : ReportPath::udp());
        done = true;
    });
    // Checked once the worker is done, so that a failure never leaves it
    // running.
    int shown = 0;
    // Collects the result instead of checking at once: a failing check returns from the function,
    // and destroying a thread that has not been joined ends the program.
    bool counts = true;
    while (!done) {
        refreshRows();
        // Cards are only added here, so the count may grow up to 200 but never fall, and merging
        // must keep it from going beyond.
        counts = counts && table->deviceCount() >= shown && table->deviceCount() <= Cards;
        shown = table->deviceCount();
        // Lets this thread take the reports waiting in its event queue while the worker goes on
        // pushing.
        QCoreApplication::processEvents();
    }
    worker.join();
    // The worker being done does not mean that the list has taken everything. Without this the
    // last round could be missing from the final flush.
    feed.drain();
    QVERIFY2(counts, "the row count shrank or passed the number of cards");
    refreshRows();

    QCOMPARE(table->deviceCount(), Cards);
    QCOMPARE(rows(), Cards);
    QCOMPARE(list->count(), Cards);
    QStringList expected;
    QStringList shownRows;
    // Built in rising card number, which equals the sorted text order because each line begins
    // with a MAC of fixed width.
    for (int n = 0; n < Cards; ++n)
        expected.append(CardRecord::numbered(n).macText() + QStringLiteral(" 172.16.%1.%2 2").arg(Rounds - 1).arg(n));
    for (int row = 0; row < Cards; ++row) {
        shownRows.append(QStringLiteral("%1 %2 %3")
                             .arg(text(row, Table::ColMac), text(row, Table::ColIp))
                             .arg(cardAt(row).lastReporter.source()));
    }
    shownRows.sort();
    QCOMPARE(shownRows, expected);
}


// Each path a card answered on since the last Refresh, UDP and raw adapters.
void tst_DeviceTable::seenViaEveryPath()
{
    const recARP card = CardRecord::numbered(1).record();
    addDevice(card, SourceRaw, QStringLiteral("eth1"));
    addDevice(card, SourceUdp);
    addDevice(card, SourceRaw, QStringLiteral("eth0"));
    // A second report on eth1 must neither name it twice nor move it behind eth0.
    addDevice(card, SourceRaw, QStringLiteral("eth1"));
    refreshRows();
    // UDP first, then the adapters in the order they first reported the card.
    QCOMPARE(column(Table::ColSeenVia), QStringList{QStringLiteral("UDP, eth1, eth0")});
    QCOMPARE(view()->model()->headerData(Table::ColSeenVia, Qt::Horizontal).toString(), QStringLiteral("Seen via"));

    table->clearDevices();
    addDevice(card, SourceUdp);
    refreshRows();
    // The clear forgets the paths as well, so the adapters from before are not listed although the
    // card is the same.
    QCOMPARE(column(Table::ColSeenVia), QStringList{QStringLiteral("UDP")});
    const QList<CardCsv::Row> rows = table->exportRows();
    QCOMPARE(rows.size(), 1);
    // The export keeps the paths as a list, while the column joins them with commas.
    QCOMPARE(rows.first().seenVia, QStringList{QStringLiteral("UDP")});
    QVERIFY(rows.first().lastSeen.isValid());
}

// Three cycles missed by every worker that saw the card: grey, with the time
// it was last seen; an answer brings it back; Refresh forgets it.
void tst_DeviceTable::quietCardsTurnGrey()
{
    const recARP both = CardRecord::numbered(1).record();
    const recARP udpOnly = CardRecord::numbered(2).record();
    addDevice(both, SourceRaw, QStringLiteral("eth0"));
    addDevice(both, SourceUdp);
    addDevice(udpOnly, SourceUdp);
    const QString bothMac = CardRecord::numbered(1).macText();
    const QString udpMac = CardRecord::numbered(2).macText();

    // Completes n cycles of one carrier without any report in between, so every card seen on that
    // carrier misses all of them.
    const auto cycles = [this](int source, int n) {
        for (int i = 0; i < n; ++i)
            list->cycleCompleted(source == SourceRaw ? ReportPath::Carrier::Raw : ReportPath::Carrier::Udp);
        refreshRows();
    };
    cycles(SourceUdp, 3);
    QVERIFY(!table->isShownStale(udpMac));   // the third cycle may still be answered
    cycles(SourceUdp, 1);
    QVERIFY(table->isShownStale(udpMac));
    // A card seen on two carriers goes stale only when both have missed it. So far UDP has
    // completed four cycles and the raw search none.
    QVERIFY(!table->isShownStale(bothMac));  // the raw search has not missed it
    cycles(SourceRaw, 4);
    QVERIFY(table->isShownStale(bothMac));

    const int row = column(Table::ColMac).indexOf(udpMac);
    const QModelIndex serialCell = cell(row, Table::ColSerial);
    const QString tip = serialCell.data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(QStringLiteral("last seen ")), qPrintable(tip));
    QCOMPARE(serialCell.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0xa0, 0xa0, 0xa0));
    QCOMPARE(column(Table::ColMac).size(), 2);   // the rows stay

    // One answer is enough to lift the grey, and the tooltip with the last time goes too.
    addDevice(udpOnly, SourceUdp);
    refreshRows();
    QVERIFY(!table->isShownStale(udpMac));
    QCOMPARE(cell(int(column(Table::ColMac).indexOf(udpMac)), Table::ColSerial).data(Qt::ToolTipRole).toString(),
             QString());

    table->clearDevices();
    addDevice(both, SourceUdp);
    refreshRows();
    // The clear drops the missed cycles and the raw path, so the card starts again as freshly
    // seen.
    QVERIFY(!table->isShownStale(bothMac));
}

void tst_DeviceTable::filterField_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");   // MACs, as sorted by MAC
    const QString a = CardRecord::numbered(1).macText();
    const QString b = CardRecord::numbered(2).macText();
    // 0x102 puts 01 and 02 into the last two bytes of the MAC, which the MAC filter below looks
    // for, and its address falls outside 10.0.0.
    const QString c = CardRecord::numbered(0x102).macText();
    QTest::newRow("none") << QString() << QStringList{a, b, c};
    // Lower case on purpose: the serial is written in capitals, and the filter has to find it
    // anyway.
    QTest::newRow("serial") << QStringLiteral("sn-000002") << QStringList{b};
    QTest::newRow("MAC part") << QStringLiteral("01-02") << QStringList{c};
    QTest::newRow("IP part") << QStringLiteral("10.0.0.") << QStringList{a, b};
    QTest::newRow("nothing") << QStringLiteral("zz") << QStringList();
}

// Typing filters the rows; the count follows; the export writes what is shown.
void tst_DeviceTable::filterField()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    add({CardRecord::numbered(1), CardRecord::numbered(2), CardRecord::numbered(0x102)});
    refreshRows();
    // The expected lists are in ascending MAC order, so the rows have to be as well.
    clickHeader(Table::ColMac);

    QSignalSpy changed(table.get(), &Table::sigFilterChanged);
    QLineEdit *edit = table->findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    QVERIFY(edit != nullptr);
    QTest::keyClicks(edit, filter);
    // Typing nothing must not signal a change. For real text the number of signals is left open,
    // since it is typed key by key.
    QCOMPARE(changed.isEmpty(), filter.isEmpty());
    // A rebuild keeps the filter on the rows it writes.
    add({CardRecord::numbered(1)});
    refreshRows();

    QStringList visible;
    for (int row = 0; row < rows(); ++row) {
        visible.append(text(row, Table::ColMac));
    }
    QCOMPARE(visible, shown);
    QCOMPARE(table->visibleCount(), int(shown.size()));
    // The filter hides rows but drops no cards, so this stays 3.
    QCOMPARE(table->deviceCount(), 3);
    QCOMPARE(table->filterCountText(),
             filter.isEmpty() ? QString() : QStringLiteral("%1 of 3 shown").arg(shown.size()));
    QStringList exported;
    // The export has to follow the view both in which cards it holds and in their order.
    for (const CardCsv::Row &row : table->exportRows())
        exported.append(row.record.macText());
    QCOMPARE(exported, shown);

    // A card that every filter here leaves out still counts among all.
    add({CardRecord::numbered(0x203)});
    refreshRows();
    if (!filter.isEmpty())
        QCOMPARE(table->filterCountText(), QStringLiteral("%1 of 4 shown").arg(shown.size()));
}

// A card outside every network of the PC, seen only on the wire, is marked,
// and its tooltip suggests a free address of the adapter it was seen on.
void tst_DeviceTable::unreachableCardsMarked()
{
    AdapterInfo lan = lanAdapter();
    table->setAdapters({lan});

    CardRecord outside = CardRecord::numbered(1);
    outside.ip = {192, 168, 0, 100};
    outside.gateway = {192, 168, 1, 12};   // a router is no free address either
    CardRecord inside = CardRecord::numbered(2);
    inside.ip = {192, 168, 1, 11};   // takes the first free address
    addDevice(outside.record(), SourceRaw, QStringLiteral("eth0"));
    addDevice(inside.record(), SourceRaw, QStringLiteral("eth0"));
    refreshRows();

    const QStringList macs = column(Table::ColMac);
    const QModelIndex marked = cell(int(macs.indexOf(outside.macText())), Table::ColIp);
    const QModelIndex plain = cell(int(macs.indexOf(inside.macText())), Table::ColIp);
    QVERIFY(!marked.data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(plain.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(plain.data(Qt::ToolTipRole).toString(), QString());
    // The tooltip is rich text, so it is turned into plain text before comparing. The suggestion
    // counts on from the PC's own 10: 11 is the other card, 12 the gateway, so 13 is the first one
    // free.
    QCOMPARE(QTextDocumentFragment::fromHtml(marked.data(Qt::ToolTipRole).toString()).toPlainText(),
             QStringLiteral("The address 192.168.0.100 is outside every network of this PC, so the card's web page "
                            "cannot be opened from here. \"Configure NetWork\" can move it into the network of "
                            "adapter eth0, for example to 192.168.1.13, which no card or host is known to hold; it is "
                            "checked on the wire before it is used."));

    // A host answered ARP for that one, and the PC holds the next on another
    // adapter: neither is suggested.
    AdapterInfo second;
    second.name = "eth1";
    second.displayName = QStringLiteral("eth1");
    second.subnets.append({0xc0a8010e, 0xffffff00});   // 192.168.1.14/24
    table->setAdapters({lan, second});
    // 13 is now held by a host and 14 is the PC's own second adapter, so the suggestion moves on
    // to 15. The tooltip is read again without a flush.
    table->model()->addHeldAddresses({0xc0a8010d});
    QVERIFY(QTextDocumentFragment::fromHtml(marked.data(Qt::ToolTipRole).toString())
                .toPlainText()
                .contains(QStringLiteral("for example to 192.168.1.15,")));

    // The PC joins the card's network: the mark goes.
    lan.subnets.append({0xc0a80001, 0xffffff00});
    table->setAdapters({lan});
    refreshRows();
    QVERIFY(cell(int(macs.indexOf(outside.macText())), Table::ColIp).data(Qt::DecorationRole).value<QIcon>().isNull());
}

// Each card keeps its last command's outcome, as a mark and a tooltip on its
// serial number, through the next card's outcome, new batches and re-sorting,
// until a Refresh.
void tst_DeviceTable::outcomesStayOnTheirRows()
{
    using Mark = CardTableModel::Mark;
    const QList<CardRecord> cards{CardRecord::numbered(1), CardRecord::numbered(2), CardRecord::numbered(3)};
    add(cards);
    refreshRows();
    clickHeader(Table::ColMac);
    // Searches again on every call, because the new address and the re-sorting below move the
    // rows.
    const auto rowOf = [&](const CardRecord &card) {
        const QStringList macs = column(Table::ColMac);
        return int(macs.indexOf(card.macText()));
    };
    // Outcomes are kept by the numeric MAC key and not by row, which is what lets them follow
    // their cards.
    const quint64 first = Card::macKey(cards[0].macText()).value();
    const quint64 second = Card::macKey(cards[1].macText()).value();
    const QDateTime at(QDate(2026, 3, 4), QTime(9, 8, 7));
    table->model()->setOutcome(first, {Mark::Done, QStringLiteral("first now answers at 10.0.0.7."), at});
    // Five seconds after the first outcome, so the tooltips must read 09:08:07 and 09:08:12, each
    // with its own time.
    table->model()->setOutcome(second, {Mark::Failed, QStringLiteral("second has not answered."), at.addSecs(5)});

    // A new address for the first card, and the list sorted the other way.
    CardRecord moved = cards[0];
    moved.ip = {10, 0, 0, 7};
    add({moved});
    refreshRows();
    clickHeader(Table::ColMac);
    QCOMPARE(text(rowOf(cards[0]), Table::ColIp), QStringLiteral("10.0.0.7"));

    // The third card never had a command, so it must have no mark, no icon and an empty tooltip.
    const struct { CardRecord card; QVariant mark; QString tip; } expected[] = {
        {cards[0], int(Mark::Done), QStringLiteral("At 09:08:07: first now answers at 10.0.0.7.")},
        {cards[1], int(Mark::Failed), QStringLiteral("At 09:08:12: second has not answered.")},
        {cards[2], QVariant(), QString()},
    };
    for (const auto &e : expected) {
        const int row = rowOf(e.card);
        QCOMPARE(cell(row, Table::ColSerial).data(CardTableModel::OutcomeRole), e.mark);
        QCOMPARE(cell(row, Table::ColSerial).data(Qt::ToolTipRole).toString(), e.tip);
        QCOMPARE(cell(row, Table::ColSerial).data(Qt::DecorationRole).canConvert<QIcon>(), e.mark.isValid());
        // The mark is the serial number's alone.
        QVERIFY(!cell(row, Table::ColMac).data(Qt::DecorationRole).isValid());
    }
    // Each outcome has a mark of its own.
    const auto iconKey = [&](const CardRecord &card) {
        return qvariant_cast<QIcon>(cell(rowOf(card), Table::ColSerial).data(Qt::DecorationRole)).cacheKey();
    };
    QVERIFY(iconKey(cards[0]) != iconKey(cards[1]));

    table->clearDevices();
    // The same cards with the same keys come back after the clear, so an outcome left behind would
    // show up again here.
    add(cards);
    refreshRows();
    for (int row = 0; row < rows(); ++row) {
        QVERIFY(!cell(row, Table::ColSerial).data(CardTableModel::OutcomeRole).isValid());
        QVERIFY(!cell(row, Table::ColSerial).data(Qt::DecorationRole).isValid());
    }
}

// A card the raw search sees in the adapter's network and the search ranges,
// without UDP replies for three UDP cycles, tells of the firewall in every
// cell's tooltip, until UDP answers.
void tst_DeviceTable::udpSilentCardsTellOfTheFirewall()
{
    AdapterInfo lan;
    lan.name = "eth0";
    lan.subnets.append({0x0a00000a, 0xffffff00});   // 10.0.0.10/24, the numbered cards' network
    table->setAdapters({lan});
    // The numbered cards' addresses lie within this range. A card outside the ranges would not be
    // expected to answer the UDP search.
    table->setSearchSegments({{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.254")}});
    const CardRecord silent = CardRecord::numbered(1);
    const CardRecord answering = CardRecord::numbered(2);
    // On the wire at the address where another card answers UDP: the
    // datagrams reach that one, so no firewall is to blame.
    CardRecord behindTaken = CardRecord::numbered(3);
    behindTaken.ip = answering.ip;
    addDevice(silent.record(), SourceRaw, QStringLiteral("eth0"));
    addDevice(answering.record(), SourceRaw, QStringLiteral("eth0"));
    addDevice(behindTaken.record(), SourceRaw, QStringLiteral("eth0"));
    // The answering card reports before each cycle completes, so UDP is seen to work while the
    // silent card misses one cycle after another.
    const auto udpCycles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            addDevice(answering.record(), SourceUdp);
            list->cycleCompleted(ReportPath::Carrier::Udp);
        }
        refreshRows();
    };
    const auto tips = [this](const CardRecord &card) {
        QStringList texts;
        const int row = int(column(Table::ColMac).indexOf(card.macText()));
        for (int c = 0; c < Table::ColumnCount; ++c)
            texts.append(QTextDocumentFragment::fromHtml(cell(row, c).data(Qt::ToolTipRole).toString()).toPlainText());
        // A result with a single element means that every cell of the row has the same tooltip.
        texts.removeDuplicates();
        return texts;
    };
    // After three cycles there is no hint yet, since the third may still be answered. The fourth
    // one brings it.
    udpCycles(3);
    QCOMPARE(tips(silent), QStringList{QString()});
    udpCycles(1);
    QCOMPARE(tips(silent), QStringList{SearchHints::udpBlockedTip(FirewallHint::ofThisSystem())});
    // Two different texts: the address cell names the other card, and the remaining cells have no
    // tooltip. The firewall hint must not appear.
    QCOMPARE(tips(behindTaken), (QStringList{QString(), QStringLiteral("Also used by %1.").arg(answering.macText())}));

    addDevice(silent.record(), SourceUdp);
    refreshRows();
    QCOMPARE(tips(silent), QStringList{QString()});
}

// Two cards at one address: both rows marked, each naming the other, ahead
// of any other mark; apart again, neither is.
void tst_DeviceTable::sharedAddressMarked()
{
    CardRecord onWire = CardRecord::numbered(1);
    CardRecord onUdp = CardRecord::numbered(2);
    // No adapters are set in this test, so the PC has no known network and a card seen only on the
    // wire counts as unreachable.
    onWire.ip = onUdp.ip = {10, 0, 0, 50};
    addDevice(onWire.record(), SourceRaw, QStringLiteral("eth0"));   // outside the PC's networks, too
    addDevice(CardRecord::numbered(3).record(), SourceRaw, QStringLiteral("eth0"));
    addDevice(onUdp.record(), SourceUdp);
    refreshRows();

    // Read once, so the two lambdas below are right only while the rows keep their places.
    const QStringList macs = column(Table::ColMac);
    const auto ipCell = [&](const CardRecord &card) { return cell(int(macs.indexOf(card.macText())), Table::ColIp); };
    const auto tip = [&](const CardRecord &card) {
        return QTextDocumentFragment::fromHtml(ipCell(card).data(Qt::ToolTipRole).toString()).toPlainText();
    };
    // Card 3 is unreachable but shares no address, so its icon serves as the reference for the
    // plain unreachable mark.
    const QIcon unreachable = ipCell(CardRecord::numbered(3)).data(Qt::DecorationRole).value<QIcon>();
    QVERIFY(!unreachable.isNull());
    for (const CardRecord &card : {onWire, onUdp}) {
        const QIcon mark = ipCell(card).data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!mark.isNull());
        // The card on the wire is unreachable as well. Its icon must still be the one for the
        // shared address, which goes first.
        QVERIFY(mark.cacheKey() != unreachable.cacheKey());
    }
    QCOMPARE(tip(onUdp), QStringLiteral("Also used by %1.").arg(onWire.macText()));
    // Both findings are told, the shared address first. Without a known adapter the text can name
    // neither an adapter nor a free address.
    QCOMPARE(tip(onWire), QStringLiteral("Also used by %1.\nThe address 10.0.0.50 is outside every network of this "
                                         "PC, so the card's web page cannot be opened from here. \"Configure "
                                         "NetWork\" can move it into the PC's network.")
                              .arg(onUdp.macText()));

    // The card on the wire moves: the card left behind loses its mark in the
    // same batch, though its own report did not change.
    QSignalSpy repaints(view()->model(), &QAbstractItemModel::dataChanged);
    onWire.ip = {10, 0, 0, 51};
    addDevice(onWire.record(), SourceRaw, QStringLiteral("eth0"));
    refreshRows();
    const QModelIndex left = ipCell(onUdp);
    // The changed cell may be reported within a larger range, so any range that covers it counts.
    // Without such a signal the view would keep drawing the old mark.
    QVERIFY(std::any_of(repaints.cbegin(), repaints.cend(), [&left](const QList<QVariant> &range) {
        const QModelIndex from = range.at(0).toModelIndex();
        const QModelIndex to = range.at(1).toModelIndex();
        return from.row() <= left.row() && left.row() <= to.row() && from.column() <= left.column()
            && left.column() <= to.column();
    }));
    QVERIFY(left.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(tip(onUdp), QString());
    // With the address no longer shared, the mark that had stood behind it shows again.
    QCOMPARE(ipCell(onWire).data(Qt::DecorationRole).value<QIcon>().cacheKey(), unreachable.cacheKey());
}

// A host that answers ARP for a card's address marks the card's row, naming
// the host; an address a host answers for is never suggested, through a
// Refresh too.
void tst_DeviceTable::hostAtAddressMarked()
{
    table->setAdapters({lanAdapter()});
    CardRecord held = CardRecord::numbered(1);
    held.ip = {192, 168, 1, 20};
    CardRecord outside = CardRecord::numbered(2);
    outside.ip = {192, 168, 0, 100};
    const auto addBoth = [&] {
        addDevice(held.record(), SourceRaw, QStringLiteral("eth0"));
        addDevice(outside.record(), SourceRaw, QStringLiteral("eth0"));
        refreshRows();
    };
    addBoth();
    const auto ipCell = [&](const CardRecord &card) {
        // The MAC column is read on every call because the rows are cleared and written anew
        // further down.
        return cell(int(column(Table::ColMac).indexOf(card.macText())), Table::ColIp);
    };
    const auto tip = [&](const CardRecord &card) {
        return QTextDocumentFragment::fromHtml(ipCell(card).data(Qt::ToolTipRole).toString()).toPlainText();
    };
    const auto suggests = [&](const QString &address) {
        return tip(outside).contains(QStringLiteral("for example to %1,").arg(address));
    };
    QVERIFY(ipCell(held).data(Qt::DecorationRole).value<QIcon>().isNull());
    // Nothing holds the address after the PC's own 10 yet, so 11 is the first suggestion.
    QVERIFY(suggests(QStringLiteral("192.168.1.11")));

    // As the session hands on what the raw search heard.
    list->hostSeen(0xc0a80114, 0x02aa00000009, QStringLiteral("eth0"));
    list->hostSeen(0xc0a8010b, 0x02aa0000000b, QStringLiteral("eth0"));
    // The list learns of the hosts for the marks, the model of the held addresses for the
    // suggestions, so the test has to tell both.
    table->model()->addHeldAddresses({0xc0a80114, 0xc0a8010b});
    refreshRows();
    const QIcon mark = ipCell(held).data(Qt::DecorationRole).value<QIcon>();
    QVERIFY(!mark.isNull());
    // The mark of a shared address, not the unreachable card's.
    QVERIFY(mark.cacheKey() != ipCell(outside).data(Qt::DecorationRole).value<QIcon>().cacheKey());
    QCOMPARE(tip(held), QStringLiteral("A host answers ARP for this address too: 02-aa-00-00-00-09."));
    QVERIFY2(suggests(QStringLiteral("192.168.1.12")), qPrintable(tip(outside)));

    // Neither the hosts nor the held addresses are reported again after this clear, so the same
    // tooltips below show that both were kept.
    table->clearDevices();
    addBoth();
    QCOMPARE(tip(held), QStringLiteral("A host answers ARP for this address too: 02-aa-00-00-00-09."));
    QVERIFY2(suggests(QStringLiteral("192.168.1.12")), qPrintable(tip(outside)));

    // Address, MAC and adapter are the same as in hostSeen above. The mark goes with the next
    // flush.
    list->hostGone(0xc0a80114, 0x02aa00000009, QStringLiteral("eth0"));
    refreshRows();
    QVERIFY(ipCell(held).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(tip(held), QString());
}

// Two devices with one MAC behind two adapters: a row each, both marked in
// the MAC column, and the row menu picks the device of its row.
void tst_DeviceTable::sameMacBehindTwoAdapters()
{
    CardRecord first = CardRecord::numbered(1);
    CardRecord second = CardRecord::numbered(1);
    // In seenViaEveryPath one MAC on two adapters with the same address made one row. Here the
    // addresses differ, and two rows have to come out.
    second.ip = {10, 0, 0, 101};
    addDevice(CardRecord::numbered(2).record(), SourceRaw, QStringLiteral("eth0"));
    addDevice(first.record(), SourceRaw, QStringLiteral("eth0"));
    addDevice(second.record(), SourceRaw, QStringLiteral("eth1"));
    refreshRows();

    QCOMPARE(rows(), 3);
    QCOMPARE(column(Table::ColMac).count(first.macText()), 2);
    // A shared MAC can't tell a command's target, so the tooltip points to the adapter instead.
    // Card 2, whose MAC occurs once, must have neither mark nor tooltip.
    const QString tip = QStringLiteral("Another device answers with this MAC behind another adapter; commands go "
                                       "only to the adapter in Seen via.");
    for (int row = 0; row < rows(); ++row) {
        const bool twin = text(row, Table::ColMac) == first.macText();
        QCOMPARE(!cell(row, Table::ColMac).data(Qt::DecorationRole).value<QIcon>().isNull(), twin);
        QCOMPARE(cell(row, Table::ColMac).data(Qt::ToolTipRole).toString(), twin ? tip : QString());
        if (!twin)
            continue;
        const QString ip = text(row, Table::ColIp);
        // Ties each address to the adapter it was reported on, so the two devices' paths must not
        // have been merged.
        QCOMPARE(text(row, Table::ColSeenVia), ip == QLatin1String("10.0.0.1") ? "eth0" : "eth1");
        contextMenuAt(cellCenter(row, Table::ColSoftware), -1);
        const std::optional<Card> chosen = table->contextCard();
        QVERIFY(chosen);
        // Only the address tells the two devices apart. Code that looked up the card by MAC would
        // give the same one for both rows.
        QCOMPARE(chosen->ipText(), ip);
    }
}

// Supplies a main that creates the QApplication the widgets need and runs the slots. The moc file
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(tst_DeviceTable)
#include "tst_devicetable.moc"
