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
#include "discovery/udp/search_udpthread.h"
#include "ui/startupprobe.h"
#include "ui/stylesheet.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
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
#ifdef Q_OS_WIN
        captureNotice->setText(
            tr("Cards outside the search ranges cannot be found: the search on raw Ethernet needs a packet-capture "
               "driver for Windows that provides packet.dll. Install one, then start Netkite as administrator."));
#else
        captureNotice->setText(
            tr("Cards outside the search ranges cannot be found: the search on raw Ethernet needs the right to "
               "capture on the network adapters. Start Netkite as administrator, or grant the right once with: "
               "sudo setcap cap_net_raw,cap_net_admin+eip %1")
                .arg(QCoreApplication::applicationFilePath()));
#endif
        captureNotice->setVisible(missing);
    });

    registerRecArpMetaType();
    connect(&ipSearch, &IPSearch_Thread::sigSearchFinished, this, &Search_Mframe::onSearchFinished);
    connect(&ipSearch, &IPSearch_Thread::sigLog, this, &Search_Mframe::appendLog);
    connect(
        &ipSearch, &IPSearch_Thread::sigarp, this, [this](const recARP &reply) { onSearchArp(reply, SourceRaw); },
        Qt::DirectConnection);
    ipSearch.start();

    udpSearch = new Search_UdpThread;
    connect(
        udpSearch, &Search_UdpThread::sigarp, this, [this](const recARP &reply) { onSearchArp(reply, SourceUdp); },
        Qt::DirectConnection);
    udpSearch->start();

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
    setSearchState(StateFinished);
}

void Search_Mframe::onUpdate()
{
    ui->w_deviceinfo->refreshRows();
    const int n = ui->w_deviceinfo->deviceCount();
    if (n == 1)
        ui->tip_label->setText(tr("<font color = #1296f3>%1</font> device found").arg(1));
    else if (n > 1)
        ui->tip_label->setText(tr("<font color = #1296f3>%1</font> devices found").arg(n));
}

void Search_Mframe::appendLog(const QString &text)
{
    qCDebug(lcUi) << "appendLog" << text;
    ui->tip_label->setText(text);
}

void Search_Mframe::onSearchArp(const recARP &reply, int source)
{
    ui->w_deviceinfo->addDevice(reply, source);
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

void Search_Mframe::onTableOperators(DevOperators op)
{
    const DeviceInfo card = selectedDevice();
    switch (op) {
    case OpRestore:
        onFactoryReset();
        break;
    case OpConfigureNetwork:
        onNetwortSet();
        break;
    case OpWebBrowse:
        ui->w_deviceinfo->openWebPage(card.ip, card.webPort);
        break;
    default:
        break;
    }
}

void Search_Mframe::on_setup_btn_clicked()
{
    QMenu menu(this);
    menu.addAction(aboutAction);
    menu.exec(ui->setup_btn->mapToGlobal(ui->setup_btn->rect().bottomLeft()));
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
    queueNetworkSettings(currentCard(card), dialog.deviceInfo());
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
