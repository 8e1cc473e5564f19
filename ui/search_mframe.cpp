#include "ui/search_mframe.h"
#include "ui_search_mframe.h"

#include "ui/about.h"
#include "ui/dlg_networksegmentset.h"
#include "ui/factortset.h"
#include "ui/factorydefaultset.h"
#include "core/logcategories.h"
#include "ui/networkset.h"
#include "ui/projectsetdialog.h"
#include "ui/search_deviceinfotable.h"
#include "discovery/udp/search_udp.h"
#include "discovery/udp/search_udpthread.h"
#include "ui/startupprobe.h"
#include "ui/stylesheet.h"

#include "core/parameters.h"
#include "core/search_settings.h"
#include "platform/adapterenumerator.h"
#include "platform/packetdriver.h"
#include "ui/tipbox.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QSaveFile>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>

namespace {
constexpr int UpdateIntervalMs = 1000;
constexpr int MinimumWidth = 640;
constexpr int MaximumWidth = 1500;
constexpr int MinimumHeight = 490;
constexpr int MaximumHeight = 800;
constexpr int FitLimitPerColumn = 145;
// A follow message stays this long before the card count takes the line back.
constexpr int NoticeMs = 20000;
// The PC's adapters are looked at again every few updates.
constexpr int AdapterPollUpdates = 5;
} // namespace

Search_Mframe::Geometry Search_Mframe::geometryForScreen(const QSize &screen)
{
    // The products are taken in extended precision and cut toward zero, so a
    // 1920-pixel screen gives 1343, not 1344 (0.7 is a little below 0.7).
    const long double widthFactor = 0.7;
    const long double heightFactor = 0.49;
    Geometry g;
    int w = int(static_cast<long double>(screen.width()) * widthFactor);
    if (w <= MinimumWidth) {
        g.tableWidth = MinimumWidth;
        g.fitColumns = true;
        w = MinimumWidth;
    } else if (w <= MaximumWidth) {
        g.tableWidth = w;
        g.fitColumns = w / 7 < FitLimitPerColumn;
    } else {
        g.tableWidth = MaximumWidth;
        g.fitColumns = false;
        w = MaximumWidth;
    }
    int h = int(static_cast<long double>(screen.height()) * heightFactor);
    h = std::max(std::min(h, MaximumHeight), MinimumHeight);
    g.windowSize = QSize(w, h);
    return g;
}

Search_Mframe::Search_Mframe(QWidget *parent)
    : Search_Mframe(Environment(), parent)
{
}

Search_Mframe::Search_Mframe(Environment environment, QWidget *parent)
    : QMainWindow(parent)
    , rawBackends(std::move(environment.rawBackends))
    , ipSearch(rawBackends)
    , ui(new Ui::Search_Mframe)
{
    ui->setupUi(this);
    QSize screen = environment.screenSize;
    if (screen.isEmpty() && QGuiApplication::primaryScreen() != nullptr)
        screen = QGuiApplication::primaryScreen()->geometry().size();
    const Geometry geometry = geometryForScreen(screen);
    ui->w_deviceinfo->setTableWidth(geometry.tableWidth);
    ui->w_deviceinfo->adjustColumns(geometry.fitColumns);
    setFixedSize(geometry.windowSize);

    loadStyleSheet(this, QStringLiteral(":/qss/search_mframe.qss"));
    state = StateIdle;
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    setWindowTitle(QStringLiteral("Netkite"));
    ui->title_label->setText(QStringLiteral("Netkite"));
    connect(ui->w_titleBar, &Common_wTitleBar::sigMove, this, &Search_Mframe::onMove);
    aboutAction = new QAction(tr("About"), this);
    ui->setup_btn->addAction(aboutAction);
    connect(aboutAction, &QAction::triggered, this, &Search_Mframe::onAbout);

    // The probe's answer is not used, so the window does not wait for it.
    if (environment.startupProbe) {
        probe = new StartupProbe(this);
        probe->start();
    }

    // Without the right to capture, the raw search finds nothing: the
    // operator is told once, and how to grant it, until an adapter opens.
    captureNotice = new QLabel(this);
    captureNotice->setObjectName(QStringLiteral("captureNotice"));
    captureNotice->setWordWrap(true);
    captureNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    captureNotice->setStyleSheet(QStringLiteral("background-color:#fff4ce; color:#5c4a00; padding:6px;"));
    captureNotice->hide();
    ui->verticalLayout->insertWidget(ui->verticalLayout->indexOf(ui->w_deviceinfo), captureNotice);
    connect(&ipSearch, &IPSearch_Thread::sigCaptureRightsMissing, this, [this](bool missing) {
        if (PacketDriver::captureNeedsInstalledDriver())
            captureNotice->setText(tr(
                "Cards outside the search ranges cannot be found: the search on raw Ethernet needs a packet-capture "
                "driver for Windows that provides packet.dll. Install one, then start Netkite as administrator."));
        else
            captureNotice->setText(
                tr("Cards outside the search ranges cannot be found: the search on raw Ethernet needs the right to "
                   "capture on the network adapters. Start Netkite as administrator, or grant the right once with: "
                   "sudo setcap cap_net_raw,cap_net_admin+ep %1")
                    .arg(QCoreApplication::applicationFilePath()));
        captureNotice->setVisible(missing);
    });

    registerRecArpMetaType();
    followClock.start();
    if (!paramFilePath.isEmpty())
        ipSearch.setExcludedAdapters(excludedRawAdapters(paramFilePath));
    connect(&ipSearch, &IPSearch_Thread::sigSearchFinished, this, &Search_Mframe::onSearchFinished);
    connect(&ipSearch, &IPSearch_Thread::sigLog, this, &Search_Mframe::appendLog);
    connect(
        &ipSearch, &IPSearch_Thread::sigarpOnAdapter, this,
        [this](const recARP &reply, const QString &adapter) { onSearchArp(reply, SourceRaw, adapter); },
        Qt::DirectConnection);
    ipSearch.start();

    Search_Settings *settings = Search_Settings::instance();
    udpSearch = new Search_UdpThread(settings->networkSegment());
    connect(settings, &Search_Settings::sigNetworkSegmentChanged, udpSearch,
            [this, settings] { udpSearch->onNetworkSegmentChanged(settings->networkSegment()); });
    connect(
        udpSearch, &Search_UdpThread::sigarp, this, [this](const recARP &reply) { onSearchArp(reply, SourceUdp); },
        Qt::DirectConnection);
    connect(udpSearch->searchEngine(), &Search_Udp::sigSweepFinished, this,
            [this] { ui->w_deviceinfo->searchCycleCompleted(SourceUdp); });
    udpSearch->start();
    connect(ui->w_deviceinfo, &Search_DeviceInfoTable::sigFilterChanged, this, &Search_Mframe::onUpdate);
    updateAdapters();

    updateTimer = new QTimer(this);
    connect(updateTimer, &QTimer::timeout, this, &Search_Mframe::onUpdate);
    connect(ui->w_deviceinfo, &Search_DeviceInfoTable::sigOperator, this, &Search_Mframe::onTableOperators);

    setSearchState(StateRequested);
    updateTimer->start(UpdateIntervalMs);
}

Search_Mframe::~Search_Mframe()
{
    if (ipSearch.isRunning()) {
        ipSearch.requestInterruption();
        ipSearch.quit();
        ipSearch.wait();
    }
    udpSearch->quit();
    udpSearch->wait();
    delete udpSearch;
    delete ui;
    qCDebug(lcUi) << "both workers stopped";
}

Search_DeviceInfoTable *Search_Mframe::deviceTable() const
{
    return ui->w_deviceinfo;
}

QString Search_Mframe::statusText() const
{
    return ui->tip_label->text();
}

QString Search_Mframe::captureNoticeText() const
{
    return captureNotice->isVisibleTo(this) ? captureNotice->text() : QString();
}

void Search_Mframe::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void Search_Mframe::setSearchState(SearchState newState)
{
    if (newState == state)
        return;
    state = newState;
    switch (state) {
    case StateRequested:
        onRefresh();
        break;
    case StateSearching:
        ui->btn_refresh->setEnabled(false);
        break;
    case StateFinished:
        ui->btn_refresh->setEnabled(true);
        appendLog(tr("search end"));
        break;
    default:
        break;
    }
}

void Search_Mframe::onRefresh()
{
    if (state == StateSearching)
        return;
    setSearchState(StateSearching);
    ipSearch.setDevOperatorCommand(OpSearch);
    udpSearch->setDevOperatorCommand(OpSearch);
}

void Search_Mframe::on_btn_refresh_clicked()
{
    ui->w_deviceinfo->clearDevices();
    ui->tip_label->clear();
    onRefresh();
}

void Search_Mframe::onSearchFinished(bool)
{
    ui->w_deviceinfo->searchCycleCompleted(SourceRaw);
    setSearchState(StateFinished);
}

void Search_Mframe::onUpdate()
{
    if (--adapterPollCountdown <= 0)
        updateAdapters();
    ui->w_deviceinfo->refreshRows();
    pollFollowers();
    if (!noticeUntil.hasExpired())
        return;
    const int n = ui->w_deviceinfo->deviceCount();
    const bool filtered = !ui->w_deviceinfo->filterText().trimmed().isEmpty();
    if (filtered && n > 0)
        ui->tip_label->setText(tr("<font color = #1296f3>%1</font> of %2 devices found")
                                   .arg(ui->w_deviceinfo->visibleCount())
                                   .arg(n));
    else if (n == 1)
        ui->tip_label->setText(tr("<font color = #1296f3>%1</font> device found").arg(1));
    else if (n > 1)
        ui->tip_label->setText(tr("<font color = #1296f3>%1</font> devices found").arg(n));
}

void Search_Mframe::showNotice(const QString &text)
{
    ui->tip_label->setText(text.toHtmlEscaped());
    noticeUntil.setRemainingTime(NoticeMs);
}

void Search_Mframe::updateAdapters()
{
    adapterPollCountdown = AdapterPollUpdates;
    if (!rawBackends.adapters)
        return;
    QList<AdapterInfo> adapters;
    if (!rawBackends.adapters->queryAdapters(adapters))
        adapters.clear();
    ui->w_deviceinfo->setAdapters(adapters);
}

void Search_Mframe::appendLog(const QString &text)
{
    qCDebug(lcUi) << "appendLog" << text;
    ui->tip_label->setText(text);
}

void Search_Mframe::onSearchArp(const recARP &reply, int source)
{
    onSearchArp(reply, source, QString());
}

void Search_Mframe::onSearchArp(const recARP &reply, int source, const QString &path)
{
    ui->w_deviceinfo->addDevice(reply, source, path);
    bool followed = false;
    {
        QMutexLocker locker(&followLock);
        followed = !followedMacs.isEmpty() && followedMacs.contains(reply.macText());
    }
    // Runs on the raw worker's thread for its reports: the follow itself
    // lives on the GUI thread.
    if (followed)
        QMetaObject::invokeMethod(
            this, [this, reply, source] { onFollowReport(reply, source); }, Qt::QueuedConnection);
}

void Search_Mframe::onMove(QPoint delta)
{
    // A full-screen window stays where it is, as desktop windows do.
    if (!maximised)
        moveWidgetBy(this, delta);
}

void Search_Mframe::on_min_btn_clicked()
{
    showMinimized();
}

void Search_Mframe::on_close_btn_clicked()
{
    close();
}

void Search_Mframe::on_max_btn_clicked()
{
    // The window's own state, not the window manager's: a manager may drop
    // its full-screen flag when the window is moved.
    if (maximised) {
        maximised = false;
        showNormal();
        setFixedSize(normalGeometry.size());
        move(normalGeometry.topLeft());
        ui->max_btn->setStyleSheet(QStringLiteral("background-image:url(:/image/title/ico-max.png)"));
        ui->w_deviceinfo->adjustColumns(true);
    } else {
        // The window is otherwise fixed in size; full screen needs it free.
        normalGeometry = QRect(pos(), size());
        maximised = true;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showFullScreen();
        ui->max_btn->setStyleSheet(QStringLiteral("background-image:url(:/image/title/ico-mid.png)"));
        ui->w_deviceinfo->adjustColumns(false);
    }
}

DeviceInfo Search_Mframe::selectedDevice() const
{
    DeviceInfo info;
    ui->w_deviceinfo->getSelectedDevice(info);
    return info;
}

void Search_Mframe::onTableOperators(CardMenuOp op)
{
    const DeviceInfo card = selectedDevice();
    switch (op) {
    case CardMenuOp::Restore:
        onFactoryReset();
        break;
    case CardMenuOp::ConfigureNetwork:
        onNetwortSet();
        break;
    case CardMenuOp::WebBrowse:
        ui->w_deviceinfo->openWebPage(card.ip, card.webPort);
        break;
    }
}

void Search_Mframe::on_setup_btn_clicked()
{
    QMenu menu(this);
    QAction *exportAction = menu.addAction(tr("Export..."));
    connect(exportAction, &QAction::triggered, this, &Search_Mframe::onExport);

    // One check box per adapter of the PC: the raw search runs on the checked
    // ones. New adapters start checked.
    QMenu *adapterMenu = menu.addMenu(tr("Adapters for the raw search"));
    QList<AdapterInfo> adapters;
    if (rawBackends.adapters)
        rawBackends.adapters->queryAdapters(adapters);
    const QStringList excluded = ipSearch.excludedAdapters();
    for (const AdapterInfo &adapter : std::as_const(adapters)) {
        QString text = adapter.displayName.isEmpty() ? QString::fromLocal8Bit(adapter.name) : adapter.displayName;
        if (!adapter.ipAddress.isEmpty())
            text += QStringLiteral(" (%1)").arg(QString::fromLatin1(adapter.ipAddress));
        QAction *action = adapterMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(!excluded.contains(QString::fromLocal8Bit(adapter.name)));
        const QByteArray name = adapter.name;
        connect(action, &QAction::toggled, this, [this, name](bool on) { setAdapterExcluded(name, !on); });
    }
    if (adapters.isEmpty())
        adapterMenu->addAction(tr("No adapter found"))->setEnabled(false);

    menu.addSeparator();
    menu.addAction(aboutAction);
    menu.exec(ui->setup_btn->mapToGlobal(ui->setup_btn->rect().bottomLeft()));
}

void Search_Mframe::setAdapterExcluded(const QByteArray &name, bool excluded)
{
    QStringList names = ipSearch.excludedAdapters();
    const QString adapter = QString::fromLocal8Bit(name);
    names.removeAll(adapter);
    if (excluded)
        names.append(adapter);
    ipSearch.setExcludedAdapters(names);
    if (!paramFilePath.isEmpty() && !setExcludedRawAdapters(paramFilePath, names))
        TipBox::show(this, tr("Tip"),
                     tr("The choice of adapters applies until Netkite closes: it could not be saved in %1.")
                         .arg(QDir::toNativeSeparators(paramFilePath)));
}

void Search_Mframe::onExport()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export"),
                                                      QDir::home().filePath(QStringLiteral("netkite-cards.csv")),
                                                      tr("CSV files (*.csv)"));
    if (!path.isEmpty())
        exportCardsTo(path);
}

bool Search_Mframe::exportCardsTo(const QString &path)
{
    const QList<CardCsv::Row> rows = ui->w_deviceinfo->exportRows();
    QSaveFile file(path);
    // The byte order mark lets spreadsheet programs on Windows read the
    // file as UTF-8, which Chinese serial numbers need.
    const QByteArray text = QByteArray("\xef\xbb\xbf") + CardCsv::document(rows);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qCWarning(lcUi) << "export to" << path << "failed:" << file.errorString();
        TipBox::show(this, tr("Tip"),
                     tr("The list could not be written to %1: %2").arg(QDir::toNativeSeparators(path),
                                                                        file.errorString()));
        return false;
    }
    showNotice(tr("%1 cards exported to %2").arg(rows.size()).arg(QDir::toNativeSeparators(path)));
    return true;
}

void Search_Mframe::onAbout()
{
    About dialog;
    dialog.exec();
}

void Search_Mframe::on_btn_searchset_clicked()
{
    Dlg_NetworkSegmentSet dialog;
    dialog.exec();
}

void Search_Mframe::onNetwortSet()
{
    const DeviceInfo card = selectedDevice();
    NetWorkSet dialog(card);
    if (dialog.exec() != QDialog::Accepted)
        return;
    changeNetworkSettings(card, dialog.deviceInfo());
}

bool Search_Mframe::changeNetworkSettings(const DeviceInfo &card, const DeviceInfo &requested)
{
    if (requested.addressFlag && !addressFreeOrAccepted(card, requested)) {
        showNotice(tr("Nothing was sent to %1.").arg(card.mac));
        return false;
    }
    queueNetworkSettings(currentCard(card), requested);
    return true;
}

QStringList Search_Mframe::probeAddress(const QString &ip)
{
    // The probe takes the raw worker about a second; the window takes no
    // input meanwhile, but keeps drawing and counting.
    QStringList claimants;
    QEventLoop loop;
    bool answered = false;
    const QMetaObject::Connection connection = connect(
        &ipSearch, &IPSearch_Thread::sigAddressProbed, &loop,
        [&](const QString &probed, const QStringList &macs, bool) {
            if (probed != ip)
                return;
            claimants = macs;
            answered = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(AddressCheckWaitMs, &loop, &QEventLoop::quit);
    showNotice(tr("Checking whether %1 is free...").arg(ip));
    ui->centralwidget->setEnabled(false);
    ipSearch.probeAddress(ip);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    ui->centralwidget->setEnabled(true);
    disconnect(connection);
    if (!answered)
        qCWarning(lcUi) << "address check for" << ip << "had no answer within" << AddressCheckWaitMs << "ms";
    return claimants;
}

bool Search_Mframe::addressFreeOrAccepted(const DeviceInfo &card, const DeviceInfo &requested)
{
    QStringList holders = ui->w_deviceinfo->cardsAt(requested.ip, card.mac);
    if (ipSearch.openAdapterCount() > 0) {
        for (const QString &mac : probeAddress(requested.ip)) {
            if (mac.compare(card.mac, Qt::CaseInsensitive) != 0 && !holders.contains(mac, Qt::CaseInsensitive))
                holders.append(mac);
        }
    }
    if (holders.isEmpty())
        return true;
    // No is the default: a stray Enter sends nothing.
    return TipBox::ask(this, tr("Tip"),
                       tr("Another device already uses %1 (MAC %2). Give %3 the same address anyway?")
                           .arg(requested.ip, holders.join(QStringLiteral(", ")), card.mac));
}

void Search_Mframe::onNetwortSet(const DeviceInfo &info)
{
    DeviceInfo card;
    card.mac = info.mac;
    queueNetworkSettings(currentCard(card), info);
}

void Search_Mframe::queueNetworkSettings(const DeviceInfo &card, const DeviceInfo &requested)
{
    // The command carries its card and values; network settings go to both
    // workers.
    DeviceCommandParams params;
    params.targetIp = card.ip;
    params.targetMac = requested.mac;
    params.newFixedAddress = requested.addressFlag;
    params.newIp = requested.ip;
    params.newGateway = requested.gateway;
    params.newMask = requested.mask;
    const DevOperators op = params.newFixedAddress ? OpSetNetworkFixed : OpSetNetworkDhcp;
    ipSearch.setDevOperatorCommand(op, params);
    udpSearch->setDevOperatorCommand(op, params);

    CardFollower::Target target;
    target.mac = requested.mac;
    target.expect = CardFollower::Expect::Network;
    target.dhcp = !requested.addressFlag;
    target.ip = requested.ip;
    target.mask = requested.mask;
    target.gateway = requested.gateway;
    follow(target);
    showNotice(tr("New settings sent to %1; waiting for it to answer with them...").arg(requested.mac));
}

void Search_Mframe::follow(const CardFollower::Target &target)
{
    for (qsizetype i = followers.size() - 1; i >= 0; --i) {
        if (followers.at(i).target().mac == target.mac)
            followers.removeAt(i);
    }
    followers.append(CardFollower(target, followClock.elapsed()));
    QMutexLocker locker(&followLock);
    followedMacs.insert(target.mac);
}

void Search_Mframe::onFollowReport(const recARP &reply, int source)
{
    const qint64 now = followClock.elapsed();
    for (CardFollower &follower : followers) {
        if (follower.observe(reply, source, now) == CardFollower::State::Confirmed)
            break;
    }
    pollFollowers();
}

void Search_Mframe::pollFollowers()
{
    const qint64 now = followClock.elapsed();
    for (qsizetype i = followers.size() - 1; i >= 0; --i) {
        CardFollower &follower = followers[i];
        const CardFollower::State state = follower.poll(now);
        if (state == CardFollower::State::Waiting)
            continue;
        const CardFollower::Target &target = follower.target();
        const int seconds = int(CardFollower::DefaultTimeoutMs / 1000);
        if (state == CardFollower::State::Confirmed) {
            // The row shows the new address together with the status line.
            ui->w_deviceinfo->refreshRows();
            showNotice(target.dhcp ? tr("%1 now answers at %2, obtained by DHCP.").arg(target.mac, follower.answeredIp())
                                   : tr("%1 now answers at %2.").arg(target.mac, follower.answeredIp()));
        } else {
            const QString text = follower.seenOnRawSinceStart()
                ? tr("%1 has not answered with its new settings within %2 s; the raw search still sees it.")
                : tr("%1 has not answered with its new settings within %2 s, and the raw search does not see it "
                     "either.");
            showNotice(text.arg(target.mac).arg(seconds));
            qCWarning(lcUi).noquote() << target.mac << "did not confirm its new settings within" << seconds << "s";
        }
        {
            QMutexLocker locker(&followLock);
            followedMacs.remove(target.mac);
        }
        followers.removeAt(i);
    }
}

void Search_Mframe::onFactoryReset()
{
    const DeviceInfo card = selectedDevice();
    FactortSet login;
    if (login.exec() != QDialog::Accepted)
        return;
    // Every command of the dialog is for the card it shows, wherever the
    // list has moved that card meanwhile.
    dialogCard = card;
    if (login.loginLevel() == FactortSet::FactoryLevel) {
        ProjectSetDialog dialog(card);
        connect(&dialog, &ProjectSetDialog::sigSetMac, this, &Search_Mframe::onSetMac);
        connect(&dialog, &ProjectSetDialog::sigSetSerialNo, this, &Search_Mframe::onSetSerialNo);
        connect(&dialog, &ProjectSetDialog::sigSetRecovery, this, &Search_Mframe::onSetRecovery);
        dialog.exec();
    } else {
        FactoryDefaultSet dialog(rawBackends);
        dialog.setAddress(card.ip, card.mac);
        connect(&dialog, &FactoryDefaultSet::sigSetRecovery, this, &Search_Mframe::onSetRecovery);
        dialog.exec();
    }
    dialogCard.reset();
}

DeviceInfo Search_Mframe::currentCard(const DeviceInfo &snapshot) const
{
    DeviceInfo now;
    if (!snapshot.mac.isEmpty() && ui->w_deviceinfo->deviceByMac(snapshot.mac, now))
        return now;
    return snapshot;
}

DeviceInfo Search_Mframe::commandCard() const
{
    return currentCard(dialogCard ? *dialogCard : selectedDevice());
}

void Search_Mframe::queueForReporter(const DeviceInfo &card, DevOperators op, DeviceCommandParams params)
{
    params.targetIp = card.ip;
    params.targetMac = card.mac;
    if (card.source == SourceRaw)
        ipSearch.setDevOperatorCommand(op, params);
    else if (card.source == SourceUdp)
        udpSearch->setDevOperatorCommand(op, params);
    else
        qCWarning(lcUi) << "no card to send command" << devOperatorToInt(op) << "to";
}

void Search_Mframe::onSetRecovery()
{
    queueForReporter(commandCard(), OpRestore, DeviceCommandParams());
}

void Search_Mframe::onSetSerialNo(const QString &serialNo)
{
    DeviceCommandParams params;
    params.newSerialNo = serialNo;
    queueForReporter(commandCard(), OpSetSerialNo, params);
}

void Search_Mframe::onSetMac(const QString &newMac)
{
    DeviceCommandParams params;
    params.newMac = newMac;
    queueForReporter(commandCard(), OpSetMac, params);
}
