// The factory settings dialog: serial number, MAC and restore as the operator
// drives them, and the cloud row against netkite-cardsim's web server on
// loopback (card 127.0.0.70).

#include "cardsimprocess.h"
#include "protocol/deviceinfo.h"
#include "session/card.h"
#include "session/changelog.h"
#include "ui/projectsetdialog.h"
#include "ui/tipbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Passed to the simulator as its first address and to the dialog as the card's, so both ends meet.
// The expected log line in setStoresTheValue() spells out this address and the port below, so a
// change here has to be made there too.
const QString CardIp = QStringLiteral("127.0.0.70");
// The first card's cloud serial number with the simulator's default prefix.
const QString CardCloudSerial = QStringLiteral("CS000001");
constexpr quint16 WebPort = 18080;
// In milliseconds, and per wait: a test with several waits can take a multiple of it before it
// fails.
constexpr int Timeout = 10000;

// One request as the simulator recorded it.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;
    QByteArray headers; // "name: value\n" lines
    QByteArray body;

    // Returns every value of the header, not just the first, so a header sent twice gives two
    // entries and fails a comparison with a one-element list. The name is matched without regard
    // to case, as HTTP requires.
    QList<QByteArray> header(const QByteArray &name) const
    {
        QList<QByteArray> values;
        for (const QByteArray &line : headers.split('\n')) {
            // The text after the last newline is empty and gives -1 here; the check for a colon
            // past position 0 drops it, along with any line that has no name.
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                values.append(line.mid(colon + 1).trimmed());
        }
        return values;
    }
};

// One call of the handler that initTestCase() installs in TipBox.
struct Tip
{
    QString title;
    QString text;
};

// The emitted MACs as text.
QStringList macsOf(const QSignalSpy &spy)
{
    // The whole list is compared by the callers, so a missing, repeated or reordered signal fails
    // as surely as a wrong address. The text form is lower case with dashes, such as
    // a0-b1-c2-d3-e4-f5.
    QStringList macs;
    for (const QList<QVariant> &arguments : spy)
        macs.append(Card::macText(arguments.at(0).value<quint64>()));
    return macs;
}

// Port 0 is for tests that do not need the cloud row: the dialog's query then fails by itself and
// no simulator has to run. The MAC and serial number given here are also what setStoresTheValue()
// expects to find in the change log.
DeviceInfo cardInfo(quint32 webPort = WebPort)
{
    DeviceInfo info;
    info.mac = QStringLiteral("02-4e-4b-00-00-01");
    info.serialNo = QStringLiteral("NK000001");
    info.ip = CardIp;
    info.webPort = webPort;
    info.source = 2;
    // Kind 1 takes serial numbers of up to 64 characters, kind 0 at most 20; serialNumber()
    // overrides it for the rows about the short field.
    info.serialKind = 1;
    return info;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function and data row, and a slot
// named with _data fills the table for the slot of the same name without it. A test usually starts
// a card if it needs one, opens the dialog, waits for the first reply, acts through the widgets,
// and then checks signals, tips, the simulator's dump and the change log.
class tst_ProjectSetDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void form();
    void serialNumber_data();
    void serialNumber();
    void macAddress_data();
    void macAddress();
    void recovery_data();
    void recovery();
    void enterDoesOnlyItsRow_data();
    void enterDoesOnlyItsRow();

    void cloudQuery_data();
    void cloudQuery();
    void refreshClearsAndAsksAgain();
    void refreshAfterTheCardComesBack();
    void replyAfterCloseIsIgnored();
    void silentCardLeavesTheDialogUsable();
    void setStoresTheValue_data();
    void setStoresTheValue();
    void setRefused_data();
    void setRefused();
    void setFailure_data();
    void setFailure();

private:
    void startCard(const QStringList &extraArguments = {});
    void stopCard();
    // An empty method selects every request, so a count without an argument also catches ones the
    // test did not expect.
    QList<HttpRequest> requests(const QByteArray &method = {}) const;
    // Builds and shows the dialog; replies are counted from here on.
    void openDialog(const DeviceInfo &info = cardInfo(), bool waitForWindow = true);
    // The count is the total since openDialog(), not the number still to come: the query made on
    // opening is reply 1, and the next refresh or set is reply 2.
    void awaitReplies(int count);
    void expectRow(const QString &text, bool enabled);

    // Ends the whole run when the name is not found, because QVERIFY returns without a value and
    // so cannot be used in a function that returns a pointer. The names are the widgets' object
    // names, so renaming one in the dialog has to be followed here.
    template <typename T>
    T *widget(const char *name) const
    {
        T *child = dialog->findChild<T *>(QLatin1String(name));
        if (child == nullptr)
            qFatal("no widget %s", name);
        return child;
    }
    void click(const char *button) { QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton); }
    // Replaces the editor's whole text with keystrokes (text outside
    // Latin-1 arrives as from an input method).
    void retype(const char *editor, const QString &text);
    // A refused value: the sentence in a Tip, the dialog open, the editor
    // focused with its text as typed and selected.
    void expectRefused(const char *editor, const QString &entry, const QString &tip);

    QTemporaryDir tempDir;
    QString dumpPath;
    // Null while no simulator is running; stopCard() relies on that.
    std::unique_ptr<CardSimProcess> card;
    // Each test's own: the dialog writes its cloud serial number sets here.
    std::unique_ptr<ChangeLog> changes;
    // Holds a plain pointer to the change log above. Members are destroyed in reverse order, so
    // with this declaration order the dialog goes before the log it may still write to.
    std::unique_ptr<ProjectSetDialog> dialog;
    // Watches the network manager found inside the current dialog, so it is made anew with each
    // dialog.
    std::unique_ptr<QSignalSpy> replies;
    // Emptied only by init(), so a size check covers everything shown since the test began, not
    // just the last click.
    QList<Tip> tips;
};

void tst_ProjectSetDialog::initTestCase()
{
    QVERIFY(tempDir.isValid());
    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_CARDSIM_PATH)).isExecutable(), NETKITE_CARDSIM_PATH);
    // The debug messages have to be switched on because ignoreMessage() does more than hide a
    // message: a test that announces one fails if it never appears.
    QLoggingCategory::setFilterRules(QStringLiteral("netkite.ui.debug=true"));
    // The handler collects tips in the list, where the tests can count them and compare their
    // text.
    TipBox::setHandlerForTesting([this](const QString &title, const QString &text) { tips.append({title, text}); });
}

void tst_ProjectSetDialog::cleanupTestCase()
{
    // The handler captures this object, so it must not stay installed once the object is gone.
    TipBox::setHandlerForTesting({});
}

void tst_ProjectSetDialog::init()
{
    tips.clear();
    // One dump per test function and data row, so requests() never counts those of another row.
    // The tag is hashed because tags contain blanks and commas, as in "MAC address, last group
    // blank"; a test without data has no tag and hashes the empty string.
    dumpPath = tempDir.filePath(QStringLiteral("%1-%2.dump")
                                    .arg(QLatin1String(QTest::currentTestFunction()),
                                         QString::number(qHash(QLatin1String(QTest::currentDataTag())))));
    QFile::remove(dumpPath);
    // The log that this replaces has no user left: cleanup() has already destroyed the dialog that
    // pointed to it.
    changes = std::make_unique<ChangeLog>(dumpPath + QStringLiteral(".log"), ChangeLogEntry::Program::Window,
                                          QStringLiteral("1.0"));
    QFile::remove(changes->filePath());
}

// Also runs after a failed test, so each step has to cope with things that were never created. The
// dialog goes before the card is stopped, so it does not see its connections break, and before
// init() replaces the change log.
void tst_ProjectSetDialog::cleanup()
{
    replies.reset();
    dialog.reset();
    stopCard();
}

void tst_ProjectSetDialog::startCard(const QStringList &extraArguments)
{
    const QStringList arguments = QStringList{
        QStringLiteral("--no-udp"), QStringLiteral("--http"), QStringLiteral("--first-ip"), CardIp,
        QStringLiteral("--web-port"), QString::number(WebPort), QStringLiteral("--dump"), dumpPath,
        // Ends it even if this test dies before its cleanup.
        QStringLiteral("--duration"), QStringLiteral("120")} + extraArguments;

    // A simulator of another run may still hold the web port: bounded retries.
    card = std::make_unique<CardSimProcess>(1);
    // A failed check returns from this helper only, not from the test that called it. That is why
    // callers look at currentTestFailed() right after startCard() and leave, rather than wait for
    // replies that cannot come.
    QVERIFY2(card->start(arguments, Timeout), qPrintable(card->failure()));
}

void tst_ProjectSetDialog::stopCard()
{
    // Lets cleanup() call this for tests that never started a card, and setFailure() stop the card
    // early.
    if (!card)
        return;
    // Taken out of the member first, so that card is null even if a check below returns early; the
    // local pointer then disposes of the process in every case.
    const std::unique_ptr<CardSimProcess> simulator = std::move(card);
    QVERIFY2(simulator->stop(Timeout), "netkite-cardsim did not end on SIGTERM");
    // A simulator that crashed or reported an error fails the test too, even if the dialog behaved
    // as expected.
    QCOMPARE(simulator->process()->exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator->process()->exitCode(), 0);
}

// Reads the whole dump again on every call, so it can be polled by QTRY_COMPARE_WITH_TIMEOUT while
// the simulator is still writing.
QList<HttpRequest> tst_ProjectSetDialog::requests(const QByteArray &method) const
{
    QFile file(dumpPath);
    // No dump means no requests. Tests that run without a card depend on this when they expect
    // zero POSTs.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<HttpRequest> result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A request line has seven fields separated by single blanks: "http" first, the method at
        // index 3, the target at 4, then headers and body in hex. Everything else is skipped,
        // including the empty piece after the last newline.
        if (parts.size() != 7 || parts[0] != "http" || (!method.isEmpty() && parts[3] != method))
            continue;
        // A lone dash stands for an empty field, which keeps the number of fields at seven for a
        // request without a body.
        const auto unhex = [](const QByteArray &field) { return field == "-" ? QByteArray() : QByteArray::fromHex(field); };
        result.append({parts[3], parts[4], unhex(parts[5]), unhex(parts[6])});
    }
    return result;
}

void tst_ProjectSetDialog::openDialog(const DeviceInfo &info, bool waitForWindow)
{
    dialog = std::make_unique<ProjectSetDialog>(info);
    dialog->setChangeLog(changes.get());
    // The dialog's own manager is looked up among its children, since its finished signal reports
    // every reply, whether to a query or to a set.
    auto *manager = dialog->findChild<QNetworkAccessManager *>();
    QVERIFY(manager != nullptr);
    // Connected after the dialog's own handler, so a recorded reply has been
    // handled already.
    replies = std::make_unique<QSignalSpy>(manager, &QNetworkAccessManager::finished);
    dialog->show();
    // Waiting for activation matters for tests that check focus: QApplication::focusWidget() is
    // null while no window of the program is active. Both waits also run the event loop, so a test
    // that has to act before a reply can arrive passes false.
    if (waitForWindow) {
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    }
}

void tst_ProjectSetDialog::awaitReplies(int count)
{
    QTRY_COMPARE_WITH_TIMEOUT(replies->count(), count, Timeout);
}

void tst_ProjectSetDialog::expectRow(const QString &text, bool enabled)
{
    QCOMPARE(widget<QLineEdit>("le_cloudSN")->text(), text);
    QCOMPARE(widget<QLineEdit>("le_cloudSN")->isEnabled(), enabled);
    QCOMPARE(widget<QPushButton>("btnSetCloud")->isEnabled(), enabled);
    // Refresh has to be available in every state of the row, as it is the way out of a failed or
    // unanswered query.
    QVERIFY(widget<QPushButton>("btnRefreshCloud")->isEnabled());
}

// Clears the editor by select all and Delete, then goes to the start, because in a field with an
// input mask typing begins at the cursor. With an empty text nothing is typed and the editor stays
// cleared.
void tst_ProjectSetDialog::retype(const char *editor, const QString &text)
{
    auto *edit = widget<QLineEdit>(editor);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Home);
    // One character above U+00FF sends the whole text as a single commit: "NK卡01" holds U+5361, so
    // its Latin-1 letters do not arrive as keystrokes either. An empty text counts as Latin-1.
    const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xff; });
    if (latin1) {
        QTest::keyClicks(edit, text);
    } else {
        QInputMethodEvent composed;
        composed.setCommitString(text);
        QCoreApplication::sendEvent(edit, &composed);
    }
}

void tst_ProjectSetDialog::expectRefused(const char *editor, const QString &entry, const QString &tip)
{
    // Exactly one tip, so a refusal that is reported twice fails as well.
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.at(0).title, QStringLiteral("Tip"));
    QCOMPARE(tips.at(0).text, tip);
    QVERIFY(dialog->isVisible());
    auto *edit = widget<QLineEdit>(editor);
    QCOMPARE(QApplication::focusWidget(), edit);
    // For a field with an input mask, text() leaves out the blanks that displayText() keeps. With
    // the last MAC group erased it ends in a dash, while the display ends in a dash and two
    // blanks.
    QCOMPARE(edit->text(), entry);
    // All of it, the input mask's blanks included.
    QCOMPARE(edit->selectedText(), edit->displayText());
}

void tst_ProjectSetDialog::form()
{
    // No card behind port 0: the query fails and leaves the row unavailable,
    // with the failure in the diagnostics.
    QTest::ignoreMessage(QtDebugMsg, "finishedSlot errors here");
    // Code 1 is Qt's ConnectionRefusedError. All three messages have to appear for the test to
    // pass.
    QTest::ignoreMessage(QtDebugMsg, "found error .... code: 1\n");
    QTest::ignoreMessage(QtDebugMsg, "Connection refused");
    DeviceInfo info = cardInfo(0);
    openDialog(info);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Factory Setting"));
    QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(dialog->minimumWidth() >= 530 && dialog->minimumHeight() >= 240);
    QCOMPARE(widget<QLabel>("ipAddr")->text(), info.ip);
    QCOMPARE(widget<QLabel>("macAddr")->text(), info.mac);
    QCOMPARE(widget<QLineEdit>("serialNumEdit")->text(), info.serialNo);
    // The limit of the longer kind of serial number. The editor has it for both kinds, so the 20
    // characters of the short kind are checked only when the button is clicked.
    QCOMPARE(widget<QLineEdit>("serialNumEdit")->maxLength(), 64);
    QVERIFY(widget<QLineEdit>("serialNumEdit")->width() >= 280);
    QCOMPARE(widget<QLineEdit>("maclineEdit")->text(), info.mac);
    // The blank after ";" is the default one, which Qt leaves out here.
    QCOMPARE(widget<QLineEdit>("maclineEdit")->inputMask(), QStringLiteral("HH-HH-HH-HH-HH-HH"));
    QVERIFY(widget<QLineEdit>("le_cloudSN")->height() >= 25);
    // Counted in characters, while the card's limit is 99 bytes of UTF-8; setRefused() covers a
    // text that fits the first but not the second.
    QCOMPARE(widget<QLineEdit>("le_cloudSN")->maxLength(), 99);
    // Waiting: the query is out, nothing to show or set yet.
    expectRow(QString(), false);
    awaitReplies(1);
    expectRow(QString(), false);
    QVERIFY(tips.isEmpty());
    QVERIFY(dialog->isVisible());
}

void tst_ProjectSetDialog::serialNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("serialKind");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("tip");   // empty: taken, and the dialog closes

    const QString sixtyFour(64, QLatin1Char('7'));
    QTest::newRow("two characters") << QStringLiteral("AB") << 1 << QStringList{QStringLiteral("AB")} << QString();
    QTest::newRow("64 characters") << sixtyFour << 1 << QStringList{sixtyFour} << QString();
    // 68 keystrokes reach the editor, its maximum length drops the four of "OVER", and the 64 that
    // remain are sent without a tip.
    QTest::newRow("typing stops at 64")
        << QString(64, QLatin1Char('z')) + QStringLiteral("OVER") << 1 << QStringList{QString(64, QLatin1Char('z'))}
        << QString();
    QTest::newRow("20 characters to the short field")
        << QString(20, QLatin1Char('s')) << 0 << QStringList{QString(20, QLatin1Char('s'))} << QString();
    // Together with the row above it this brackets the limit: 20 characters are taken, while 30
    // fit the editor but are refused on the click.
    QTest::newRow("30 characters to the short field")
        << QString(30, QLatin1Char('s')) << 0 << QStringList()
        << QStringLiteral("invalid serial number: the card keeps at most 20 characters");
    QTest::newRow("outside Latin-1")
        << QStringLiteral("NK卡01") << 1 << QStringList()
        << QStringLiteral("invalid serial number: expected 1 to 64 printable Latin-1 characters; the card cannot "
                          "store the others");
    QTest::newRow("empty") << QString() << 1 << QStringList()
                           << QStringLiteral("invalid serial number: it is empty; expected 1 to 64 printable Latin-1 "
                                             "characters");
}

void tst_ProjectSetDialog::serialNumber()
{
    QFETCH(QString, typed);
    QFETCH(int, serialKind);
    QFETCH(QStringList, sent);
    QFETCH(QString, tip);

    DeviceInfo info = cardInfo(0);
    info.serialKind = serialKind;
    openDialog(info);
    QSignalSpy serials(dialog.get(), &ProjectSetDialog::sigSetSerialNo);
    QSignalSpy macs(dialog.get(), &ProjectSetDialog::sigSetMac);
    QSignalSpy restores(dialog.get(), &ProjectSetDialog::sigSetRecovery);
    retype("serialNumEdit", typed);
    // Read back before the click, because the editor may hold less than was typed; a refusal must
    // leave exactly this text in place.
    const QString entry = widget<QLineEdit>("serialNumEdit")->text();
    click("serialNumOKButton");

    QStringList emitted;
    for (const QList<QVariant> &arguments : std::as_const(serials))
        emitted.append(arguments.at(0).toString());
    // Comparing the whole list checks value and number at once: one emission when the entry is
    // taken, none when it is refused.
    QCOMPARE(emitted, sent);
    QCOMPARE(macs.count(), 0);
    QCOMPARE(restores.count(), 0);
    if (!tip.isEmpty()) {
        expectRefused("serialNumEdit", entry, tip);
        return;
    }
    QVERIFY(tips.isEmpty());
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void tst_ProjectSetDialog::enterDoesOnlyItsRow_data()
{
    QTest::addColumn<QByteArray>("editor");
    QTest::addColumn<QString>("typed");       // over the whole entry, when not empty
    QTest::addColumn<QList<int>>("keys");     // pressed after End, before Enter
    QTest::addColumn<QStringList>("serials");
    QTest::addColumn<QStringList>("macs");
    QTest::addColumn<int>("posts");
    QTest::addColumn<bool>("closed");

    QTest::newRow("serial number") << QByteArray("serialNumEdit") << QStringLiteral("NK-ENTER") << QList<int>()
                                   << QStringList{QStringLiteral("NK-ENTER")} << QStringList() << 0 << true;
    QTest::newRow("MAC address") << QByteArray("maclineEdit") << QStringLiteral("a0b1c2d3e4f5") << QList<int>()
                                 << QStringList() << QStringList{QStringLiteral("a0-b1-c2-d3-e4-f5")} << 0 << true;
    // Two presses of Backspace erase the digits of the last group. QLineEdit emits returnPressed()
    // only if the entry satisfies its mask, which this one does not, so the row checks that Enter
    // still brings up the tip.
    QTest::newRow("MAC address, last group blank")
        << QByteArray("maclineEdit") << QString() << QList<int>{Qt::Key_Backspace, Qt::Key_Backspace}
        << QStringList() << QStringList() << 0 << false;
    QTest::newRow("cloud serial number") << QByteArray("le_cloudSN") << QStringLiteral("CN-ENTER") << QList<int>()
                                         << QStringList() << QStringList() << 1 << true;
}

// Enter in a row's editor does that row's action and never another row's:
// no button of the dialog is a default button.
void tst_ProjectSetDialog::enterDoesOnlyItsRow()
{
    QFETCH(QByteArray, editor);
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, serials);
    QFETCH(QStringList, macs);
    QFETCH(int, posts);
    QFETCH(bool, closed);

    // Only the cloud row needs a card: its editor stays disabled until a query has succeeded. The
    // other rows use port 0 and no simulator.
    const bool cloud = editor == "le_cloudSN";
    if (cloud) {
        startCard({QStringLiteral("--cloud-reply"), QStringLiteral("normal")});
        if (QTest::currentTestFailed())
            return;
        openDialog();
        awaitReplies(1);
    } else {
        openDialog(cardInfo(0));
    }
    // A push button in a QDialog is an auto-default button unless told otherwise, and Enter in an
    // editor would then press one of them, possibly in another row.
    for (auto *button : dialog->findChildren<QPushButton *>())
        QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
    QSignalSpy serialSpy(dialog.get(), &ProjectSetDialog::sigSetSerialNo);
    QSignalSpy macSpy(dialog.get(), &ProjectSetDialog::sigSetMac);
    QSignalSpy restores(dialog.get(), &ProjectSetDialog::sigSetRecovery);

    auto *edit = widget<QLineEdit>(editor.constData());
    if (!typed.isEmpty())
        retype(editor.constData(), typed);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    for (int key : std::as_const(keys))
        QTest::keyClick(edit, Qt::Key(key));
    QTest::keyClick(edit, Qt::Key_Return);
    // Reply 1 was the query on opening, so the second is the answer to the POST. The dialog closes
    // and the dump is complete only after it.
    if (cloud)
        awaitReplies(2);

    QStringList emittedSerials;
    for (const QList<QVariant> &arguments : std::as_const(serialSpy))
        emittedSerials.append(arguments.at(0).toString());
    QCOMPARE(emittedSerials, serials);
    QCOMPARE(macsOf(macSpy), macs);
    QCOMPARE(restores.count(), 0);
    QCOMPARE(requests("POST").size(), posts);
    // The value can be compared as typed because "CN-ENTER" has no character that form encoding
    // changes.
    if (posts > 0)
        QCOMPARE(requests("POST").first().body, QByteArray("cloud_sn=") + typed.toLatin1());
    QCOMPARE(!dialog->isVisible(), closed);
    // In every row the outcome is one of two: closed without a tip, or still open with exactly
    // one.
    QCOMPARE(tips.size(), closed ? 0 : 1);
}

void tst_ProjectSetDialog::macAddress_data()
{
    QTest::addColumn<QList<int>>("keys"); // pressed after End; 0 means none
    QTest::addColumn<QString>("typed");   // typed from the start over the whole entry, when not empty
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("tip");     // empty: the dialog closes

    const QString groups =
        QStringLiteral("MAC set is incorrect, please fill in all six groups of two hexadecimal digits!");
    const QString notACard = QStringLiteral("new MAC %1 is not a card's address: it must be unicast and not all zero");
    // An untouched entry closes the dialog quietly and sends nothing. The next row names the same
    // address but in other letters than those shown, and that is answered with a tip.
    QTest::newRow("unchanged") << QList<int>() << QString() << QStringList() << QString();
    QTest::newRow("same MAC in capitals") << QList<int>() << QStringLiteral("024E4B000001") << QStringList()
                                          << QStringLiteral("new MAC 02-4e-4b-00-00-01 is the card's MAC already");
    QTest::newRow("new MAC") << QList<int>() << QStringLiteral("a0b1c2d3e4f5")
                             << QStringList{QStringLiteral("a0-b1-c2-d3-e4-f5")} << QString();
    QTest::newRow("last group blank") << QList<int>{Qt::Key_Backspace, Qt::Key_Backspace} << QString()
                                      << QStringList() << groups;
    // Backspace after End removes the 1 from the last group 01. The single 0 that is left is read
    // as the value 0 and sent as 00.
    QTest::newRow("one digit in the last group") << QList<int>{Qt::Key_Backspace} << QString()
                                                 << QStringList{QStringLiteral("02-4e-4b-00-00-00")} << QString();
    // The blank only makes the entry non-empty, so that macAddress() takes the branch that clears
    // the editor; it is trimmed there and nothing gets typed.
    QTest::newRow("everything blank") << QList<int>() << QStringLiteral(" ") << QStringList() << groups;
    // The lowest bit of the first byte marks a group address: 01 has it set, and so does the ff of
    // the broadcast row.
    QTest::newRow("multicast") << QList<int>() << QStringLiteral("01005e000001") << QStringList()
                               << notACard.arg(QStringLiteral("01-00-5e-00-00-01"));
    QTest::newRow("broadcast") << QList<int>() << QStringLiteral("ffffffffffff") << QStringList()
                               << notACard.arg(QStringLiteral("ff-ff-ff-ff-ff-ff"));
    QTest::newRow("all zero") << QList<int>() << QStringLiteral("000000000000") << QStringList()
                              << notACard.arg(QStringLiteral("00-00-00-00-00-00"));
}

void tst_ProjectSetDialog::macAddress()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, typed);
    QFETCH(QStringList, sent);
    QFETCH(QString, tip);

    openDialog(cardInfo(0));
    QSignalSpy macs(dialog.get(), &ProjectSetDialog::sigSetMac);
    QSignalSpy serials(dialog.get(), &ProjectSetDialog::sigSetSerialNo);
    auto *edit = widget<QLineEdit>("maclineEdit");
    if (!typed.isEmpty()) {
        retype("maclineEdit", typed.trimmed());
    } else {
        // The existing entry is edited in place here, since retype() would clear the digits that
        // the Backspace rows want to keep.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End);
        for (int key : keys)
            QTest::keyClick(edit, Qt::Key(key));
    }
    const QString entry = edit->text();
    click("macOKButton");

    QCOMPARE(macsOf(macs), sent);
    QCOMPARE(serials.count(), 0);
    if (!tip.isEmpty()) {
        expectRefused("maclineEdit", entry, tip);
        return;
    }
    QVERIFY(tips.isEmpty());
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void tst_ProjectSetDialog::recovery_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << true;
    QTest::newRow("not ticked") << false;
}

void tst_ProjectSetDialog::recovery()
{
    QFETCH(bool, ticked);

    openDialog(cardInfo(0));
    QSignalSpy restores(dialog.get(), &ProjectSetDialog::sigSetRecovery);
    QSignalSpy serials(dialog.get(), &ProjectSetDialog::sigSetSerialNo);
    QSignalSpy macs(dialog.get(), &ProjectSetDialog::sigSetMac);
    auto *box = widget<QCheckBox>("recoverycheckBox");
    QVERIFY(!box->isChecked());
    // Aimed near the left edge, where the tick box is: only the box and its label react to a
    // click, and the centre of a wide widget can lie beyond both.
    if (ticked)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QCOMPARE(box->isChecked(), ticked);
    click("recoveryOKButton");

    // Without the tick, the button still closes the dialog as accepted but asks for no restore.
    QCOMPARE(restores.count(), ticked ? 1 : 0);
    QCOMPARE(serials.count() + macs.count(), 0);
    QVERIFY(tips.isEmpty());
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void tst_ProjectSetDialog::cloudQuery_data()
{
    QTest::addColumn<QStringList>("cardArguments");
    QTest::addColumn<quint32>("webPort");
    QTest::addColumn<QString>("shown");

    // The simulator adds six digits to the prefix, as in CS000001, so 144 letters give 150
    // characters. The first 99 of those are all letters, which is what the editor should show.
    const QString longPrefix(144, QLatin1Char('L'));
    QTest::newRow("good") << QStringList() << quint32(WebPort) << CardCloudSerial;
    QTest::newRow("capitalised") << QStringList{QStringLiteral("--cloud-reply"), QStringLiteral("capitalised")}
                                 << quint32(WebPort) << CardCloudSerial;
    QTest::newRow("150 characters shown as 99")
        << QStringList{QStringLiteral("--cloud-prefix"), longPrefix} << quint32(WebPort) << QString(99, QLatin1Char('L'));
    // This row and the next two get an answer that holds no usable value. The row then stays empty
    // and disabled, just as if no card had answered, and no tip appears.
    QTest::newRow("not JSON") << QStringList{QStringLiteral("--cloud-reply"), QStringLiteral("not-json")}
                              << quint32(WebPort) << QString();
    QTest::newRow("member missing") << QStringList{QStringLiteral("--cloud-reply"), QStringLiteral("missing")}
                                    << quint32(WebPort) << QString();
    QTest::newRow("HTTP error") << QStringList{QStringLiteral("--cloud-reply"), QStringLiteral("http-error")}
                                << quint32(WebPort) << QString();
    // A simulator runs here as well, so its empty dump shows that the dialog did not fall back to
    // the usual port.
    QTest::newRow("web port 0") << QStringList() << quint32(0) << QString();
}

void tst_ProjectSetDialog::cloudQuery()
{
    QFETCH(QStringList, cardArguments);
    QFETCH(quint32, webPort);
    QFETCH(QString, shown);

    startCard(cardArguments);
    if (QTest::currentTestFailed())
        return;
    openDialog(cardInfo(webPort));
    awaitReplies(1);
    // An empty expected text doubles as the sign that the query failed, in which case editor and
    // Set button must be disabled.
    expectRow(shown, !shown.isEmpty());
    QVERIFY(tips.isEmpty());
    QVERIFY(dialog->isVisible());

    const QList<HttpRequest> sent = requests();
    if (webPort == 0) {
        QVERIFY(sent.isEmpty());
        return;
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).method, QByteArray("GET"));
    QCOMPARE(sent.at(0).target, QByteArray("/CloudSettings"));
    QCOMPARE(sent.at(0).header("User-Agent"), QList<QByteArray>{"settings"});
    QVERIFY(sent.at(0).body.isEmpty());
}

void tst_ProjectSetDialog::refreshClearsAndAsksAgain()
{
    startCard();
    if (QTest::currentTestFailed())
        return;
    openDialog();
    awaitReplies(1);
    expectRow(CardCloudSerial, true);

    retype("le_cloudSN", QStringLiteral("typed but not set"));
    // The text typed before is given up: the refresh clears it, and the card's own value replaces
    // it once reply 2 is in.
    click("btnRefreshCloud");
    // Cleared at once, still enabled, until the card answers.
    expectRow(QString(), true);
    awaitReplies(2);
    expectRow(CardCloudSerial, true);
    QCOMPARE(requests("GET").size(), 2);
}

void tst_ProjectSetDialog::refreshAfterTheCardComesBack()
{
    // Nobody listens yet: the query is refused and the row is unavailable.
    openDialog();
    // A refused connection finishes its reply too, so it counts as reply 1 and the refresh further
    // down as reply 2.
    awaitReplies(1);
    expectRow(QString(), false);

    startCard();
    if (QTest::currentTestFailed())
        return;
    click("btnRefreshCloud");
    awaitReplies(2);
    expectRow(CardCloudSerial, true);
}

void tst_ProjectSetDialog::replyAfterCloseIsIgnored()
{
    startCard();
    if (QTest::currentTestFailed())
        return;
    // Closed before the event loop runs, so before the card's answer is in.
    openDialog(cardInfo(), false);
    // Closing only hides the dialog here, so its manager lives on and the reply still arrives. The
    // checks after the wait show that it changed nothing in the row.
    dialog->close();
    QVERIFY(!dialog->isVisible());
    awaitReplies(1);
    QCOMPARE(widget<QLineEdit>("le_cloudSN")->text(), QString());
    QVERIFY(!widget<QPushButton>("btnSetCloud")->isEnabled());
}

void tst_ProjectSetDialog::silentCardLeavesTheDialogUsable()
{
    startCard({QStringLiteral("--cloud-reply"), QStringLiteral("silent")});
    if (QTest::currentTestFailed())
        return;
    openDialog();
    // Waits on the simulator's dump, because a silent card never finishes a reply that could be
    // counted.
    QTRY_COMPARE_WITH_TIMEOUT(requests("GET").size(), 1, Timeout);
    click("btnRefreshCloud");
    QTRY_COMPARE_WITH_TIMEOUT(requests("GET").size(), 2, Timeout);
    // Both queries are outstanding: still waiting, the other rows work.
    QCOMPARE(replies->count(), 0);
    expectRow(QString(), false);
    QSignalSpy restores(dialog.get(), &ProjectSetDialog::sigSetRecovery);
    QTest::mouseClick(widget<QCheckBox>("recoverycheckBox"), Qt::LeftButton, {}, QPoint(8, 8));
    click("recoveryOKButton");
    QCOMPARE(restores.count(), 1);
    QVERIFY(!dialog->isVisible());

    // Destroyed with both requests open; nothing may reach it afterwards.
    replies.reset();
    dialog.reset();
    // Objects released with deleteLater() are otherwise destroyed only when control returns to the
    // event loop. Flushing them here makes a late call into the destroyed dialog happen inside
    // this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QVERIFY(tips.isEmpty());
}

void tst_ProjectSetDialog::setStoresTheValue_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("ABC") << QStringLiteral("normal") << QStringLiteral("ABC") << QByteArray("cloud_sn=ABC");
    // Each of these would change the meaning of a form body if sent as it is: & starts a new
    // field, = splits name from value, + is read as a blank and % starts an escape. The blank
    // itself is expected as %20.
    QTest::newRow("form characters")
        << QStringLiteral("normal") << QStringLiteral("a&b=c d+e%") << QByteArray("cloud_sn=a%26b%3Dc%20d%2Be%25");
    QTest::newRow("capitalised reply") << QStringLiteral("capitalised") << QStringLiteral("CN-42")
                                       << QByteArray("cloud_sn=CN-42");
}

void tst_ProjectSetDialog::setStoresTheValue()
{
    QFETCH(QString, mode);
    QFETCH(QString, value);
    QFETCH(QByteArray, body);

    startCard({QStringLiteral("--cloud-reply"), mode});
    if (QTest::currentTestFailed())
        return;
    openDialog();
    awaitReplies(1);
    expectRow(CardCloudSerial, true);

    // Operation 4 is Qt's PostOperation, so this line must come from the set and not from the
    // query before it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                         "^Operation:4 url:\"http://127\\.0\\.0\\.70:18080/CloudSettings\" result:0$")));
    // The form's content type is the dialog's own, not the toolkit's fallback.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("content-type missing")));
    retype("le_cloudSN", value);
    click("btnSetCloud");
    awaitReplies(2);
    QVERIFY(tips.isEmpty());
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    const QList<HttpRequest> posts = requests("POST");
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.at(0).target, QByteArray("/CloudSettings"));
    QCOMPARE(posts.at(0).body, body);
    QCOMPARE(posts.at(0).header("User-Agent"), QList<QByteArray>{"settings"});
    // Qt's fallback for a POST without a content type is this same value, so the comparison alone
    // could not tell the two apart; the failOnWarning() above catches the fallback.
    QCOMPARE(posts.at(0).header("Content-Type"), QList<QByteArray>{"application/x-www-form-urlencoded"});

    // On record: the card's value before, the new one, taken.
    const QList<ChangeLogEntry> entries = changes->read();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().what, ChangeLogEntry::What::CloudSerial);
    QCOMPARE(Card::macText(entries.first().mac), cardInfo().mac.toLower());
    QCOMPARE(entries.first().serial, cardInfo().serialNo);
    // The value the card reported when the dialog opened, not the text that was in the editor at
    // the click.
    QCOMPARE(entries.first().before.toString(), CardCloudSerial);
    QCOMPARE(entries.first().after.toString(), value);
    QCOMPARE(entries.first().path, QStringList{QStringLiteral("HTTP")});
    QCOMPARE(entries.first().result, ChangeLogEntry::Result::Confirmed);

    // The card keeps it: the next opening reads it back.
    openDialog();
    // The new dialog has a new spy, so counting starts again at 1.
    awaitReplies(1);
    expectRow(value, true);
}

void tst_ProjectSetDialog::setRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tip");

    QTest::newRow("empty") << QString() << QStringLiteral("invalid cloud platform serial number: it is empty");
    // Three bytes each as UTF-8: 102.
    QTest::newRow("34 Chinese characters")
        << QString(34, QChar(0x4e91))
        << QStringLiteral("invalid cloud platform serial number: the card keeps at most 99 bytes of it as UTF-8");
}

void tst_ProjectSetDialog::setRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, tip);

    startCard();
    if (QTest::currentTestFailed())
        return;
    openDialog();
    awaitReplies(1);
    // The 34 characters pass the editor's limit of 99 characters, so nothing is cut while typing
    // and the size in bytes is checked only on the click.
    retype("le_cloudSN", typed);
    click("btnSetCloud");
    expectRefused("le_cloudSN", typed, tip);
    expectRow(typed, true);

    // A POST sent by the click would have left before this query.
    click("btnRefreshCloud");
    awaitReplies(2);
    QCOMPARE(requests("POST").size(), 0);
    // A value refused before sending never reached the card, so it leaves no entry.
    QVERIFY(changes->read().isEmpty());
}

void tst_ProjectSetDialog::setFailure_data()
{
    QTest::addColumn<QString>("mode"); // how the card answers the set; empty: no card any more
    // True if the reply finishes at all, even with an error: a card that is gone refuses the
    // connection at once, while a silent one keeps the request open.
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("result");   // on record

    using R = ChangeLogEntry::Result;
    // The recorded result follows how far the set got. Any answer that does not confirm it is
    // Refused, a connection that could not be made is NoAnswer, and a request that was sent but
    // never answered is Unknown, as the card may have stored the value.
    QTest::newRow("HTTP error") << QStringLiteral("http-error") << true << int(R::Refused);
    QTest::newRow("not JSON") << QStringLiteral("not-json") << true << int(R::Refused);
    QTest::newRow("result missing") << QStringLiteral("missing") << true << int(R::Refused);
    QTest::newRow("card gone") << QString() << true << int(R::NoAnswer);
    QTest::newRow("silent") << QStringLiteral("silent") << false << int(R::Unknown);
}

void tst_ProjectSetDialog::setFailure()
{
    QFETCH(QString, mode);
    QFETCH(bool, answered);

    // Started in its normal mode first, because the Set button is enabled only after a successful
    // query.
    startCard();
    if (QTest::currentTestFailed())
        return;
    openDialog();
    awaitReplies(1);
    expectRow(CardCloudSerial, true);

    // The same card comes back answering the set the way this row wants.
    stopCard();
    if (!mode.isEmpty()) {
        startCard({QStringLiteral("--cloud-reply"), mode});
        if (QTest::currentTestFailed())
            return;
    }
    retype("le_cloudSN", QStringLiteral("NEW-1"));
    click("btnSetCloud");
    if (!answered) {
        QTRY_COMPARE_WITH_TIMEOUT(requests("POST").size(), 1, Timeout);
        // Still only the reply to the query on opening; the set has been recorded by the simulator
        // but has not finished.
        QCOMPARE(replies->count(), 1);
        QVERIFY(tips.isEmpty());
        QVERIFY(dialog->isVisible());
        // Closed and destroyed with the set outstanding: sent, result unknown.
        dialog.reset();
        QCOMPARE(changes->read().size(), 1);
        // QTEST compares with the "result" column of the current data row, which is why that
        // column is not fetched at the top.
        QTEST(int(changes->read().first().result), "result");
        QVERIFY(!changes->read().first().resultDetail.isEmpty());
        return;
    }
    awaitReplies(2);
    // The new card got the set and answered it itself.
    QCOMPARE(requests("POST").size(), mode.isEmpty() ? 0 : 1);
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.at(0).title, QStringLiteral("Tip"));
    QCOMPARE(tips.at(0).text, QStringLiteral("Set failed!"));
    QVERIFY(dialog->isVisible());
    // The typed value stays and the row remains enabled, so the operator can try again without
    // retyping.
    expectRow(QStringLiteral("NEW-1"), true);
    const QList<ChangeLogEntry> entries = changes->read();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().after.toString(), QStringLiteral("NEW-1"));
    QTEST(int(entries.first().result), "result");
}

// Creates the QApplication that the widgets need and runs the slots. The moc file has to be
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ProjectSetDialog)
#include "tst_projectsetdialog.moc"
