// Commissioning many cards from the window: the change log viewer (its rows,
// its filter, its folder button, the setup menu's entry), and the bulk
// assignment's dialog on cards of the virtual wire that act on what they
// get: the preview's rows, Apply (one command per card, each with its own
// values), Cancel half-way, the report, a plan imported from the window's
// own export. The window runs on in-memory raw backends without the start-up
// probe; its UDP search reaches no one.

#include "core/search_settings.h"
#include "protocol/framelayout.h"
#include "session/bulkassignment.h"
#include "session/changelog.h"
#include "ui/addressassigndialog.h"
#include "ui/addressfield.h"
#include "ui/cardtablemodel.h"
#include "ui/changelogdialog.h"
#include "ui/changelogmodel.h"
#include "ui/qipaddressedititem.h"
#include "ui/search_deviceinfotable.h"
#include "ui/search_mframe.h"
#include "ui/tipbox.h"
#include "ui/urlopener.h"
#include "testsupport.h"
#include "windowrig.h"
#include "wirecard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Upper limit in milliseconds for the waits on the window, the viewer and the engine. The waits
// end as soon as their condition holds, so a generous value costs time only when a test is about
// to fail.
constexpr int WaitMs = 10000;

// Overloads the helper of the same name in testsupport.h, which takes a const QWidget. For a
// non-const widget this one is the better match, so the calls below land here. Either way a wrong
// name ends the process, which is why callers use the result without a null check.
template <typename T>
T *child(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    if (found == nullptr)
        qFatal("no child %s", name);
    return found;
}

// The texts of a view's rows as shown, one list per row.
QList<QStringList> shownRows(const QAbstractItemModel *model)
{
    // Reads the model it is handed, so given a view's own model it returns the rows in the order
    // and number that sorting and filtering leave. An empty model gives an empty list, not a list
    // with an empty row.
    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts.append(model->index(row, column).data().toString());
        rows.append(texts);
    }
    return rows;
}

// MAC addresses as 48-bit numbers, first byte highest: 0x024e4b000001 is the card shown as
// 02-4e-4b-00-00-01.
const quint64 MacA = 0x024e4b000001;
const quint64 MacB = 0x024e4b000002;

// The opcode by which settingsSent tells a set-network frame from the search and ARP traffic on
// the same wire.
constexpr quint16 SetDeviceIp = 0xea07;
const QByteArray AdapterMac = QByteArray(reinterpret_cast<const char *>(WindowRig::AdapterMac.data()), 6);
// Cards fresh from the factory all answer at one address.
const QString FactoryIp = QStringLiteral("192.168.1.100");
// A PC of the plant answers ARP for this one.
const QString HeldIp = QStringLiteral("192.168.77.11");

// The number goes in as two decimal digits, so card 3 is 02-4e-4b-00-90-03 and the text order of
// the MACs is the order of the cards. This holds for 1 to 99; a third digit would no longer be a
// MAC.
QString factoryMac(int n)
{
    return QStringLiteral("02-4e-4b-00-90-%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Text that is no MAC gives 0 instead of an error, so a mistyped MAC shows up only as a row that
// is not found.
quint64 keyOf(const QString &mac)
{
    return Card::macKey(mac).value_or(0);
}

QString ipText(const FrameCodec::Ipv4Bytes &ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

// The frame must reach at least four bytes past the field's offset, which the caller has to check
// first.
QString ipAt(const QByteArray &frame, const FrameLayout::Field &field)
{
    // The casts matter because char may be signed and is taken by arg() as a character: byte 0xc0
    // has to print as 192.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(quint8(frame.at(field.offset)))
        .arg(quint8(frame.at(field.offset + 1)))
        .arg(quint8(frame.at(field.offset + 2)))
        .arg(quint8(frame.at(field.offset + 3)));
}

// The network settings each card was sent on the wire, by its MAC: address,
// mask and gateway of every set-network frame to it, repeats left out.
QMap<QString, QStringList> settingsSent(const QList<QByteArray> &frames)
{
    QMap<QString, QStringList> sent;
    for (const QByteArray &f : frames) {
        // The order of these tests counts: || stops at the first that is true, so the opcode is
        // read only from a card frame that is long enough to hold the mask.
        if (!FrameLayout::isCardFrame(f) || f.size() < FrameLayout::Network::Mask.offset + 4
            || FrameLayout::opcodeOf(f) != SetDeviceIp)
            continue;
        // An Ethernet frame begins with its destination, so the key is the card the command was
        // addressed to. toHex writes lower case with dashes, the same form as factoryMac, and the
        // tests can compare the two directly.
        const QString mac = QString::fromLatin1(f.left(6).toHex('-'));
        const QString settings = QStringLiteral("%1/%2 via %3")
                                     .arg(ipAt(f, FrameLayout::Network::Address), ipAt(f, FrameLayout::Network::Mask),
                                          ipAt(f, FrameLayout::Network::Gateway));
        // A repeat of the same settings adds nothing, but different settings for the same card add
        // a second entry. A test that expects a list of one therefore also shows that the card was
        // not sent anything else.
        if (!sent[mac].contains(settings))
            sent[mac].append(settings);
    }
    return sent;
}

// Types a dotted address into a field as the operator does, octet by octet
// (the key events go to the octet named, not to the one with the focus).
void typeAddress(AddressField *field, const QString &address)
{
    // A short address is allowed: "192.168.77" gives three parts, value(3) is then an empty
    // string, and the fourth octet is cleared and left empty. An empty address clears all four
    // octets.
    const QStringList octets = address.split(u'.');
    for (int i = 0; i < 4; ++i) {
        // Backspace in an empty octet would take a digit of the one before.
        if (!field->octet(i)->text().isEmpty()) {
            // With the whole octet selected, one Backspace empties it whatever its number of
            // digits.
            field->octet(i)->selectAll();
            QTest::keyClick(field->octet(i), Qt::Key_Backspace);
        }
        QTest::keyClicks(field->octet(i), octets.value(i));
    }
}

} // namespace

// Two lifetimes meet here. The configuration guard and the two handlers last for the whole run,
// while the rig and its cards are made by a test and dropped in cleanup(). A window is local to
// its test function, so it is gone before cleanup() takes away the rig it was built on.
class tst_AddressAssign : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it makes the application object, so it comes ahead of the
    // fixture, the windows and their sockets.
    static void initMain() { enterPrivateLoopback(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void changeLogViewerRows();
    // Qt Test runs a _data slot once and then the test of that name once per row, with init() and
    // cleanup() around each row.
    void changeLogViewerFilter_data();
    void changeLogViewerFilter();
    void changeLogViewerOpensTheFolder();
    void changeLogFromTheSetupMenu();

    void assignARangeToTheSelection();
    void nothingSentUnlessChecked_data();
    void nothingSentUnlessChecked();
    void cancelHalfWay_data();
    void cancelHalfWay();
    void planExportedThenImported();

private:
    // The window, with factory cards 1 to count on the wire and a host that
    // answers ARP for HeldIp; returns when every card is listed.
    std::unique_ptr<Search_Mframe> windowWithCards(int count, bool cardsIgnoreCommands = false);
    // Chooses "Assign addresses..." from the row menu of a selection of rows.
    AddressAssignDialog *assignToRows(Search_Mframe &window, const QList<int> &rows);
    // Fills in a range and checks it; true once the preview is ready.
    bool checkRange(AddressAssignDialog &dialog, const QString &first, const QString &last);
    // False when WaitMs runs out. It looks at the state alone, so it returns true at once if an
    // earlier check has already left the engine in Previewed.
    bool waitForPreview(AddressAssignDialog &dialog);
    // A log of four commands to two cards and a damaged line, in dir.
    std::shared_ptr<ChangeLog> writeLog(const QString &dir);
    // Returns the viewer even when reading did not finish in time; a warning is printed then, and
    // the test fails on the rows it compares.
    std::unique_ptr<ChangeLogDialog> openViewer(const ChangeLog &log);

    // Optional so that the guard can begin in initTestCase() and end in cleanupTestCase(), not
    // with the life of the test object.
    std::optional<ConfigurationFileGuard> conf;
    std::unique_ptr<WindowRig> rig;
    // Card n is at index n-1. The tests read a card's address from here after Apply to see whether
    // the command took effect on the card itself.
    QList<WireCard> wireCards;
    // Filled by the URL opener set in initTestCase(), as tips is by the tip box handler. Both are
    // emptied before each test and each data row.
    QList<QUrl> opened;
    QStringList tips;
};

void tst_AddressAssign::initTestCase()
{
    registerRecArpMetaType();
    conf.emplace();
    // Stands in for the desktop: it notes the address and returns true, which the dialog takes as
    // the folder having been opened.
    setUrlOpenerForTesting([this](const QUrl &url) {
        opened.append(url);
        return true;
    });
    TipBox::setHandlerForTesting([this](const QString &, const QString &text) { tips.append(text); });
}

void tst_AddressAssign::cleanupTestCase()
{
    // Both handlers hold a pointer to this object but are kept outside it, so they have to be
    // taken out before the object goes.
    TipBox::setHandlerForTesting({});
    setUrlOpenerForTesting({});
    conf.reset();
}

void tst_AddressAssign::init()
{
    // Checks such as "exactly one tip" and "exactly this URL" count from zero, so nothing may be
    // left over from the row before.
    opened.clear();
    tips.clear();
}

void tst_AddressAssign::cleanup()
{
    // The window under test was a local of the test function and is destroyed by now. The rig goes
    // first, together with the wire the cards are attached to, and then the list of cards.
    rig.reset();
    wireCards.clear();
}

// Null when the window is not exposed or the count of listed cards is not reached within WaitMs.
// More cards than asked for count as a failure too, since the comparison is for equality.
std::unique_ptr<Search_Mframe> tst_AddressAssign::windowWithCards(int count, bool cardsIgnoreCommands)
{
    rig = std::make_unique<WindowRig>();
    for (int n = 1; n <= count; ++n) {
        // The cards differ in MAC and serial number only: card 1 is NK009001 with a MAC ending in
        // 90-01, and each one starts at FactoryIp with gateway 192.168.1.1.
        WireCard card(factoryMac(n), FactoryIp, QStringLiteral("NK0090%1").arg(n, 2, 10, QLatin1Char('0')), 80,
                      QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
        // Set before the card is put on the wire and copied into the list, so both are made from a
        // card that already has the setting.
        card.setIgnoresCommands(cardsIgnoreCommands);
        card.attachTo(*rig->wire);
        wireCards.append(card);
    }
    rig->wire->addResponder([](const QByteArray &request) {
        QList<QByteArray> replies;
        if (request.size() < FrameLayout::Arp::Size || FrameLayout::isCardFrame(request)
            || request.mid(FrameLayout::Arp::TargetIp.offset, 4) != hex("c0a84d0b"))
            return replies;
        replies.append(hex("ffffffffffff" "029900000001" "0806" "0001" "0800" "0604" "0002" "029900000001"
                           "c0a84d0b")
                       + request.mid(FrameLayout::SourceMac.offset, 6) + hex("00000000"));
        return replies;
    });
    // The window has to be shown and exposed before it is returned, because the tests place mouse
    // clicks by the rectangles of its table cells.
    auto window = std::make_unique<Search_Mframe>(rig->environment());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    // Waits with the event loop running, so that the window's search and the answers of the cards
    // can take place.
    if (!QTest::qWaitFor([&] { return window->deviceTable()->deviceCount() == count; }, WaitMs))
        return nullptr;
    // Sorted by MAC: row n-1 is card n.
    window->deviceTable()->view()->sortByColumn(Search_DeviceInfoTable::ColMac, Qt::AscendingOrder);
    return window;
}

// The list of rows must not be empty, as the menu is opened on the last one. Returns null when the
// menu did not come up or its first entry was a different one.
AddressAssignDialog *tst_AddressAssign::assignToRows(Search_Mframe &window, const QList<int> &rows)
{
    QTableView *view = window.deviceTable()->view();
    const auto centre = [view](int row) {
        return view->visualRect(view->model()->index(row, Search_DeviceInfoTable::ColIp)).center();
    };
    // The plain first click drops any earlier selection and the Ctrl clicks add to it, so {0, 2,
    // 3} leaves row 1 unselected between selected rows.
    for (int i = 0; i < rows.size(); ++i)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          centre(rows.at(i)));
    // The menu has to be dealt with while sendEvent below is still running, since the dialog is
    // asked for right after it returns. A timer started beforehand does that from inside the
    // menu's own event loop.
    QTimer watcher;
    watcher.setInterval(10);
    QStringList entries;
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        // Stopped first, so that the event loop of whatever the action opens cannot bring the
        // timer back here.
        watcher.stop();
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions)
            entries.append(action->text());
        // The popup is closed before the action runs, so the dialog does not open under it. The
        // list of actions was taken before the close, and the entry is accepted only in first
        // place.
        menu->close();
        if (!actions.isEmpty() && actions.first()->text() == QStringLiteral("Assign addresses..."))
            actions.first()->trigger();
    });
    watcher.start();
    // The menu is asked for on a row that belongs to the selection, so that it applies to the
    // selection as a whole.
    const QPoint at = centre(rows.last());
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);
    // The texts gathered from the menu tell the two failures apart: an empty list means no menu
    // appeared, a filled one that the entry was missing or not first.
    if (window.assignDialog() == nullptr)
        qWarning() << "no Assign addresses in the row menu:" << entries;
    return window.assignDialog();
}

bool tst_AddressAssign::waitForPreview(AddressAssignDialog &dialog)
{
    return QTest::qWaitFor([&] { return dialog.assignment().state() == BulkAssignment::State::Previewed; }, WaitMs);
}

bool tst_AddressAssign::checkRange(AddressAssignDialog &dialog, const QString &first, const QString &last)
{
    typeAddress(child<AddressField>(dialog, "firstEdit"), first);
    typeAddress(child<AddressField>(dialog, "lastEdit"), last);
    typeAddress(child<AddressField>(dialog, "maskEdit"), QStringLiteral("255.255.255.0"));
    typeAddress(child<AddressField>(dialog, "gatewayEdit"), QStringLiteral("192.168.77.254"));
    QTest::mouseClick(child<QPushButton>(dialog, "checkButton"), Qt::LeftButton);
    return waitForPreview(dialog);
}

std::shared_ptr<ChangeLog> tst_AddressAssign::writeLog(const QString &dir)
{
    auto log = std::make_shared<ChangeLog>(dir, ChangeLogEntry::Program::Window, QStringLiteral("3.1.10"));
    // A fixed moment with a fixed offset from UTC, so what is written does not vary with the day
    // or the time zone of the machine.
    const QDateTime start(QDate(2027, 1, 2), QTime(9, 30, 0), Qt::OffsetFromUTC, 3600);
    // Records one command and returns the id under which its result is recorded later. Each
    // command gets a minute of its own, 0 to 3, which makes the newest-first order unambiguous:
    // minute 0 is 09:30 and minute 3 is 09:33.
    const auto sent = [&](quint64 mac, const QString &serial, ChangeLogEntry::What what, const QJsonValue &before,
                          const QJsonValue &after, int minute) {
        ChangeLogEntry entry;
        entry.time = start.addSecs(60 * minute);
        entry.mac = mac;
        entry.serial = serial;
        entry.what = what;
        entry.before = before;
        entry.after = after;
        entry.path = {QStringLiteral("nk0")};
        return log->recordSent(entry);
    };
    using W = ChangeLogEntry::What;
    const QString network = sent(MacA, QStringLiteral("NK000001"), W::SetNetwork,
                                 ChangeLogEntry::networkValue(false, 0xc0a80164, 0xffffff00, 0xc0a80101),
                                 ChangeLogEntry::networkValue(false, 0x0a00050a, 0xffffff00, 0x0a000501), 0);
    log->recordResult(network, ChangeLogEntry::Result::Confirmed);
    // With DHCP on, the viewer shows just "DHCP", so the three zeros do not appear. The detail
    // recorded with the result comes back as the tooltip of the result cell.
    const QString dhcp = sent(MacB, QStringLiteral("NK000002"), W::SetNetwork,
                              ChangeLogEntry::networkValue(false, 0xc0a80164, 0xffffff00, 0xc0a80101),
                              ChangeLogEntry::networkValue(true, 0, 0, 0), 1);
    log->recordResult(dhcp, ChangeLogEntry::Result::NoAnswer, QStringLiteral("the card was not heard after it"));
    {
        QFile file(log->filePath());
        if (!file.open(QIODevice::Append) || file.write("{\"event\":\"sent\",\"id\":\n") <= 0)
            qFatal("the damaged line could not be written");
    }
    // No result is recorded for this command, and the viewer shows it as "unknown". The missing
    // value before the change is shown as "-".
    sent(MacA, QStringLiteral("NK000001"), W::Password, QJsonValue(), QStringLiteral("changed"), 2);
    // The entry carries the serial number the card had when the command was sent. The new one,
    // NK000099, stands only in the value after the change, and the filter has to find it there.
    const QString serial =
        sent(MacB, QStringLiteral("NK000002"), W::Serial, QStringLiteral("NK000002"), QStringLiteral("NK000099"), 3);
    log->recordResult(serial, ChangeLogEntry::Result::Confirmed);
    return log;
}

// The spy exists before the dialog is shown, but wait() only ends on a signal that arrives after
// it is called. The viewer therefore has to report loaded from the event loop and not from within
// show().
std::unique_ptr<ChangeLogDialog> tst_AddressAssign::openViewer(const ChangeLog &log)
{
    auto dialog = std::make_unique<ChangeLogDialog>(log);
    QSignalSpy loaded(dialog.get(), &ChangeLogDialog::loaded);
    dialog->show();
    if (!loaded.wait(WaitMs))
        qWarning("the change log was not read");
    return dialog;
}

// Newest first, each command once with its result; the damaged line is left
// out (with a warning) and the lines after it are read.
void tst_AddressAssign::changeLogViewerRows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::shared_ptr<ChangeLog> log = writeLog(dir.path());
    // Qt Test fails the test if an expected message does not come, so this also checks that the
    // damaged line is reported. It has to be set before the viewer reads the file.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("changes.jsonl line 5 is damaged")));
    const std::unique_ptr<ChangeLogDialog> dialog = openViewer(*log);
    QVERIFY(!dialog->isReading());
    auto *table = child<QTableView>(*dialog, "table");
    const QString a = QStringLiteral("02-4e-4b-00-00-01 (NK000001)");
    const QString b = QStringLiteral("02-4e-4b-00-00-02 (NK000002)");
    // Seven readable lines become four rows: three results are joined to their commands, and the
    // password command stands alone without one.
    QCOMPARE(shownRows(table->model()),
             (QList<QStringList>{
                 {"2027-01-02 09:33:00", b, "Serial number", "NK000002 → NK000099", "confirmed"},
                 {"2027-01-02 09:32:00", a, "Password", "- → changed", "unknown"},
                 {"2027-01-02 09:31:00", b, "Network settings", "192.168.1.100/255.255.255.0 via 192.168.1.1 → DHCP",
                  "no answer"},
                 {"2027-01-02 09:30:00", a, "Network settings",
                  "192.168.1.100/255.255.255.0 via 192.168.1.1 → 10.0.5.10/255.255.255.0 via 10.0.5.1",
                  "confirmed"},
             }));
    // The result's detail is the tooltip of its cell.
    QCOMPARE(table->model()->index(2, ChangeLogModel::ColResult).data(Qt::ToolTipRole).toString(),
             QStringLiteral("the card was not heard after it"));
    // The damaged line is not counted.
    QCOMPARE(child<QLabel>(*dialog, "stateLabel")->text(),
             QStringLiteral("4 changes on record in %1.").arg(QDir::toNativeSeparators(log->filePath())));
}

void tst_AddressAssign::changeLogViewerFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("whats");   // of the rows shown, newest first

    QTest::newRow("none") << QString() << QStringList{"Serial number", "Password", "Network settings", "Network settings"};
    // Typed in lower case to show that case does not matter. It finds the two commands sent to
    // MacA, at minutes 2 and 0.
    QTest::newRow("serial number") << QStringLiteral("nk000001") << QStringList{"Password", "Network settings"};
    QTest::newRow("MAC with colons") << QStringLiteral("02:4E:4B:00:00:02")
                                     << QStringList{"Serial number", "Network settings"};
    QTest::newRow("MAC digits") << QStringLiteral("024e4b000002") << QStringList{"Serial number", "Network settings"};
    // Part of an address is enough: "10.0.5." occurs only in the settings the first command gave
    // its card, not in those it had before.
    QTest::newRow("an address it was given") << QStringLiteral("10.0.5.") << QStringList{"Network settings"};
    QTest::newRow("a serial number it was given") << QStringLiteral("NK000099") << QStringList{"Serial number"};
    QTest::newRow("blanks around") << QStringLiteral("  10.0.5.10 ") << QStringList{"Network settings"};
    QTest::newRow("nothing matches") << QStringLiteral("172.16.") << QStringList{};
}

// The card table's filter: serial number, MAC however typed, or an address.
void tst_AddressAssign::changeLogViewerFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, whats);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::shared_ptr<ChangeLog> log = writeLog(dir.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("damaged")));
    const std::unique_ptr<ChangeLogDialog> dialog = openViewer(*log);
    auto *table = child<QTableView>(*dialog, "table");
    auto *edit = child<QLineEdit>(*dialog, "filterEdit");
    // The rows are compared straight after typing, without a wait, so the filter has to take
    // effect with each key.
    QTest::keyClicks(edit, filter);
    QStringList shown;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        shown.append(table->model()->index(row, ChangeLogModel::ColWhat).data().toString());
    QCOMPARE(shown, whats);
    // The label counts rows only while a filter is active. The data row without a filter skips
    // this check, and the one that matches nothing expects "0 of 4".
    if (!filter.trimmed().isEmpty())
        QCOMPARE(child<QLabel>(*dialog, "stateLabel")->text(),
                 QStringLiteral("%1 of 4 changes shown.").arg(whats.size()));
    // Emptying the field brings the hidden rows back without reading the file again.
    edit->clear();
    QCOMPARE(table->model()->rowCount(), 4);
}

// The button opens the log's folder, made first when no change is on record
// yet; a log with no folder at all says so and offers no button.
void tst_AddressAssign::changeLogViewerOpensTheFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Neither of the two levels exists yet, so the viewer first has to cope with a missing folder
    // and the button then has to create both.
    const QString folder = dir.filePath(QStringLiteral("data/netkite"));
    const ChangeLog log(folder, ChangeLogEntry::Program::Window, QStringLiteral("3.1.10"));
    {
        const std::unique_ptr<ChangeLogDialog> dialog = openViewer(log);
        QCOMPARE(dialog->findChild<QTableView *>()->model()->rowCount(), 0);
        QCOMPARE(child<QLabel>(*dialog, "stateLabel")->text(),
                 QStringLiteral("No change is on record yet (%1).").arg(QDir::toNativeSeparators(log.filePath())));
        QTest::mouseClick(child<QPushButton>(*dialog, "folderButton"), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(tips.isEmpty());

        // No file manager: the operator is told where the folder is.
        setUrlOpenerForTesting([](const QUrl &) { return false; });
        // From the replaced opener to the one put back there is no check that could leave the
        // function early. The opener that refuses therefore cannot stay in place for the tests
        // that follow.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be opened")));
        QTest::mouseClick(child<QPushButton>(*dialog, "folderButton"), Qt::LeftButton);
        setUrlOpenerForTesting([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        // Exactly one tip, from the failed attempt: the successful click before it gave none.
        QCOMPARE(tips.size(), 1);
        QVERIFY2(tips.first().contains(QDir::toNativeSeparators(folder)), qPrintable(tips.first()));
    }

    const ChangeLog nowhere(QString(), ChangeLogEntry::Program::Window, QStringLiteral("3.1.10"));
    ChangeLogDialog dialog(nowhere);
    // Built directly and not through openViewer(), because there is nothing to read: the dialog is
    // out of its reading state as soon as it is constructed.
    QVERIFY(!dialog.isReading());
    QVERIFY(!child<QPushButton>(dialog, "folderButton")->isEnabled());
    QCOMPARE(child<QLabel>(dialog, "stateLabel")->text(),
             QStringLiteral("This system names no folder for the change log: nothing is on record."));
}

// The setup menu's entry shows the window's own log.
void tst_AddressAssign::changeLogFromTheSetupMenu()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    rig = std::make_unique<WindowRig>();
    // The log is exchanged in the environment before the window is constructed from it, so the
    // menu entry finds the four commands of writeLog().
    Search_Mframe::Environment environment = rig->environment();
    environment.changeLog = writeLog(dir.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("damaged")));
    Search_Mframe window(environment);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Starts at a value no table can have, so the wait at the end cannot succeed before the viewer
    // has been looked at.
    int rows = -1;
    QString title;
    // Two timers: the viewer runs modally inside the menu watcher's call,
    // which its own timer does not make again meanwhile.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        auto *viewer = qobject_cast<ChangeLogDialog *>(QApplication::activeModalWidget());
        // A viewer that is still reading is left for the next tick, ten milliseconds later; its
        // row count would not be final yet.
        if (viewer == nullptr || viewer->isReading())
            return;
        closer.stop();
        // Row count and title are taken before the close, and closing is what lets the call that
        // opened the viewer return.
        rows = viewer->findChild<QTableView *>()->model()->rowCount();
        title = viewer->windowTitle();
        viewer->close();
    });
    closer.start();
    QTimer watcher;
    watcher.setInterval(10);
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        // Stopped and hidden before the action is triggered, as trigger() does not return until
        // the other timer has closed the viewer.
        watcher.stop();
        menu->hide();
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Change log..."))
                action->trigger();
        }
    });
    watcher.start();
    QTest::mouseClick(child<QPushButton>(window, "setup_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(rows, 4, WaitMs);
    QCOMPARE(title, QStringLiteral("Change log"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// Three of four factory cards selected, a range given: the preview skips the
// address a host holds and shows each card; Apply sends each card its own
// address, follows it to its answer, and the report says so.
void tst_AddressAssign::assignARangeToTheSelection()
{
    const std::unique_ptr<Search_Mframe> window = windowWithCards(4);
    QVERIFY(window);
    // Rows 0, 2 and 3 are cards 1, 3 and 4. Card 2 is left out as the control: the checks below
    // require that nothing happens to it.
    AddressAssignDialog *dialog = assignToRows(*window, {0, 2, 3});
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!child<QPushButton>(*dialog, "applyButton")->isEnabled());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Assign addresses to 3 cards"));
    // The cards' own network is the first guess at the mask and gateway.
    QCOMPARE(child<AddressField>(*dialog, "maskEdit")->value(), std::optional<quint32>(0xffffff00));
    QCOMPARE(child<AddressField>(*dialog, "gatewayEdit")->value(), std::optional<quint32>(0xc0a80101));

    // The range is handed out in the order of the rows: .10 goes to card 1, .11 is held by the
    // responder and passed over, .12 goes to card 3 and .13 to card 4.
    QVERIFY(checkRange(*dialog, QStringLiteral("192.168.77.10"), QStringLiteral("192.168.77.20")));
    auto *table = child<QTableView>(*dialog, "previewTable");
    const QString current = QStringLiteral("192.168.1.100/24");
    const QString free = QStringLiteral("To send: address free");
    QCOMPARE(shownRows(table->model()),
             (QList<QStringList>{
                 {"NK009001", factoryMac(1), current, "192.168.77.10/24", free},
                 {"NK009003", factoryMac(3), current, "192.168.77.12/24", free},
                 {"NK009004", factoryMac(4), current, "192.168.77.13/24", free},
             }));
    QCOMPARE(dialog->problemText(), QStringLiteral("3 of 3 cards are to be sent new settings. Apply sends them.\n"
                                                   "Held by another device, so not handed out: 192.168.77.11."));
    // The wire must have recorded something, or the empty result of the next check would prove
    // nothing. The check itself sent frames, but no set-network frame.
    QVERIFY(rig->wire->sentFrames("nk0").size() > 0);
    QCOMPARE(settingsSent(rig->wire->sentFrames("nk0")), (QMap<QString, QStringList>{}));

    auto *apply = child<QPushButton>(*dialog, "applyButton");
    QVERIFY(apply->isEnabled());
    // The view is told of each row's status as it changes.
    QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);
    QTest::mouseClick(apply, Qt::LeftButton);
    // Checked directly after the click, before the event loop runs again: Apply and Check go off
    // within the slot, so a second click cannot start another job.
    QVERIFY(!apply->isEnabled());
    QVERIFY(!child<QPushButton>(*dialog, "checkButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->assignment().state() == BulkAssignment::State::Finished, WaitMs);

    QCOMPARE(dialog->summaryText(), QStringLiteral("3 confirmed, 0 no answer, 0 unchanged, 0 skipped"));
    auto *progress = child<QProgressBar>(*dialog, "progressBar");
    // The progress counts the three selected cards, not the four listed ones.
    QCOMPARE(progress->maximum(), 3);
    QCOMPARE(progress->value(), 3);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(table->model()->index(row, 4).data().toString(), QStringLiteral("Confirmed"));
    // A signal may cover a block of cells, so a row counts as told when the block spans the status
    // column 4. A change from (1, 0) to (1, 4), for instance, counts for row 1.
    QSet<int> rowsTold;
    for (const QList<QVariant> &signal : std::as_const(changed)) {
        const QModelIndex from = signal.at(0).toModelIndex();
        const QModelIndex to = signal.at(1).toModelIndex();
        if (from.column() <= 4 && to.column() >= 4) {
            for (int row = from.row(); row <= to.row(); ++row)
                rowsTold.insert(row);
        }
    }
    QCOMPARE(rowsTold, (QSet<int>{0, 1, 2}));
    const QString via = QStringLiteral("/255.255.255.0 via 192.168.77.254");
    // The whole map is compared, so an entry for card 2 or a second set of values for one of the
    // others would fail here.
    QCOMPARE(settingsSent(rig->wire->sentFrames("nk0")),
             (QMap<QString, QStringList>{{factoryMac(1), {"192.168.77.10" + via}},
                                         {factoryMac(3), {"192.168.77.12" + via}},
                                         {factoryMac(4), {"192.168.77.13" + via}}}));
    // The cards' own state shows that the command was carried out and not merely sent. Card 2, at
    // index 1, keeps its factory address.
    QCOMPARE(ipText(wireCards.at(0).state().ip), QStringLiteral("192.168.77.10"));
    QCOMPARE(ipText(wireCards.at(1).state().ip), FactoryIp);
    QCOMPARE(ipText(wireCards.at(2).state().ip), QStringLiteral("192.168.77.12"));
    QCOMPARE(ipText(wireCards.at(3).state().ip), QStringLiteral("192.168.77.13"));
    // The main table marks each card's outcome, as a single change does.
    QCOMPARE(window->deviceTable()->model()->index(window->deviceTable()->model()->rowOfMac(keyOf(factoryMac(3))), 0)
                 .data(CardTableModel::OutcomeRole),
             QVariant(int(CardTableModel::Mark::Done)));
    // Rows are looked up by MAC, so the check does not depend on the table's order. Card 2 took no
    // part and has no outcome at all, which is different from a failed one.
    QVERIFY(!window->deviceTable()->model()->index(window->deviceTable()->model()->rowOfMac(keyOf(factoryMac(2))), 0)
                 .data(CardTableModel::OutcomeRole)
                 .isValid());

    // The report: the export's columns and the status, each card as it
    // answered.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.csv"));
    QVERIFY(child<QPushButton>(*dialog, "reportButton")->isEnabled());
    QVERIFY(dialog->saveReportTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Lines end in CR LF. Splitting at the LF leaves the CR on each line and one empty piece at
    // the end, so a header and three cards make five.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 5);   // the last one empty
    QVERIFY2(lines.at(0).endsWith(",Status\r"), lines.at(0).constData());
    // A byte order mark at the start would otherwise stick to the first column's name; trimmed()
    // takes off the CR but not the mark.
    const QStringList header = QString::fromUtf8(lines.at(0)).remove(QChar(0xfeff)).trimmed().split(u',');
    // Columns are found by name, so the report may gain or move columns without breaking the test;
    // only the status has to stay last.
    const int macColumn = int(header.indexOf(QStringLiteral("MAC Address")));
    const int ipColumn = int(header.indexOf(QStringLiteral("IP Address")));
    QStringList reported;
    for (int i = 1; i <= 3; ++i) {
        // A plain split is enough here, as the fields of these cards contain no comma and need no
        // quotes.
        const QStringList fields = QString::fromUtf8(lines.at(i)).trimmed().split(u',');
        reported.append(fields.value(macColumn) + u' ' + fields.value(ipColumn) + u' ' + fields.last());
    }
    QCOMPARE(reported, (QStringList{factoryMac(1) + " 192.168.77.10 confirmed", factoryMac(3) + " 192.168.77.12 confirmed",
                                    factoryMac(4) + " 192.168.77.13 confirmed"}));
    QVERIFY(tips.isEmpty());
    dialog->close();
    QTRY_VERIFY(window->assignDialog() == nullptr);
}

void tst_AddressAssign::nothingSentUnlessChecked_data()
{
    // first, last ("": a count of 2) and what the line under the table says.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no first address") << QString() << QStringLiteral("192.168.77.20")
                                      << QStringLiteral("Type the first address of the range.");
    // typeAddress() leaves the fourth octet empty for this one, and an incomplete address is
    // treated like none at all.
    QTest::newRow("an octet missing") << QStringLiteral("192.168.77") << QStringLiteral("192.168.77.20")
                                      << QStringLiteral("Type the first address of the range.");
    QTest::newRow("an octet above 255") << QStringLiteral("192.168.77.10") << QStringLiteral("192.168.77.256")
                                        << QStringLiteral("Type the last address of the range, or choose a count.");
    // Two of the three addresses are free: the held one is not handed out.
    QTest::newRow("one address too few") << QStringLiteral("192.168.77.10") << QStringLiteral("192.168.77.12")
                                         << QStringLiteral("The range has too few free addresses: 1 more needed.");
    QTest::newRow("the range across networks") << QStringLiteral("192.168.77.10") << QStringLiteral("192.168.78.12")
                                               << QStringLiteral("The range does not lie within one network under "
                                                                 "the mask.");
    // The range itself is good and passes its check; the test then edits it to make that check out
    // of date.
    QTest::newRow("changed after the check") << QStringLiteral("192.168.77.20") << QStringLiteral("192.168.77.30")
                                             << QStringLiteral("The settings have changed: Check again before "
                                                               "applying.");
}

// Apply stays off, and nothing goes out, until a check found something to
// send for the settings as they stand.
void tst_AddressAssign::nothingSentUnlessChecked()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, problem);

    const std::unique_ptr<Search_Mframe> window = windowWithCards(3);
    QVERIFY(window);
    AddressAssignDialog *dialog = assignToRows(*window, {0, 1, 2});
    QVERIFY(dialog);
    auto *apply = child<QPushButton>(*dialog, "applyButton");
    const bool stale = QTest::currentDataTag() == QByteArray("changed after the check");
    typeAddress(child<AddressField>(*dialog, "firstEdit"), first);
    typeAddress(child<AddressField>(*dialog, "lastEdit"), last);
    typeAddress(child<AddressField>(*dialog, "gatewayEdit"), QStringLiteral("192.168.77.254"));
    QTest::mouseClick(child<QPushButton>(*dialog, "checkButton"), Qt::LeftButton);
    // Input that is refused outright does not start a preview, and waiting for one would then only
    // run into the time limit.
    if (dialog->assignment().state() == BulkAssignment::State::Previewing) {
        QVERIFY(waitForPreview(*dialog));
        if (stale) {
            QVERIFY(apply->isEnabled());
            // Changes the last octet from 20 to 21. That is still a good range, yet Apply must go
            // off, because the preview was made for other settings.
            QTest::keyClick(child<AddressField>(*dialog, "firstEdit")->octet(3), Qt::Key_Backspace);
            QTest::keyClick(child<AddressField>(*dialog, "firstEdit")->octet(3), Qt::Key_1);
        }
    }
    QCOMPARE(dialog->problemText(), problem);
    QVERIFY(!apply->isEnabled());
    // A refused range: no row says it is to be sent, and there is no report.
    if (dialog->assignment().blocker() != BulkAssignment::Blocker::None) {
        auto *table = child<QTableView>(*dialog, "previewTable");
        // The selected cards stay listed after a refusal, but with an empty status.
        QCOMPARE(table->model()->rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(table->model()->index(row, 4).data().toString(), QString());
        QVERIFY(!child<QPushButton>(*dialog, "reportButton")->isEnabled());
    }
    // The button's slot refuses too, should the button be on by mistake: it
    // would start the job at once.
    apply->setEnabled(true);
    QTest::mouseClick(apply, Qt::LeftButton);
    // Both states are ruled out because a job that did start could be under way or already over at
    // this point.
    QVERIFY(dialog->assignment().state() != BulkAssignment::State::Applying);
    QVERIFY(dialog->assignment().state() != BulkAssignment::State::Finished);
    QCOMPARE(dialog->problemText(), QStringLiteral("Nothing was sent: check again first."));
    // The refusing slot also switches the button off again, after the test had forced it on.
    QVERIFY(!apply->isEnabled());
    QCOMPARE(settingsSent(rig->wire->sentFrames("nk0")), (QMap<QString, QStringList>{}));
}

void tst_AddressAssign::cancelHalfWay_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Cancel") << false;
    QTest::newRow("closing the dialog") << true;
}

// One card at a time to cards that never answer: Cancel once the first is
// sent sends nothing to the others; the first is still followed to its end.
// Closing the dialog meanwhile does the same, and it closes at that end.
void tst_AddressAssign::cancelHalfWay()
{
    QFETCH(bool, byClosing);

    // The cards ignore commands but still answer the search, otherwise windowWithCards() would not
    // see them listed.
    const std::unique_ptr<Search_Mframe> window = windowWithCards(3, true);
    QVERIFY(window);
    QPointer<AddressAssignDialog> dialog = assignToRows(*window, {0, 1, 2});
    QVERIFY(dialog);
    // With one card at a time, the second stays queued while the first is followed, which gives
    // the test a definite moment to cancel. The follow time of 1000 ms has to outlast the steps up
    // to the cancel and stay well below WaitMs.
    dialog->setMaxInFlight(1);
    dialog->setFollowMs(1000);
    QVERIFY(checkRange(*dialog, QStringLiteral("192.168.77.20"), QStringLiteral("192.168.77.30")));
    QTest::mouseClick(child<QPushButton>(*dialog, "applyButton"), Qt::LeftButton);
    // A reference into the dialog, valid only as long as the dialog lives. After the end of a job
    // that was closed, neither may be used.
    const BulkAssignment &engine = dialog->assignment();
    // Closed, the dialog goes with its engine once the job ends: what the
    // end says is kept from the engine's own signal.
    std::optional<QString> summary;
    QString firstStatus;
    // The status of the first row is read inside the signal, while the engine certainly still
    // exists.
    connect(&engine, &BulkAssignment::finished, this, [&](const BulkAssignment::Summary &end) {
        summary = end.text();
        firstStatus = BulkAssignment::statusName(engine.rows().at(0).status);
    });
    // The cancel must come after the first card was sent and before its follow time is over, so
    // the test waits for exactly this state.
    QTRY_VERIFY_WITH_TIMEOUT(engine.rows().at(0).status == BulkAssignment::Status::Sent, WaitMs);
    QCOMPARE(engine.rows().at(1).status, BulkAssignment::Status::Queued);
    auto *cancel = child<QPushButton>(*dialog, "cancelButton");
    QVERIFY(cancel->isEnabled());
    if (byClosing) {
        dialog->close();
        // The close is held back: the dialog stays on screen while the first card is still being
        // followed.
        QVERIFY(dialog->isVisible());
    } else {
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    QVERIFY(!cancel->isEnabled());
    // The queued cards are cancelled within the call, without waiting for the first card. That one
    // still has its answer outstanding and is checked at the end.
    QCOMPARE(engine.rows().at(1).status, BulkAssignment::Status::Cancelled);
    QCOMPARE(engine.rows().at(2).status, BulkAssignment::Status::Cancelled);
    QCOMPARE(child<QTableView>(*dialog, "previewTable")->model()->index(2, 4).data().toString(),
             QStringLiteral("Cancelled"));

    QTRY_VERIFY_WITH_TIMEOUT(summary.has_value(), WaitMs);
    QCOMPARE(firstStatus, BulkAssignment::statusName(BulkAssignment::Status::NoAnswer));
    // Cancelled cards are counted as skipped in the summary, so the three numbers other than
    // confirmed still account for each card.
    QCOMPARE(*summary, QStringLiteral("0 confirmed, 1 no answer, 0 unchanged, 2 skipped"));
    QCOMPARE(settingsSent(rig->wire->sentFrames("nk0")),
             (QMap<QString, QStringList>{{factoryMac(1), {"192.168.77.20/255.255.255.0 via 192.168.77.254"}}}));
    if (byClosing) {
        // The QPointer turns null when the dialog is deleted, which happens some time after the
        // finished signal.
        QTRY_VERIFY(dialog.isNull());
    } else {
        QCOMPARE(dialog->summaryText(), QStringLiteral("0 confirmed, 1 no answer, 0 unchanged, 2 skipped"));
        QCOMPARE(dialog->problemText(), QStringLiteral("Cancelled: the cards not yet sent were sent nothing."));
    }
}

// The window's export, edited as in a spreadsheet (semicolons, new
// addresses, a row for a card not listed, an address a host holds), is a
// plan: imported, it is checked at once and Apply sends the rows that may go.
void tst_AddressAssign::planExportedThenImported()
{
    const std::unique_ptr<Search_Mframe> window = windowWithCards(3);
    QVERIFY(window);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString exported = dir.filePath(QStringLiteral("cards.csv"));
    QVERIFY(window->exportCardsTo(exported));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // A header and three cards. The empty piece behind the last line end is dropped, so the row
    // appended below follows directly.
    QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    const QStringList newAddresses{QStringLiteral("192.168.77.41"), HeldIp, QStringLiteral("192.168.77.43")};
    for (int i = 1; i < lines.size(); ++i) {
        lines[i].replace(FactoryIp, newAddresses.at(i - 1)).replace(QStringLiteral("192.168.1.1,"),
                                                                     QStringLiteral("192.168.77.254,"));
    }
    // A row laid out in the export's columns with the unknown fields left empty; its MAC belongs
    // to none of the cards on the wire.
    lines.append(QStringLiteral(",02-4e-4b-00-99-99,192.168.77.44,,,255.255.255.0,192.168.77.254,no,,,"));
    // The separators are changed after the row was added, so that the whole file uses semicolons.
    // This works because no field contains a comma of its own.
    text = lines.join(QStringLiteral("\r\n")).replace(u',', u';') + QStringLiteral("\r\n");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    AddressAssignDialog *dialog = window->importPlanFrom(exported);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Assign addresses from a plan"));
    QVERIFY(child<QRadioButton>(*dialog, "planButton")->isChecked());
    QCOMPARE(child<QComboBox>(*dialog, "orderCombo")->currentText(), QStringLiteral("In the plan's order"));
    // Check is not clicked here: the import starts the check itself.
    QVERIFY(waitForPreview(*dialog));
    auto *table = child<QTableView>(*dialog, "previewTable");
    QStringList statuses;
    // Column 1 is the MAC, column 3 the new address and column 4 the status.
    for (int row = 0; row < table->model()->rowCount(); ++row)
        statuses.append(table->model()->index(row, 1).data().toString() + u' '
                        + table->model()->index(row, 3).data().toString() + u' '
                        + table->model()->index(row, 4).data().toString());
    QCOMPARE(statuses, (QStringList{factoryMac(1) + " 192.168.77.41/24 To send: address free",
                                    factoryMac(2) + " 192.168.77.11/24 Conflict: 192.168.77.11 is held by the host "
                                                    "02-99-00-00-00-01, which answered the ARP probe",
                                    factoryMac(3) + " 192.168.77.43/24 To send: address free",
                                    "02-4e-4b-00-99-99 192.168.77.44/24 Not found: no card with this MAC is listed"}));
    // The two that stay behind are the conflict and the card that is not listed; a well-formed
    // plan may still be applied in part, unlike a malformed one below.
    QCOMPARE(dialog->problemText(), QStringLiteral("2 of 4 cards are to be sent new settings. Apply sends them.\n"
                                                   "2 will not be sent: their status says why."));

    QTest::mouseClick(child<QPushButton>(*dialog, "applyButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->assignment().state() == BulkAssignment::State::Finished, WaitMs);
    QCOMPARE(dialog->summaryText(), QStringLiteral("2 confirmed, 0 no answer, 0 unchanged, 2 skipped"));
    const QString via = QStringLiteral("/255.255.255.0 via 192.168.77.254");
    // Neither the held address nor the unlisted MAC appears on the wire.
    QCOMPARE(settingsSent(rig->wire->sentFrames("nk0")),
             (QMap<QString, QStringList>{{factoryMac(1), {"192.168.77.41" + via}},
                                         {factoryMac(3), {"192.168.77.43" + via}}}));

    // A malformed row: nothing at all is checked or sent, and each error
    // says its line.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("MAC Address;IP Address;Mask;Gateway;DHCP\r\n"
               "02-4e-4b-00-90-01;192.168.77.51;255.255.255.0;192.168.77.254;no\r\n"
               "02-4e-4b-00-90-02;192.168.77.52;255.0.255.0;192.168.77.254;no\r\n"
               "02-4e-4b-00-90-0x;192.168.77.53;255.255.255.0;192.168.77.254;no\r\n");
    file.close();
    // Drops the frames of the first import, so that the last check speaks for the malformed plan
    // alone.
    rig->wire->clearSentFrames();
    dialog = window->importPlanFrom(exported);
    QVERIFY(dialog);
    // A malformed plan also ends in Previewed; that no card may be sent shows in the message and
    // in the disabled Apply button.
    QVERIFY(waitForPreview(*dialog));
    QCOMPARE(dialog->problemText(),
             QStringLiteral("The plan has 2 malformed row(s); nothing is sent while any row is malformed.\n"
                            "Line 3: the mask 255.0.255.0 is not a network mask (its one-bits must be one block "
                            "from the left).\n"
                            "Line 4: \"02-4e-4b-00-90-0x\" is not a MAC address (six hex pairs joined by \"-\" or "
                            "\":\").")
    );
    QVERIFY(!child<QPushButton>(*dialog, "applyButton")->isEnabled());
    QCOMPARE(settingsSent(rig->wire->sentFrames("nk0")), (QMap<QString, QStringList>{}));
}

// Makes the QApplication and runs the slots. The include after it is needed because a class with
// Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(tst_AddressAssign)
#include "tst_addressassign.moc"
