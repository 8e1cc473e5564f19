// The network settings dialog and its octet editor: keys and focus between
// octets, the checks of each octet while it is typed, filling from a card's
// record, and what OK, Cancel and the close button leave behind. Tip boxes
// are answered by a recorder in their place.

#include "ui/common_wtitlebar.h"
#include "ui/networkset.h"
#include "ui/qipaddressedititem.h"
#include "ui/tipbox.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Compared character for character with what the dialog reports, so spacing and spelling here have
// to follow the dialog's own strings. The placeholder takes the text as typed: Range223.arg("224")
// begins with "224 is not a valid project".
const QString Range223 =
    QStringLiteral("%1 is not a valid project,Please specify the numerical values a ranged from 1 to 223!");
const QString Loopback = QStringLiteral(
    "Begining with 127 address is invalid,because they keep for the loopback address. Please specify the "
    "numerical values a ranged from 1 to 223!");
const QString Range255 =
    QStringLiteral("%1 is not a valid project,Please specify the numerical values a ranged from 1 to 255!");
// Shared by all four mask octets. It is also the text expected when 0 is typed into the first one.
const QString MaskRange =
    QStringLiteral("%1 is not a valid project,Please specify the numerical values a ranged from 0 to 255!");
const QString NoAddress = QStringLiteral("Input one IP address at least!");
const QString NoMask = QStringLiteral("Input lost subnet mask!");
const QString NotAdjacent = QStringLiteral(
    "You entered an invalid subnet mask. The subnet mask must be adjacent. Please enter a valid subnet mask");
const QString OtherNetwork = QStringLiteral("IP address and gateway is not in the same network!");

// Answers every Tip box in its place and keeps what it was shown.
struct TipRecorder
{
    // Filled by messages and questions alike, in the order they came up, so its length is the sum
    // of the other two lists.
    QStringList titles;
    QStringList messages;
    QStringList questions;
    // Read at the moment a question is asked, not when the recorder is built, so a test can change
    // it between two clicks on OK.
    bool answer = false; // to questions: true is OK, false is No

    // Both handlers capture this, so a recorder has to stay where it was built. The handlers are
    // shared by the whole process: a second recorder would take over from the first, and its
    // destructor would clear the handlers for both.
    TipRecorder()
    {
        TipBox::setHandlerForTesting([this](const QString &title, const QString &text) {
            titles << title;
            messages << text;
        });
        TipBox::setAskHandlerForTesting([this](const QString &title, const QString &text) {
            titles << title;
            questions << text;
            return answer;
        });
    }
    // Empty functions take the handlers out again. Tests that need the real message box, such as
    // askBox, depend on no earlier recorder still being installed.
    ~TipRecorder()
    {
        TipBox::setHandlerForTesting({});
        TipBox::setAskHandlerForTesting({});
    }
};

// The reference record for most tests. addressFlag false makes the form open in fixed mode with
// these three addresses filled in, and many expected results are this record with single fields
// changed.
DeviceInfo fixedCard()
{
    DeviceInfo card;
    card.mac = QStringLiteral("00-1b-2c-3d-4e-5f");
    card.serialNo = QStringLiteral("NK2104270001");
    card.addressFlag = false;
    card.ip = QStringLiteral("192.168.1.100");
    card.mask = QStringLiteral("255.255.255.0");
    card.gateway = QStringLiteral("192.168.1.1");
    card.hardwareVersion = QStringLiteral("V2.0");
    card.softVersion = QStringLiteral("V3.1.10");
    card.webPort = 8080;
    card.source = 2;
    card.serialKind = 1;
    return card;
}

// The address differs from fixedCard's, while mask and gateway are the same. The flag makes the
// form open in dynamic mode with empty octets, although the record does hold addresses.
DeviceInfo dynamicCard()
{
    DeviceInfo card = fixedCard();
    card.addressFlag = true;
    card.ip = QStringLiteral("192.168.1.57");
    return card;
}

// Takes the record by value, so the caller's card keeps its own settings and one base record can
// serve many rows.
DeviceInfo withAddress(DeviceInfo card, const QString &ip, const QString &mask, const QString &gateway)
{
    card.ip = ip;
    card.mask = mask;
    card.gateway = gateway;
    return card;
}

using Octets = QList<QIpAddressEditItem *>;

// The octet editors of one frame, left to right.
Octets octets(const QWidget &dialog, const QString &frame)
{
    auto *holder = dialog.findChild<QLineEdit *>(frame);
    // A misspelt frame name gives an empty list instead of a crash; shown() then returns an empty
    // string, which differs from the "..." of four empty octets.
    if (holder == nullptr)
        return {};
    // Only direct children that are octet editors are taken, so the dot labels in the same frame
    // stay out. The dialog owns the editors: the list is valid only as long as the dialog lives.
    Octets items = holder->findChildren<QIpAddressEditItem *>(Qt::FindDirectChildrenOnly);
    // findChildren follows the order of the child list, not the screen. Sorting by x makes index 0
    // the leftmost octet, and it relies on the positions being set even when the dialog was never
    // shown.
    std::sort(items.begin(), items.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    return items;
}

// Joins with three dots whatever the octets hold, so empty ones stay visible: "10", "0", "1" and
// an empty octet give "10.0.1.", and four empty ones give "...".
QString shown(const Octets &items)
{
    QStringList parts;
    for (const QIpAddressEditItem *item : items)
        parts << item->text();
    return parts.join(QLatin1Char('.'));
}

// Puts an address into the editors as the form holds it after typing; a null
// text leaves them as they are, "..." empties them.
void put(const Octets &items, const QString &address)
{
    // Null and empty differ here: a default QString() leaves the octets alone, while "" goes on to
    // the split and empties all of them.
    if (address.isNull())
        return;
    // value(i) gives an empty string past the end, so "10.0.1" fills three octets and empties the
    // fourth. Parts beyond the fourth are ignored.
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < items.size(); ++i)
        items[i]->setText(parts.value(i));
}


// Sends a real press and release, so the slots behind the button have run when this returns,
// including any tip answered by a recorder. The button is found by object name, also below the
// title bar, as with closeBtn.
void click(const QWidget &dialog, const char *button)
{
    QTest::mouseClick(child<QAbstractButton>(dialog, button), Qt::LeftButton);
}

// Four chained editors in a window of their own, and the reasons of the
// focus they gain.
struct OctetRow : QObject
{
    // Parent of the four editors, so it deletes them; items only points at them.
    QWidget window;
    Octets items;
    QList<Qt::FocusReason> reasons;

    // Builds the chain by hand, as the dialog does for each address group, so that key handling
    // can be tested without the dialog's checks.
    OctetRow()
    {
        for (int i = 0; i < 4; ++i) {
            auto *item = new QIpAddressEditItem(&window);
            // Places the octets at x = 10, 60, 110 and 160, each 40 wide. They do not overlap, and
            // the last ends at 200, inside the 220 wide window.
            item->setGeometry(10 + 50 * i, 10, 40, 15);
            item->installEventFilter(this);
            items << item;
        }
        // A second loop, because nextItem can only be set once the editor to the right exists. The
        // two ends of the chain get null, which is what stops a move beyond them.
        for (int i = 0; i < 4; ++i) {
            items[i]->previousItem = i > 0 ? items[i - 1] : nullptr;
            items[i]->nextItem = i < 3 ? items[i + 1] : nullptr;
        }
        window.resize(220, 40);
    }

    // Only listens: returning false lets the event go on to the editor, whose own reaction to
    // gaining focus is part of what the tests check.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            reasons << static_cast<QFocusEvent *>(event)->reason();
        return false;
    }

    // Gives -1 when the focus is nowhere or on another kind of widget: the cast then yields null,
    // which is not in the list.
    int focused() const { return int(items.indexOf(qobject_cast<QIpAddressEditItem *>(QApplication::focusWidget()))); }
};

// Keyboard focus exists only in the active window, so tests that read focusWidget() call this
// first. It returns false if the window system does not activate the window in time.
bool activate(QWidget &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The question box on the screen, if one is.
QMessageBox *shownMessageBox()
{
    QMessageBox *box = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Hidden boxes are skipped, since a top-level box can still exist after it was closed. If
        // several are visible the last one in the list wins.
        if (auto *candidate = qobject_cast<QMessageBox *>(w); candidate && candidate->isVisible())
            box = candidate;
    }
    return box;
}

} // namespace

// The tests share no dialog or octet row. What does outlast a test is process-wide, namely the
// TipBox handlers and an installed translator, and the test that sets one has to remove it again.
class tst_NetWorkSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the slots by name: validator_data builds the table, then validator runs once
    // per row. A renamed slot needs its _data partner renamed too, and QFETCH names have to match
    // the columns.
    void validator_data();
    void validator();
    void octetKeys_data();
    void octetKeys();
    void threeDigitsMoveOn_data();
    void threeDigitsMoveOn();
    void enteringSelectsTheOctet_data();
    void enteringSelectsTheOctet();

    void form();
    void typingAcrossOctets_data();
    void typingAcrossOctets();
    void fill_data();
    void fill();
    void judge_data();
    void judge();
    void modeSwitching();
    void ok_data();
    void ok();
    void answerNoThenOk();
    void fixedSettings_data();
    void fixedSettings();
    void adjacentMask_data();
    void adjacentMask();
    void closing_data();
    void closing();
    void tipCentredOverItsDialog();
    void chinese();
    void askBox();
};

void tst_NetWorkSet::validator_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");

    QTest::newRow("digits") << "255" << "255";
    QTest::newRow("letters") << "a1b" << "1";
    QTest::newRow("minus") << "-7" << "7";
    // The length limit of 3 drops the fourth key and keeps the first three.
    QTest::newRow("fourth character") << "1234" << "123";
    // This editor has no neighbour, so the dot neither moves the focus nor enters the text.
    QTest::newRow("dot in the last octet") << "1.2" << "12";
    QTest::newRow("blank") << " 9" << "9";
    // From here on come characters that number formats allow. Each is dropped by itself while the
    // digits around it stay, so "1e2" ends as "12" and not as 100.
    QTest::newRow("plus") << "+98" << "98";
    QTest::newRow("plus between digits") << "1+2" << "12";
    QTest::newRow("group separator") << "1,2" << "12";
    QTest::newRow("exponent") << "1e2" << "12";
}

void tst_NetWorkSet::validator()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);

    // Stands alone without parent, window or neighbours. The key events are delivered straight to
    // the widget, so it needs neither to be shown nor to have the focus.
    QIpAddressEditItem item(nullptr);
    QCOMPARE(item.maxLength(), 3);
    QVERIFY(!item.hasFrame());
    QCOMPARE(item.alignment(), Qt::AlignCenter);
    QTest::keyClicks(&item, typed);
    QCOMPARE(item.text(), text);
}

void tst_NetWorkSet::octetKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("cursor"); // -1: as left by gaining focus (all selected)
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("focus");
    QTest::addColumn<QStringList>("after");
    // Cursor and selection are read in the octet that has the focus afterwards, which need not be
    // the one the key was sent to.
    QTest::addColumn<int>("cursorAfter");
    QTest::addColumn<QString>("selectedAfter");

    const QStringList address{"192", "168", "1", "25"};
    // Entering by a dot selects the whole next octet, so the cursor stands at 3, the end of "168",
    // and typing would replace it.
    QTest::newRow("dot moves on") << 0 << address << -1 << int(Qt::Key_Period) << 1 << address << 3 << "168";
    // Starts in the second octet, after its "0". The third is empty, so there is nothing to select
    // and the cursor is at 0.
    QTest::newRow("dot into an empty octet")
        << 1 << QStringList{"10", "0", "", ""} << 1 << int(Qt::Key_Period) << 2 << QStringList{"10", "0", "", ""}
        << 0 << "";
    // Without a next octet the dot is swallowed: text, cursor and focus stay as they were.
    QTest::newRow("dot in the last octet") << 3 << address << 2 << int(Qt::Key_Period) << 3 << address << 2 << "";
    // One key press both goes back and deletes: the focus moves to the first octet and "192" loses
    // its last digit. The cursor ends at 2 with nothing selected, so further presses go on
    // deleting digit by digit.
    QTest::newRow("backspace in an empty octet")
        << 1 << QStringList{"192", "", "", ""} << -1 << int(Qt::Key_Backspace) << 0
        << QStringList{"19", "", "", ""} << 2 << "";
    QTest::newRow("backspace in an empty first octet")
        << 0 << QStringList{"", "5", "", ""} << -1 << int(Qt::Key_Backspace) << 0 << QStringList{"", "5", "", ""}
        << 0 << "";
    // With digits left of the cursor the key is an ordinary Backspace: "168" becomes "16" and the
    // focus stays.
    QTest::newRow("backspace in a filled octet")
        << 1 << address << 3 << int(Qt::Key_Backspace) << 1 << QStringList{"192", "16", "1", "25"} << 2 << "";
    // Arrows enter a neighbour at its near edge without selecting it: Left arrives at 3, the end
    // of "192", and Right, in a row below, arrives at 0. The dot differs by selecting everything.
    QTest::newRow("left at the start") << 1 << address << 0 << int(Qt::Key_Left) << 0 << address << 3 << "";
    QTest::newRow("left inside") << 1 << address << 2 << int(Qt::Key_Left) << 1 << address << 1 << "";
    QTest::newRow("left at the start of the first")
        << 0 << address << 0 << int(Qt::Key_Left) << 0 << address << 0 << "";
    QTest::newRow("right at the end") << 1 << address << 3 << int(Qt::Key_Right) << 2 << address << 0 << "";
    QTest::newRow("right inside") << 1 << address << 1 << int(Qt::Key_Right) << 1 << address << 2 << "";
    QTest::newRow("right at the end of the last")
        << 3 << address << 2 << int(Qt::Key_Right) << 3 << address << 2 << "";
}

void tst_NetWorkSet::octetKeys()
{
    QFETCH(int, start);
    QFETCH(QStringList, texts);
    QFETCH(int, cursor);
    QFETCH(int, key);
    QFETCH(int, focus);
    QFETCH(QStringList, after);
    QFETCH(int, cursorAfter);
    QFETCH(QString, selectedAfter);

    OctetRow row;
    for (int i = 0; i < 4; ++i)
        row.items[i]->setText(texts[i]);
    QVERIFY(activate(row.window));
    // Gaining focus selects the whole text, which is checked before the key is sent, because rows
    // with cursor -1 start from that selection.
    row.items[start]->setFocus(Qt::MouseFocusReason);
    QCOMPARE(row.focused(), start);
    QCOMPARE(row.items[start]->selectedText(), texts[start]); // selected on focus
    // Setting the cursor drops the selection made on focus. Without this Backspace would clear the
    // whole octet instead of one digit.
    if (cursor >= 0)
        row.items[start]->setCursorPosition(cursor);
    // Showing the window and the setFocus above have already been recorded, and only the moves
    // caused by the key are to be counted.
    row.reasons.clear();

    QTest::keyClick(row.items[start], Qt::Key(key));

    QCOMPARE(row.focused(), focus);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(row.items[i]->text(), after[i]);
    // Indexed by the expected focus, which was compared first, so a wrong move is reported as a
    // focus failure and not as a wrong cursor.
    QCOMPARE(row.items[focus]->cursorPosition(), cursorAfter);
    QCOMPARE(row.items[focus]->selectedText(), selectedAfter);
    // A move between octets is not a Tab move.
    QCOMPARE(row.reasons, focus == start ? QList<Qt::FocusReason>{} : QList<Qt::FocusReason>{Qt::OtherFocusReason});
}

void tst_NetWorkSet::threeDigitsMoveOn_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("focus");

    // The third digit itself triggers the move; no dot is needed. With "19" the octet may still
    // grow, so the focus stays.
    QTest::newRow("three digits") << 0 << "192" << 1;
    QTest::newRow("two digits") << 0 << "19" << 0;
    // The text is complete here as well, but there is no octet to go to.
    QTest::newRow("three digits in the last") << 3 << "255" << 3;
}

void tst_NetWorkSet::threeDigitsMoveOn()
{
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(int, focus);

    OctetRow row;
    // Filling all octets first lets the test see two things: that the first digit replaces old
    // text and that the octet entered next has its old text selected.
    for (QIpAddressEditItem *item : row.items)
        item->setText(QStringLiteral("77"));
    QVERIFY(activate(row.window));
    row.items[start]->setFocus(Qt::MouseFocusReason);
    // Drops the reasons recorded while the row was set up, so that an automatic move shows up as
    // exactly one entry.
    row.reasons.clear();

    QTest::keyClicks(row.items[start], typed);

    QCOMPARE(row.items[start]->text(), typed); // the first digit replaced the selected text
    QCOMPARE(row.focused(), focus);
    if (focus != start) {
        QCOMPARE(row.items[focus]->selectedText(), QStringLiteral("77"));
        QCOMPARE(row.reasons, QList<Qt::FocusReason>{Qt::OtherFocusReason});
    }
}

// However the operator enters an octet, typing replaces what it held.
void tst_NetWorkSet::enteringSelectsTheOctet_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("x");   // where a click lands in the octet

    // The octet is 40 wide with its text centred, so x = 35 is right of the digits, 20 is among
    // them and 2 is left of them. An ordinary line edit would put the cursor at three different
    // places.
    QTest::newRow("click after the digits") << "click" << 35;
    QTest::newRow("click between the digits") << "click" << 20;
    QTest::newRow("click before the digits") << "click" << 2;
    // x has no meaning for the keyboard rows, which never use it.
    QTest::newRow("Tab") << "tab" << 0;
    QTest::newRow("Shift+Tab") << "backtab" << 0;
}

void tst_NetWorkSet::enteringSelectsTheOctet()
{
    QFETCH(QString, how);
    QFETCH(int, x);

    OctetRow row;
    const QStringList held{QStringLiteral("10"), QStringLiteral("198"), QStringLiteral("9"), QStringLiteral("0")};
    for (int i = 0; i < 4; ++i)
        row.items[i]->setText(held[i]);
    QVERIFY(activate(row.window));
    if (how == QLatin1String("click")) {
        // The focus starts in a neighbour so that the click really enters the octet; a click into
        // an octet that already has the focus behaves differently, as checked at the end.
        row.items[0]->setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(row.items[1], Qt::LeftButton, {}, QPoint(x, row.items[1]->height() / 2));
    } else if (how == QLatin1String("tab")) {
        row.items[0]->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(row.items[0], Qt::Key_Tab);
    } else {
        // Shift+Tab goes backwards, so it starts from the third octet to reach the same second
        // octet as the other ways.
        row.items[2]->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(row.items[2], Qt::Key_Backtab, Qt::ShiftModifier);
    }
    QCOMPARE(row.focused(), 1);
    QCOMPARE(row.items[1]->selectedText(), QStringLiteral("198"));

    // Two digits only: a third would move the focus on, and the second click below has to land in
    // an octet that still has it.
    QTest::keyClicks(row.items[1], QStringLiteral("10"));
    QCOMPARE(row.items[1]->text(), QStringLiteral("10"));
    // A second click within the octet places the cursor as usual.
    if (how == QLatin1String("click")) {
        QTest::mouseClick(row.items[1], Qt::LeftButton, {}, QPoint(2, row.items[1]->height() / 2));
        QCOMPARE(row.items[1]->selectedText(), QString());
    }
}

void tst_NetWorkSet::form()
{
    NetWorkSet dialog(fixedCard());
    dialog.show();
    // Sizes and positions are final only after the layout has run for the shown window, so the
    // geometry is compared after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.objectName(), QStringLiteral("NetWorkSet"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(dialog.minimumWidth(), 380);
    QCOMPARE(dialog.maximumWidth(), 380);
    QCOMPARE(dialog.size(), QSize(380, 339)); // the form fits without growing

    auto *titlebar = child<Common_wTitleBar>(dialog, "titlebar");
    QVERIFY(titlebar);
    QCOMPARE(titlebar->height(), 32);
    QCOMPARE(child<QLabel>(*titlebar, "ico_label")->size(), QSize(22, 22));
    QCOMPARE(child<QLabel>(*titlebar, "title_label")->text(), QStringLiteral("Configure Network"));
    QCOMPARE(child<QPushButton>(*titlebar, "closeBtn")->size(), QSize(22, 22));

    QCOMPARE(child<QLabel>(dialog, "ipAddr")->text(), QStringLiteral("192.168.1.100"));
    QCOMPARE(child<QLabel>(dialog, "macAddr")->text(), QStringLiteral("00-1b-2c-3d-4e-5f"));
    QCOMPARE(child<QRadioButton>(dialog, "dynamicIPButton")->text(),
             QStringLiteral("Use dynamic distribution of IP address"));
    QCOMPARE(child<QRadioButton>(dialog, "staticIPButton")->text(),
             QStringLiteral("Use the following fixed IP address"));
    QVERIFY(child<QFrame>(dialog, "line"));
    QVERIFY(child<QFrame>(dialog, "line_2"));
    QCOMPARE(child<QLabel>(dialog, "label")->text(), QStringLiteral("IP Address:"));
    QCOMPARE(child<QLabel>(dialog, "label_2")->text(), QStringLiteral("Subnet Mask:"));
    QCOMPARE(child<QLabel>(dialog, "label_3")->text(), QStringLiteral("Gateway:"));
    QCOMPARE(child<QPushButton>(dialog, "quitButton")->text(), QStringLiteral("Cancel"));
    QCOMPARE(child<QPushButton>(dialog, "okButton")->text(), QStringLiteral("OK"));

    for (const char *name : {"iplineEdit", "masklineEdit", "gatewaylineEdit"}) {
        auto *frame = child<QLineEdit>(dialog, name);
        QVERIFY2(frame, name);
        QCOMPARE(frame->width(), 180);
        QVERIFY(frame->height() >= 21);
        // The frame is a line edit used only as a border around the octets; a length limit of 0
        // keeps it from taking text of its own.
        QCOMPARE(frame->maxLength(), 0);

        const Octets items = octets(dialog, QLatin1String(name));
        QCOMPARE(items.size(), 4);
        // The octets are placed from the right edge. With W = 180 they start at x = 12, 54, 96 and
        // 138, and the last, at most 40 wide, ends by 178, inside the frame.
        const int W = frame->width();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(items[i]->pos(), QPoint(W - 168 + 42 * i, 2));
            QVERIFY(items[i]->width() <= 40 && items[i]->height() <= 15);
            QCOMPARE(items[i]->maximumSize(), QSize(40, 15));
            // Chained within the group only.
            QCOMPARE(items[i]->previousItem, i > 0 ? items[i - 1] : nullptr);
            // The last octet of a group has no next one, so typing never runs from the address
            // into the mask.
            QCOMPARE(items[i]->nextItem, i < 3 ? items[i + 1] : nullptr);
        }
        QList<QPoint> dots;
        for (const QLabel *dot : frame->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            QCOMPARE(dot->text(), QStringLiteral("."));
            dots << dot->pos();
        }
        // Sorted by x for the same reason as the octets: the child order says nothing about the
        // screen order.
        std::sort(dots.begin(), dots.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
        // With W = 180 the dots stand at x = 50, 92 and 134, 42 apart like the octets they
        // separate.
        QCOMPARE(dots, (QList<QPoint>{{W - 130, 5}, {W - 88, 5}, {W - 46, 5}}));
    }
    // The dialog keeps a copy of the record until OK.
    QCOMPARE(dialog.deviceInfo(), fixedCard());
}

void tst_NetWorkSet::typingAcrossOctets_data()
{
    // Keys in the order an operator types them; ip is the content of the four octets afterwards,
    // with empty ones left empty between the dots.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ip");

    QTest::newRow("dots") << "10.0.1.25" << "10.0.1.25";
    // No dots at all: 192, 168 and 001 each fill an octet and move on, and the last 1 lands in the
    // fourth. The zeros are kept as typed.
    QTest::newRow("three digits") << "1921680011" << "192.168.001.1";
    // Mixes both moves: 192 and 168 move on by their third digit, the single 1 needs the dot, and
    // 25 ends in the last octet.
    QTest::newRow("mixed") << "1921681.25" << "192.168.1.25";
    // A dot right after a third digit moves on once more.
    QTest::newRow("dot after three digits") << "192.168" << "192.168..";
    // After 192 the focus is already in the second octet, and the dot typed straight after it is
    // absorbed instead of skipping that octet. The same happens after 168, while the dot after 1
    // does move on.
    QTest::newRow("whole address") << "192.168.1.5" << "192.168.1.5";
    QTest::newRow("short octets") << "10.0.0.1" << "10.0.0.1";
    // The first dot is absorbed after the automatic move and the second one moves, so the second
    // octet stays empty and 7 lands in the third.
    QTest::newRow("two dots after three digits") << "192..7" << "192..7.";
    // The fourth dot has nowhere to go and is dropped, so the 5 is appended to the 4.
    QTest::newRow("beyond the last octet") << "1.2.3.4.5" << "1.2.3.45";
    // A sign never pushes digits on into the next octet.
    QTest::newRow("plus in an octet") << "10.+5.1.2" << "10.5.1.2";
    // The plus is dropped, so 2 is the third digit and moves on; the dot after it is then absorbed
    // like any dot that follows three digits.
    QTest::newRow("plus after two digits") << "19+2.1.1.1" << "192.1.1.1";
}

void tst_NetWorkSet::typingAcrossOctets()
{
    QFETCH(QString, typed);
    QFETCH(QString, ip);

    TipRecorder tips;
    // Null addresses give a fixed card with all octets empty and enabled, so whatever is found
    // afterwards was typed by this test.
    NetWorkSet dialog(withAddress(fixedCard(), QString(), QString(), QString()));
    QVERIFY(activate(dialog));
    const Octets ipItems = octets(dialog, QStringLiteral("iplineEdit"));
    ipItems[0]->setFocus(Qt::MouseFocusReason);

    // Each key goes where the focus is now; the chain ends with the group.
    for (const QChar c : typed)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());

    QCOMPARE(shown(ipItems), ip);
    // The mask group comes next on the form, so digits that spilled over the end of the address
    // would show up here.
    QCOMPARE(shown(octets(dialog, QStringLiteral("masklineEdit"))), QStringLiteral("..."));
    QVERIFY(ipItems.contains(qobject_cast<QIpAddressEditItem *>(QApplication::focusWidget())));
    QCOMPARE(tips.messages, QStringList());
}

void tst_NetWorkSet::fill_data()
{
    QTest::addColumn<DeviceInfo>("card");
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");

    // The record's addresses are not copied into the octets in dynamic mode. The label at the top
    // still shows the current address, as fill() checks for each row.
    QTest::newRow("dynamic card") << dynamicCard() << true << "..." << "..." << "...";
    QTest::newRow("fixed card") << fixedCard() << false << "192.168.1.100" << "255.255.255.0" << "192.168.1.1";
    QTest::newRow("fixed card without settings")
        << withAddress(fixedCard(), "", "", "") << false << "..." << "..." << "...";
    QTest::newRow("no gateway")
        << withAddress(fixedCard(), "10.0.0.7", "255.0.0.0", "") << false << "10.0.0.7" << "255.0.0.0" << "...";
    // A record with too few or empty parts is shown as it is: "10.0.1" leaves the fourth octet
    // empty and "255.255..0" the third. Nothing is padded with 0.
    QTest::newRow("short address")
        << withAddress(fixedCard(), "10.0.1", "255.255..0", "10.0.0.1") << false << "10.0.1." << "255.255..0"
        << "10.0.0.1";
}

void tst_NetWorkSet::fill()
{
    QFETCH(DeviceInfo, card);
    QFETCH(bool, dynamic);
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);

    TipRecorder tips;
    // The dialog is not shown, so this is the state right after construction.
    NetWorkSet dialog(card);
    QCOMPARE(child<QRadioButton>(dialog, "dynamicIPButton")->isChecked(), dynamic);
    QCOMPARE(child<QRadioButton>(dialog, "staticIPButton")->isChecked(), !dynamic);
    for (const char *frame : {"iplineEdit", "masklineEdit", "gatewaylineEdit"}) {
        // The frame and its octets are both checked, since typing goes to the octets and not to
        // the frame.
        QCOMPARE(child<QLineEdit>(dialog, frame)->isEnabled(), !dynamic);
        for (const QIpAddressEditItem *item : octets(dialog, QLatin1String(frame)))
            QCOMPARE(item->isEnabled(), !dynamic);
    }
    QCOMPARE(shown(octets(dialog, QStringLiteral("iplineEdit"))), ip);
    QCOMPARE(shown(octets(dialog, QStringLiteral("masklineEdit"))), mask);
    QCOMPARE(shown(octets(dialog, QStringLiteral("gatewaylineEdit"))), gateway);
    QCOMPARE(child<QLabel>(dialog, "ipAddr")->text(), card.ip);
    QCOMPARE(child<QLabel>(dialog, "macAddr")->text(), card.mac);
    QCOMPARE(tips.messages, QStringList()); // filling is not typing
}

void tst_NetWorkSet::judge_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("octet");
    // Counted from 0, while the row names built below count the octets from 1.
    QTest::addColumn<QString>("typed");
    // Empty means that no tip may appear; otherwise exactly this one is expected.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    for (const QString &frame : {QStringLiteral("iplineEdit"), QStringLiteral("gatewaylineEdit")}) {
        const QByteArray f = frame.toLatin1() + ' ';
        // A single 0 is reported at once, without waiting for further digits, and the octet is set
        // to the upper limit 223.
        QTest::newRow(f + "first 0") << frame << 0 << "0" << Range223.arg("0") << "223";
        // The check runs on each key: 2 and 22 pass silently, and only the third digit makes 224,
        // which is reported and replaced by 223.
        QTest::newRow(f + "first 224") << frame << 0 << "224" << Range223.arg("224") << "223";
        QTest::newRow(f + "first 999") << frame << 0 << "999" << Range223.arg("999") << "223";
        // 127 lies inside 1 to 223 but has its own message, and the octet is set to 1 instead of
        // the limit. Its neighbours 126 and 128 are accepted in the rows below.
        QTest::newRow(f + "first 127") << frame << 0 << "127" << Loopback << "1";
        QTest::newRow(f + "first 1") << frame << 0 << "1" << "" << "1";
        QTest::newRow(f + "first 126") << frame << 0 << "126" << "" << "126";
        QTest::newRow(f + "first 128") << frame << 0 << "128" << "" << "128";
        QTest::newRow(f + "first 223") << frame << 0 << "223" << "" << "223";
        // The \b stands for Backspace. An emptied octet is not judged, otherwise nobody could
        // delete a value to type a new one.
        QTest::newRow(f + "first emptied") << frame << 0 << "5\b" << "" << "";
        for (int octet = 1; octet < 4; ++octet) {
            const QByteArray o = f + QByteArray::number(octet + 1) + ' ';
            // Octets after the first may be 0; only values above 255 are refused there and set
            // back to 255.
            QTest::newRow(o + "0") << frame << octet << "0" << "" << "0";
            QTest::newRow(o + "255") << frame << octet << "255" << "" << "255";
            QTest::newRow(o + "256") << frame << octet << "256" << Range255.arg("256") << "255";
            QTest::newRow(o + "emptied") << frame << octet << "9\b" << "" << "";
        }
        QTest::newRow(f + "4 999") << frame << 3 << "999" << Range255.arg("999") << "255";
    }
    const QString mask = QStringLiteral("masklineEdit");
    // The first mask octet may not be 0 while typing, and it is set to 255. 1 is accepted, because
    // the check knows only the range and not yet whether the bits are adjacent; that is left to
    // OK.
    QTest::newRow("mask first 0") << mask << 0 << "0" << MaskRange.arg("0") << "255";
    QTest::newRow("mask first 256") << mask << 0 << "256" << MaskRange.arg("256") << "255";
    QTest::newRow("mask first 1") << mask << 0 << "1" << "" << "1";
    QTest::newRow("mask first 255") << mask << 0 << "255" << "" << "255";
    QTest::newRow("mask first emptied") << mask << 0 << "2\b" << "" << "";
    for (int octet = 1; octet < 4; ++octet) {
        const QByteArray o = "mask " + QByteArray::number(octet + 1) + ' ';
        QTest::newRow(o + "0") << mask << octet << "0" << "" << "0";
        QTest::newRow(o + "255") << mask << octet << "255" << "" << "255";
        QTest::newRow(o + "256") << mask << octet << "256" << MaskRange.arg("256") << "255";
        QTest::newRow(o + "emptied") << mask << octet << "9\b" << "" << "";
    }
}

void tst_NetWorkSet::judge()
{
    QFETCH(QString, frame);
    QFETCH(int, octet);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, text);

    TipRecorder tips;
    NetWorkSet dialog(withAddress(fixedCard(), QString(), QString(), QString()));
    // The keys go to this editor directly, so a move of the focus after the third digit does not
    // change which octet gets them.
    const Octets items = octets(dialog, frame);
    for (const QChar c : typed) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(items[octet], Qt::Key_Backspace);
        else
            QTest::keyClick(items[octet], c.toLatin1());
    }

    // Comparing the whole list also proves that replacing the refused text by its limit does not
    // raise a second tip.
    QCOMPARE(tips.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(tips.titles, message.isEmpty() ? QStringList() : QStringList{QStringLiteral("Tip")});
    QCOMPARE(items[octet]->text(), text);
    // Only the edited octet is touched.
    for (const Octets &group : {octets(dialog, QStringLiteral("iplineEdit")),
                                octets(dialog, QStringLiteral("masklineEdit")),
                                octets(dialog, QStringLiteral("gatewaylineEdit"))}) {
        for (const QIpAddressEditItem *item : group) {
            if (item != items[octet])
                QCOMPARE(item->text(), QString());
        }
    }
}

void tst_NetWorkSet::modeSwitching()
{
    NetWorkSet dialog(fixedCard());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *dynamic = child<QRadioButton>(dialog, "dynamicIPButton");
    auto *fixed = child<QRadioButton>(dialog, "staticIPButton");
    const char *frames[] = {"iplineEdit", "masklineEdit", "gatewaylineEdit"};

    click(dialog, "dynamicIPButton");
    QVERIFY(dynamic->isChecked());
    QVERIFY(!fixed->isChecked());
    // Going to dynamic mode disables the frames and throws the filled addresses away.
    for (const char *frame : frames) {
        QVERIFY(!child<QLineEdit>(dialog, frame)->isEnabled());
        QCOMPARE(child<QLineEdit>(dialog, frame)->styleSheet(), QStringLiteral("background-color:#ffffff"));
        QCOMPARE(shown(octets(dialog, QLatin1String(frame))), QStringLiteral("..."));
    }

    click(dialog, "staticIPButton");
    QVERIFY(!dynamic->isChecked());
    QVERIFY(fixed->isChecked());
    // Coming back enables the frames but does not bring the card's settings back; the operator
    // starts with empty octets.
    for (const char *frame : frames) {
        QVERIFY(child<QLineEdit>(dialog, frame)->isEnabled());
        QCOMPARE(shown(octets(dialog, QLatin1String(frame))), QStringLiteral("..."));
    }
    // The record is untouched by switching modes; only OK may change it.
    QCOMPARE(dialog.deviceInfo(), fixedCard());
}

// Open is -1 so that it cannot be taken for one of the dialog's result codes, which are 0 for
// Rejected and 1 for Accepted.
enum Outcome { Open = -1, Rejected = QDialog::Rejected, Accepted = QDialog::Accepted };

void tst_NetWorkSet::ok_data()
{
    QTest::addColumn<DeviceInfo>("card");
    QTest::addColumn<QString>("mode"); // the radio button clicked before, if any
    QTest::addColumn<QString>("ip");   // null: as filled
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<DeviceInfo>("result"); // the record afterwards

    const DeviceInfo fixed = fixedCard();
    const DeviceInfo dynamic = dynamicCard();
    // Null on purpose: put() then leaves the octets as the dialog filled them.
    const QString keep;
    // The record expected after fixed settings were accepted. The flag is set here, although a
    // card read with the flag set opens the form in dynamic mode: the flag of an accepted record
    // and that of a card's record are read differently.
    auto requested = [](const DeviceInfo &card, const QString &ip, const QString &mask, const QString &gateway) {
        DeviceInfo result = withAddress(card, ip, mask, gateway);
        result.addressFlag = true;
        return result;
    };
    // Accepting dynamic mode empties all three addresses and leaves the flag clear; the other
    // fields of the record stay.
    DeviceInfo toDynamic = withAddress(fixed, "", "", "");
    toDynamic.addressFlag = false;

    // With nothing to change, OK ends like Cancel: the result is Rejected, so a caller has nothing
    // to send.
    QTest::newRow("dynamic card, untouched")
        << dynamic << "" << keep << keep << keep << false << "" << false << int(Rejected) << dynamic;
    QTest::newRow("fixed card, untouched")
        << fixed << "" << keep << keep << keep << false << "" << false << int(Rejected) << fixed;
    QTest::newRow("fixed card to dynamic")
        << fixed << "dynamicIPButton" << keep << keep << keep << false << "" << false << int(Accepted) << toDynamic;
    // Switching the mode alone is no change. The three texts typed equal those of the record, so
    // this is rejected as well and the flag stays as it was.
    QTest::newRow("dynamic card to fixed, its own settings")
        << dynamic << "staticIPButton" << "192.168.1.57" << "255.255.255.0" << "192.168.1.1" << false << ""
        << false << int(Rejected) << dynamic;
    QTest::newRow("dynamic card to fixed, new address")
        << dynamic << "staticIPButton" << "192.168.1.80" << "255.255.255.0" << "192.168.1.1" << false << ""
        << false << int(Accepted) << requested(dynamic, "192.168.1.80", "255.255.255.0", "192.168.1.1");
    // The click on the fixed mode leaves empty octets, so OK finds no address although the record
    // has one.
    QTest::newRow("dynamic card to fixed, nothing typed")
        << dynamic << "staticIPButton" << keep << keep << keep << false << NoAddress << false << int(Open)
        << dynamic;
    QTest::newRow("no address")
        << fixed << "" << "..." << keep << keep << false << NoAddress << false << int(Open) << fixed;
    QTest::newRow("no mask")
        << fixed << "" << "192.168.1.10" << "..." << keep << false << NoMask << false << int(Open) << fixed;
    // The answer is true to show that it plays no part: a mask that fails ends the check before
    // the question about the network could be asked.
    QTest::newRow("mask not adjacent")
        << fixed << "" << keep << "255.255.0.255" << keep << true << NotAdjacent << false << int(Open) << fixed;
    QTest::newRow("mask without its top bit")
        << fixed << "" << keep << "0.255.255.255" << keep << true << NotAdjacent << false << int(Open) << fixed;
    // Passes both checks: a mask without any ones counts as adjacent, and masking with 0 makes
    // address and gateway equal, so no question is asked.
    QTest::newRow("mask 0.0.0.0")
        << fixed << "" << keep << "0.0.0.0" << keep << false << "" << false << int(Accepted)
        << requested(fixed, "192.168.1.100", "0.0.0.0", "192.168.1.1");
    QTest::newRow("mask 255.255.255.255, answered OK")
        << fixed << "" << keep << "255.255.255.255" << keep << true << "" << true << int(Accepted)
        << requested(fixed, "192.168.1.100", "255.255.255.255", "192.168.1.1");
    QTest::newRow("mask only")
        << fixed << "" << keep << "255.255.0.0" << keep << false << "" << false << int(Accepted)
        << requested(fixed, "192.168.1.100", "255.255.0.0", "192.168.1.1");
    QTest::newRow("gateway only")
        << fixed << "" << keep << keep << "192.168.1.254" << false << "" << false << int(Accepted)
        << requested(fixed, "192.168.1.100", "255.255.255.0", "192.168.1.254");
    // The card's own mask is not tested, even when it is not adjacent.
    const DeviceInfo oddMask = withAddress(fixed, "10.0.0.4", "255.0.255.0", "10.0.0.1");
    QTest::newRow("unchanged mask not adjacent")
        << oddMask << "" << "10.0.0.5" << keep << keep << false << "" << false << int(Accepted)
        << requested(oddMask, "10.0.0.5", "255.0.255.0", "10.0.0.1");
    QTest::newRow("same network")
        << fixed << "" << "10.0.1.10" << "255.255.0.0" << "10.0.5.1" << false << "" << false << int(Accepted)
        << requested(fixed, "10.0.1.10", "255.255.0.0", "10.0.5.1");
    QTest::newRow("gateway elsewhere, answered No")
        << fixed << "" << "192.168.1.10" << "255.255.255.0" << "192.168.2.1" << false << "" << true << int(Open)
        << fixed;
    QTest::newRow("gateway elsewhere, answered OK")
        << fixed << "" << "192.168.1.10" << "255.255.255.0" << "192.168.2.1" << true << "" << true
        << int(Accepted) << requested(fixed, "192.168.1.10", "255.255.255.0", "192.168.2.1");
    QTest::newRow("no gateway")
        << fixed << "" << "192.168.1.10" << keep << "..." << true << "" << true << int(Accepted)
        << requested(fixed, "192.168.1.10", "255.255.255.0", "...");
    // With mask 0 the empty gateway matches too, so the same "..." is accepted without a question.
    QTest::newRow("no gateway, network 0")
        << fixed << "" << "10.0.0.5" << "0.0.0.0" << "..." << false << "" << false << int(Accepted)
        << requested(fixed, "10.0.0.5", "0.0.0.0", "...");
    // The empty octet counts as 0: 192.168.0.x is the gateway's network.
    QTest::newRow("empty address octet")
        << fixed << "" << "192.168..5" << keep << "192.168.0.1" << false << "" << false << int(Accepted)
        << requested(fixed, "192.168..5", "255.255.255.0", "192.168.0.1");
}

void tst_NetWorkSet::ok()
{
    QFETCH(DeviceInfo, card);
    QFETCH(QString, mode);
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(bool, answer);
    QFETCH(QString, message);
    QFETCH(bool, asked);
    QFETCH(int, outcome);
    QFETCH(DeviceInfo, result);

    TipRecorder tips;
    tips.answer = answer;
    NetWorkSet dialog(card);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Created before the click, because the dialog finishes while the click is being handled.
    QSignalSpy finished(&dialog, &QDialog::finished);
    if (!mode.isEmpty())
        click(dialog, mode.toLatin1().constData());
    // The octets are filled after the mode click, since switching the mode empties them.
    put(octets(dialog, QStringLiteral("iplineEdit")), ip);
    put(octets(dialog, QStringLiteral("masklineEdit")), mask);
    put(octets(dialog, QStringLiteral("gatewaylineEdit")), gateway);

    click(dialog, "okButton");

    QCOMPARE(tips.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(tips.questions, asked ? QStringList{OtherNetwork} : QStringList());
    QVERIFY(std::all_of(tips.titles.begin(), tips.titles.end(), [](const QString &t) { return t == "Tip"; }));
    if (outcome == Open) {
        // Open means more than no result: the window must still be visible so that the operator
        // can correct the entry.
        QCOMPARE(finished.size(), 0);
        QVERIFY(dialog.isVisible());
    } else {
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), outcome);
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(dialog.deviceInfo(), result);
}

void tst_NetWorkSet::answerNoThenOk()
{
    TipRecorder tips;
    NetWorkSet dialog(fixedCard());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy finished(&dialog, &QDialog::finished);
    put(octets(dialog, QStringLiteral("gatewaylineEdit")), QStringLiteral("192.168.2.1"));

    // answer is still false here, so the dialog stays open and keeps the typed gateway for the
    // second try.
    click(dialog, "okButton");
    QCOMPARE(finished.size(), 0);
    tips.answer = true;
    click(dialog, "okButton");

    // The No is not remembered and neither is the question: the second OK runs the whole check
    // again and asks once more.
    QCOMPARE(tips.questions, (QStringList{OtherNetwork, OtherNetwork}));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QCOMPARE(dialog.deviceInfo().gateway, QStringLiteral("192.168.2.1"));
    QVERIFY(dialog.deviceInfo().addressFlag);
}

// The OK checks without the dialog; the card has 192.168.1.100/255.255.255.0
// and gateway 192.168.1.1.
void tst_NetWorkSet::fixedSettings_data()
{
    using V = NetWorkSet::SettingsVerdict;
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    // Held as int because the verdict is a scoped enum; fixedSettings() casts the returned value
    // in the same way.
    QTest::addColumn<int>("verdict");

    // All three texts equal the card's, which is the case the dialog ends as Rejected.
    QTest::newRow("unchanged") << "192.168.1.100" << "255.255.255.0" << "192.168.1.1" << int(V::Unchanged);
    QTest::newRow("new address") << "192.168.1.80" << "255.255.255.0" << "192.168.1.1" << int(V::Acceptable);
    QTest::newRow("no address") << "..." << "255.255.255.0" << "192.168.1.1" << int(V::NoAddress);
    // The address is looked at first.
    QTest::newRow("no address, no mask") << "..." << "..." << "..." << int(V::NoAddress);
    QTest::newRow("no mask") << "192.168.1.10" << "..." << "192.168.1.1" << int(V::NoMask);
    QTest::newRow("one mask octet") << "192.168.1.100" << "..255." << "192.168.1.1" << int(V::MaskNotAdjacent);
    QTest::newRow("mask not adjacent") << "192.168.1.100" << "255.255.0.255" << "192.168.1.1"
                                       << int(V::MaskNotAdjacent);
    QTest::newRow("mask without its top bit") << "192.168.1.100" << "0.255.255.255" << "192.168.1.1"
                                              << int(V::MaskNotAdjacent);
    // A bad new mask is reported even when the address is in another network.
    QTest::newRow("mask not adjacent, gateway elsewhere") << "10.0.0.1" << "255.0.255.0" << "192.168.1.1"
                                                          << int(V::MaskNotAdjacent);
    QTest::newRow("mask 0.0.0.0") << "192.168.1.100" << "0.0.0.0" << "192.168.1.1" << int(V::Acceptable);
    // The check only returns the verdict; whether to go on is asked by the dialog, and an OK there
    // still accepts these settings.
    QTest::newRow("mask 255.255.255.255") << "192.168.1.100" << "255.255.255.255" << "192.168.1.1"
                                          << int(V::OtherNetwork);
    QTest::newRow("gateway only") << "192.168.1.100" << "255.255.255.0" << "192.168.1.254" << int(V::Acceptable);
    QTest::newRow("gateway elsewhere") << "192.168.1.10" << "255.255.255.0" << "192.168.2.1"
                                       << int(V::OtherNetwork);
    QTest::newRow("same network, wider mask") << "10.0.1.10" << "255.255.0.0" << "10.0.5.1" << int(V::Acceptable);
    QTest::newRow("no gateway") << "192.168.1.10" << "255.255.255.0" << "..." << int(V::OtherNetwork);
    QTest::newRow("no gateway, network 0") << "10.0.0.5" << "0.0.0.0" << "..." << int(V::Acceptable);
    // An empty octet counts as 0: 192.168.0.x is the gateway's network.
    QTest::newRow("empty address octet") << "192.168..5" << "255.255.255.0" << "192.168.0.1" << int(V::Acceptable);
    // Only a change of the texts counts: "192.168.001.100" is a new address.
    QTest::newRow("leading zeros") << "192.168.001.100" << "255.255.255.0" << "192.168.1.1" << int(V::Acceptable);
}

void tst_NetWorkSet::fixedSettings()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(int, verdict);

    QCOMPARE(int(NetWorkSet::checkFixedSettings(ip, mask, gateway, fixedCard())), verdict);
}

void tst_NetWorkSet::adjacentMask_data()
{
    // Adjacent means that the ones run from the top bit without a gap and are followed only by
    // zeros, with no ones and no zeros allowed as the two extremes.
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("adjacent");

    QTest::newRow("0.0.0.0") << "0.0.0.0" << true;
    QTest::newRow("255.255.255.0") << "255.255.255.0" << true;
    QTest::newRow("255.255.255.252") << "255.255.255.252" << true;
    QTest::newRow("255.255.255.255") << "255.255.255.255" << true;
    QTest::newRow("255.255.255.254") << "255.255.255.254" << true;
    QTest::newRow("128...") << "128..." << true;
    // 254 ends in a 0 bit and the 255 after it starts with ones again, which makes the gap.
    QTest::newRow("255.254.255.0") << "255.254.255.0" << false;
    QTest::newRow("0.0.0.1") << "0.0.0.1" << false;
    // 253 is 11111101 in binary, with a 0 before the last 1, whereas 252 is 11111100 and passes.
    QTest::newRow("255.255.255.253") << "255.255.255.253" << false;
}

void tst_NetWorkSet::adjacentMask()
{
    QFETCH(QString, mask);
    QFETCH(bool, adjacent);

    // Runs the text through addressValue() first, so the rows cover the conversion together with
    // the bit test.
    QCOMPARE(NetWorkSet::isAdjacentMask(NetWorkSet::addressValue(mask)), adjacent);
}

void tst_NetWorkSet::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "quitButton";
    QTest::newRow("close button") << "closeBtn";
    QTest::newRow("Escape") << "Escape";
}

void tst_NetWorkSet::closing()
{
    QFETCH(QString, how);

    TipRecorder tips;
    NetWorkSet dialog(fixedCard());
    QVERIFY(activate(dialog));
    QSignalSpy finished(&dialog, &QDialog::finished);
    const Octets ip = octets(dialog, QStringLiteral("iplineEdit"));
    // An edit is pending in each row, to show that leaving this way drops it without a check or a
    // question.
    put(ip, QStringLiteral("192.168.1.10"));
    // Escape is sent to the octet that has the focus, so the editor has to let the key through to
    // the dialog.
    ip[3]->setFocus(Qt::MouseFocusReason);

    if (how == QLatin1String("Escape"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        click(dialog, how.toLatin1().constData());

    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QCOMPARE(dialog.deviceInfo(), fixedCard());
    QCOMPARE(tips.messages, QStringList());
}

void tst_NetWorkSet::chinese()
{
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral(":/language/cn.qm")));
    // Installed before the dialog is built, so the labels compared below already get their texts
    // from the catalogue.
    QCoreApplication::installTranslator(&catalogue);

    TipRecorder tips;
    {
        NetWorkSet dialog(withAddress(fixedCard(), QString(), QString(), QString()));
        QCOMPARE(child<QLabel>(dialog, "title_label")->text(), QStringLiteral("网络配置"));
        QCOMPARE(child<QRadioButton>(dialog, "dynamicIPButton")->text(), QStringLiteral("自动获得IP地址"));
        QCOMPARE(child<QRadioButton>(dialog, "staticIPButton")->text(), QStringLiteral("使用下面的固定IP地址"));
        QCOMPARE(child<QLabel>(dialog, "label")->text(), QStringLiteral("IP地址："));
        QCOMPARE(child<QLabel>(dialog, "label_2")->text(), QStringLiteral("子网掩码："));
        QCOMPARE(child<QLabel>(dialog, "label_3")->text(), QStringLiteral("默认网关："));
        QCOMPARE(child<QPushButton>(dialog, "quitButton")->text(), QStringLiteral("取消"));
        QCOMPARE(child<QPushButton>(dialog, "okButton")->text(), QStringLiteral("确定"));

        const Octets ip = octets(dialog, QStringLiteral("iplineEdit"));
        const Octets mask = octets(dialog, QStringLiteral("masklineEdit"));
        // The 0 is reported and replaced by 223; the 999 on the next line is reported and replaced
        // by 255. This makes the address non-empty, so the OK below gets as far as the missing
        // mask.
        QTest::keyClick(ip[0], '0');
        QTest::keyClicks(ip[1], QStringLiteral("999"));
        click(dialog, "okButton"); // no mask yet
        QTest::keyClick(mask[0], '0');
        // Three presses remove the 223 that replaced the 0. The rests 22 and 2 are in range and
        // the empty octet is not judged, so no further message is recorded.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(ip[0], Qt::Key_Backspace);
        QTest::keyClicks(ip[0], QStringLiteral("127"));
        // Overwrites the 255 that replaced the typed 0 and gives a mask with a gap, which the
        // second OK reports as the last message.
        put(mask, QStringLiteral("255.0.255.0"));
        click(dialog, "okButton");

        // In the order the steps above cause them, so moving a step means moving its line here.
        const QStringList expected{
            QStringLiteral("0 不是有效值，请输入1到223之间的数值！"),
            QStringLiteral("999 不是有效值，请输入1到255之间的数值！"),
            QStringLiteral("请输入子网掩码！"),
            QStringLiteral("0 不是有效值，请输入0到255之间的数值！"),
            QStringLiteral("以127开头的地址无效，因为它们保留用作环回地址。请输入1到223之间的数值！"),
            QStringLiteral("您输入的子网掩码无效，子网掩码必须是连续的。请输入有效的子网掩码"),
        };
        QCOMPARE(tips.messages, expected);
        QCOMPARE(tips.titles, QStringList(expected.size(), QStringLiteral("提示")));
    }
    // The dialog is gone by now, because the inner block has ended. The tests that follow compare
    // English texts and need the catalogue removed.
    QCoreApplication::removeTranslator(&catalogue);
}

void tst_NetWorkSet::askBox()
{
    // The real question box: OK and No, No the default, so Enter and Escape
    // both keep the dialog open.
    struct Step
    {
        int key;          // 0: click OK instead
        bool expected;
    };
    for (const Step step : {Step{Qt::Key_Return, false}, Step{Qt::Key_Escape, false}, Step{0, true}}) {
        // Cleared only once a visible box was found, so a run without a box cannot pass unnoticed.
        QString failure = QStringLiteral("no box");
        // ask() blocks until the box is answered, so the answer is scheduled beforehand and runs
        // inside the box's own event loop.
        QTimer::singleShot(0, this, [&] {
            QMessageBox *box = shownMessageBox();
            if (box == nullptr)
                return;
            failure.clear();
            if (box->text() != OtherNetwork || box->windowTitle() != QLatin1String("Tip"))
                failure = QStringLiteral("wrong texts");
            else if (box->defaultButton() != box->button(QMessageBox::No) || box->button(QMessageBox::Ok) == nullptr
                     || box->buttons().size() != 2)
                failure = QStringLiteral("wrong buttons");
            // The box is answered even when its texts or buttons were wrong; otherwise ask() would
            // not return and the failure could not be reported.
            if (step.key != 0)
                QTest::keyClick(box, Qt::Key(step.key));
            else
                box->button(QMessageBox::Ok)->click();
        });
        // Does not return before the timer's function has answered the box, so failure already
        // holds its finding on the next line.
        QCOMPARE(TipBox::ask(nullptr, QStringLiteral("Tip"), OtherNetwork), step.expected);
        QCOMPARE(failure, QString());
    }

    // The question before a send: "Send anyway" and "Cancel", Cancel the
    // default and Escape's.
    for (const Step step : {Step{Qt::Key_Return, false}, Step{Qt::Key_Escape, false}, Step{0, true}}) {
        QString failure = QStringLiteral("no box");
        QTimer::singleShot(0, this, [&] {
            QMessageBox *box = shownMessageBox();
            if (box == nullptr)
                return;
            failure.clear();
            QStringList texts;
            // These buttons are recognised by their texts. They are sorted first so that the order
            // in which the box lists them does not matter: "Cancel" comes before "Send anyway".
            for (const QAbstractButton *button : box->buttons())
                texts.append(button->text());
            texts.sort();
            QAbstractButton *cancel = box->defaultButton();
            if (box->text() != OtherNetwork)
                failure = QStringLiteral("wrong text");
            else if (texts != QStringList{QStringLiteral("Cancel"), QStringLiteral("Send anyway")} || cancel == nullptr
                     || cancel->text() != QLatin1String("Cancel") || box->escapeButton() != cancel)
                failure = QStringLiteral("wrong buttons: ") + texts.join(u',');
            if (step.key != 0) {
                QTest::keyClick(box, Qt::Key(step.key));
            } else {
                // Clicks whatever is not Cancel; with the two buttons expected above that is "Send
                // anyway".
                for (QAbstractButton *button : box->buttons()) {
                    if (button != cancel)
                        button->click();
                }
            }
        });
        QCOMPARE(TipBox::askToSend(nullptr, QStringLiteral("Tip"), OtherNetwork), step.expected);
        QCOMPARE(failure, QString());
    }

    // With only the message handler installed a question is shown there and
    // answered No.
    QStringList shownTexts;
    // Refers to the local list, so the handler has to be taken out before this function ends.
    TipBox::setHandlerForTesting([&](const QString &, const QString &text) { shownTexts << text; });
    QVERIFY(!TipBox::ask(nullptr, QStringLiteral("Tip"), OtherNetwork));
    TipBox::setHandlerForTesting({});
    QCOMPARE(shownTexts, QStringList{OtherNetwork});
}

// A Tip opens over the middle of the dialog that raised it, wherever the
// dialog stands, not in a corner of the screen.
void tst_NetWorkSet::tipCentredOverItsDialog()
{
    NetWorkSet dialog(fixedCard());
    QVERIFY(activate(dialog));
    // Well away from the corner of the screen, so a box placed there by default would be clearly
    // off the dialog's centre.
    dialog.move(dialog.screen()->availableGeometry().topLeft() + QPoint(300, 200));
    QCoreApplication::processEvents();
    // Taken after the move was processed. The dialog has no window frame, so its client area is
    // its whole outline.
    const QRect owner(dialog.mapToGlobal(QPoint(0, 0)), dialog.size());

    // Emptied mask: "Input lost subnet mask!", the real box this time.
    for (QIpAddressEditItem *item : octets(dialog, QStringLiteral("masklineEdit")))
        item->clear();
    QRect box;
    QString text;
    // No recorder is installed here, so OK opens the real box and mouseClick does not return until
    // it is closed. A timer polls every 10 ms from within the box's event loop.
    QTimer watcher;
    watcher.setInterval(10);
    connect(&watcher, &QTimer::timeout, &watcher, [&] {
        auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (shown == nullptr || !shown->isVisible())
            return;
        // Stopped first, so that the timer cannot fire again; the geometry is then read while the
        // box is still on the screen, and accept() lets the click return.
        watcher.stop();
        box = shown->frameGeometry();
        text = shown->text();
        shown->accept();
    });
    watcher.start();
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("okButton")), Qt::LeftButton);

    // Also shows that the watcher met the box at all; text would still be empty otherwise.
    QCOMPARE(text, QStringLiteral("Input lost subnet mask!"));
    // The horizontal and vertical distances together may be 4 pixels, which leaves room for the
    // rounding of centres to whole pixels.
    QVERIFY2((box.center() - owner.center()).manhattanLength() <= 4,
             qPrintable(QStringLiteral("box centre %1,%2, dialog centre %3,%4")
                            .arg(box.center().x()).arg(box.center().y())
                            .arg(owner.center().x()).arg(owner.center().y())));
}

// Provides main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_NetWorkSet)

#include "tst_networkset.moc"
