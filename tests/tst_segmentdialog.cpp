// The search segment editor on a configuration file of the test's own: what
// it shows when it opens, and what each way of editing and leaving it stores,
// driven with the mouse and keyboard as an operator would.

#include "ui/dlg_networksegmentset.h"
#include "core/search_settings.h"
#include "ui/tipbox.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The starting content for form(), texts() and the editing scripts. Both pairs are valid ranges,
// so pressing OK with nothing changed can succeed. The scripts depend on there being two of them:
// a row made with "add" has index 2, and the tips call it "Row 3".
const NetworkSegmentList StoredTwo{{QStringLiteral("192.168.1.1"), QStringLiteral("192.168.1.254")},
                                   {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.20")}};

QString describe(const NetworkSegmentList &segments)
{
    QStringList items;
    for (const NetworkSegment &segment : segments)
        items << segment.first + QLatin1Char('#') + segment.second;
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The dialog as the operator sees it.
struct Editor
{
    // Held by reference, so an Editor must not outlive its dialog. The helpers look widgets up by
    // object name on each call and give null when no child has that name and type.
    Dlg_NetworkSegmentSet &dialog;

    QTableWidget *table() const { return dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget")); }
    QPushButton *button(const QString &name) const { return dialog.findChild<QPushButton *>(name); }

    // visualRect() answers in viewport coordinates, which is why the mouse events below are sent
    // to viewport() and not to the table itself.
    QPoint cellCentre(int row, int column) const
    {
        return table()->visualRect(table()->model()->index(row, column)).center();
    }

    void click(int row, int column) const
    {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
    }

    // Opens the cell's editor with a double click: the press, then the
    // double-click event that follows it.
    QLineEdit *openCell(int row, int column) const
    {
        click(row, column);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
        // The editor that has just opened is found through the keyboard focus. The result is null
        // if no editor opened or the window is not active, so callers check it, and the dialog has
        // to be active before this is used.
        return qobject_cast<QLineEdit *>(QApplication::focusWidget());
    }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name without the suffix, and init() and cleanup() run around every single row, so no
// row sees the file or the tips of another.
class tst_SegmentDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opensWithStoredRows_data();
    void opensWithStoredRows();
    void form();
    void texts_data();
    void texts();
    void editing_data();
    void editing();
    void segmentProblem_data();
    void segmentProblem();
    void saveThatFails();

private:
    // Declared before settings, so that by member order too the folder is destroyed after the
    // object that works on a file inside it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Search_Settings> settings;
    QString confPath;
    // Texts of the tips raised since init(), in order of appearance, filled by the handler that
    // init() installs.
    QStringList tips;

    void store(const NetworkSegmentList &segments)
    {
        settings->setNetworkSegment(segments);
    }
};

void tst_SegmentDialog::init()
{
    dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs without a
    // usable folder.
    QVERIFY(dir->isValid());
    confPath = dir->filePath(QStringLiteral("conf"));
    settings = std::make_unique<Search_Settings>(confPath);
    tips.clear();
    // The handler records the second argument and drops the first. It captures this, so cleanup()
    // has to replace it before the test object goes away.
    TipBox::setHandlerForTesting([this](const QString &, const QString &text) { tips << text; });
}

void tst_SegmentDialog::cleanup()
{
    // The settings object goes first, while the folder holding its file still exists.
    settings.reset();
    dir.reset();
    TipBox::setHandlerForTesting({});
}

void tst_SegmentDialog::opensWithStoredRows_data()
{
    QTest::addColumn<QStringList>("items");   // as in the file
    QTest::addColumn<NetworkSegmentList>("rows");

    QTest::newRow("two segments") << QStringList{QStringLiteral("192.168.1.1#192.168.1.254"),
                                                 QStringLiteral("10.0.0.1#10.0.0.20")}
                                  << StoredTwo;
    QTest::newRow("none") << QStringList() << NetworkSegmentList();
    // Three items give two rows: "#" is a valid pair of empty texts, "no-hash" has no separator
    // and is dropped, and "a#b#c" keeps its first two parts and loses "c".
    QTest::newRow("empty texts and a broken item")
        << QStringList{QStringLiteral("#"), QStringLiteral("no-hash"), QStringLiteral("a#b#c")}
        << NetworkSegmentList{{QString(), QString()}, {QStringLiteral("a"), QStringLiteral("b")}};
}

void tst_SegmentDialog::opensWithStoredRows()
{
    QFETCH(QStringList, items);
    QFETCH(NetworkSegmentList, rows);

    {
        // Written with plain QSettings so that the stored format is tested apart from the setter.
        // The inner block matters: the destructor of file writes the value to disk before the next
        // reader opens the path.
        QSettings file(confPath, QSettings::IniFormat);
        file.setValue(QStringLiteral("NetworkSegment"), items);
    }
    // A new reader is made here because the settings member was built in init(), before this file
    // had any content.
    Search_Settings fresh(confPath);
    Dlg_NetworkSegmentSet dialog(&fresh);
    Editor editor{dialog};
    QTableWidget *table = editor.table();

    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        // item() returns null for a cell that was never filled, so this both guards the calls to
        // text() and demands that a stored empty text still gets an item of its own.
        QVERIFY(table->item(row, 0) != nullptr && table->item(row, 1) != nullptr);
        QCOMPARE(table->item(row, 0)->text(), rows.at(row).first);
        QCOMPARE(table->item(row, 1)->text(), rows.at(row).second);
    }
    // With no cell picked yet there is nothing to remove, even when rows were loaded.
    QVERIFY(!editor.button(QStringLiteral("btn_remove"))->isEnabled());
}

void tst_SegmentDialog::form()
{
    store(StoredTwo);
    Dlg_NetworkSegmentSet dialog(settings.get());
    Editor editor{dialog};
    QTableWidget *table = editor.table();

    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    // Equal minimum and maximum widths fix the dialog at 380; for the height, just the lower limit
    // of 300 is checked.
    QCOMPARE(dialog.minimumSize(), QSize(380, 300));
    QCOMPARE(dialog.maximumWidth(), 380);
    QCOMPARE(dialog.width(), 380);

    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Begin IP"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("End IP"));
    QVERIFY(!table->horizontalHeader()->isHidden());
    QVERIFY(table->verticalHeader()->isHidden());
    // The mask drops the vertical alignment bits, so only the horizontal part is compared.
    QCOMPARE(table->horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QVERIFY(!table->horizontalHeader()->highlightSections());
    QCOMPARE(table->focusPolicy(), Qt::NoFocus);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->horizontalHeader()->defaultSectionSize(), 120);
    QCOMPARE(table->horizontalHeader()->minimumSectionSize(), 100);
    // Neither column keeps the default section size of 120 checked above, so the widths need
    // checks of their own.
    QCOMPARE(table->columnWidth(0), 129);
    QCOMPARE(table->columnWidth(1), 130);

    // Object names the dialog must provide. The other tests find the buttons and labels by these
    // names, so renaming a widget breaks them as well as this check.
    const QStringList named{QStringLiteral("titlebar"), QStringLiteral("ico_label"), QStringLiteral("title_label"),
                            QStringLiteral("closeBtn"), QStringLiteral("label_2"), QStringLiteral("line"),
                            QStringLiteral("btn_add"), QStringLiteral("btn_clear"), QStringLiteral("btn_cancel"),
                            QStringLiteral("btn_ok")};
    for (const QString &name : named)
        QVERIFY2(dialog.findChild<QWidget *>(name) != nullptr, qPrintable(name));
}

void tst_SegmentDialog::texts_data()
{
    QTest::addColumn<QString>("catalogue");
    // The order must match that of the list shown in texts(), since the two are compared item by
    // item.
    QTest::addColumn<QStringList>("expected");   // title, label, headers, buttons

    // An empty catalogue name means that no translator is installed, so the texts written in the
    // source are expected.
    QTest::newRow("source") << QString()
                            << QStringList{QStringLiteral("Search Set"), QStringLiteral("IP Segment:"),
                                           QStringLiteral("Begin IP"), QStringLiteral("End IP"),
                                           QStringLiteral("add"), QStringLiteral("remove"), QStringLiteral("clear"),
                                           QStringLiteral("Cancel"), QStringLiteral("OK")};
    // The English texts equal the source texts except for the full-width colon after "IP Segment".
    // That one character tells a catalogue in use from one that had no effect.
    QTest::newRow("English") << QStringLiteral(":/language/en.qm")
                             << QStringList{QStringLiteral("Search Set"), QStringLiteral("IP Segment："),
                                            QStringLiteral("Begin IP"), QStringLiteral("End IP"),
                                            QStringLiteral("add"), QStringLiteral("remove"), QStringLiteral("clear"),
                                            QStringLiteral("Cancel"), QStringLiteral("OK")};
    QTest::newRow("Chinese") << QStringLiteral(":/language/cn.qm")
                             << QStringList{QStringLiteral("搜索设置"), QStringLiteral("IP网段："),
                                            QStringLiteral("起始IP"), QStringLiteral("结束IP"),
                                            QStringLiteral("添加"), QStringLiteral("删除"), QStringLiteral("清空"),
                                            QStringLiteral("取消"), QStringLiteral("确定")};
}

void tst_SegmentDialog::texts()
{
    QFETCH(QString, catalogue);
    QFETCH(QStringList, expected);

    QTranslator translator;
    if (!catalogue.isEmpty()) {
        QVERIFY(translator.load(catalogue));
        // Installed before the dialog is built, so that texts set during construction already pass
        // through the catalogue.
        QCoreApplication::installTranslator(&translator);
    }
    store(StoredTwo);
    Dlg_NetworkSegmentSet dialog(settings.get());
    Editor editor{dialog};
    // Clearing labels the columns again, through the catalogue as well.
    editor.button(QStringLiteral("btn_clear"))->click();
    // The texts are copied out first, so the translator can be removed before the comparison,
    // which leaves the function when it fails.
    const QStringList shown{dialog.findChild<QLabel *>(QStringLiteral("title_label"))->text(),
                            dialog.findChild<QLabel *>(QStringLiteral("label_2"))->text(),
                            editor.table()->horizontalHeaderItem(0)->text(),
                            editor.table()->horizontalHeaderItem(1)->text(),
                            editor.button(QStringLiteral("btn_add"))->text(),
                            editor.button(QStringLiteral("btn_remove"))->text(),
                            editor.button(QStringLiteral("btn_clear"))->text(),
                            editor.button(QStringLiteral("btn_cancel"))->text(),
                            editor.button(QStringLiteral("btn_ok"))->text()};
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(shown, expected);
    QCOMPARE(editor.table()->columnCount(), 2);
}

// Each row is a script of operator steps, one step a line of words:
//   add | remove | clear | ok | cancel | close     click that button
//   select R C                                      click cell (R, C)
//   type R C TEXT                                   type into the cell, Enter
//   type R C                                        type "9", delete it, Enter
//   erase R C                                       delete the cell's text, Enter
//   typing R C TEXT                                 type into the cell and leave
//                                                   its editor open
//   removable 0|1                                   whether "remove" is enabled
//   rows N                                          rows in the table
//   stored                                          the file holds what the table
//                                                   holds (rows with two items)
// The dialog starts on the two stored segments.
void tst_SegmentDialog::editing_data()
{
    // editing() splits a step at single spaces, so a typed TEXT cannot contain a space. Rows and
    // columns in a step count from 0.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<NetworkSegmentList>("stored");   // in the file at the end
    QTest::addColumn<int>("changes");                 // sigNetworkSegmentChanged
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("shownTips");

    const NetworkSegment added{QStringLiteral("172.16.0.1"), QStringLiteral("172.16.0.9")};
    const int accepted = QDialog::Accepted;
    const int rejected = QDialog::Rejected;

    // OK stores and signals once even when nothing was edited.
    QTest::newRow("OK unchanged") << QStringList{QStringLiteral("ok")} << StoredTwo << 1 << accepted << QStringList();
    // The tip counts rows from 1, so index 2 is "Row 3". OK is refused and the row stays; the
    // closing "cancel" is needed because editing() expects the dialog to be hidden at the end.
    QTest::newRow("half-filled row and OK")
        << QStringList{QStringLiteral("add"), QStringLiteral("rows 3"), QStringLiteral("type 2 0 172.16.0.1"),
                       QStringLiteral("ok"), QStringLiteral("rows 3"), QStringLiteral("cancel")}
        << StoredTwo << 0 << rejected
        << QStringList{QStringLiteral("Row 3: the end address is not an IPv4 address.")};
    QTest::newRow("half-filled end cell and OK")
        << QStringList{QStringLiteral("add"), QStringLiteral("type 2 1 172.16.0.9"), QStringLiteral("ok"),
                       QStringLiteral("cancel")}
        << StoredTwo << 0 << rejected
        << QStringList{QStringLiteral("Row 3: the begin address is not an IPv4 address.")};
    QTest::newRow("new row and OK")
        << QStringList{QStringLiteral("add"), QStringLiteral("type 2 0 172.16.0.1"),
                       QStringLiteral("type 2 1 172.16.0.9"), QStringLiteral("ok")}
        << (NetworkSegmentList(StoredTwo) << added) << 1 << accepted << QStringList();
    QTest::newRow("new row and Cancel")
        << QStringList{QStringLiteral("add"), QStringLiteral("type 2 0 172.16.0.1"),
                       QStringLiteral("type 2 1 172.16.0.9"), QStringLiteral("cancel")}
        << StoredTwo << 0 << rejected << QStringList();
    QTest::newRow("new row and close button")
        << QStringList{QStringLiteral("add"), QStringLiteral("type 2 0 172.16.0.1"),
                       QStringLiteral("type 2 1 172.16.0.9"), QStringLiteral("close")}
        << StoredTwo << 0 << rejected << QStringList();
    // No Enter is pressed in the end cell. The click on OK has to take over the text of the open
    // editor, or the row would count as half-filled.
    QTest::newRow("OK while a cell is being edited")
        << QStringList{QStringLiteral("add"), QStringLiteral("type 2 0 172.16.0.1"),
                       QStringLiteral("typing 2 1 172.16.0.9"), QStringLiteral("ok")}
        << (NetworkSegmentList(StoredTwo) << added) << 1 << accepted << QStringList();
    QTest::newRow("remove while another row is being edited")
        << QStringList{QStringLiteral("select 0 0"), QStringLiteral("typing 1 1 10.0.0.7"),
                       QStringLiteral("select 0 1"), QStringLiteral("remove"), QStringLiteral("stored"),
                       QStringLiteral("cancel")}
        << NetworkSegmentList{{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.7")}} << 1 << rejected << QStringList();
    QTest::newRow("edit and Cancel")
        << QStringList{QStringLiteral("type 0 0 192.168.9.9"), QStringLiteral("cancel")} << StoredTwo << 0
        << rejected << QStringList();
    QTest::newRow("edit and OK")
        << QStringList{QStringLiteral("type 1 1 10.0.0.99"), QStringLiteral("ok")}
        << NetworkSegmentList{StoredTwo.at(0), {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.99")}} << 1
        << accepted << QStringList();
    QTest::newRow("remove stores the rest with its edits at once")
        << QStringList{QStringLiteral("type 1 0 10.0.0.5"), QStringLiteral("select 0 1"), QStringLiteral("remove"),
                       QStringLiteral("rows 1"), QStringLiteral("stored"), QStringLiteral("cancel")}
        << NetworkSegmentList{{QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.20")}} << 1 << rejected << QStringList();
    // Row 1 is removed, leaving the first stored segment and the half-filled row. The table shows
    // two rows but the file gets one, and no tip appears, unlike with OK.
    QTest::newRow("remove leaves out a half-filled row")
        << QStringList{QStringLiteral("add"), QStringLiteral("type 2 0 172.16.0.1"), QStringLiteral("select 1 0"),
                       QStringLiteral("remove"), QStringLiteral("rows 2"), QStringLiteral("stored"),
                       QStringLiteral("close")}
        << NetworkSegmentList{StoredTwo.at(0)} << 1 << rejected << QStringList();
    // After row 1 is removed the button stays enabled because row 0 becomes current; it goes off
    // once the table is empty. Each removal stores and signals, hence two changes.
    QTest::newRow("remove every row")
        << QStringList{QStringLiteral("select 1 1"), QStringLiteral("remove"), QStringLiteral("removable 1"),
                       QStringLiteral("select 0 0"), QStringLiteral("remove"), QStringLiteral("rows 0"),
                       QStringLiteral("removable 0"), QStringLiteral("stored"), QStringLiteral("cancel")}
        << NetworkSegmentList() << 2 << rejected << QStringList();
    QTest::newRow("clear stores an empty list at once")
        << QStringList{QStringLiteral("clear"), QStringLiteral("rows 0"), QStringLiteral("stored"),
                       QStringLiteral("cancel")}
        << NetworkSegmentList() << 1 << rejected << QStringList();
    // Two changes: clear stores the empty list at once, then OK stores the new row.
    QTest::newRow("clear, new row and OK")
        << QStringList{QStringLiteral("clear"), QStringLiteral("add"), QStringLiteral("type 0 0 172.16.0.1"),
                       QStringLiteral("type 0 1 172.16.0.9"), QStringLiteral("ok")}
        << NetworkSegmentList{added} << 2 << accepted << QStringList();
    // Typing and deleting leaves an empty text in the cell, which OK refuses just like a cell that
    // was never touched.
    QTest::newRow("typed and deleted in one edit")
        << QStringList{QStringLiteral("add"), QStringLiteral("type 2 0 172.16.0.1"), QStringLiteral("type 2 1"),
                       QStringLiteral("ok"), QStringLiteral("cancel")}
        << StoredTwo << 0 << rejected
        << QStringList{QStringLiteral("Row 3: the end address is not an IPv4 address.")};
    QTest::newRow("stored text deleted")
        << QStringList{QStringLiteral("erase 0 1"), QStringLiteral("ok"), QStringLiteral("cancel")}
        << StoredTwo << 0 << rejected
        << QStringList{QStringLiteral("Row 1: the end address is not an IPv4 address.")};
    // Cells that were edited and emptied hold items with empty text, so remove stores the row as a
    // pair of empty strings. Remove does not check addresses as OK does; it leaves out rows that
    // lack an item.
    QTest::newRow("both cells deleted, then remove")
        << QStringList{QStringLiteral("add"), QStringLiteral("type 2 0"), QStringLiteral("type 2 1"),
                       QStringLiteral("select 0 0"), QStringLiteral("remove"), QStringLiteral("stored"),
                       QStringLiteral("cancel")}
        << NetworkSegmentList{StoredTwo.at(1), {QString(), QString()}} << 1 << rejected << QStringList();
    QTest::newRow("remove follows the current item")
        << QStringList{QStringLiteral("removable 0"), QStringLiteral("select 0 0"), QStringLiteral("removable 1"),
                       QStringLiteral("add"), QStringLiteral("select 2 1"), QStringLiteral("removable 1"),
                       QStringLiteral("select 1 1"), QStringLiteral("removable 1"), QStringLiteral("cancel")}
        << StoredTwo << 0 << rejected << QStringList();
}

// Plays one script against a visible dialog, then checks the outcome from several sides: the
// dialog's result, the settings object, a second reader of the file, the signals heard and the
// tips. A failed check inside the loop ends the whole row.
void tst_SegmentDialog::editing()
{
    QFETCH(QStringList, steps);
    QFETCH(NetworkSegmentList, stored);
    QFETCH(int, changes);
    QFETCH(int, result);
    QFETCH(QStringList, shownTips);

    // Stored before the listener is connected, so that this call cannot add to the number of
    // changes counted.
    store(StoredTwo);
    // A listener as the UDP worker is one: it re-reads the list on the signal.
    QList<NetworkSegmentList> heard;
    // Reading the list inside the slot checks that the new value is already in place when the
    // signal is sent; a signal sent too early would leave an old list in heard.
    connect(settings.get(), &Search_Settings::sigNetworkSegmentChanged, this,
            [&] { heard.append(settings->networkSegment()); });

    Dlg_NetworkSegmentSet dialog(settings.get());
    Editor editor{dialog};
    QTableWidget *table = editor.table();
    dialog.show();
    // Being shown is not enough: openCell() finds the editor through the focus, which needs an
    // active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    const QHash<QString, QString> buttons{{QStringLiteral("add"), QStringLiteral("btn_add")},
                                          {QStringLiteral("remove"), QStringLiteral("btn_remove")},
                                          {QStringLiteral("clear"), QStringLiteral("btn_clear")},
                                          {QStringLiteral("ok"), QStringLiteral("btn_ok")},
                                          {QStringLiteral("cancel"), QStringLiteral("btn_cancel")},
                                          {QStringLiteral("close"), QStringLiteral("closeBtn")}};
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &verb = words.at(0);
        const QByteArray where = step.toUtf8();
        if (buttons.contains(verb)) {
            QPushButton *button = editor.button(buttons.value(verb));
            // A click on a disabled button would do nothing, and the script would carry on as if
            // the step had been taken.
            QVERIFY2(button->isEnabled(), where.constData());
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (verb == QLatin1String("select")) {
            editor.click(words.at(1).toInt(), words.at(2).toInt());
            QCOMPARE(table->currentRow(), words.at(1).toInt());
        } else if (verb == QLatin1String("type") || verb == QLatin1String("erase")) {
            const int row = words.at(1).toInt();
            const int column = words.at(2).toInt();
            // Remembered so that the check after Enter can tell whether the key also pressed
            // "add".
            const int rows = table->rowCount();
            QLineEdit *cell = editor.openCell(row, column);
            QVERIFY2(cell != nullptr, where.constData());
            if (verb == QLatin1String("erase")) {
                QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(cell, Qt::Key_Delete);
            } else if (words.size() > 3) {
                QTest::keyClicks(cell, words.at(3));
            } else {
                // An edit that really changes the text and then undoes it, as opposed to opening
                // and leaving the cell untouched.
                QTest::keyClick(cell, Qt::Key_9);
                QTest::keyClick(cell, Qt::Key_Backspace);
            }
            QCOMPARE(cell->text(), words.size() > 3 ? words.at(3) : QString());
            QTest::keyClick(cell, Qt::Key_Return);
            // Enter ends the edit and presses none of the dialog's buttons.
            QVERIFY2(dialog.isVisible(), where.constData());
            QCOMPARE(table->rowCount(), rows);
            // The edit is handed to the table once the key has been handled.
            const QModelIndex index = table->model()->index(row, column);
            // indexWidget() is null once the editor is gone. The check is repeated while events
            // are processed, because the editor is closed after the key press has returned.
            QTRY_VERIFY2(table->indexWidget(index) == nullptr, where.constData());
            // An emptied cell must keep an item with empty text rather than have none, since the
            // two are stored differently.
            QVERIFY2(table->item(row, column) != nullptr, where.constData());
            QCOMPARE(table->item(row, column)->text(), words.size() > 3 ? words.at(3) : QString());
        } else if (verb == QLatin1String("typing")) {
            // The editor is left open on purpose; the next click in the script has to bring its
            // text into the table.
            QLineEdit *cell = editor.openCell(words.at(1).toInt(), words.at(2).toInt());
            QVERIFY2(cell != nullptr, where.constData());
            QTest::keyClicks(cell, words.at(3));
        } else if (verb == QLatin1String("removable")) {
            QVERIFY2(editor.button(QStringLiteral("btn_remove"))->isEnabled() == (words.at(1) == QLatin1String("1")),
                     where.constData());
        } else if (verb == QLatin1String("rows")) {
            QCOMPARE(table->rowCount(), words.at(1).toInt());
        } else if (verb == QLatin1String("stored")) {
            // Builds the expected list by the rule for remove and clear: a row counts when both
            // cells have an item, even an empty one.
            NetworkSegmentList shown;
            for (int row = 0; row < table->rowCount(); ++row) {
                if (table->item(row, 0) != nullptr && table->item(row, 1) != nullptr)
                    shown.append({table->item(row, 0)->text(), table->item(row, 1)->text()});
            }
            QCOMPARE(describe(settings->networkSegment()), describe(shown));
        } else {
            // A misspelt verb fails the row instead of being passed over.
            QFAIL(where.constData());
        }
    }

    // Holds only if the script's last steps close the dialog, so every script needs an "ok",
    // "cancel" or "close" that succeeds.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
    QCOMPARE(describe(settings->networkSegment()), describe(stored));
    // Another reader of the same file sees the same list.
    QCOMPARE(describe(Search_Settings(confPath).networkSegment()), describe(stored));
    QCOMPARE(heard.size(), changes);
    if (!heard.isEmpty())
        QCOMPARE(describe(heard.last()), describe(stored));
    // The whole list is compared, so an unexpected tip fails the row just as a missing one does.
    QCOMPARE(tips, shownTips);
}

void tst_SegmentDialog::segmentProblem_data()
{
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    // An empty text means that the pair is accepted.
    QTest::addColumn<QString>("problem");

    const QString notBegin = QStringLiteral("the begin address is not an IPv4 address");
    const QString notEnd = QStringLiteral("the end address is not an IPv4 address");
    QTest::newRow("a /24") << "192.168.1.1" << "192.168.1.255" << QString();
    QTest::newRow("one address") << "10.0.0.5" << "10.0.0.5" << QString();
    // Blanks before or after an address do not make it invalid.
    QTest::newRow("blanks around") << " 10.0.0.1 " << "10.0.0.9 " << QString();
    QTest::newRow("words") << "abc" << "xyz" << notBegin;
    QTest::newRow("octet above 255") << "300.1.1.1" << "300.1.1.5" << notBegin;
    QTest::newRow("end not an address") << "10.0.0.1" << "10.0.0" << notEnd;
    // Both addresses are wrong here and in "words", yet one problem is reported: the begin address
    // is judged first.
    QTest::newRow("empty row") << "" << "" << notBegin;
    QTest::newRow("reversed") << "10.0.0.9" << "10.0.0.1"
                              << QStringLiteral("the begin address comes after the end address");
    // The first three numbers must agree; 192.168.1 against 192.168.2 does not, although the begin
    // address comes before the end address.
    QTest::newRow("end in another /24") << "192.168.1.10" << "192.168.2.20"
                                        << QStringLiteral("the end address must differ from the begin address in "
                                                          "its last number only");
}

void tst_SegmentDialog::segmentProblem()
{
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QString, problem);
    // Called without a dialog. The returned text is the middle part of the tip OK shows, which
    // puts "Row 3: " or the like before it and a full stop after it.
    QCOMPARE(Dlg_NetworkSegmentSet::segmentProblem(begin, end), problem);
}

// The configuration file cannot be written (here: its name is a folder): OK
// says so, naming the file, and the dialog stays open.
void tst_SegmentDialog::saveThatFails()
{
    const QString folder = dir->filePath(QStringLiteral("conf-folder"));
    QVERIFY(QDir().mkpath(folder));
    Search_Settings unwritable(folder);
    Dlg_NetworkSegmentSet dialog(&unwritable);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Has to be announced before the click that causes the warning. Qt Test also fails the test if
    // no such message arrives, so this line checks that the failure is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be written to")));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_ok")), Qt::LeftButton);
    QCOMPARE(tips, QStringList{QStringLiteral("The search ranges could not be saved to %1.").arg(folder)});
    QVERIFY(dialog.isVisible());
}

// Supplies a main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_SegmentDialog)
#include "tst_segmentdialog.moc"
