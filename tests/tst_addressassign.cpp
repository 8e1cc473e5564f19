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
#include "ui/changelogdialog.h"
#include "ui/changelogmodel.h"
#include "ui/qipaddressedititem.h"
#include "ui/search_deviceinfotable.h"
#include "ui/search_mframe.h"
#include "ui/tipbox.h"
#include "ui/urlopener.h"
#include "windowrig.h"
#include "wirecard.h"

#include <QAbstractButton>
#include <QApplication>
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

constexpr int WaitMs = 10000;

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
    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts.append(model->index(row, column).data().toString());
        rows.append(texts);
    }
    return rows;
}

const quint64 MacA = 0x024e4b000001;
const quint64 MacB = 0x024e4b000002;

} // namespace

class tst_AddressAssign : public QObject
{
    Q_OBJECT

public:
    static void initMain() { enterPrivateLoopback(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void changeLogViewerRows();
    void changeLogViewerFilter_data();
    void changeLogViewerFilter();
    void changeLogViewerOpensTheFolder();
    void changeLogFromTheSetupMenu();

private:
    // A log of four commands to two cards and a damaged line, in dir.
    std::shared_ptr<ChangeLog> writeLog(const QString &dir);
    std::unique_ptr<ChangeLogDialog> openViewer(const ChangeLog &log);

    std::optional<ConfigurationFileGuard> conf;
    std::unique_ptr<WindowRig> rig;
    QList<QUrl> opened;
    QStringList tips;
};

void tst_AddressAssign::initTestCase()
{
    registerRecArpMetaType();
    conf.emplace();
    setUrlOpenerForTesting([this](const QUrl &url) {
        opened.append(url);
        return true;
    });
    TipBox::setHandlerForTesting([this](const QString &, const QString &text) { tips.append(text); });
}

void tst_AddressAssign::cleanupTestCase()
{
    TipBox::setHandlerForTesting({});
    setUrlOpenerForTesting({});
    conf.reset();
}

void tst_AddressAssign::init()
{
    opened.clear();
    tips.clear();
}

void tst_AddressAssign::cleanup()
{
    rig.reset();
}

std::shared_ptr<ChangeLog> tst_AddressAssign::writeLog(const QString &dir)
{
    auto log = std::make_shared<ChangeLog>(dir, ChangeLogEntry::Program::Window, QStringLiteral("3.1.10"));
    const QDateTime start(QDate(2027, 1, 2), QTime(9, 30, 0), Qt::OffsetFromUTC, 3600);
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
    const QString dhcp = sent(MacB, QStringLiteral("NK000002"), W::SetNetwork,
                              ChangeLogEntry::networkValue(false, 0xc0a80164, 0xffffff00, 0xc0a80101),
                              ChangeLogEntry::networkValue(true, 0, 0, 0), 1);
    log->recordResult(dhcp, ChangeLogEntry::Result::NoAnswer, QStringLiteral("the card was not heard after it"));
    {
        QFile file(log->filePath());
        if (!file.open(QIODevice::Append) || file.write("{\"event\":\"sent\",\"id\":\n") <= 0)
            qFatal("the damaged line could not be written");
    }
    sent(MacA, QStringLiteral("NK000001"), W::Password, QJsonValue(), QStringLiteral("changed"), 2);
    const QString serial =
        sent(MacB, QStringLiteral("NK000002"), W::Serial, QStringLiteral("NK000002"), QStringLiteral("NK000099"), 3);
    log->recordResult(serial, ChangeLogEntry::Result::Confirmed);
    return log;
}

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
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("changes.jsonl line 5 is damaged")));
    const std::unique_ptr<ChangeLogDialog> dialog = openViewer(*log);
    QVERIFY(!dialog->isReading());
    auto *table = child<QTableView>(*dialog, "table");
    const QString a = QStringLiteral("02-4e-4b-00-00-01 (NK000001)");
    const QString b = QStringLiteral("02-4e-4b-00-00-02 (NK000002)");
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
    QCOMPARE(child<QLabel>(*dialog, "stateLabel")->text(),
             QStringLiteral("4 changes on record in %1.").arg(QDir::toNativeSeparators(log->filePath())));
}

void tst_AddressAssign::changeLogViewerFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("whats");   // of the rows shown, newest first

    QTest::newRow("none") << QString() << QStringList{"Serial number", "Password", "Network settings", "Network settings"};
    QTest::newRow("serial number") << QStringLiteral("nk000001") << QStringList{"Password", "Network settings"};
    QTest::newRow("MAC with colons") << QStringLiteral("02:4E:4B:00:00:02")
                                     << QStringList{"Serial number", "Network settings"};
    QTest::newRow("MAC digits") << QStringLiteral("024e4b000002") << QStringList{"Serial number", "Network settings"};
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
    QTest::keyClicks(edit, filter);
    QStringList shown;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        shown.append(table->model()->index(row, ChangeLogModel::ColWhat).data().toString());
    QCOMPARE(shown, whats);
    if (!filter.trimmed().isEmpty())
        QCOMPARE(child<QLabel>(*dialog, "stateLabel")->text(),
                 QStringLiteral("%1 of 4 changes shown.").arg(whats.size()));
    edit->clear();
    QCOMPARE(table->model()->rowCount(), 4);
}

// The button opens the log's folder, made first when no change is on record
// yet; a log with no folder at all says so and offers no button.
void tst_AddressAssign::changeLogViewerOpensTheFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be opened")));
        QTest::mouseClick(child<QPushButton>(*dialog, "folderButton"), Qt::LeftButton);
        setUrlOpenerForTesting([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        QCOMPARE(tips.size(), 1);
        QVERIFY2(tips.first().contains(QDir::toNativeSeparators(folder)), qPrintable(tips.first()));
    }

    const ChangeLog nowhere(QString(), ChangeLogEntry::Program::Window, QStringLiteral("3.1.10"));
    ChangeLogDialog dialog(nowhere);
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
    Search_Mframe::Environment environment = rig->environment();
    environment.changeLog = writeLog(dir.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("damaged")));
    Search_Mframe window(environment);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int rows = -1;
    QString title;
    // Two timers: the viewer runs modally inside the menu watcher's call,
    // which its own timer does not make again meanwhile.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        auto *viewer = qobject_cast<ChangeLogDialog *>(QApplication::activeModalWidget());
        if (viewer == nullptr || viewer->isReading())
            return;
        closer.stop();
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
        watcher.stop();
        menu->hide();
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Change log…"))
                action->trigger();
        }
    });
    watcher.start();
    QTest::mouseClick(child<QPushButton>(window, "setup_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(rows, 4, WaitMs);
    QCOMPARE(title, QStringLiteral("Change log"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

QTEST_MAIN(tst_AddressAssign)
#include "tst_addressassign.moc"
