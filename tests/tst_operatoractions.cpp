// What the operator starts from the main window, driven through the table's
// row menu and the dialogs it opens: network settings reaching a card on the
// virtual wire and the same card in netkite-cardsim on loopback; serial
// number and restore going only to the worker that reported the card last;
// a cancelled login; the web page; Search Set and About. The window runs on
// in-memory raw backends without the start-up probe, and its UDP worker
// sweeps 127.0.0.70 to 127.0.0.79 only.

#include "tools/cardsim/cardprotocol.h"
#include "cardsimprocess.h"
#include "tools/cardsim/cardstate.h"
#include "protocol/cardcsv.h"
#include "protocol/devicecommandparams.h"
#include "protocol/framelayout.h"
#include "core/factoryaccess.h"
#include "core/parameters.h"
#include "session/changelog.h"
#include "ui/cardtablemodel.h"
#include "ui/networkset.h"
#include "ui/qipaddressedititem.h"
#include "ui/search_deviceinfotable.h"
#include "ui/search_mframe.h"
#include "discovery/udp/search_udpthread.h"
#include "ui/tipbox.h"
#include "ui/urlopener.h"
#include "windowrig.h"
#include "wirecard.h"
#include "testsupport.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QHeaderView>
#include <QIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int CardTimeout = 20000;
constexpr int CommandTimeout = 10000;

const QString ProgramPassword = QStringLiteral("kite-Pw7");
const QString AccessCode = QStringLiteral("271828");

// netkite-cardsim plays two cards on loopback; the first also sits on the
// virtual wire in the network test.
const QString SimMacBase = QStringLiteral("02-4e-4b-00-71-01");
const QString SimFirstIp = QStringLiteral("127.0.0.71");
const QString UdpCardMac = QStringLiteral("02-4e-4b-00-71-02");
const QString UdpCardIp = QStringLiteral("127.0.0.72");
// Only on the wire. Its address lies inside the swept segment, so a datagram
// wrongly sent to it would show in the simulator's dump.
const QString RawCardMac = QStringLiteral("02-4e-4b-00-73-01");
const QString RawCardIp = QStringLiteral("127.0.0.73");

enum : quint16 { SetDeviceIp = 0xea07, Restore = 0xea0b, SetSerialNo = 0xea19 };

QByteArray macBytes(QString text)
{
    return QByteArray::fromHex(text.remove(QLatin1Char('-')).toLatin1());
}

QByteArray ipv4Bytes(const QString &text)
{
    QByteArray bytes;
    for (const QString &part : text.split(QLatin1Char('.')))
        bytes.append(char(part.toInt()));
    return bytes;
}

const QByteArray AdapterMac = QByteArray(reinterpret_cast<const char *>(WindowRig::AdapterMac.data()), 6);

QByteArray frame(int size, const QByteArray &destination, const QByteArray &source, quint16 opcode)
{
    QByteArray f(size, '\0');
    f.replace(0, 6, destination);
    f.replace(6, 6, source);
    f[12] = 0x08;
    f[13] = 0x06;
    f[15] = 0x01;
    f[16] = char(opcode >> 8);
    f[17] = char(opcode & 0xff);
    return f;
}

QByteArray withFixedAddress(QByteArray f, const QString &ip, const QString &mask, const QString &gateway)
{
    f.replace(64, 4, ipv4Bytes(gateway));
    f.replace(68, 4, QByteArray(4, char(0xff)));
    f.replace(72, 4, ipv4Bytes(ip));
    f.replace(76, 4, ipv4Bytes(mask));
    return f;
}

QByteArray withSerial(QByteArray f, const QString &serial)
{
    f.replace(40, serial.size(), serial.toLatin1());
    return f;
}

quint16 opcodeOf(const QByteArray &f)
{
    return f.size() < 18 ? 0 : quint16(quint8(f.at(16)) << 8 | quint8(f.at(17)));
}

constexpr quint16 AnyCommand = 0;

// The card frames with that code; AnyCommand: all but searches.
QList<QByteArray> withOpcode(const QList<QByteArray> &frames, quint16 opcode)
{
    QList<QByteArray> found;
    for (const QByteArray &f : frames)
        if (FrameLayout::isCardFrame(f) && (opcode == AnyCommand ? opcodeOf(f) != 0xea01 : opcodeOf(f) == opcode))
            found.append(f);
    return found;
}

// The ARP probes on the wire, by the address each asks for. A request that
// gives the PC's address as its sender is an announcement, not a probe, and
// is not counted.
QStringList arpProbes(const QList<QByteArray> &frames)
{
    QStringList asked;
    for (const QByteArray &f : frames) {
        if (f.size() >= FrameLayout::Arp::Size && !FrameLayout::isCardFrame(f)
            && FrameLayout::bigEndian16At(f, FrameLayout::Arp::Operation.offset) == FrameLayout::Arp::Request
            && f.mid(FrameLayout::Arp::SenderIp.offset, 4) == QByteArray(4, '\0'))
            asked.append(QStringLiteral("%1.%2.%3.%4")
                             .arg(quint8(f[38]))
                             .arg(quint8(f[39]))
                             .arg(quint8(f[40]))
                             .arg(quint8(f[41])));
    }
    return asked;
}

// A worker's queue without its searches: every command for a card is
// followed by a search, so that the card's answer shows without waiting for
// the next cycle.
QList<DeviceCommand> withoutSearches(QList<DeviceCommand> queue)
{
    queue.removeIf([](const DeviceCommand &command) { return command.op == OpSearch; });
    return queue;
}

QList<DevOperators> withoutSearches(QList<DevOperators> queue)
{
    queue.removeAll(OpSearch);
    return queue;
}

// The text of a cell of the table as shown.
QString cellText(const QTableView *view, int row, int column)
{
    return view->model()->index(row, column).data().toString();
}

QString ipText(const FrameCodec::Ipv4Bytes &ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

// Answers the modal dialogs as they come up, one step per dialog, in order.
// A dialog of another class, or one a step leaves open for long, is ended
// and noted, so that a fault fails the test instead of hanging it.
class DialogScript
{
public:
    using Step = std::function<void(QDialog &)>;

    DialogScript()
    {
        poller.setInterval(10);
        QObject::connect(&poller, &QTimer::timeout, &poller, [this] { poll(); });
        poller.start();
    }

    DialogScript &then(const char *className, Step step)
    {
        steps.append({QByteArray(className), std::move(step)});
        return *this;
    }

    QStringList seen;
    QStringList faults;
    bool done() const { return next == steps.size(); }

private:
    void poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        if (dialog == current) {
            if (openFor.elapsed() > 10000) {
                faults << name + QStringLiteral(" stayed open");
                dialog->done(-1);
            }
            return;
        }
        current = dialog;
        openFor.start();
        seen << name;
        if (next >= steps.size() || steps.at(next).first != dialog->metaObject()->className()) {
            faults << QStringLiteral("unexpected ") + name;
            dialog->done(-1);
            return;
        }
        steps[next++].second(*dialog);
    }

    QTimer poller;
    QList<QPair<QByteArray, Step>> steps;
    int next = 0;
    QPointer<QDialog> current;
    QElapsedTimer openFor;
};


void click(QWidget &dialog, const char *button)
{
    QAbstractButton *b = child<QAbstractButton>(dialog, button);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The login: the account with the given password, or Quit when there is none.
DialogScript::Step login(const QString &password)
{
    return [password](QDialog &d) {
        if (password.isEmpty()) {
            click(d, "exitButton");
            return;
        }
        QTest::keyClicks(child<QLineEdit>(d, "userlineEdit"), paramAccount);
        QTest::keyClicks(child<QLineEdit>(d, "passwdlineEdit"), password);
        click(d, "okButton");
    };
}

// The UDP side of the simulator: what each card address received.
struct Datagram
{
    QString to;
    QByteArray data;
};

} // namespace

class tst_OperatorActions : public QObject
{
    Q_OBJECT

public:
    static void initMain() { enterPrivateLoopback(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void networkSettingsReachBothCarriers();
    void sharedAddressGoesByTheWireOnly();
    void sameMacBehindOneAdapterAsks_data();
    void sameMacBehindOneAdapterAsks();
    void sameMacBehindTwoAdaptersOnlyTheChosen();
    void twoCardsConfiguredInOneTick();
    void addressConflictAsksFirst_data();
    void addressConflictAsksFirst();
    void ownAddressRefused();
    void exportWritesTheList();
    void adapterChoiceKept();
    void commandsForTwoCardsInARow_data();
    void commandsForTwoCardsInARow();
    void factoryDialogKeepsItsCard_data();
    void factoryDialogKeepsItsCard();
    void singleCardCommands_data();
    void singleCardCommands();
    void webBrowsing_data();
    void webBrowsing();
    void searchSetAndAbout_data();
    void searchSetAndAbout();

private:
    std::unique_ptr<Search_Mframe> makeWindow();
    int rowOf(Search_Mframe &w, const QString &mac) const;
    bool waitForRows(Search_Mframe &w, const QStringList &macs);
    // Opens the row menu of mac as a right click does and chooses the entry
    // with that text, as a click does: the menu closes, then the entry fires.
    // Returns the value the entry carries, -1 when there was no such entry;
    // an empty text closes the menu without a choice.
    int chooseFromRowMenu(Search_Mframe &w, const QString &mac, const QString &entry);
    // Runs "Configure NetWork" for mac and gives its address the last octet.
    // question: answers the message box that may follow the dialog.
    bool configureLastOctet(Search_Mframe &w, const QString &mac, const QString &lastOctet,
                            const DialogScript::Step &question = {});
    // Runs "Factory Reset" for mac: a restore after the user login, or a
    // serial number after the factory login. step runs first in the dialog.
    bool factoryCommand(Search_Mframe &w, const QString &mac, quint16 opcode, const QString &serial,
                        const std::function<void()> &step = {});
    // What the simulator received since offset with that code (AnyCommand:
    // all but searches). Cheap enough to ask at every turn of a wait.
    QList<Datagram> datagramsSince(qint64 offset, quint16 opcode);
    qint64 dumpSize() const { return QFileInfo(dumpPath).size(); }
    // Every command frame the raw worker has put on the wire for what it was
    // given so far. It serves its queue in order, so a restore to a MAC no
    // card has is queued behind the rest: once its frames are out, so are all
    // earlier ones. False when they did not come; the sentinel's own frames
    // are left out of `frames`.
    bool rawCommandFramesSettled(Search_Mframe &w, QList<QByteArray> *frames);

    std::optional<ConfigurationFileGuard> conf;
    QTemporaryDir scratch;
    QString dumpPath;
    // The dump only grows, by a line per datagram, searches by the hundred
    // thousand when something sweeps the card port: each line is read once,
    // and the commands among them are kept with the offset of their line.
    qint64 dumpRead = 0;
    QList<QPair<qint64, Datagram>> dumpCommands;
    std::unique_ptr<CardSimProcess> simulator;
    std::unique_ptr<WindowRig> rig;
    QStringList tips;
    QList<QUrl> opened;
};

void tst_OperatorActions::initTestCase()
{
    registerRecArpMetaType();
    QVERIFY(scratch.isValid());
    conf.emplace();
    paramAccount = QStringLiteral("admin");
    paramPassword = ProgramPassword;
    const QString accessFile = scratch.filePath(QStringLiteral("factory.ini"));
    {
        QFile file(accessFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\naccessCode=" + AccessCode.toLatin1() + "\n");
    }
    setFactoryAccessFileForTesting(accessFile);

    QVERIFY2(QFileInfo(QStringLiteral(NETKITE_CARDSIM_PATH)).isExecutable(), NETKITE_CARDSIM_PATH);
    dumpPath = scratch.filePath(QStringLiteral("cards.dump"));
    const QStringList arguments{QStringLiteral("--cards"),    QStringLiteral("2"),
                                QStringLiteral("--first-ip"), SimFirstIp,
                                QStringLiteral("--mac-base"), SimMacBase,
                                QStringLiteral("--dump"),     dumpPath,
                                QStringLiteral("--duration"), QStringLiteral("280")};
    // Another run may hold the card port for a while: bounded retries.
    simulator = std::make_unique<CardSimProcess>(2);
    QVERIFY2(simulator->start(arguments, 10000), qPrintable(simulator->failure()));
    // The end address is not swept: .70 to .79, the moved card's .77 too.
    Search_Settings::instance()->setNetworkSegment({{QStringLiteral("127.0.0.70"), QStringLiteral("127.0.0.80")}});
}

void tst_OperatorActions::cleanupTestCase()
{
    if (simulator) {
        simulator->stop(10000);
        simulator.reset();
    }
    setFactoryAccessFileForTesting(QString());
    conf.reset();
}

void tst_OperatorActions::init()
{
    tips.clear();
    opened.clear();
    TipBox::setHandlerForTesting([this](const QString &, const QString &text) { tips << text; });
    TipBox::setAskHandlerForTesting([this](const QString &, const QString &text) {
        tips << text;
        return false;
    });
    setUrlOpenerForTesting([this](const QUrl &url) {
        opened << url;
        return true;
    });
    rig = std::make_unique<WindowRig>();
}

void tst_OperatorActions::cleanup()
{
    rig.reset();
    TipBox::setHandlerForTesting({});
    TipBox::setAskHandlerForTesting({});
    setUrlOpenerForTesting({});
}

std::unique_ptr<Search_Mframe> tst_OperatorActions::makeWindow()
{
    auto w = std::make_unique<Search_Mframe>(rig->environment());
    w->show();
    return w;
}

int tst_OperatorActions::rowOf(Search_Mframe &w, const QString &mac) const
{
    const QTableView *view = w.deviceTable()->view();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (cellText(view, row, Search_DeviceInfoTable::ColMac) == mac)
            return row;
    }
    return -1;
}

// Rows move when the table re-sorts after a new card: wait for all of them.
bool tst_OperatorActions::waitForRows(Search_Mframe &w, const QStringList &macs)
{
    return QTest::qWaitFor(
        [&] {
            return w.deviceTable()->view()->model()->rowCount() == macs.size()
                && std::all_of(macs.cbegin(), macs.cend(), [&](const QString &mac) { return rowOf(w, mac) >= 0; });
        },
        CardTimeout);
}

int tst_OperatorActions::chooseFromRowMenu(Search_Mframe &w, const QString &mac, const QString &entry)
{
    QTableView *view = w.deviceTable()->view();
    const int row = rowOf(w, mac);
    if (row < 0)
        return -1;
    const QPoint pos = view->visualRect(view->model()->index(row, Search_DeviceInfoTable::ColIp)).center();
    int value = -1;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        watcher.stop();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && action->text() == entry)
                chosen = action;
        menu->hide();
        if (chosen != nullptr) {
            value = chosen->data().toInt();
            chosen->trigger();
        }
    });
    watcher.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(view->viewport(), &event);
    return value;
}

bool tst_OperatorActions::configureLastOctet(Search_Mframe &w, const QString &mac, const QString &lastOctet,
                                             const DialogScript::Step &question)
{
    DialogScript script;
    script.then("NetWorkSet", [&](QDialog &d) {
        QList<QIpAddressEditItem *> octets =
            child<QLineEdit>(d, "iplineEdit")->findChildren<QIpAddressEditItem *>(Qt::FindDirectChildrenOnly);
        std::sort(octets.begin(), octets.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        if (octets.size() == 4)
            retype(octets.at(3), lastOctet);
        click(d, "okButton");
    });
    if (question)
        script.then("QMessageBox", question);
    const bool chosen = chooseFromRowMenu(w, mac, QStringLiteral("Configure NetWork")) == int(CardMenuOp::ConfigureNetwork);
    return chosen && script.faults.isEmpty() && script.done();
}

bool tst_OperatorActions::factoryCommand(Search_Mframe &w, const QString &mac, quint16 opcode, const QString &serial,
                                         const std::function<void()> &step)
{
    DialogScript script;
    if (opcode == SetSerialNo) {
        script.then("FactortSet", login(AccessCode));
        script.then("ProjectSetDialog", [&](QDialog &d) {
            if (step)
                step();
            retype(child<QLineEdit>(d, "serialNumEdit"), serial);
            click(d, "serialNumOKButton");
        });
    } else {
        script.then("FactortSet", login(ProgramPassword));
        script.then("FactoryDefaultSet", [&](QDialog &d) {
            if (step)
                step();
            click(d, "checkBox");
            QTest::keyClicks(child<QLineEdit>(d, "verfiyPassWDEdit"), ProgramPassword);
            click(d, "okButton");
        });
    }
    const bool chosen = chooseFromRowMenu(w, mac, QStringLiteral("Factory Reset")) == int(CardMenuOp::Restore);
    if (!script.faults.isEmpty())
        qWarning() << script.faults;
    return chosen && script.faults.isEmpty() && script.done();
}

QList<Datagram> tst_OperatorActions::datagramsSince(qint64 offset, quint16 opcode)
{
    QFile file(dumpPath);
    if (file.open(QIODevice::ReadOnly) && file.seek(dumpRead)) {
        // "udp <card ip> <sender ip>:<port> <hex>"; a line still being
        // written has no end yet and is read again next time.
        for (QByteArray line = file.readLine(); line.endsWith('\n'); line = file.readLine()) {
            const qint64 lineStart = dumpRead;
            dumpRead += line.size();
            // Searches, nearly all of it, are passed over before decoding.
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() != 4 || fields.at(0) != "udp" || fields.at(3).mid(32, 4) == "ea01")
                continue;
            dumpCommands.append({lineStart, {QString::fromLatin1(fields.at(1)), QByteArray::fromHex(fields.at(3))}});
        }
    }
    QList<Datagram> found;
    for (const auto &[lineStart, datagram] : std::as_const(dumpCommands))
        if (lineStart >= offset && (opcode == AnyCommand || opcodeOf(datagram.data) == opcode))
            found.append(datagram);
    return found;
}

void tst_OperatorActions::networkSettingsReachBothCarriers()
{
    // The simulator's first card, also on the wire.
    const QString mac = SimMacBase;
    const WireCard twin(mac, SimFirstIp, QStringLiteral("NK000001"));
    twin.attachTo(*rig->wire);
    const qint64 dumpStart = dumpSize();
    QTemporaryDir logDir;
    Search_Mframe::Environment environment = rig->environment();
    environment.changeLog =
        std::make_shared<ChangeLog>(logDir.path(), ChangeLogEntry::Program::Window, QStringLiteral("1.0"));
    const std::shared_ptr<ChangeLog> changes = environment.changeLog;
    const auto w = std::make_unique<Search_Mframe>(std::move(environment));
    w->show();
    QSignalSpy udpReplies(w->udpWorker(), &Search_UdpThread::sigarp);
    QVERIFY(waitForRows(*w, {mac, UdpCardMac}));

    const QString newIp = QStringLiteral("127.0.0.77");
    const QString mask = QStringLiteral("255.0.0.0");
    const QString gateway = QStringLiteral("127.0.0.1");
    QString shownIp;
    QString shownMac;
    DialogScript script;
    script.then("NetWorkSet", [&](QDialog &d) {
        shownIp = child<QLabel>(d, "ipAddr")->text();
        shownMac = child<QLabel>(d, "macAddr")->text();
        // The card's address is filled in: only its last octet changes.
        QList<QIpAddressEditItem *> octets =
            child<QLineEdit>(d, "iplineEdit")->findChildren<QIpAddressEditItem *>(Qt::FindDirectChildrenOnly);
        std::sort(octets.begin(), octets.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        if (octets.size() == 4)
            retype(octets.at(3), QStringLiteral("77"));
        click(d, "okButton");
    });
    QCOMPARE(chooseFromRowMenu(*w, mac, QStringLiteral("Configure NetWork")), int(CardMenuOp::ConfigureNetwork));
    QVERIFY2(script.faults.isEmpty(), qPrintable(script.faults.join(u'\n')));
    QVERIFY(script.done());
    QCOMPARE(tips, QStringList());
    QCOMPARE(shownIp, SimFirstIp);
    QCOMPARE(shownMac, mac);

    // The address is checked first: the command follows the check.
    QTRY_COMPARE_WITH_TIMEOUT(withoutSearches(w->udpWorker()->queuedDeviceCommands()).size(), 1, CommandTimeout);
    const QList<DeviceCommand> queued = withoutSearches(w->udpWorker()->queuedDeviceCommands());
    QCOMPARE(queued.first().op, OpSetNetworkFixed);
    const DeviceCommandParams params = queued.first().params;
    QCOMPARE(params.targetMac, mac);
    QCOMPARE(params.targetIp, SimFirstIp);
    QVERIFY(params.newFixedAddress);
    QCOMPARE(params.newIp, newIp);
    QCOMPARE(params.newMask, mask);
    QCOMPARE(params.newGateway, gateway);

    // The wire: three frames to the card's MAC from the adapter; the card
    // takes the address.
    const QByteArray rawExpected = withFixedAddress(frame(92, macBytes(mac), AdapterMac, SetDeviceIp), newIp, mask, gateway);
    QTRY_COMPARE_WITH_TIMEOUT(withOpcode(rig->wire->sentFrames("nk0"), SetDeviceIp).size(), 3, CommandTimeout);
    QCOMPARE(withOpcode(rig->wire->sentFrames("nk0"), SetDeviceIp), QList<QByteArray>(3, rawExpected));
    QCOMPARE(ipText(twin.state().ip), newIp);

    // UDP: one datagram to the card's old address.
    const QByteArray udpExpected =
        withFixedAddress(frame(128, QByteArray(6, '\0'), QByteArray(6, '\0'), SetDeviceIp), newIp, mask, gateway);
    QTRY_COMPARE_WITH_TIMEOUT(datagramsSince(dumpStart, SetDeviceIp).size(), 1, CommandTimeout);
    QCOMPARE(datagramsSince(dumpStart, SetDeviceIp).first().to, SimFirstIp);
    QCOMPARE(datagramsSince(dumpStart, SetDeviceIp).first().data.toHex(), udpExpected.toHex());

    // The simulated card answers the next sweep from its new address.
    const auto udpReportsNewAddress = [&] {
        for (const QList<QVariant> &arguments : std::as_const(udpReplies)) {
            const recARP reply = qvariant_cast<recARP>(arguments.at(0));
            if (macBytesToText(reply.mac) == mac
                && ipText({reply.ip[0], reply.ip[1], reply.ip[2], reply.ip[3]}) == newIp)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(udpReportsNewAddress(), CardTimeout);

    // The address was checked on the wire before the command went out, and
    // the status line tells that the card took it.
    QCOMPARE(arpProbes(rig->wire->sentFrames("nk0")), QStringList{newIp});
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), mac + QStringLiteral(" now answers at ") + newIp + u'.', CardTimeout);

    // One row still, showing the new address as soon as the status line
    // does, not at the next periodic rebuild.
    const QTableView *view = w->deviceTable()->view();
    QCOMPARE(cellText(view, rowOf(*w, mac), Search_DeviceInfoTable::ColIp), newIp);
    QCOMPARE(view->model()->rowCount(), 2);
    // Nothing else was sent on either carrier.
    QCOMPARE(withOpcode(rig->wire->sentFrames("nk0"), AnyCommand), QList<QByteArray>(3, rawExpected));
    QCOMPARE(datagramsSince(dumpStart, AnyCommand).size(), 1);

    // The window's change log has it: the old address, the new, both ways, taken.
    const QList<ChangeLogEntry> entries = changes->read();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().program, ChangeLogEntry::Program::Window);
    QCOMPARE(Card::macText(entries.first().mac), mac);
    QCOMPARE(entries.first().what, ChangeLogEntry::What::SetNetwork);
    QCOMPARE(entries.first().before.toObject().value(QStringLiteral("ip")).toString(), SimFirstIp);
    QCOMPARE(entries.first().after.toObject().value(QStringLiteral("ip")).toString(), newIp);
    QCOMPARE(entries.first().path, (QStringList{QStringLiteral("raw"), QStringLiteral("UDP")}));
    QCOMPARE(entries.first().result, ChangeLogEntry::Result::Confirmed);
}

// A card on the wire that reports the address at which another card answers
// UDP: both rows are marked, and its network settings go only to its MAC on
// the wire, as a datagram to that address would reach the other card.
void tst_OperatorActions::sharedAddressGoesByTheWireOnly()
{
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac}));
    const QTableView *view = w->deviceTable()->view();
    // Earlier tests may have moved the simulated cards.
    const QString taken = cellText(view, rowOf(*w, UdpCardMac), Search_DeviceInfoTable::ColIp);
    const WireCard lookalike(RawCardMac, taken, QStringLiteral("NK000073"));
    lookalike.attachTo(*rig->wire);
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac, RawCardMac}));
    const auto markedWith = [&](const QString &mac, const QString &other) {
        const QModelIndex cell = view->model()->index(rowOf(*w, mac), Search_DeviceInfoTable::ColIp);
        return cell.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Also used by ") + other + u'.')
            && !cell.data(Qt::DecorationRole).value<QIcon>().isNull();
    };
    QTRY_VERIFY_WITH_TIMEOUT(markedWith(RawCardMac, UdpCardMac) && markedWith(UdpCardMac, RawCardMac), CardTimeout);
    QVERIFY(!markedWith(SimMacBase, UdpCardMac));

    QSignalSpy udpNetwork(w->udpWorker(), &Search_UdpThread::sig_cmd_setDeviceIp);
    const qint64 dumpStart = dumpSize();
    const QString newIp = QStringLiteral("127.0.0.74");
    QVERIFY(configureLastOctet(*w, RawCardMac, QStringLiteral("74")));
    QTRY_COMPARE_WITH_TIMEOUT(withOpcode(rig->wire->sentFrames("nk0"), SetDeviceIp).size(), 3, CommandTimeout);
    for (const QByteArray &f : withOpcode(rig->wire->sentFrames("nk0"), SetDeviceIp))
        QCOMPARE(f.left(6).toHex(), macBytes(RawCardMac).toHex());
    // Both carriers get their copy in the same turn: the UDP worker has none.
    QVERIFY(withoutSearches(w->udpWorker()->queuedDeviceCommands()).isEmpty());
    QCOMPARE(udpNetwork.size(), 0);
    QCOMPARE(ipText(lookalike.state().ip), newIp);
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), RawCardMac + QStringLiteral(" now answers at ") + newIp + u'.',
                              CardTimeout);
    QCOMPARE(datagramsSince(dumpStart, SetDeviceIp).size(), 0);
    QCOMPARE(cellText(view, rowOf(*w, UdpCardMac), Search_DeviceInfoTable::ColIp), taken);
    // Apart, neither is marked any longer.
    QTRY_VERIFY_WITH_TIMEOUT(view->model()->index(rowOf(*w, UdpCardMac), Search_DeviceInfoTable::ColIp)
                                 .data(Qt::DecorationRole)
                                 .value<QIcon>()
                                 .isNull(),
                             CardTimeout);
}

void tst_OperatorActions::sameMacBehindOneAdapterAsks_data()
{
    QTest::addColumn<bool>("insist");
    QTest::newRow("declined") << false;
    QTest::newRow("sent anyway") << true;
}

// Two devices with one MAC behind one adapter: the operator is told that a
// command reaches both before anything is sent.
void tst_OperatorActions::sameMacBehindOneAdapterAsks()
{
    QFETCH(bool, insist);
    const WireCard first(RawCardMac, RawCardIp, QStringLiteral("NK000073"));
    const WireCard second(RawCardMac, QStringLiteral("127.0.0.75"), QStringLiteral("NK000075"));
    first.attachTo(*rig->wire);
    second.attachTo(*rig->wire);
    // The real box, as the operator sees it: it may do harm, so its buttons
    // are those of every such question.
    TipBox::setHandlerForTesting({});
    TipBox::setAskHandlerForTesting({});
    QStringList questions;
    QString buttons;
    const auto answer = [&](QDialog &d) {
        auto &box = static_cast<QMessageBox &>(d);
        questions << box.text();
        QStringList texts;
        for (const QAbstractButton *button : box.buttons())
            texts << button->text();
        texts.sort();
        buttons = texts.join(u',') + u'/' + (box.defaultButton() ? box.defaultButton()->text() : QString());
        if (!insist) {
            QTest::keyClick(&box, Qt::Key_Return);
            return;
        }
        for (QAbstractButton *button : box.buttons()) {
            if (button != box.defaultButton())
                button->click();
        }
    };
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac, RawCardMac}));
    // Their answers take turns in the one row until the list tells them apart.
    QTRY_VERIFY_WITH_TIMEOUT(w->session().cards().find(RawCardMac)->macSharedOnAdapter, CardTimeout);
    const QModelIndex macCell = w->deviceTable()->view()->model()->index(rowOf(*w, RawCardMac),
                                                                         Search_DeviceInfoTable::ColMac);
    QTRY_VERIFY_WITH_TIMEOUT(macCell.data(Qt::ToolTipRole).toString().startsWith(
                                 QStringLiteral("Two devices answer with this MAC behind nk0")),
                             CardTimeout);

    QVERIFY(configureLastOctet(*w, RawCardMac, QStringLiteral("74"), answer));
    QCOMPARE(questions, QStringList{QStringLiteral("Two devices answer with MAC %1 behind nk0, and a command on raw "
                                                   "Ethernet reaches both. Send it anyway?")
                                        .arg(RawCardMac)});
    QCOMPARE(buttons, QStringLiteral("Cancel,Send anyway/Cancel"));
    if (!insist) {
        QCOMPARE(w->statusText(), QStringLiteral("Nothing was sent to %1.").arg(RawCardMac));
        QCOMPARE(w->deviceTable()->view()->model()->index(rowOf(*w, RawCardMac), Search_DeviceInfoTable::ColSerial)
                     .data(CardTableModel::OutcomeRole),
                 QVariant(int(CardTableModel::Mark::NothingSent)));
        QVERIFY(withoutSearches(w->rawWorker().queuedDeviceCommands()).isEmpty());
        QCOMPARE(w->session().commander().activeCount(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(withOpcode(rig->wire->sentFrames("nk0"), SetDeviceIp).size(), 3, CommandTimeout);
    QCOMPARE(ipText(first.state().ip), QStringLiteral("127.0.0.74"));
    QCOMPARE(ipText(second.state().ip), QStringLiteral("127.0.0.74"));
}

// Two devices with one MAC, each behind an adapter of its own: a row each,
// and the settings for one go out only on its adapter.
void tst_OperatorActions::sameMacBehindTwoAdaptersOnlyTheChosen()
{
    const VirtualWire::MacAddress secondAdapter{0x02, 0x4e, 0x4b, 0xfe, 0x00, 0x02};
    rig->wire->attachAdapter("nk1", secondAdapter);
    rig->adapters->setAdapters({MemoryAdapterEnumerator::adapter("nk0", WindowRig::AdapterMac, "192.168.77.1", 1),
                                MemoryAdapterEnumerator::adapter("nk1", secondAdapter, "192.168.78.1", 2)});
    const WireCard first(RawCardMac, RawCardIp, QStringLiteral("NK000073"));
    const WireCard second(RawCardMac, QStringLiteral("127.0.0.75"), QStringLiteral("NK000075"));
    first.attachTo(*rig->wire, AdapterMac);
    second.attachTo(*rig->wire, QByteArray(reinterpret_cast<const char *>(secondAdapter.data()), 6));
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac, RawCardMac, RawCardMac}));
    const QTableView *view = w->deviceTable()->view();
    QTRY_VERIFY_WITH_TIMEOUT(w->session().cards().find(RawCardMac)->macShared, CardTimeout);
    quint64 chosen = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (cellText(view, row, Search_DeviceInfoTable::ColSeenVia) == QLatin1String("nk1"))
            chosen = view->model()->index(row, 0).data(CardTableModel::MacRole).value<quint64>();
    }
    QVERIFY(chosen != 0 && chosen != Card::macKey(RawCardMac));

    NetWorkSet::Choice settings;
    settings.dhcp = false;
    settings.ip = NetWorkSet::addressValue(QStringLiteral("127.0.0.74"));
    settings.mask = 0xff000000;
    settings.gateway = NetWorkSet::addressValue(QStringLiteral("127.0.0.1"));
    QVERIFY(w->changeNetworkSettings(chosen, settings) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(withOpcode(rig->wire->sentFrames("nk1"), SetDeviceIp).size(), 3, CommandTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), RawCardMac + QStringLiteral(" now answers at 127.0.0.74."),
                              CardTimeout);
    QCOMPARE(withOpcode(rig->wire->sentFrames("nk0"), AnyCommand), QList<QByteArray>());
    QCOMPARE(ipText(second.state().ip), QStringLiteral("127.0.0.74"));
    QCOMPARE(ipText(first.state().ip), RawCardIp);
    QCOMPARE(w->session().cards().count(), 4);
}

// Two cards configured one after the other before the next tick: each gets
// its own settings, on both carriers.
void tst_OperatorActions::addressConflictAsksFirst_data()
{
    QTest::addColumn<QString>("lastOctet");   // empty: the other listed card's
    QTest::addColumn<bool>("hostOnWire");     // a host, not a listed card, answers for the address
    QTest::addColumn<bool>("insist");         // the operator's answer to the question
    QTest::addColumn<QString>("holder");      // empty: no adapter to probe on, so no holder known

    QTest::newRow("a listed card has it") << QString() << false << false << UdpCardMac;
    QTest::newRow("a host answers the probe") << QStringLiteral("99") << true << false
                                              << QStringLiteral("02-99-00-00-00-01");
    QTest::newRow("a host answers the probe; the operator insists") << QStringLiteral("99") << true << true
                                                                  << QStringLiteral("02-99-00-00-00-01");
    // A check that got no answer is asked about as a holder is.
    QTest::newRow("no adapter to probe on") << QStringLiteral("98") << false << false << QString();
}

// An address another device holds is caught before anything is sent; the
// operator decides (the question's own buttons, No the default, are the
// message box's, tested with it).
void tst_OperatorActions::addressConflictAsksFirst()
{
    QFETCH(QString, lastOctet);
    QFETCH(bool, hostOnWire);
    QFETCH(bool, insist);
    QFETCH(QString, holder);

    const QString mac = SimMacBase;
    const WireCard twin(mac, SimFirstIp, QStringLiteral("NK000001"));
    twin.attachTo(*rig->wire);
    if (holder.isEmpty())
        rig->adapters->setAdapters({});
    if (hostOnWire) {
        // A PC of the plant answers ARP for the address.
        rig->wire->addResponder([](const QByteArray &request) {
            QList<QByteArray> replies;
            if (request.size() < FrameLayout::Arp::Size || FrameLayout::isCardFrame(request)
                || request.mid(FrameLayout::Arp::TargetIp.offset, 4) != hex("7f000063"))
                return replies;
            replies.append(hex("ffffffffffff" "029900000001" "0806" "0001" "0800" "0604" "0002" "029900000001"
                               "7f000063")
                           + request.mid(FrameLayout::SourceMac.offset, 6) + hex("00000000"));
            return replies;
        });
    }
    QStringList questions;
    TipBox::setAskHandlerForTesting([&](const QString &, const QString &text) {
        questions << text;
        return insist;
    });
    const qint64 dumpStart = dumpSize();
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {mac, UdpCardMac}));
    if (lastOctet.isEmpty()) {
        // Earlier tests may have moved the simulated cards: take the other
        // card's address as the list shows it.
        const QString taken = cellText(w->deviceTable()->view(), rowOf(*w, UdpCardMac), Search_DeviceInfoTable::ColIp);
        lastOctet = taken.section(u'.', 3);
    }
    const QString newIp = QStringLiteral("127.0.0.") + lastOctet;

    QVERIFY(configureLastOctet(*w, mac, lastOctet));
    // The question comes once the check is done, without holding the window;
    // meanwhile the status line says what is going on.
    QCOMPARE(w->statusText(), QStringLiteral("Checking whether %1 is free...").arg(newIp));
    const QString question = holder.isEmpty()
        ? QStringLiteral("The address check for %1 got no answer from the probe on raw Ethernet, which had no adapter "
                         "open, so another device may already use the address. Send the new settings to %2 anyway?")
              .arg(newIp, mac)
        : QStringLiteral("Another device already uses %1 (MAC %2). Give %3 the same address anyway?")
              .arg(newIp, holder, mac);
    QTRY_COMPARE_WITH_TIMEOUT(questions, QStringList{question}, CommandTimeout);
    QCOMPARE(tips, QStringList());

    if (!insist) {
        QCOMPARE(w->statusText(), QStringLiteral("Nothing was sent to %1.").arg(mac));
        QCOMPARE(w->deviceTable()->view()->model()->index(rowOf(*w, mac), Search_DeviceInfoTable::ColSerial)
                     .data(CardTableModel::OutcomeRole),
                 QVariant(int(CardTableModel::Mark::NothingSent)));
        QVERIFY(withoutSearches(w->udpWorker()->queuedDeviceCommands()).isEmpty());
        QVERIFY(withoutSearches(w->rawWorker().queuedDeviceCommands()).isEmpty());
        // Two seconds later still nothing on either carrier.
        QTest::qWait(2 * 1000);
        QCOMPARE(withOpcode(rig->wire->sentFrames("nk0"), AnyCommand), QList<QByteArray>());
        QCOMPARE(datagramsSince(dumpStart, AnyCommand).size(), 0);
        QCOMPARE(ipText(twin.state().ip), SimFirstIp);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(withOpcode(rig->wire->sentFrames("nk0"), SetDeviceIp).size(), 3, CommandTimeout);
    QCOMPARE(ipText(twin.state().ip), newIp);
}

// The PC's own address is refused before any check: a Tip says why, and
// nothing is asked, probed or sent.
void tst_OperatorActions::ownAddressRefused()
{
    const QString mac = SimMacBase;
    QStringList questions;
    TipBox::setAskHandlerForTesting([&](const QString &, const QString &text) {
        questions << text;
        return true;
    });
    const qint64 dumpStart = dumpSize();
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {mac, UdpCardMac}));
    QSignalSpy finished(w.get(), &Search_Mframe::commandFinished);
    // The loopback's 127.0.0.1.
    QVERIFY(configureLastOctet(*w, mac, QStringLiteral("1")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, CommandTimeout);
    QTRY_COMPARE(tips, QStringList{QStringLiteral("127.0.0.1 is an address of this PC. Nothing was sent to %1: give "
                                                  "it an address that no other device uses.")
                                       .arg(mac)});
    QCOMPARE(questions, QStringList());
    QCOMPARE(w->statusText(), QStringLiteral("Nothing was sent to %1.").arg(mac));
    QCOMPARE(arpProbes(rig->wire->sentFrames("nk0")), QStringList());
    QVERIFY(withoutSearches(w->udpWorker()->queuedDeviceCommands()).isEmpty());
    QCOMPARE(datagramsSince(dumpStart, AnyCommand).size(), 0);
}

// The export writes what the list shows, as UTF-8 CSV with a header; a file
// that cannot be written is reported.
void tst_OperatorActions::exportWritesTheList()
{
    const WireCard card(RawCardMac, RawCardIp, QStringLiteral("NK000073"));
    card.attachTo(*rig->wire);
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac, RawCardMac}));
    w->deviceTable()->setFilterText(QStringLiteral("4b-00-7"));   // all three cards

    const QString path = scratch.filePath(QStringLiteral("cards.csv"));
    QVERIFY(w->exportCardsTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.first().startsWith("\xef\xbb\xbf" + CardCsv::headerLine().trimmed()));
    QCOMPARE(lines.size(), 5);   // header, three cards, the empty rest after the last line end
    QByteArray rawLine;
    for (const QByteArray &line : lines) {
        if (line.contains(RawCardMac.toLatin1()))
            rawLine = line;
    }
    QVERIFY2(rawLine.startsWith("NK000073," + RawCardMac.toLatin1() + "," + RawCardIp.toLatin1() + ","),
             rawLine.constData());
    QVERIFY2(rawLine.contains(",nk0,"), rawLine.constData());
    QVERIFY(w->statusText().startsWith(QStringLiteral("3 cards exported to ")));

    QVERIFY(!w->exportCardsTo(scratch.filePath(QStringLiteral("no-such-folder/cards.csv"))));
    QCOMPARE(tips.size(), 1);
    QVERIFY2(tips.first().startsWith(QStringLiteral("The list could not be written to ")), qPrintable(tips.first()));
}

// An adapter taken out of the raw search is closed and stays out, kept in
// the parameter file; put back, it is searched again.
void tst_OperatorActions::adapterChoiceKept()
{
    const QString savedPath = paramFilePath;
    paramFilePath = scratch.filePath(QStringLiteral("param.ini"));
    const auto restore = qScopeGuard([savedPath] { paramFilePath = savedPath; });
    QFile::remove(paramFilePath);

    std::unique_ptr<Search_Mframe> w = makeWindow();
    QTRY_VERIFY_WITH_TIMEOUT(w->rawWorker().openAdapterCount() == 1, CommandTimeout);
    w->setAdapterExcluded("nk0", true);
    QCOMPARE(excludedRawAdapters(paramFilePath), QStringList{QStringLiteral("nk0")});
    QTRY_VERIFY_WITH_TIMEOUT(w->rawWorker().openAdapterCount() == 0, CommandTimeout);
    const qsizetype sent = rig->wire->sentFrames("nk0").size();
    w->rawWorker().setDevOperatorCommand(OpSearch);
    QTest::qWait(1000);
    QCOMPARE(rig->wire->sentFrames("nk0").size(), sent);

    // The next start reads the choice back.
    w.reset();
    w = makeWindow();
    QCOMPARE(w->rawWorker().excludedAdapters(), QStringList{QStringLiteral("nk0")});
    w->setAdapterExcluded("nk0", false);
    QVERIFY(!QSettings(paramFilePath, QSettings::IniFormat).contains(QStringLiteral("excludedAdapters")));
    QTRY_VERIFY_WITH_TIMEOUT(w->rawWorker().openAdapterCount() == 1, CommandTimeout);
}

void tst_OperatorActions::twoCardsConfiguredInOneTick()
{
    const qint64 dumpStart = dumpSize();
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac}));
    QTRY_VERIFY_WITH_TIMEOUT(w->udpWorker()->queuedCommands().isEmpty(), CommandTimeout);
    const QTableView *view = w->deviceTable()->view();
    const QString oldIps[2] = {cellText(view, rowOf(*w, SimMacBase), Search_DeviceInfoTable::ColIp),
                               cellText(view, rowOf(*w, UdpCardMac), Search_DeviceInfoTable::ColIp)};
    const QString macs[2] = {SimMacBase, UdpCardMac};
    const QString newIps[2] = {QStringLiteral("127.0.0.78"), QStringLiteral("127.0.0.76")};

    // Filtered to both cards: the count stays in sight through the notices.
    w->deviceTable()->setFilterText(QStringLiteral("127.0.0.7"));
    QCOMPARE(w->deviceTable()->filterCountText(), QStringLiteral("2 of 2 shown"));

    // Both confirmed inside one tick of the UDP worker.
    w->udpWorker()->tickTimer()->stop();
    QVERIFY(configureLastOctet(*w, macs[0], QStringLiteral("78")));
    QVERIFY(configureLastOctet(*w, macs[1], QStringLiteral("76")));
    QCOMPARE(tips, QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(withoutSearches(w->udpWorker()->queuedCommands()),
                              (QList<DevOperators>{OpSetNetworkFixed, OpSetNetworkFixed}), CommandTimeout);
    w->udpWorker()->tickTimer()->start();

    const QString mask = QStringLiteral("255.0.0.0");
    const QString gateway = QStringLiteral("127.0.0.1");
    QTRY_COMPARE_WITH_TIMEOUT(datagramsSince(dumpStart, SetDeviceIp).size(), 2, CommandTimeout);
    const QList<Datagram> datagrams = datagramsSince(dumpStart, SetDeviceIp);
    QTRY_COMPARE_WITH_TIMEOUT(withOpcode(rig->wire->sentFrames("nk0"), SetDeviceIp).size(), 6, CommandTimeout);
    const QList<QByteArray> frames = withOpcode(rig->wire->sentFrames("nk0"), SetDeviceIp);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(datagrams.at(i).to, oldIps[i]);
        QCOMPARE(datagrams.at(i).data.toHex(),
                 withFixedAddress(frame(128, QByteArray(6, '\0'), QByteArray(6, '\0'), SetDeviceIp), newIps[i], mask,
                                  gateway)
                     .toHex());
        const QByteArray raw =
            withFixedAddress(frame(92, macBytes(macs[i]), AdapterMac, SetDeviceIp), newIps[i], mask, gateway);
        QCOMPARE(frames.mid(3 * i, 3), QList<QByteArray>(3, raw));
    }
    // Both cards answer from their new addresses.
    QTRY_COMPARE_WITH_TIMEOUT(cellText(view, rowOf(*w, macs[0]), Search_DeviceInfoTable::ColIp), newIps[0],
                              CardTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(cellText(view, rowOf(*w, macs[1]), Search_DeviceInfoTable::ColIp), newIps[1],
                              CardTimeout);

    // Each row keeps its own card's outcome, the first through the second's
    // notice.
    const auto outcomeOf = [&](int i, int role) {
        return view->model()->index(rowOf(*w, macs[i]), Search_DeviceInfoTable::ColSerial).data(role);
    };
    for (int i = 0; i < 2; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(outcomeOf(i, CardTableModel::OutcomeRole), QVariant(int(CardTableModel::Mark::Done)),
                                  CardTimeout);
        const QString tip = outcomeOf(i, Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith(QStringLiteral("At ")) && tip.endsWith(macs[i] + QStringLiteral(" now answers at ") + newIps[i] + u'.'),
                 qPrintable(tip));
    }
    QVERIFY2(w->statusText().contains(QStringLiteral(" now answers at ")), qPrintable(w->statusText()));
    QCOMPARE(w->deviceTable()->filterCountText(), QStringLiteral("2 of 2 shown"));
}

void tst_OperatorActions::commandsForTwoCardsInARow_data()
{
    QTest::addColumn<QString>("restored");
    QTest::addColumn<QString>("numbered");
    QTest::addColumn<int>("source");

    QTest::newRow("UDP") << SimMacBase << UdpCardMac << 2;
    QTest::newRow("raw") << RawCardMac << QStringLiteral("02-4e-4b-00-75-01") << 1;
}

// A restore for one card and a serial number for another, confirmed one after
// the other: both arrive, each at its own card.
void tst_OperatorActions::commandsForTwoCardsInARow()
{
    QFETCH(QString, restored);
    QFETCH(QString, numbered);
    QFETCH(int, source);

    const WireCard first(RawCardMac, RawCardIp, QStringLiteral("NK000073"));
    const WireCard second(QStringLiteral("02-4e-4b-00-75-01"), QStringLiteral("127.0.0.75"),
                          QStringLiteral("NK000075"));
    first.attachTo(*rig->wire);
    second.attachTo(*rig->wire);
    const qint64 dumpStart = dumpSize();
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac, RawCardMac, QStringLiteral("02-4e-4b-00-75-01")}));
    QTRY_VERIFY_WITH_TIMEOUT(w->udpWorker()->queuedCommands().isEmpty() && w->rawWorker().queuedCommands().isEmpty(),
                             CommandTimeout);
    const QTableView *view = w->deviceTable()->view();
    const QString restoredIp = cellText(view, rowOf(*w, restored), Search_DeviceInfoTable::ColIp);
    const QString numberedIp = cellText(view, rowOf(*w, numbered), Search_DeviceInfoTable::ColIp);

    const QString serial = QStringLiteral("NK-TWO-7");
    w->udpWorker()->tickTimer()->stop();
    QVERIFY(factoryCommand(*w, restored, Restore, QString()));
    QVERIFY(factoryCommand(*w, numbered, SetSerialNo, serial));
    QCOMPARE(tips, QStringList());
    w->udpWorker()->tickTimer()->start();
    // Each card's row tells how its own command went.
    const auto outcomeTip = [&](const QString &mac) {
        const QModelIndex cell = view->model()->index(rowOf(*w, mac), Search_DeviceInfoTable::ColSerial);
        return cell.data(CardTableModel::OutcomeRole) == QVariant(int(CardTableModel::Mark::Done))
            ? cell.data(Qt::ToolTipRole).toString()
            : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(outcomeTip(restored).contains(restored + QStringLiteral(" answered after the restore.")),
                             CardTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(
        outcomeTip(numbered).contains(numbered + QStringLiteral(" now reports serial number ") + serial + u'.'),
        CardTimeout);

    if (source == 2) {
        QTRY_COMPARE_WITH_TIMEOUT(datagramsSince(dumpStart, AnyCommand).size(), 2, CommandTimeout);
        const QList<Datagram> sent = datagramsSince(dumpStart, AnyCommand);
        QCOMPARE(sent.at(0).to, restoredIp);
        QCOMPARE(sent.at(0).data.toHex(), frame(42, macBytes(restored), QByteArray(6, '\0'), Restore).toHex());
        QCOMPARE(sent.at(1).to, numberedIp);
        QCOMPARE(sent.at(1).data.toHex(),
                 withSerial(frame(114, macBytes(numbered), QByteArray(6, '\0'), SetSerialNo), serial).toHex());
        QCOMPARE(withOpcode(rig->wire->sentFrames("nk0"), AnyCommand), QList<QByteArray>());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(withOpcode(rig->wire->sentFrames("nk0"), AnyCommand).size(), 6, CommandTimeout);
    const QList<QByteArray> expected{frame(38, macBytes(restored), AdapterMac, Restore),
                                     frame(38, macBytes(restored), QByteArray(6, '\0'), Restore),
                                     frame(38, macBytes(restored), QByteArray(6, '\0'), Restore),
                                     withSerial(frame(114, macBytes(numbered), AdapterMac, SetSerialNo), serial),
                                     withSerial(frame(114, macBytes(numbered), AdapterMac, SetSerialNo), serial),
                                     withSerial(frame(114, macBytes(numbered), AdapterMac, SetSerialNo), serial)};
    QCOMPARE(withOpcode(rig->wire->sentFrames("nk0"), AnyCommand), expected);
    QCOMPARE(second.state().serialText(), serial);
    QCOMPARE(datagramsSince(dumpStart, AnyCommand).size(), 0);
}

void tst_OperatorActions::factoryDialogKeepsItsCard_data()
{
    QTest::addColumn<int>("opcode");
    QTest::newRow("restore") << int(Restore);
    QTest::newRow("serial number") << int(SetSerialNo);
}

// The list re-sorts while a factory dialog is open and a new card takes the
// dialog's row: the command still goes to the card the dialog shows.
void tst_OperatorActions::factoryDialogKeepsItsCard()
{
    QFETCH(int, opcode);

    const WireCard shown(RawCardMac, RawCardIp, QStringLiteral("NK000073"));
    shown.attachTo(*rig->wire);
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac, RawCardMac}));
    QTRY_VERIFY_WITH_TIMEOUT(w->rawWorker().queuedCommands().isEmpty(), CommandTimeout);
    QTableView *view = w->deviceTable()->view();
    view->horizontalHeader()->setSortIndicator(Search_DeviceInfoTable::ColMac, Qt::AscendingOrder);
    const int dialogRow = rowOf(*w, RawCardMac);
    QCOMPARE(dialogRow, 2);

    // Sorts between the simulator's cards and the dialog's card.
    const QString newcomerMac = QStringLiteral("02-4e-4b-00-72-80");
    const WireCard newcomer(newcomerMac, QStringLiteral("127.0.0.79"), QStringLiteral("NK000079"));
    bool moved = false;
    const QString serial = QStringLiteral("NK-KEEP-1");
    QVERIFY(factoryCommand(*w, RawCardMac, quint16(opcode), serial, [&] {
        newcomer.attachTo(*rig->wire);
        moved = QTest::qWaitFor([&] { return rowOf(*w, newcomerMac) == dialogRow; }, 8000);
    }));
    QVERIFY2(moved, "the new card never took the dialog's row");
    QCOMPARE(tips, QStringList());

    QTRY_COMPARE_WITH_TIMEOUT(withOpcode(rig->wire->sentFrames("nk0"), quint16(opcode)).size(), 3, CommandTimeout);
    for (const QByteArray &f : withOpcode(rig->wire->sentFrames("nk0"), AnyCommand))
        QCOMPARE(f.left(6).toHex(), macBytes(RawCardMac).toHex());
    if (opcode == SetSerialNo) {
        QCOMPARE(shown.state().serialText(), serial);
        QCOMPARE(newcomer.state().serialText(), QStringLiteral("NK000079"));
    }
}

void tst_OperatorActions::singleCardCommands_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("password");        // empty: the login is quit
    QTest::addColumn<QByteArrayList>("dialogs");  // after the login
    QTest::addColumn<int>("opcode");              // 0: nothing at all
    QTest::addColumn<int>("source");              // the worker that reported the card

    QTest::newRow("serial number, card reported by UDP")
        << UdpCardMac << AccessCode << QByteArrayList{"ProjectSetDialog"} << int(SetSerialNo) << 2;
    QTest::newRow("serial number, card reported by raw")
        << RawCardMac << AccessCode << QByteArrayList{"ProjectSetDialog"} << int(SetSerialNo) << 1;
    QTest::newRow("restore, card reported by UDP")
        << UdpCardMac << ProgramPassword << QByteArrayList{"FactoryDefaultSet"} << int(Restore) << 2;
    QTest::newRow("restore, card reported by raw")
        << RawCardMac << ProgramPassword << QByteArrayList{"FactoryDefaultSet"} << int(Restore) << 1;
    QTest::newRow("login quit") << RawCardMac << QString() << QByteArrayList{} << 0 << 1;
}

void tst_OperatorActions::singleCardCommands()
{
    QFETCH(QString, mac);
    QFETCH(QString, password);
    QFETCH(QByteArrayList, dialogs);
    QFETCH(int, opcode);
    QFETCH(int, source);

    const WireCard rawCard(RawCardMac, RawCardIp, QStringLiteral("NK000073"));
    rawCard.attachTo(*rig->wire);
    const qint64 dumpStart = dumpSize();
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    // The simulator's first card is at .71, or at .77 once the network test ran.
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac, RawCardMac}));
    const QTableView *view = w->deviceTable()->view();
    QCOMPARE(w->deviceTable()->cardAtRow(rowOf(*w, mac)).value_or(Card()).lastReporter.source(), source);
    const QString ip = cellText(view, rowOf(*w, mac), Search_DeviceInfoTable::ColIp);
    // The start-up search has left both queues.
    QTRY_VERIFY_WITH_TIMEOUT(w->udpWorker()->queuedCommands().isEmpty() && w->rawWorker().queuedCommands().isEmpty(),
                             CommandTimeout);

    const QString serial = QStringLiteral("NK-SET-42");
    QString shownIp;
    QString shownMac;
    DialogScript script;
    script.then("FactortSet", login(password));
    for (const QByteArray &dialog : std::as_const(dialogs)) {
        if (dialog == "ProjectSetDialog") {
            script.then("ProjectSetDialog", [&](QDialog &d) {
                retype(child<QLineEdit>(d, "serialNumEdit"), serial);
                click(d, "serialNumOKButton");
            });
        } else {
            script.then("FactoryDefaultSet", [&](QDialog &d) {
                shownIp = child<QLabel>(d, "ipAddr")->text();
                shownMac = child<QLabel>(d, "macAddr")->text();
                click(d, "checkBox");
                QTest::keyClicks(child<QLineEdit>(d, "verfiyPassWDEdit"), ProgramPassword);
                click(d, "okButton");
            });
        }
    }
    QCOMPARE(chooseFromRowMenu(*w, mac, QStringLiteral("Factory Reset")), int(CardMenuOp::Restore));
    QVERIFY2(script.faults.isEmpty(), qPrintable(script.faults.join(u'\n')));
    QVERIFY(script.done());
    QCOMPARE(script.seen.size(), 1 + dialogs.size());
    QCOMPARE(tips, QStringList());
    if (dialogs.contains("FactoryDefaultSet")) {
        QCOMPARE(shownIp, ip);
        QCOMPARE(shownMac, mac);
    }

    // The UDP worker works on the GUI thread: what it holds now is all it
    // will send.
    const QList<DeviceCommand> udpQueue = withoutSearches(w->udpWorker()->queuedDeviceCommands());
    const DevOperators op = opcode == SetSerialNo ? OpSetSerialNo : OpRestore;
    QList<QByteArray> rawFrames;
    if (opcode == 0) {
        QVERIFY(udpQueue.isEmpty());
        QVERIFY(rawCommandFramesSettled(*w, &rawFrames));
        QCOMPARE(rawFrames, QList<QByteArray>());
        QCOMPARE(datagramsSince(dumpStart, AnyCommand).size(), 0);
        return;
    }
    if (source == 2) {
        QCOMPARE(udpQueue.size(), 1);
        QCOMPARE(udpQueue.first().op, op);
        QCOMPARE(udpQueue.first().params.targetMac, mac);
        QCOMPARE(udpQueue.first().params.targetIp, ip);
        if (opcode == SetSerialNo)
            QCOMPARE(udpQueue.first().params.newSerialNo, serial + QString(64 - serial.size(), QChar(0)));
        const QByteArray expected = opcode == SetSerialNo
            ? withSerial(frame(114, macBytes(mac), QByteArray(6, '\0'), SetSerialNo), serial)
            : frame(42, macBytes(mac), QByteArray(6, '\0'), Restore);
        QTRY_COMPARE_WITH_TIMEOUT(datagramsSince(dumpStart, AnyCommand).size(), 1, CommandTimeout);
        QCOMPARE(datagramsSince(dumpStart, AnyCommand).first().to, ip);
        QCOMPARE(datagramsSince(dumpStart, AnyCommand).first().data.toHex(), expected.toHex());
        // Nothing went to the raw worker.
        QVERIFY(rawCommandFramesSettled(*w, &rawFrames));
        QCOMPARE(rawFrames, QList<QByteArray>());
        return;
    }

    QVERIFY(udpQueue.isEmpty());
    QList<QByteArray> expected;
    if (opcode == SetSerialNo) {
        expected = QList<QByteArray>(3, withSerial(frame(114, macBytes(mac), AdapterMac, SetSerialNo), serial));
    } else {
        // Only the first restore frame carries the adapter's address.
        expected = {frame(38, macBytes(mac), AdapterMac, Restore), frame(38, macBytes(mac), QByteArray(6, '\0'), Restore),
                    frame(38, macBytes(mac), QByteArray(6, '\0'), Restore)};
    }
    QTRY_COMPARE_WITH_TIMEOUT(withOpcode(rig->wire->sentFrames("nk0"), quint16(opcode)).size(), 3, CommandTimeout);
    QCOMPARE(withOpcode(rig->wire->sentFrames("nk0"), AnyCommand), expected);
    if (opcode == SetSerialNo)
        QCOMPARE(rawCard.state().serialText(), serial);
    QCOMPARE(datagramsSince(dumpStart, AnyCommand).size(), 0);
}

bool tst_OperatorActions::rawCommandFramesSettled(Search_Mframe &w, QList<QByteArray> *frames)
{
    const QString sentinel = QStringLiteral("0e-0e-0e-0e-0e-0e");
    DeviceCommandParams params;
    params.targetMac = sentinel;
    w.rawWorker().setDevOperatorCommand(OpRestore, params);
    const auto toSentinel = [&sentinel](const QByteArray &f) { return f.left(6) == macBytes(sentinel); };
    const bool settled = QTest::qWaitFor(
        [&] {
            const QList<QByteArray> sent = rig->wire->sentFrames("nk0");
            return std::count_if(sent.cbegin(), sent.cend(), toSentinel) == 3;
        },
        CommandTimeout);
    frames->clear();
    for (const QByteArray &f : withOpcode(rig->wire->sentFrames("nk0"), AnyCommand)) {
        if (!toSentinel(f))
            frames->append(f);
    }
    return settled;
}

void tst_OperatorActions::webBrowsing_data()
{
    QTest::addColumn<quint16>("webPort");
    QTest::addColumn<bool>("browserStarts");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QStringList>("shownTips");
    const QUrl page(QStringLiteral("http://127.0.0.74:8080"));
    QTest::newRow("port 8080") << quint16(8080) << true << QList<QUrl>{page} << QStringList();
    QTest::newRow("port 0") << quint16(0) << true << QList<QUrl>{} << QStringList();
    QTest::newRow("no browser") << quint16(8080) << false << QList<QUrl>{page}
                                << QStringList{QStringLiteral(
                                       "The card's web page http://127.0.0.74:8080 could not be opened: no web "
                                       "browser could be started. Copy the address into a browser.")};
}

void tst_OperatorActions::webBrowsing()
{
    QFETCH(quint16, webPort);
    QFETCH(bool, browserStarts);
    QFETCH(QList<QUrl>, urls);
    QFETCH(QStringList, shownTips);

    setUrlOpenerForTesting([this, browserStarts](const QUrl &url) {
        opened << url;
        return browserStarts;
    });
    if (!browserStarts)
        QTest::ignoreMessage(QtWarningMsg, "no web browser could be started for \"http://127.0.0.74:8080\"");

    const QString mac = QStringLiteral("02-4e-4b-00-74-01");
    const WireCard card(mac, QStringLiteral("127.0.0.74"), QStringLiteral("NK000074"), webPort);
    card.attachTo(*rig->wire);
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac, mac}));

    DialogScript script;
    QCOMPARE(chooseFromRowMenu(*w, mac, QStringLiteral("WEB browsing")), int(CardMenuOp::WebBrowse));
    QCOMPARE(opened, urls);
    QCOMPARE(tips, shownTips);
    QCOMPARE(script.seen, QStringList());
}

void tst_OperatorActions::searchSetAndAbout_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("no card selected") << false;
    QTest::newRow("card selected") << true;
}

void tst_OperatorActions::searchSetAndAbout()
{
    QFETCH(bool, selected);

    const WireCard card(RawCardMac, RawCardIp, QStringLiteral("NK000073"));
    if (selected)
        card.attachTo(*rig->wire);
    const std::unique_ptr<Search_Mframe> w = makeWindow();
    if (selected) {
        QVERIFY(waitForRows(*w, {SimMacBase, UdpCardMac, RawCardMac}));
        QCOMPARE(chooseFromRowMenu(*w, RawCardMac, QString()), -1);
        QVERIFY(w->deviceTable()->contextCard());
        QCOMPARE(w->deviceTable()->contextCard()->macText(), RawCardMac);
    }
    const auto segments = Search_Settings::instance()->networkSegment();

    DialogScript script;
    script.then("Dlg_NetworkSegmentSet", [](QDialog &d) { click(d, "btn_cancel"); });
    script.then("About", [](QDialog &d) { click(d, "closeBtn"); });
    click(*w, "btn_searchset");

    // The setup button's menu: export, import, the change log, the adapters, About.
    QTimer menuWatcher;
    menuWatcher.setInterval(0);
    QStringList entries;
    QObject::connect(&menuWatcher, &QTimer::timeout, &menuWatcher, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        menuWatcher.stop();
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions)
            entries << action->text();
        menu->hide();
        for (QAction *action : actions) {
            if (action->text() == QLatin1String("About"))
                action->trigger();
        }
    });
    menuWatcher.start();
    click(*w, "setup_btn");

    QVERIFY2(script.faults.isEmpty(), qPrintable(script.faults.join(u'\n')));
    QVERIFY(script.done());
    QCOMPARE(entries, (QStringList{QStringLiteral("Export..."), QStringLiteral("Import plan..."),
                                   QStringLiteral("Change log..."), QStringLiteral("Adapters for the raw search"),
                                   QString(), QStringLiteral("About")}));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(Search_Settings::instance()->networkSegment(), segments);
    // Nothing but the start-up search may wait in the queues.
    for (const QList<DevOperators> &queue : {w->udpWorker()->queuedCommands(), w->rawWorker().queuedCommands()})
        QVERIFY(queue.isEmpty() || queue == QList<DevOperators>{OpSearch});
    QCOMPARE(opened, QList<QUrl>());
}

QTEST_MAIN(tst_OperatorActions)
#include "tst_operatoractions.moc"
