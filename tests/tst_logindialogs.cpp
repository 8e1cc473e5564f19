// The login and the restore and password dialog, driven with key and mouse
// events: the two login levels, the factory access code setting, the restore
// confirmation, and the password change with what it leaves in the parameter
// file. The parameter file and the access-code file live in scratch
// directories of the test's own; the dialog's raw worker runs on a virtual
// wire and must never be started.

#include "datahometestmain.h"
#include "core/factoryaccess.h"
#include "ui/factortset.h"
#include "ui/factorydefaultset.h"
#include "platform/memoryadapterenumerator.h"
#include "platform/memoryservicecontrol.h"
#include "core/parameters.h"
#include "ui/tipbox.h"
#include "unprivilegedrow.h"
#include "platform/virtualpacketdriver.h"
#include "platform/virtualwire.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

// Not the build's default, so that a test passing with it proves the file
// was read.
const QString ConfiguredCode = QStringLiteral("271828");
// Semicolon, equals sign, hash and double quote all mean something in an INI file, so a password
// made of them also tests that the value survives being written and read back.
const QString ProgramPassword = QStringLiteral("Kite;pw=7#\"x");
// Compared word for word with the recorded tips, so a change of the dialog's wording must be made
// here too.
const QString IncorrectLogin = QStringLiteral("Incorrect username or password!");

// A file that cannot be opened yields a marker text instead of an empty array, so a missing file
// and an empty one compare as different.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent directories first and replaces any old content. False means that the file
// could not be opened or took fewer bytes than given; the QFile closes on return, so a reader that
// opens the path afterwards finds the whole content.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}


// Key by key; characters beyond Latin-1 arrive as the text of a key event,
// as an input method delivers them.
void typeInto(QLineEdit *edit, const QString &text)
{
    // An empty text sends no event at all, which is how the data rows with an empty password leave
    // their field untouched.
    for (QChar c : text) {
        // The split is at 0x80, not at 0x100: only ASCII goes through keyClick, and everything
        // from 0x80 up is sent as event text.
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Clicks 8 pixels from the left edge at half height. A check box reacts only over its indicator
// and label, and in a wide layout its centre can lie outside both. A disabled button swallows the
// click, which some tests rely on.
void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Runs the dialog as the main window does, modally; action runs inside the
// dialog's event loop and must end it. A dialog it leaves open is ended with
// -1, so that a fault fails the test instead of hanging it.
template <typename Action>
int runModal(QDialog &dialog, Action action)
{
    // The zero timer cannot fire before exec() below starts the event loop, so action finds the
    // dialog already shown. The dialog is also the timer's context object, so the call is dropped
    // if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        action();
        // -1 is neither Rejected (0) nor Accepted (1), so a caller can tell a dialog that had to
        // be forced shut from one that ended by itself.
        if (dialog.isVisible())
            dialog.done(-1);
    });
    // Blocks until the dialog ends, so the references that action captured from the calling test
    // stay valid while it runs.
    return dialog.exec();
}

// Every line written through the message handler while it lives, with all
// of the program's categories switched on.
class MessageLog
{
public:
    // Takes over the process-wide Qt message handler for the lifetime of the object. Create it
    // before the code whose output matters, because earlier messages are not recorded.
    MessageLog()
    {
        // Set before the handler is installed: handle() uses this pointer without a check, and a
        // message may arrive as soon as the installation is done.
        current = this;
        previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        // The reverse of the constructor's order, for the same reason: the handler has to be gone
        // before the pointer it uses becomes null.
        qInstallMessageHandler(previous);
        current = nullptr;
    }

    // Holds messages of every type, warnings included; the checks that a password was not logged
    // search this list.
    QStringList lines;
    // The subset of lines logged with type QtWarningMsg; critical messages are found only in
    // lines.
    QStringList warnings;

private:
    // Records the message as "category: text", for example "netkite.settings: ..." for the
    // settings category, the prefix several tests look for. Nothing is passed on to the previous
    // handler, so messages logged meanwhile do not show up in the test's output.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        const QString line = QLatin1String(context.category ? context.category : "") + QLatin1String(": ") + text;
        current->lines.append(line);
        if (type == QtWarningMsg)
            current->warnings.append(line);
    }

    // A Qt message handler is a plain function without a user pointer, so the active log is
    // reached through this static. Only one log may live at a time: the end of an inner one would
    // leave the pointer null while the outer one's handler is installed again.
    static inline MessageLog *current = nullptr;
    QtMessageHandler previous = nullptr;
};

} // namespace

// Each test builds its own dialogs on top of a state that init() sets up anew: both files, the
// loaded parameters, an empty tip list and an unused virtual wire. Tests therefore do not depend
// on each other's order. The helpers login() and changePassword() run one complete dialog each, so
// a test can change a password with one and try it out with the other.
class tst_LoginDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() and cleanup() around every data row, not just once per test function,
    // so a row may damage or remove the files freely.
    void init();
    void cleanup();

    void loginLevels_data();
    void loginLevels();
    void okButtonFollowsUserField();
    void failedLoginCanBeRepeated();
    void quitAndClose_data();
    void quitAndClose();
    void loginForm();

    void accessCodeSetting();
    void accessCodeSystemFile();
    void accessCodeFileUnusable_data();
    void accessCodeFileUnusable();
    void accessCodeChangeTakesEffectAtNextLogin();

    void defaultSetInitialState();
    void restore_data();
    void restore();
    void untickingRestoreEmptiesField();
    void untickingPasswordEmptiesFields();
    void passwordChange_data();
    void passwordChange();
    void unwritableParameterFile_data();
    void unwritableParameterFile();
    void passwordOverKeysNotInUtf8();
    void exitButtons_data();
    void exitButtons();

private:
    // What one run of the login dialog produced. The level is an int so that it can be compared
    // with plain numbers: 0 is the user level and 1 the factory level.
    struct Login
    {
        bool accepted = false;
        int level = -1;
        // Just the tips raised by this attempt, not those collected earlier in the same test.
        QStringList tips;
    };
    Login login(const QString &user, const QString &password);
    std::unique_ptr<FactoryDefaultSet> defaultSet();
    // The password part of the dialog, typed in and confirmed with OK; what
    // runModal returns.
    int changePassword(const QString &current, const QString &newPassword);
    // Also reloads the program's global parameters from the new file, so file and memory agree
    // when it returns.
    void writeParameterFile(const QString &account, const QString &password);

    // Deleted with its content when the test object is destroyed. That works only if the
    // directories inside can be written again by then, which unwritableParameterFile() sees to.
    QTemporaryDir scratch;
    QString accessFile;
    // Filled by the handler that init() installs, in the order in which the tips appear.
    QStringList tips;

    // Shared with the packet driver of every dialog that defaultSet() builds, which lets cleanup()
    // look at the traffic after the dialog itself is gone.
    std::shared_ptr<VirtualWire> wire;
    std::shared_ptr<MemoryServiceControl> services;
};

void tst_LoginDialogs::initTestCase()
{
    // Without a valid scratch directory the paths built below would not point to a place of the
    // test's own.
    QVERIFY(scratch.isValid());
    // The data location was moved into a scratch directory before the
    // application object was built (main below).
    QVERIFY(parameterFilePath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    accessFile = scratch.filePath(QStringLiteral("factory.ini"));
    // Debug lines too, so that a password in any of them is seen.
    QLoggingCategory::setFilterRules(QStringLiteral("netkite.*=true"));
}

// Runs before each row and puts back everything an earlier row may have changed, including the
// global paramFilePath, which the reload in writeParameterFile() sets again.
void tst_LoginDialogs::init()
{
    tips.clear();
    TipBox::setHandlerForTesting([this](const QString &title, const QString &text) {
        // A failed comparison leaves just this lambda, so a tip with another title is not appended
        // and the later comparison of the list fails as well.
        QCOMPARE(title, QStringLiteral("Tip"));
        tips.append(text);
    });
    setFactoryAccessFileForTesting(accessFile);
    // Written anew for each row because several tests delete this file or put a directory in its
    // place.
    QVERIFY(writeFile(accessFile, "[General]\naccessCode=" + ConfiguredCode.toUtf8() + "\n"));
    writeParameterFile(QStringLiteral("admin"), ProgramPassword);

    // A fresh wire for each row, so the calls and frames that cleanup() checks belong to this row
    // alone.
    wire = std::make_shared<VirtualWire>();
    wire->attachAdapter("nk0", {0x02, 0x4e, 0x4b, 0xfe, 0x00, 0x01});
    services = std::make_shared<MemoryServiceControl>();
}

// Runs after each row. The dialogs are local to the test functions and destroyed by now, so the
// wire's record is complete when it is checked.
void tst_LoginDialogs::cleanup()
{
    // The handler captures this test object, so it is taken out before the object can go away.
    TipBox::setHandlerForTesting({});
    setFactoryAccessFileForTesting(QString());
    // One row of accessCodeFileUnusable() leaves a directory at this path, and QFile::remove()
    // does not delete directories.
    if (QFileInfo(accessFile).isDir())
        QDir(accessFile).removeRecursively();
    QFile::remove(accessFile);
    QFile::remove(parameterFilePath());
    // The pointer is null when the access file check in init() failed, because init() returns
    // there before it creates the wire.
    if (wire) {
        // The dialog's worker opened nothing and sent nothing.
        QCOMPARE(wire->driverCalls("nk0"), QStringList());
        QCOMPARE(wire->sentFrames("nk0"), QList<QByteArray>());
    }
    wire.reset();
    services.reset();
}

// Replaces the parameter file and loads it. The checks in here return only from this function:
// after a failed one the caller goes on, although the test is already marked as failed.
void tst_LoginDialogs::writeParameterFile(const QString &account, const QString &password)
{
    const QString path = parameterFilePath();
    // QSettings merges new values into an existing file, so keys left by an earlier row would
    // survive if the old file stayed.
    QFile::remove(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        // The inner scope matters: QSettings writes its values to disk when it is destroyed, and
        // loadParameters() below has to find them there.
        QSettings file(path, QSettings::IniFormat);
        file.setValue(QStringLiteral("account"), account);
        file.setValue(QStringLiteral("pwd"), scramblePassword(password, ScrambleEncode));
        // These two keys play no part in logging in. They stand for settings that a password
        // change has to leave alone, which passwordChange() checks.
        file.setValue(QStringLiteral("language"), 1);
        file.setValue(QStringLiteral("excludedAdapters"), QStringList{QStringLiteral("nkA")});
    }
    loadParameters();
    // Confirms that the program reads the very file just written and that the password comes back
    // unchanged from its scrambled form.
    QCOMPARE(paramFilePath, path);
    QCOMPARE(paramAccount, account);
    QCOMPARE(paramPassword, password);
}

// Runs one login from opening the dialog to its end and reports the result. A refused login leaves
// the dialog open, so it is closed here and counts as not accepted.
tst_LoginDialogs::Login tst_LoginDialogs::login(const QString &user, const QString &password)
{
    // Remembers how many tips were there before. After two earlier refusals this is 2, and mid(2)
    // below returns just the third.
    const qsizetype tipsBefore = tips.size();
    FactortSet dialog;
    Login result;
    const int outcome = runModal(dialog, [&] {
        typeInto(child<QLineEdit>(dialog, "userlineEdit"), user);
        typeInto(child<QLineEdit>(dialog, "passwdlineEdit"), password);
        click(child<QPushButton>(dialog, "okButton"));
        // After a refusal the dialog is still open; rejecting it here ends it with Rejected
        // instead of the -1 that runModal() keeps for faults.
        if (dialog.isVisible())
            dialog.reject();
    });
    result.accepted = outcome == QDialog::Accepted;
    result.level = dialog.loginLevel();
    result.tips = tips.mid(tipsBefore);
    return result;
}

// Builds the dialog on in-memory backends: a driver on the shared wire, one adapter and the
// recorded service control. The caller owns the dialog and decides whether to show it or to run it
// modally.
std::unique_ptr<FactoryDefaultSet> tst_LoginDialogs::defaultSet()
{
    auto driver = std::make_shared<VirtualPacketDriver>(wire);
    auto adapters = std::make_shared<MemoryAdapterEnumerator>();
    // The adapter takes its hardware address from the wire, so the enumerator and the driver
    // describe the same card.
    adapters->setAdapters({MemoryAdapterEnumerator::adapter("nk0", wire->adapterMac("nk0"), "192.168.77.1", 1)});
    return std::make_unique<FactoryDefaultSet>(IPSearch_Thread::Backends{driver, adapters, services, QString()});
}

int tst_LoginDialogs::changePassword(const QString &current, const QString &newPassword)
{
    const auto dialog = defaultSet();
    return runModal(*dialog, [&] {
        // Ticking the box comes first because the three fields are locked until then and would
        // ignore the typing.
        click(child<QCheckBox>(*dialog, "checkBox_2"));
        QTest::keyClicks(child<QLineEdit>(*dialog, "initPWEdit"), current);
        QTest::keyClicks(child<QLineEdit>(*dialog, "newPWEdit"), newPassword);
        QTest::keyClicks(child<QLineEdit>(*dialog, "vertifyPWEdit"), newPassword);
        // Nothing closes the dialog after a refusal, so runModal() returns -1 in that case; the
        // callers check for it.
        click(child<QPushButton>(*dialog, "okButton_2"));
    });
}

// --- Login ------------------------------------------------------------------

void tst_LoginDialogs::loginLevels_data()
{
    // "$account", "$password" and "$code" stand for the program's account,
    // its password and the factory access code.
    QTest::addColumn<QString>("programPassword");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // Read only for accepted rows; a refused login is checked against the user level directly.
    QTest::addColumn<int>("level");

    const QString pw = ProgramPassword;
    // The password typed decides the level: the program's own password gives 0, the access code in
    // the next row gives 1, both with the same account.
    QTest::newRow("account and program password") << pw << "$account" << "$password" << true << 0;
    QTest::newRow("account and access code") << pw << "$account" << "$code" << true << 1;
    // The access code does not replace the account: with another user name it is refused.
    QTest::newRow("other user and access code") << pw << "factory" << "$code" << false << 0;
    QTest::newRow("other user and program password") << pw << "operator" << "$password" << false << 0;
    QTest::newRow("account and wrong password") << pw << "$account" << "wrong" << false << 0;
    // Refused because the program password is not empty here; the row with an empty program
    // password shows the same input being accepted.
    QTest::newRow("account and empty password") << pw << "$account" << "" << false << 0;
    QTest::newRow("account in other case") << pw << "ADMIN" << "$password" << false << 0;
    QTest::newRow("password in other case") << QStringLiteral("Secret") << "$account" << "secret" << false << 0;
    // The input is compared without trimming, so one extra blank is enough for a refusal.
    QTest::newRow("code with a trailing blank") << pw << "$account" << "$code " << false << 0;
    // When both match, the program password wins: the login is accepted at level 0 and the factory
    // level stays closed.
    QTest::newRow("program password equal to the code") << ConfiguredCode << "$account" << "$code" << true << 0;
    QTest::newRow("empty program password") << QString() << "$account" << "" << true << 0;
    // Covers the second path of typeInto() as well as a password outside Latin-1 in the parameter
    // file.
    QTest::newRow("chinese program password") << QStringLiteral("风筝密码") << "$account" << "$password" << true << 0;
}

void tst_LoginDialogs::loginLevels()
{
    QFETCH(QString, programPassword);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(int, level);

    // Replaces the file from init(), because some rows need another program password.
    writeParameterFile(QStringLiteral("admin"), programPassword);
    // The markers are resolved here and not in the data function, since the account and password
    // are known only once the file above is loaded. For example "$code " becomes the access code
    // followed by a blank. The replacements run one after another, which works because none of the
    // inserted values contains a marker.
    const auto resolve = [](QString text) {
        text.replace(QStringLiteral("$account"), paramAccount);
        text.replace(QStringLiteral("$password"), paramPassword);
        text.replace(QStringLiteral("$code"), ConfiguredCode);
        return text;
    };

    FactortSet dialog;
    QCOMPARE(dialog.loginLevel(), FactortSet::UserLevel);
    // Shown without exec(), so that after a refusal the open dialog and its emptied fields can be
    // examined from the test itself.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *userEdit = child<QLineEdit>(dialog, "userlineEdit");
    auto *passwordEdit = child<QLineEdit>(dialog, "passwdlineEdit");
    typeInto(userEdit, resolve(user));
    typeInto(passwordEdit, resolve(password));
    // Makes sure that the whole text has arrived in the fields; otherwise a lost key could pass
    // for a correct refusal.
    QCOMPARE(userEdit->text(), resolve(user));
    QCOMPARE(passwordEdit->text(), resolve(password));
    click(child<QPushButton>(dialog, "okButton"));

    if (accepted) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(int(dialog.loginLevel()), level);
        QCOMPARE(tips, QStringList());
    } else {
        QVERIFY(dialog.isVisible());
        QCOMPARE(tips, QStringList{IncorrectLogin});
        QCOMPARE(userEdit->text(), QString());
        QCOMPARE(passwordEdit->text(), QString());
        QCOMPARE(dialog.loginLevel(), FactortSet::UserLevel);
    }
}

void tst_LoginDialogs::okButtonFollowsUserField()
{
    FactortSet dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *ok = child<QPushButton>(dialog, "okButton");
    auto *userEdit = child<QLineEdit>(dialog, "userlineEdit");
    auto *passwordEdit = child<QLineEdit>(dialog, "passwdlineEdit");
    // A new dialog has an empty user field, so OK starts out disabled.
    QVERIFY(!ok->isEnabled());

    // Only the user field counts.
    QTest::keyClicks(passwordEdit, ProgramPassword);
    QVERIFY(!ok->isEnabled());
    // Enter with the button disabled does nothing.
    QTest::keyClick(passwordEdit, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(tips, QStringList());

    // One letter is enough to enable OK, and deleting it again disables it: the button follows
    // each edit, not just the first.
    QTest::keyClick(userEdit, Qt::Key_A);
    QVERIFY(ok->isEnabled());
    QTest::keyClick(userEdit, Qt::Key_Backspace);
    QVERIFY(!ok->isEnabled());
    click(ok);
    QVERIFY(dialog.isVisible());
    QCOMPARE(tips, QStringList());

    // Enter in the password field logs in once the button is enabled.
    QTest::keyClicks(userEdit, paramAccount);
    QVERIFY(ok->isEnabled());
    // The password typed at the start is still in its field, so with the account added this is a
    // complete login at the user level.
    QTest::keyClick(passwordEdit, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.loginLevel(), FactortSet::UserLevel);
}

void tst_LoginDialogs::failedLoginCanBeRepeated()
{
    FactortSet dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *ok = child<QPushButton>(dialog, "okButton");
    QTest::keyClicks(child<QLineEdit>(dialog, "userlineEdit"), QStringLiteral("someone"));
    // The first attempt has an unknown user and an empty password. It is refused, and both fields
    // are emptied.
    click(ok);
    // The emptied fields leave the button enabled: the same message again,
    // without limit.
    QVERIFY(ok->isEnabled());
    // These two attempts go in with an empty user name as well; each is refused and raises one
    // more tip, which makes three in all.
    click(ok);
    click(ok);
    QCOMPARE(tips, (QStringList{IncorrectLogin, IncorrectLogin, IncorrectLogin}));
    QVERIFY(dialog.isVisible());

    // Earlier refusals leave nothing behind: the account with the access code still reaches the
    // factory level in the same dialog.
    QTest::keyClicks(child<QLineEdit>(dialog, "userlineEdit"), paramAccount);
    QTest::keyClicks(child<QLineEdit>(dialog, "passwdlineEdit"), ConfiguredCode);
    click(ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.loginLevel(), FactortSet::FactoryLevel);
}

void tst_LoginDialogs::quitAndClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Quit") << "quit";
    QTest::newRow("close button") << "close";
    QTest::newRow("Escape") << "escape";
}

void tst_LoginDialogs::quitAndClose()
{
    QFETCH(QString, how);
    FactortSet dialog;
    const int outcome = runModal(dialog, [&] {
        // Fields that would log in do not matter.
        QTest::keyClicks(child<QLineEdit>(dialog, "userlineEdit"), paramAccount);
        QTest::keyClicks(child<QLineEdit>(dialog, "passwdlineEdit"), ConfiguredCode);
        // The window handle used for the close button exists only once the dialog has been shown,
        // which is the case inside runModal().
        if (how == QLatin1String("quit"))
            click(child<QPushButton>(dialog, "exitButton"));
        else if (how == QLatin1String("close"))
            dialog.windowHandle()->close();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // Rejected also rules out -1, so the dialog really did end through the control under test.
    QCOMPARE(outcome, int(QDialog::Rejected));
    // The access code typed in has no effect on the level as long as OK is not used.
    QCOMPARE(dialog.loginLevel(), FactortSet::UserLevel);
    QCOMPARE(tips, QStringList());
}

void tst_LoginDialogs::loginForm()
{
    FactortSet dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Log In"));
    // Sizes, positions and texts are compared exactly, so any change of the form's layout has to
    // be repeated here.
    QCOMPARE(dialog.minimumSize(), QSize(320, 180));
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    auto *group = child<QGroupBox>(dialog, "groupBox");
    QCOMPARE(group->title(), QStringLiteral("Log In"));
    QCOMPARE(group->geometry(), QRect(20, 10, 278, 101));
    QCOMPARE(child<QWidget>(dialog, "splitter")->geometry(), QRect(70, 120, 171, 31));
    QCOMPARE(child<QPushButton>(dialog, "okButton")->text(), QStringLiteral("OK"));
    QCOMPARE(child<QPushButton>(dialog, "exitButton")->text(), QStringLiteral("Quit"));
    QCOMPARE(child<QLineEdit>(dialog, "passwdlineEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(dialog, "userlineEdit")->echoMode(), QLineEdit::Normal);
    QVERIFY(dialog.styleSheet().contains(QLatin1String(":/image/child/login_child.png")));
    // A style sheet that names a missing image fails silently; loading the image shows that it is
    // really built into the program's resources.
    QVERIFY(!QPixmap(QStringLiteral(":/image/child/login_child.png")).isNull());

    // The code appears in no widget, whatever was typed.
    QTest::keyClicks(child<QLineEdit>(dialog, "passwdlineEdit"), ConfiguredCode);
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        QVERIFY(!label->text().contains(ConfiguredCode));
    // displayText() is what the field paints; in password mode that is a row of mask characters,
    // while text() would still return the input.
    QCOMPARE(child<QLineEdit>(dialog, "passwdlineEdit")->displayText().contains(ConfiguredCode), false);
}

// --- Factory access code ----------------------------------------------------

void tst_LoginDialogs::accessCodeSetting()
{
    QCOMPARE(factoryAccessCode(), ConfiguredCode);
    // Read only: the file is left exactly as it was.
    QCOMPARE(fileContent(accessFile), "[General]\naccessCode=" + ConfiguredCode.toUtf8() + "\n");

    // Without a usable value the build setting applies: the same for a
    // missing file, a missing key and an empty value.
    QVERIFY(QFile::remove(accessFile));
    // With the file gone this is the code set at build time, the reference for the two unusable
    // files below.
    const QString builtIn = factoryAccessCode();
    QVERIFY(!builtIn.isEmpty());
    // If the two were the same, the tests could not tell a code read from the file from the
    // built-in one.
    QVERIFY(builtIn != ConfiguredCode);
    // Asking for the code must not create the file that was missing.
    QVERIFY(!QFile::exists(accessFile));

    const QString other = scratch.filePath(QStringLiteral("nokey.ini"));
    QVERIFY(writeFile(other, "[General]\nsomethingElse=1\n"));
    setFactoryAccessFileForTesting(other);
    QCOMPARE(factoryAccessCode(), builtIn);

    const QString empty = scratch.filePath(QStringLiteral("empty.ini"));
    QVERIFY(writeFile(empty, "[General]\naccessCode=\n"));
    setFactoryAccessFileForTesting(empty);
    QCOMPARE(factoryAccessCode(), builtIn);

    // The built-in code logs in at the factory level when nothing is set.
    setFactoryAccessFileForTesting(scratch.filePath(QStringLiteral("absent.ini")));
    // Goes through the real dialog, so it shows that the login uses the same fallback as the
    // direct calls above.
    const Login withBuiltIn = login(paramAccount, builtIn);
    QVERIFY(withBuiltIn.accepted);
    QCOMPARE(withBuiltIn.level, 1);
}

void tst_LoginDialogs::accessCodeSystemFile()
{
    // Without the testing path the code comes from the system-wide file of
    // organisation "Netkite", application "factory", and from no other.
    const QString systemDir = scratch.filePath(QStringLiteral("xdg"));
    // This setting applies to the whole process and is not undone. Later tests are not affected
    // because init() gives them a testing path again.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemDir);
    setFactoryAccessFileForTesting(QString());
    QCOMPARE(factoryAccessFilePath(), systemDir + QStringLiteral("/Netkite/factory.ini"));

    // QSettings can fall back from an application's file to the one of its organisation. A code
    // placed in that file must not be picked up.
    QVERIFY(writeFile(systemDir + QStringLiteral("/Netkite.ini"), "[General]\naccessCode=111111\n"));
    const QString builtIn = factoryAccessCode();
    QVERIFY(builtIn != QLatin1String("111111"));

    QVERIFY(writeFile(factoryAccessFilePath(), "[General]\naccessCode=505050\n"));
    QCOMPARE(factoryAccessCode(), QStringLiteral("505050"));
    const Login viaSystemFile = login(paramAccount, QStringLiteral("505050"));
    QVERIFY(viaSystemFile.accepted);
    QCOMPARE(viaSystemFile.level, 1);
}

void tst_LoginDialogs::accessCodeFileUnusable_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a directory in the file's place") << "directory";
    QTest::newRow("a file without read permission") << "unreadable";
}

void tst_LoginDialogs::accessCodeFileUnusable()
{
    // A file that is there but unusable closes the factory level: neither
    // the code it may hold nor the built-in one opens it.
    QFETCH(QString, obstacle);
    // The file is removed before the built-in code is read, and the obstacle is created only
    // afterwards; in another order the call below would not return the built-in code.
    QVERIFY(QFile::remove(accessFile));
    const QString builtIn = factoryAccessCode();
    if (obstacle == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(accessFile));
    } else {
        // The permission bits set below do not stop root from reading the file, so this row means
        // something only for an ordinary user.
        RUN_ROW_UNPRIVILEGED_IF_ROOT();
        QVERIFY(writeFile(accessFile, "[General]\naccessCode=" + ConfiguredCode.toUtf8() + "\n"));
        QVERIFY(QFile::setPermissions(accessFile, QFile::WriteOwner));
    }

    MessageLog log;
    // An unusable file gives an empty code, whereas a missing file gives the built-in one.
    QCOMPARE(factoryAccessCode(), QString());
    // The empty input matters most: the setting is now an empty string too, and a plain comparison
    // of the two would open the factory level.
    for (const QString &code : {builtIn, ConfiguredCode, QString()}) {
        const Login attempt = login(paramAccount, code);
        QVERIFY(!attempt.accepted);
        QCOMPARE(attempt.tips, QStringList{IncorrectLogin});
    }
    // The user level is not affected.
    QVERIFY(login(paramAccount, paramPassword).accepted);

    QVERIFY(!log.warnings.isEmpty());
    for (const QString &line : std::as_const(log.warnings)) {
        // The warning has to name the path, so that whoever reads the diagnostics can find the
        // file at fault.
        QVERIFY2(line.startsWith(QLatin1String("netkite.settings: ")) && line.contains(accessFile),
                 qPrintable(line));
        QVERIFY2(!line.contains(builtIn) && !line.contains(ConfiguredCode), qPrintable(line));
    }
}

void tst_LoginDialogs::accessCodeChangeTakesEffectAtNextLogin()
{
    // Created before the dialog, so that messages from its construction are searched as well.
    MessageLog log;
    FactortSet dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *userEdit = child<QLineEdit>(dialog, "userlineEdit");
    auto *passwordEdit = child<QLineEdit>(dialog, "passwdlineEdit");
    auto *ok = child<QPushButton>(dialog, "okButton");

    // The administrator changes the code while the dialog is open; a
    // separate file, so the change cannot hide behind a cached read.
    const QString changed = scratch.filePath(QStringLiteral("changed.ini"));
    QVERIFY(writeFile(changed, "[General]\naccessCode=8642\n"));
    // Switched after the dialog was built and shown: the test passes only if the code is read when
    // OK is pressed, not when the dialog opens.
    setFactoryAccessFileForTesting(changed);

    QTest::keyClicks(userEdit, paramAccount);
    QTest::keyClicks(passwordEdit, ConfiguredCode);
    click(ok);
    // The code that was valid when the dialog opened is refused now.
    QVERIFY(dialog.isVisible());
    QCOMPARE(tips, QStringList{IncorrectLogin});

    // The refusal emptied both fields, so the account has to be typed again along with the new
    // code.
    QTest::keyClicks(userEdit, paramAccount);
    QTest::keyClicks(passwordEdit, QStringLiteral("8642"));
    click(ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.loginLevel(), FactortSet::FactoryLevel);

    // Never logged.
    for (const QString &line : std::as_const(log.lines)) {
        QVERIFY2(!line.contains(QLatin1String("8642")) && !line.contains(ConfiguredCode), qPrintable(line));
    }
}

// --- Restore and password dialog -------------------------------------------

void tst_LoginDialogs::defaultSetInitialState()
{
    const auto dialog = defaultSet();
    // The worker's construction installs the packet driver again.
    QVERIFY(!services->calls().isEmpty());

    QCOMPARE(dialog->windowTitle(), QStringLiteral("Factory Setting"));
    QCOMPARE(dialog->minimumSize(), QSize(580, 300));
    QVERIFY(dialog->windowFlags() & Qt::CustomizeWindowHint);
    QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(dialog->styleSheet().contains(QLatin1String(":/image/child/restoreSet_child.png")));
    QVERIFY(!QPixmap(QStringLiteral(":/image/child/restoreSet_child.png")).isNull());

    // Pairs of a label's object name and its text; a label that is renamed in the form has to be
    // renamed here.
    const QList<QPair<const char *, const char *>> texts{
        {"label_5", "Current Ip"}, {"macAddrText", "Current Mac"}, {"label", "Verify Password:"},
        {"label_2", "Initial Password:"}, {"label_3", "New Password:"}, {"label_4", "Confirm Password:"}};
    for (const auto &[name, text] : texts)
        QCOMPARE(child<QLabel>(*dialog, name)->text(), QString::fromLatin1(text));
    QCOMPARE(child<QGroupBox>(*dialog, "groupBox")->title(), QStringLiteral("Restore Default Settings"));
    QCOMPARE(child<QGroupBox>(*dialog, "groupBox_2")->title(), QStringLiteral("Modify Netkite Password"));
    QCOMPARE(child<QCheckBox>(*dialog, "checkBox")->text(), QStringLiteral("Restore Factory Settings"));
    QCOMPARE(child<QCheckBox>(*dialog, "checkBox_2")->text(), QStringLiteral("Alter Password"));
    for (const char *name : {"okButton", "okButton_2"})
        QCOMPARE(child<QPushButton>(*dialog, name)->text(), QStringLiteral("OK"));
    for (const char *name : {"exitButton", "exitButton_2"})
        QCOMPARE(child<QPushButton>(*dialog, name)->text(), QStringLiteral("Exit"));

    // The address may be set before the dialog is shown, and both labels take the text as given.
    dialog->setAddress(QStringLiteral("192.168.1.100"), QStringLiteral("00-1a-2b-3c-4d-5e"));
    QCOMPARE(child<QLabel>(*dialog, "ipAddr")->text(), QStringLiteral("192.168.1.100"));
    QCOMPARE(child<QLabel>(*dialog, "macAddr")->text(), QStringLiteral("00-1a-2b-3c-4d-5e"));

    // Shown before the checks that follow, since the layout settles the heights of the widgets
    // only then.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(!child<QCheckBox>(*dialog, "checkBox")->isChecked());
    QVERIFY(!child<QCheckBox>(*dialog, "checkBox_2")->isChecked());
    QVERIFY(!child<QPushButton>(*dialog, "okButton")->isEnabled());
    QVERIFY(!child<QPushButton>(*dialog, "okButton_2")->isEnabled());
    // All four fields start locked and grey; the loop also types into each to show that the lock
    // is real and not just a colour.
    for (const char *name : {"verfiyPassWDEdit", "initPWEdit", "newPWEdit", "vertifyPWEdit"}) {
        auto *edit = child<QLineEdit>(*dialog, name);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QVERIFY(!edit->isEnabled());
        QCOMPARE(edit->styleSheet(), QStringLiteral("background-color:lightgray;"));
        QVERIFY(edit->height() >= 28);
        // A locked field takes no typing.
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QCOMPARE(edit->text(), QString());
    }
    for (const char *name : {"groupBox", "groupBox_2"})
        QVERIFY(child<QWidget>(*dialog, name)->height() >= 200);
    for (const char *name : {"okButton", "exitButton", "okButton_2", "exitButton_2", "ipAddr", "macAddr"})
        QVERIFY(child<QWidget>(*dialog, name)->height() >= 30);
}

void tst_LoginDialogs::restore_data()
{
    QTest::addColumn<QString>("programPassword");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirmed");

    QTest::newRow("right password") << ProgramPassword << ProgramPassword << true;
    QTest::newRow("wrong password") << ProgramPassword << "wrong" << false;
    QTest::newRow("empty field") << ProgramPassword << "" << false;
    QTest::newRow("other case") << QStringLiteral("Secret") << "SECRET" << false;
    // The code that opens the factory level at login does not confirm a restore; here only the
    // program password counts.
    QTest::newRow("the factory access code") << ProgramPassword << ConfiguredCode << false;
    // An empty field is compared like any other input, so it matches an empty program password.
    QTest::newRow("empty program password, empty field") << QString() << "" << true;
}

void tst_LoginDialogs::restore()
{
    QFETCH(QString, programPassword);
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);

    writeParameterFile(QStringLiteral("admin"), programPassword);
    // Taken after the file was rewritten for this row, so it holds the state that must still be
    // there at the end.
    const QByteArray fileBefore = fileContent(paramFilePath);
    const auto dialog = defaultSet();
    QSignalSpy recovery(dialog.get(), &FactoryDefaultSet::sigSetRecovery);
    // Records for each signal whether the dialog was still visible. A single true therefore means
    // one signal, sent before the dialog closed.
    QList<bool> openAtSignal;
    connect(dialog.get(), &FactoryDefaultSet::sigSetRecovery, this,
            [&] { openAtSignal.append(dialog->isVisible()); });

    auto *edit = child<QLineEdit>(*dialog, "verfiyPassWDEdit");
    QStringList tipsWhileOpen;
    const int outcome = runModal(*dialog, [&] {
        click(child<QCheckBox>(*dialog, "checkBox"));
        // A failed check in this lambda leaves only the lambda. The dialog is then still open,
        // runModal() ends it with -1, and the check of outcome reports it too.
        QVERIFY(edit->isEnabled());
        QCOMPARE(edit->styleSheet(), QStringLiteral("background-color:white;"));
        QVERIFY(child<QPushButton>(*dialog, "okButton")->isEnabled());
        typeInto(edit, typed);
        click(child<QPushButton>(*dialog, "okButton"));
        // A confirmed restore closes the dialog by itself, so this part runs only after a refusal
        // and then leaves by the Exit button.
        if (dialog->isVisible()) {
            tipsWhileOpen = tips;
            QCOMPARE(edit->text(), QString());
            QVERIFY(edit->isEnabled());
            click(child<QPushButton>(*dialog, "exitButton"));
        }
    });
    QVERIFY(outcome != -1);
    QVERIFY(!dialog->isVisible());

    if (confirmed) {
        QCOMPARE(recovery.count(), 1);
        QCOMPARE(openAtSignal, QList<bool>{true});
        QCOMPARE(tips, QStringList());
    } else {
        QCOMPARE(recovery.count(), 0);
        QCOMPARE(tipsWhileOpen, QStringList{QStringLiteral("Password verify not right!")});
        // Leaving by Exit must not add a tip to the one shown for the wrong password.
        QCOMPARE(tips, tipsWhileOpen);
    }
    // Neither touches the password.
    QCOMPARE(paramPassword, programPassword);
    QCOMPARE(fileContent(paramFilePath), fileBefore);
}

void tst_LoginDialogs::untickingRestoreEmptiesField()
{
    const auto dialog = defaultSet();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *box = child<QCheckBox>(*dialog, "checkBox");
    auto *edit = child<QLineEdit>(*dialog, "verfiyPassWDEdit");
    auto *ok = child<QPushButton>(*dialog, "okButton");

    // The first click ticks the box and opens the field; the same click further down unticks it.
    click(box);
    QTest::keyClicks(edit, ProgramPassword);
    click(box);
    QVERIFY(!box->isChecked());
    QCOMPARE(edit->text(), QString());
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->styleSheet(), QStringLiteral("background-color:lightgray;"));
    // OK is locked together with the field, so an unticked group cannot be confirmed.
    QVERIFY(!ok->isEnabled());

    // Ticked again, the field is open and still empty; the other group is
    // untouched throughout.
    click(box);
    QVERIFY(edit->isEnabled());
    QCOMPARE(edit->text(), QString());
    // The two groups work separately: ticking the restore box opens nothing in the password group.
    QVERIFY(!child<QLineEdit>(*dialog, "initPWEdit")->isEnabled());
    QVERIFY(!child<QPushButton>(*dialog, "okButton_2")->isEnabled());
    QCOMPARE(tips, QStringList());
}

void tst_LoginDialogs::untickingPasswordEmptiesFields()
{
    const auto dialog = defaultSet();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *box = child<QCheckBox>(*dialog, "checkBox_2");
    auto *ok = child<QPushButton>(*dialog, "okButton_2");
    const QList<QLineEdit *> edits{child<QLineEdit>(*dialog, "initPWEdit"), child<QLineEdit>(*dialog, "newPWEdit"),
                                   child<QLineEdit>(*dialog, "vertifyPWEdit")};

    click(box);
    QVERIFY(ok->isEnabled());
    for (QLineEdit *edit : edits) {
        QVERIFY(edit->isEnabled());
        QCOMPARE(edit->styleSheet(), QStringLiteral("background-color:white;"));
        QTest::keyClicks(edit, QStringLiteral("typed"));
    }
    // The same independence seen from the other side: the restore field stays locked.
    QVERIFY(!child<QLineEdit>(*dialog, "verfiyPassWDEdit")->isEnabled());

    // The partly-ticked state changes nothing.
    dialog->on_checkBox_2_stateChanged(Qt::PartiallyChecked);
    // The slot is called directly because a click on a two-state box does not produce the
    // partly-ticked state. Fields that are open stay open and keep their text.
    QVERIFY(ok->isEnabled());
    for (QLineEdit *edit : edits) {
        QVERIFY(edit->isEnabled());
        QCOMPARE(edit->text(), QStringLiteral("typed"));
    }

    click(box);
    QVERIFY(!ok->isEnabled());
    for (QLineEdit *edit : edits) {
        QCOMPARE(edit->text(), QString());
        QVERIFY(!edit->isEnabled());
        QCOMPARE(edit->styleSheet(), QStringLiteral("background-color:lightgray;"));
    }
    // The same call with the group locked must not open it.
    dialog->on_checkBox_2_stateChanged(Qt::PartiallyChecked);
    QVERIFY(!ok->isEnabled());
    QVERIFY(!edits.first()->isEnabled());
    QCOMPARE(tips, QStringList());
}

void tst_LoginDialogs::passwordChange_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("tip");
    // The "pwd" value the file must hold afterwards, scrambled by hand, one
    // byte per character.
    QTest::addColumn<QByteArray>("stored");

    // Rows that give this value as the current password pass the first check; what is typed in the
    // two other fields then decides.
    const QString pw = ProgramPassword;
    const QString success = QStringLiteral("New password settings successful!");
    const QString original = QStringLiteral("Original password not right!");
    const QString twice = QStringLiteral("Twice password not matching!");
    // The eight stored bytes for the eight-character password that two rows share.
    const QByteArray newKite("\x7b\x65\x6c\x72\x26\x6b\x34\x5d");
    QTest::newRow("changed") << "admin" << pw << "N3w-kite" << "N3w-kite" << success << newKite;
    QTest::newRow("characters the file escapes")
        << "admin" << pw << "a;b=c#d\"e\\f, g" << "a;b=c#d\"e\\f, g" << success
        << QByteArray("\x73\x29\x36\x64\x4a\x68\x3c\x75\x26\x7a\x36\x7e\x3c\x72");
    // Four characters give twelve stored bytes, three for each, as many as they take in UTF-8.
    QTest::newRow("chinese") << "admin" << pw << "新的密码" << "新的密码" << success
                             << QByteArray("\x9b\xa2\xf1\x8b\xb1\xf4\x81\x83\xec\xac\x91\xf5");
    // Setting the password that is already in use is not refused; it counts as a successful
    // change.
    QTest::newRow("same as before") << "admin" << pw << pw << pw << success
                                    << QByteArray("\x62\x20\x35\x3a\x23\x66\x75\x22\x6e\x68\x6e\x58");
    // An empty new password is allowed as long as the confirmation is empty too; the stored value
    // is then empty as well.
    QTest::newRow("both empty") << "admin" << pw << "" << "" << success << QByteArray();
    // The stored bytes are the same as in the first row, so the account has no influence on them.
    QTest::newRow("other account in the file") << "operator" << pw << "N3w-kite" << "N3w-kite" << success << newKite;
    // The refused rows leave the last column empty; the test returns before it reads that column.
    QTest::newRow("wrong current") << "admin" << "wrong" << "N3w-kite" << "N3w-kite" << original << QByteArray();
    QTest::newRow("empty current") << "admin" << "" << "N3w-kite" << "N3w-kite" << original << QByteArray();
    // The two entries differ in their last character only.
    QTest::newRow("not matching") << "admin" << pw << "N3w-kite" << "N3w-kitf" << twice << QByteArray();
    QTest::newRow("confirmation empty") << "admin" << pw << "N3w-kite" << "" << twice << QByteArray();
    // With both mistakes at once the tip names the original password, so that check comes before
    // the comparison of the two new entries.
    QTest::newRow("wrong current and not matching") << "admin" << "wrong" << "a" << "b" << original << QByteArray();
}

void tst_LoginDialogs::passwordChange()
{
    QFETCH(QString, account);
    QFETCH(QString, current);
    QFETCH(QString, newPassword);
    QFETCH(QString, again);
    QFETCH(QString, tip);

    writeParameterFile(account, ProgramPassword);
    const QByteArray fileBefore = fileContent(paramFilePath);
    // The expected tip also tells whether the row changes the password, which saves a column of
    // its own.
    const bool changes = tip == QLatin1String("New password settings successful!");

    MessageLog log;
    const auto dialog = defaultSet();
    QSignalSpy recovery(dialog.get(), &FactoryDefaultSet::sigSetRecovery);
    const QList<QLineEdit *> edits{child<QLineEdit>(*dialog, "initPWEdit"), child<QLineEdit>(*dialog, "newPWEdit"),
                                   child<QLineEdit>(*dialog, "vertifyPWEdit")};
    const int outcome = runModal(*dialog, [&] {
        click(child<QCheckBox>(*dialog, "checkBox_2"));
        typeInto(edits.at(0), current);
        typeInto(edits.at(1), newPassword);
        typeInto(edits.at(2), again);
        click(child<QPushButton>(*dialog, "okButton_2"));
        // A successful change closes the dialog, so the check of the emptied fields and the click
        // on Exit apply to refusals only.
        if (dialog->isVisible()) {
            // A refusal empties the three fields and leaves them open.
            for (QLineEdit *edit : edits) {
                QCOMPARE(edit->text(), QString());
                QVERIFY(edit->isEnabled());
            }
            click(child<QPushButton>(*dialog, "exitButton_2"));
        }
    });
    QVERIFY(outcome != -1);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(tips, QStringList{tip});
    // The password group must not trigger a restore, whatever its outcome.
    QCOMPARE(recovery.count(), 0);
    // In memory the account stays the one that was loaded, even in the row where the file gets
    // another one.
    QCOMPARE(paramAccount, account);

    if (!changes) {
        // After a refusal both the password in memory and the file, byte for byte, are as they
        // were before.
        QCOMPARE(paramPassword, ProgramPassword);
        QCOMPARE(fileContent(paramFilePath), fileBefore);
        return;
    }

    QCOMPARE(paramPassword, newPassword);
    {
        // The account and the scrambled password; the other writers' keys
        // as they were.
        QSettings file(paramFilePath, QSettings::IniFormat);
        QCOMPARE(file.status(), QSettings::NoError);
        // allKeys() returns the names sorted, so the order here is alphabetical and not the order
        // of writing. An additional key would fail this check too.
        QCOMPARE(file.allKeys(), (QStringList{QStringLiteral("account"), QStringLiteral("excludedAdapters"),
                                              QStringLiteral("language"), QStringLiteral("pwd")}));
        // The file gets "admin" even in the row that started with "operator". Memory still holds
        // "operator" at this point and follows only with the reload at the end of the test.
        QCOMPARE(file.value(QStringLiteral("account")).toString(), QStringLiteral("admin"));
        QFETCH(QByteArray, stored);
        // fromLatin1() turns each expected byte into one character, which is the form in which the
        // scrambled value is held in the file's string.
        QCOMPARE(file.value(QStringLiteral("pwd")).toString(), QString::fromLatin1(stored));
        QCOMPARE(file.value(QStringLiteral("language")).toInt(), 1);
        QCOMPARE(file.value(QStringLiteral("excludedAdapters")).toStringList(), QStringList{QStringLiteral("nkA")});
    }
    const QByteArray written = fileContent(paramFilePath);
    // Very short passwords are left out: an empty text is contained in everything, and a single
    // letter could occur in the file by chance.
    if (newPassword.size() > 1)
        QVERIFY(!written.contains(newPassword.toUtf8()));
    for (const QString &line : std::as_const(log.lines)) {
        QVERIFY2(newPassword.size() < 2 || !line.contains(newPassword), qPrintable(line));
        // The old password must not be logged either. It is typed as the current password in every
        // row that gets this far.
        QVERIFY2(!line.contains(ProgramPassword), qPrintable(line));
    }

    // The next login needs the new password; the code is unaffected. The
    // file, read at the next start, gives the same password.
    if (newPassword != ProgramPassword)
        QVERIFY(!login(paramAccount, ProgramPassword).accepted);
    // Logs in against the password in memory, since the file has not been reloaded yet.
    const Login withNew = login(paramAccount, newPassword);
    QVERIFY(withNew.accepted);
    QCOMPARE(withNew.level, 0);
    const Login withCode = login(paramAccount, ConfiguredCode);
    QVERIFY(withCode.accepted);
    QCOMPARE(withCode.level, 1);

    // A wrong value is put into memory first, so the comparison below passes only if
    // loadParameters() really takes the password from the file.
    paramPassword = QStringLiteral("stale");
    loadParameters();
    QCOMPARE(paramPassword, newPassword);
    QCOMPARE(paramAccount, QStringLiteral("admin"));
}

void tst_LoginDialogs::unwritableParameterFile_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a directory in the file's place") << "directory";
    QTest::newRow("a file in the directory's place") << "file";
    QTest::newRow("a read-only directory") << "readonly";
}

void tst_LoginDialogs::unwritableParameterFile()
{
    QFETCH(QString, obstacle);
    // Each row has its own directory, so an obstacle left by one cannot get in the way of another.
    const QString base = scratch.filePath(QStringLiteral("blocked-") + obstacle);
    QString path;
    if (obstacle == QLatin1String("directory")) {
        path = base + QStringLiteral("/Netkite/param.ini");
        // The directory carries the name of the parameter file itself, so the place is taken and
        // cannot be opened for writing.
        QVERIFY(QDir().mkpath(path));
    } else if (obstacle == QLatin1String("file")) {
        // Here the obstacle is higher up: a plain file stands where a parent directory would have
        // to be created.
        QVERIFY(writeFile(base, "not a directory"));
        path = base + QStringLiteral("/Netkite/param.ini");
    } else {
        // Root may create files in a read-only directory, so the row needs an ordinary user to
        // fail as intended.
        RUN_ROW_UNPRIVILEGED_IF_ROOT();
        path = base + QStringLiteral("/param.ini");
        QVERIFY(QDir().mkpath(base));
        // Without the write permission no file can be created in the directory, although it can
        // still be entered and listed.
        QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::ExeOwner));
    }
    // Only the path is redirected. The password that init() loaded stays in memory and is the
    // current one for the dialog; the next init() sets the path back.
    paramFilePath = path;
    const QString newPassword = QStringLiteral("Unsaved-42");

    MessageLog log;
    const int outcome = changePassword(ProgramPassword, newPassword);
    // Done before the first check, so that the directory can be written and removed again even if
    // the test fails after this.
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(outcome != -1);

    // In effect for this run; the operator sees what the program always
    // says, and the diagnostics say the file was not written, without the
    // password.
    QCOMPARE(tips, QStringList{QStringLiteral("New password settings successful!")});
    QCOMPARE(paramPassword, newPassword);
    // Exactly one: a failed save is reported once and not for each key or attempt.
    QCOMPARE(log.warnings.size(), 1);
    QVERIFY(log.warnings.first().startsWith(QLatin1String("netkite.settings: ")));
    QVERIFY(log.warnings.first().contains(path));
    for (const QString &line : std::as_const(log.lines)) {
        QVERIFY2(!line.contains(newPassword) && !line.contains(ProgramPassword), qPrintable(line));
        // The scrambled form must not appear in the messages any more than the plain one.
        QVERIFY2(!line.contains(scramblePassword(newPassword, ScrambleEncode)), qPrintable(line));
    }
    QVERIFY(!QFileInfo(path).isFile());

    // Works although nothing was saved, because the login compares with the password in memory.
    const Login withNew = login(paramAccount, newPassword);
    QVERIFY(withNew.accepted);
    QCOMPARE(withNew.level, 0);
}

// Lines the file format cannot read (a key not in UTF-8) are dropped with the
// rest of the old file; the new password is written, and nothing claims
// otherwise.
void tst_LoginDialogs::passwordOverKeysNotInUtf8()
{
    writeParameterFile(QStringLiteral("admin"), ProgramPassword);
    // A file another program (or a damaged disk) left behind.
    static const char damaged[] = "[General]\xf6\x8f\x88\x94=a, b, \\x4e2d\\0\n[other]\npwd=@B\x87\x8b\x9a\xb4rher]\n"
                                  "pwf)\n";
    // The size is reduced by one to leave out the terminating null character that sizeof counts in
    // a string literal.
    QVERIFY(writeFile(paramFilePath, QByteArray(damaged, sizeof damaged - 1)));
    const QString newPassword = QStringLiteral("Written-7");

    MessageLog log;
    // The damaged file is not loaded before this, so the password from init() is still the current
    // one and the change is accepted.
    const int outcome = changePassword(ProgramPassword, newPassword);
    QVERIFY(outcome != -1);
    QCOMPARE(tips, QStringList{QStringLiteral("New password settings successful!")});
    QCOMPARE(log.warnings, QStringList());
    // One byte of the unreadable key is enough to tell: if it is gone, the old line was not
    // carried over.
    QVERIFY(!fileContent(paramFilePath).contains("\xf6"));
    // Emptied first, so the password compared below can only have come from the file.
    paramPassword.clear();
    loadParameters();
    QCOMPARE(paramPassword, newPassword);
}

void tst_LoginDialogs::exitButtons_data()
{
    // Either the object name of the button to click or "close" for the window's own close button.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("restore Exit") << "exitButton" << true;
    QTest::newRow("password Exit") << "exitButton_2" << true;
    // Exit has to work without any box being ticked, while OK is still disabled.
    QTest::newRow("restore Exit while locked") << "exitButton" << false;
    QTest::newRow("close button") << "close" << true;
}

void tst_LoginDialogs::exitButtons()
{
    QFETCH(QString, how);
    QFETCH(bool, unlocked);
    // Nothing is rewritten in this test, so this is the file as init() left it.
    const QByteArray fileBefore = fileContent(paramFilePath);
    const auto dialog = defaultSet();
    QSignalSpy recovery(dialog.get(), &FactoryDefaultSet::sigSetRecovery);
    const int outcome = runModal(*dialog, [&] {
        if (unlocked) {
            // Right passwords everywhere; leaving confirms nothing.
            click(child<QCheckBox>(*dialog, "checkBox"));
            click(child<QCheckBox>(*dialog, "checkBox_2"));
            QTest::keyClicks(child<QLineEdit>(*dialog, "verfiyPassWDEdit"), ProgramPassword);
            QTest::keyClicks(child<QLineEdit>(*dialog, "initPWEdit"), ProgramPassword);
            QTest::keyClicks(child<QLineEdit>(*dialog, "newPWEdit"), QStringLiteral("x"));
            QTest::keyClicks(child<QLineEdit>(*dialog, "vertifyPWEdit"), QStringLiteral("x"));
        }
        if (how == QLatin1String("close"))
            dialog->windowHandle()->close();
        else
            click(child<QPushButton>(*dialog, how.toLatin1().constData()));
    });
    QVERIFY(outcome != -1);
    QVERIFY(!dialog->isVisible());
    // Both groups were filled in so that their OK buttons would have succeeded; no signal, no tip
    // and an unchanged file show that leaving is not taken for a confirmation.
    QCOMPARE(recovery.count(), 0);
    QCOMPARE(tips, QStringList());
    QCOMPARE(paramPassword, ProgramPassword);
    QCOMPARE(fileContent(paramFilePath), fileBefore);
}

// Supplies main() and moves the data location before the application object exists; initTestCase()
// checks that this has taken effect before any test writes the parameter file.
NETKITE_WIDGET_TEST_MAIN_WITH_DATA_HOME(tst_LoginDialogs)

#include "tst_logindialogs.moc"
