#include "ui/search_mframe.h"
#include "ui_search_mframe.h"

#include "core/logcategories.h"
#include "core/parameters.h"
#include "core/search_settings.h"
#include "platform/adapterenumerator.h"
#include "platform/firewallhint.h"
#include "platform/packetdriver.h"
#include "session/addressplanreader.h"
#include "session/bulkassignment.h"
#include "session/cardvalues.h"
#include "ui/about.h"
#include "ui/addressassigndialog.h"
#include "ui/assignpreviewmodel.h"
#include "ui/cardexport.h"
#include "ui/changelogdialog.h"
#include "ui/dlg_networksegmentset.h"
#include "ui/factortset.h"
#include "ui/factorydefaultset.h"
#include "ui/networkset.h"
#include "ui/projectsetdialog.h"
#include "ui/search_deviceinfotable.h"
#include "ui/searchhints.h"
#include "ui/startupprobe.h"
#include "ui/stylesheet.h"
#include "ui/tipbox.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int UpdateIntervalMs = 1000;
constexpr int MinimumWidth = 640;
constexpr int MaximumWidth = 1500;
constexpr int MinimumHeight = 490;
constexpr int MaximumHeight = 800;
constexpr int FitLimitPerColumn = 145;
// A notice stays this long before the card count takes the line back.
constexpr int NoticeMs = 20000;
// The PC's adapters are looked at again every few updates.
constexpr int AdapterPollUpdates = 5;
} // namespace

// Derives window size, table width and column fitting from the screen size. A 1366 x 768 screen
// gives 956 wide (956.2 cut), with columns fitted, and 376 high, raised to 490. A zero or negative
// side ends at its minimum, so an invalid size still gives a usable 640 x 490 window.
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
        // Integer division, so fitting stops at a width of 1015: 1014 / 7 is 144 and fits, 1015 /
        // 7 is 145 and does not. A 1920-pixel screen, with 1343 / 7 = 191, does not fit its
        // columns.
        g.fitColumns = w / 7 < FitLimitPerColumn;
    } else {
        g.tableWidth = MaximumWidth;
        g.fitColumns = false;
        w = MaximumWidth;
    }
    int h = int(static_cast<long double>(screen.height()) * heightFactor);
    // The upper bound is applied first and the lower one last: 2160 pixels give 1058, cut to 800,
    // while 1080 give 529 and stay.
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
    , adapterChoice(paramFilePath)
    , ui(new Ui::Search_Mframe)
{
    CardSession::Settings settings;
    Search_Settings *searchSettings = Search_Settings::instance();
    settings.segments = searchSettings->networkSegment();
    settings.raw = true;
    settings.rawBackends = rawBackends;
    settings.excludedAdapters = adapterChoice.excluded();
    cardSession = std::make_unique<CardSession>(std::move(settings));
    changeLog = std::move(environment.changeLog);
    cardSession->commander().setChangeLog(changeLog.get());
    connect(searchSettings, &Search_Settings::sigNetworkSegmentChanged, this,
            [this, searchSettings] {
                cardSession->setSegments(searchSettings->networkSegment());
                ui->w_deviceinfo->setSearchSegments(searchSettings->networkSegment());
                refreshHints();
            });

    ui->setupUi(this);
    QSize screen = environment.screenSize;
    if (screen.isEmpty() && QGuiApplication::primaryScreen() != nullptr)
        screen = QGuiApplication::primaryScreen()->geometry().size();
    const Geometry geometry = geometryForScreen(screen);
    ui->w_deviceinfo->setTableWidth(geometry.tableWidth);
    ui->w_deviceinfo->adjustColumns(geometry.fitColumns);
    ui->w_deviceinfo->setCardList(&cardSession->cards());
    ui->w_deviceinfo->setSearchSegments(searchSettings->networkSegment());
    connect(ui->hint_label, &QLabel::linkActivated, this, [this](const QString &link) {
        if (link == SearchHints::addSegmentsLink())
            addAdapterSegments();
    });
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
    // F5 is the Refresh button, and does nothing while that is disabled.
    auto *refreshKey = new QAction(this);
    refreshKey->setShortcut(QKeySequence(Qt::Key_F5));
    connect(refreshKey, &QAction::triggered, ui->btn_refresh, &QPushButton::click);
    addAction(refreshKey);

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
    // What a probe found held is never suggested to move a card to.
    connect(cardSession.get(), &CardSession::addressesAnsweredOnWire, ui->w_deviceinfo->model(),
            &CardTableModel::addHeldAddresses);
    connect(cardSession.get(), &CardSession::captureRightsMissing, this, [this](bool missing) {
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

    connect(cardSession.get(), &CardSession::rawSearchFinished, this, &Search_Mframe::onSearchFinished);
    // Said once (no adapter at all): a notice, so that the count does not
    // take it back within the second.
    connect(cardSession.get(), &CardSession::rawLog, this, &Search_Mframe::showNotice);
    CardCommander &commander = cardSession->commander();
    connect(&commander, &CardCommander::stageReached, this, &Search_Mframe::onStage);
    // Queued: the question is a modal dialog, asked outside the commander's
    // own turn.
    connect(&commander, &CardCommander::addressInUse, this, &Search_Mframe::onAddressInUse, Qt::QueuedConnection);
    connect(&commander, &CardCommander::addressUnchecked, this, &Search_Mframe::onAddressUnchecked,
            Qt::QueuedConnection);
    connect(&commander, &CardCommander::finished, this, &Search_Mframe::onCommandFinished);

    connect(ui->w_deviceinfo, &Search_DeviceInfoTable::sigFilterChanged, this, &Search_Mframe::onUpdate);
    connect(ui->w_deviceinfo, &Search_DeviceInfoTable::sigOperator, this, &Search_Mframe::onTableOperators);
    updateAdapters();
    refreshHints();

    updateTimer = new QTimer(this);
    connect(updateTimer, &QTimer::timeout, this, &Search_Mframe::onUpdate);

    // The first search goes out on both carriers as the window opens.
    cardSession->start();
    setSearchState(StateSearching);
    updateTimer->start(UpdateIntervalMs);
}

Search_Mframe::~Search_Mframe()
{
    // The assignment works on the session, which goes before the window's
    // children do.
    delete assigning.data();
    cardSession->stop();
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

// isVisibleTo(this) asks whether the label would show if the window did, so the text is also
// returned while the window itself is hidden. An empty string means that no notice is up.
QString Search_Mframe::captureNoticeText() const
{
    return captureNotice->isVisibleTo(this) ? captureNotice->text() : QString();
}

// A plain widget subclass does not draw its style sheet background by itself; drawing PE_Widget
// through the style does it.
void Search_Mframe::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void Search_Mframe::closeEvent(QCloseEvent *event)
{
    // A close always closes: the commands under way are dropped, so that a
    // check still running sends nothing and asks nothing after.
    for (auto it = commands.cbegin(); it != commands.cend(); ++it) {
        if (cardSession->commander().cancel(it.key()))
            qCInfo(lcUi).noquote() << "window closed: the command for" << Card::macText(it->mac) << "was dropped";
    }
    commands.clear();
    QMainWindow::closeEvent(event);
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
        // The end of a search the operator asked for, when no card tells of
        // it and no notice stands; the start-up search ends without a word,
        // its cards counted as they come.
        if (operatorSearch && noticeUntil.hasExpired()) {
            cardSession->cards().flush();
            if (ui->w_deviceinfo->deviceCount() == 0)
                appendLog(tr("search end"));
            else
                onUpdate();
        }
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
    cardSession->searchNow();
}

void Search_Mframe::on_btn_refresh_clicked()
{
    ui->w_deviceinfo->clearDevices();
    // The notice goes with the line, so the search's count takes it at once.
    ui->tip_label->clear();
    noticeUntil = QDeadlineTimer();
    operatorSearch = true;
    onRefresh();
}

void Search_Mframe::onSearchFinished()
{
    setSearchState(StateFinished);
}

void Search_Mframe::onUpdate()
{
    if (--adapterPollCountdown <= 0)
        updateAdapters();
    // What came in since the last batch is counted now, not a batch later.
    cardSession->cards().flush();
    refreshHints();
    const int n = ui->w_deviceinfo->deviceCount();
    if (n != listedCount) {
        listedCount = n;
        qCDebug(lcUi) << "cards listed:" << n;
    }
    if (!noticeUntil.hasExpired())
        return;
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

// Shows a message and holds back the card count for NoticeMs. Each new notice starts the full time
// again.
void Search_Mframe::showNotice(const QString &text)
{
    ui->tip_label->setText(text.toHtmlEscaped());
    noticeUntil.setRemainingTime(NoticeMs);
}

void Search_Mframe::tellCard(quint64 mac, CardTableModel::Mark mark, const QString &text)
{
    showNotice(text);
    ui->w_deviceinfo->model()->setOutcome(mac, {mark, text, QDateTime::currentDateTime()});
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
    pcAdapters = adapters;
}

void Search_Mframe::refreshHints()
{
    const NetworkSegmentList segments = Search_Settings::instance()->networkSegment();
    QStringList lines;
    const NetworkSegmentList missing = SearchHints::missingSegments(segments, pcAdapters);
    if (!missing.isEmpty())
        lines.append(SearchHints::rangesNotice(missing));
    // One card's hint is its tooltip; several make a line.
    const CardList &list = cardSession->cards();
    const QList<SearchHints::AddressRange> ranges = SearchHints::addressRanges(segments);
    const auto blocked = std::count_if(list.cards().cbegin(), list.cards().cend(), [&](const Card &card) {
        return SearchHints::udpBlocked(card, list, pcAdapters, ranges);
    });
    if (blocked > 1)
        lines.append(SearchHints::udpBlockedNotice(int(blocked), FirewallHint::ofThisSystem()).toHtmlEscaped());
    ui->hint_label->setText(lines.join(QStringLiteral("<br>")));
    ui->hint_label->setVisible(!lines.isEmpty());
}

QString Search_Mframe::hintText() const
{
    return ui->hint_label->isVisibleTo(this) ? ui->hint_label->text() : QString();
}

void Search_Mframe::addAdapterSegments()
{
    Search_Settings *settings = Search_Settings::instance();
    const NetworkSegmentList segments = settings->networkSegment();
    const NetworkSegmentList missing = SearchHints::missingSegments(segments, pcAdapters);
    if (!missing.isEmpty())
        Dlg_NetworkSegmentSet::store(settings, segments + missing, this);
}

// Sets no deadline, unlike showNotice: the next update may replace this text with the card count.
void Search_Mframe::appendLog(const QString &text)
{
    qCDebug(lcUi) << "appendLog" << text;
    ui->tip_label->setText(text);
}

void Search_Mframe::onSearchArp(const recARP &reply, int source)
{
    cardSession->report(reply, source == SourceRaw ? ReportPath::raw(QString()) : ReportPath::udp());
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
        // Restoring goes in the reverse order: leave full screen first, then fix the size again,
        // which puts back both limits lifted for full screen, then move to the saved corner.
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
        // Both limits were set by setFixedSize and have to be lifted before showFullScreen, or
        // they would hold the window at its old size.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showFullScreen();
        ui->max_btn->setStyleSheet(QStringLiteral("background-image:url(:/image/title/ico-mid.png)"));
        ui->w_deviceinfo->adjustColumns(false);
    }
}

void Search_Mframe::onTableOperators(CardMenuOp op)
{
    switch (op) {
    case CardMenuOp::Restore:
        onFactoryReset();
        break;
    case CardMenuOp::ConfigureNetwork:
        onNetwortSet();
        break;
    case CardMenuOp::WebBrowse:
        if (const std::optional<Card> card = ui->w_deviceinfo->contextCard())
            ui->w_deviceinfo->openWebPage(card->ip == 0 ? QString() : card->ipText(), card->webPort);
        break;
    case CardMenuOp::AssignAddresses:
        assignAddresses(ui->w_deviceinfo->selectedCards());
        break;
    }
}

void Search_Mframe::on_setup_btn_clicked()
{
    QMenu menu(this);
    QAction *exportAction = menu.addAction(tr("Export..."));
    connect(exportAction, &QAction::triggered, this, &Search_Mframe::onExport);
    QAction *importAction = menu.addAction(tr("Import plan..."));
    connect(importAction, &QAction::triggered, this, &Search_Mframe::onImportPlan);
    QAction *logAction = menu.addAction(tr("Change log..."));
    connect(logAction, &QAction::triggered, this, &Search_Mframe::onChangeLog);

    // One check box per adapter of the PC: the raw search runs on the checked
    // ones. New adapters start checked.
    QMenu *adapterMenu = menu.addMenu(tr("Adapters for the raw search"));
    QList<AdapterInfo> adapters;
    if (rawBackends.adapters)
        rawBackends.adapters->queryAdapters(adapters);
    const QStringList excluded = adapterChoice.excluded();
    for (const AdapterInfo &adapter : std::as_const(adapters)) {
        QString text = adapter.shownName();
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
    const bool saved = adapterChoice.setExcluded(QString::fromLocal8Bit(name), excluded);
    cardSession->setExcludedAdapters(adapterChoice.excluded());
    if (!saved)
        TipBox::show(this, tr("Tip"),
                     tr("The choice of adapters applies until Netkite closes: it could not be saved in %1.")
                         .arg(QDir::toNativeSeparators(adapterChoice.file())));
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
    QString error;
    if (!CardExport::write(path, rows, &error)) {
        TipBox::show(this, tr("Tip"),
                     tr("The list could not be written to %1: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    showNotice(tr("%1 cards exported to %2").arg(rows.size()).arg(QDir::toNativeSeparators(path)));
    return true;
}

void Search_Mframe::onImportPlan()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Import plan"), QDir::homePath(),
                                                      tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty())
        importPlanFrom(path);
}

AddressAssignDialog *Search_Mframe::importPlanFrom(const QString &path)
{
    AddressPlan plan = AddressPlanReader::readFile(path);
    // The plan's listed cards, for a range or DHCP instead of the plan.
    QList<quint64> cards;
    for (const AddressPlanRow &row : std::as_const(plan.rows)) {
        if (cardSession->cards().find(row.mac) != nullptr)
            cards.append(row.mac);
    }
    return openAssignDialog(cards, std::move(plan), path);
}

AddressAssignDialog *Search_Mframe::assignDialog() const
{
    return assigning.data();
}

AddressAssignDialog *Search_Mframe::assignAddresses(const QList<quint64> &cards)
{
    return openAssignDialog(cards, std::nullopt, QString());
}

AddressAssignDialog *Search_Mframe::openAssignDialog(const QList<quint64> &cards, std::optional<AddressPlan> plan,
                                                     const QString &planFile)
{
    if (assigning) {
        // One job at a time: the one under way stays.
        if (assigning->assignment().state() == BulkAssignment::State::Applying) {
            assigning->raise();
            assigning->activateWindow();
            showNotice(tr("The cards of the assignment under way are still being sent their settings."));
            return nullptr;
        }
        delete assigning.data();
    }
    AddressAssignDialog::Input input;
    input.cards = cards;
    input.plan = std::move(plan);
    input.planFile = planFile;
    // The first card's network is the likeliest for the others.
    for (const quint64 key : cards) {
        const Card *card = cardSession->cards().find(key);
        if (card != nullptr && !card->dhcp && card->mask != 0) {
            input.mask = card->mask;
            input.gateway = card->gateway;
            break;
        }
    }
    cardSession->cards().flush();
    assigning = new AddressAssignDialog(new BulkAssignment(*cardSession), std::move(input), this);
    assigning->setAttribute(Qt::WA_DeleteOnClose);
    // The table's rows show each card's outcome as a single change does.
    connect(&assigning->assignment(), &BulkAssignment::rowChanged, this, [this, dialog = assigning.data()](int row) {
        const BulkAssignment::Row &r = dialog->assignment().rows().at(row);
        const bool confirmed = r.status == BulkAssignment::Status::Confirmed;
        if (confirmed || r.status == BulkAssignment::Status::NoAnswer)
            ui->w_deviceinfo->model()->setOutcome(
                r.key, {confirmed ? CardTableModel::Mark::Done : CardTableModel::Mark::Failed,
                        AssignPreviewModel::statusCell(r), QDateTime::currentDateTime()});
    });
    connect(&assigning->assignment(), &BulkAssignment::finished, this, [this](const BulkAssignment::Summary &summary) {
        showNotice(tr("Addresses assigned: %1").arg(summary.text()));
    });
    assigning->show();
    return assigning;
}

void Search_Mframe::onChangeLog()
{
    // Tests' windows have no log: the viewer then shows that nothing is kept.
    const ChangeLog none(QString(), ChangeLogEntry::Program::Window, QString());
    ChangeLogDialog dialog(changeLog ? *changeLog : none, this);
    dialog.exec();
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

namespace {

// What the dialogs show of a card.
DeviceInfo shownCard(const Card &card)
{
    DeviceInfo info;
    info.mac = card.macText();
    info.serialNo = card.serial;
    info.ip = card.ipText();
    info.mask = Card::addressText(card.mask);
    info.gateway = Card::addressText(card.gateway);
    info.addressFlag = card.dhcp;
    info.hardwareVersion = card.hardwareVersion;
    info.softVersion = card.softVersion;
    info.webPort = card.webPort;
    info.source = card.lastReporter.source();
    info.serialKind = card.serialKind;
    return info;
}

} // namespace

void Search_Mframe::onNetwortSet()
{
    const std::optional<Card> card = ui->w_deviceinfo->contextCard();
    if (!card)
        return;
    NetWorkSet dialog(shownCard(*card));
    if (dialog.exec() != QDialog::Accepted)
        return;
    changeNetworkSettings(card->key, dialog.choice());
}

int Search_Mframe::changeNetworkSettings(quint64 mac, const NetWorkSet::Choice &choice)
{
    CardRequest request;
    request.kind = CardRequest::Kind::SetNetwork;
    request.mac = mac;
    request.dhcp = choice.dhcp;
    request.ip = choice.ip;
    request.mask = choice.mask;
    request.gateway = choice.gateway;
    request.addressCheck = CardRequest::AddressCheck::AskWhenHeld;
    request.followMs = CardFollower::DefaultTimeoutMs;
    return submit(request);
}

int Search_Mframe::submit(const CardRequest &request)
{
    // Two devices with the card's MAC behind one adapter both take what goes
    // out on the wire there: asked as every command that may do harm.
    const Card *card = cardSession->cards().find(request.mac);
    if (card != nullptr && card->macSharedOnAdapter
        && !TipBox::askToSend(this, tr("Tip"),
                              tr("Two devices answer with MAC %1 behind %2, and a command on raw Ethernet reaches "
                                 "both. Send it anyway?")
                                  .arg(card->macText(), card->lastReporter.name()))) {
        tellCard(request.mac, CardTableModel::Mark::NothingSent, tr("Nothing was sent to %1.").arg(card->macText()));
        return 0;
    }
    // The first stage is reached inside submit(), before its id is known.
    submitting = request;
    const int id = cardSession->commander().submit(request);
    submitting.reset();
    commands.insert(id, request);
    return id;
}

void Search_Mframe::onStage(int id, CardCommander::Stage stage)
{
    const auto found = commands.constFind(id);
    const CardRequest *request = found != commands.constEnd() ? &*found : submitting ? &*submitting : nullptr;
    if (request == nullptr || request->kind != CardRequest::Kind::SetNetwork)
        return;
    const QString mac = Card::macText(request->mac);
    if (stage == CardCommander::Stage::Checking)
        showNotice(tr("Checking whether %1 is free...").arg(Card::addressText(request->ip)));
    else if (stage == CardCommander::Stage::Sent)
        showNotice(tr("New settings sent to %1; waiting for it to answer with them...").arg(mac));
}

void Search_Mframe::onAddressInUse(int id, const QList<AddressHolder> &holders)
{
    const auto found = commands.constFind(id);
    if (found == commands.constEnd())
        return;
    QStringList macs;
    for (const AddressHolder &holder : holders)
        macs.append(Card::macText(holder.mac));
    askToSend(id, tr("Another device already uses %1 (MAC %2). Give %3 the same address anyway?")
                      .arg(Card::addressText(found->ip), macs.join(QStringLiteral(", ")), Card::macText(found->mac)));
}

void Search_Mframe::onAddressUnchecked(int id, const CheckGaps &gaps)
{
    const auto found = commands.constFind(id);
    if (found == commands.constEnd())
        return;
    QStringList silent;
    if (gaps.probeNotRun)
        silent.append(tr("the probe on raw Ethernet, which had no adapter open"));
    if (gaps.probeUnanswered)
        silent.append(tr("the probe on raw Ethernet within %1 s").arg(CardCommander::CheckLimitMs / 1000));
    if (gaps.sweepUnsettled)
        silent.append(tr("the UDP search, which had not yet listed every card"));
    askToSend(id, tr("The address check for %1 got no answer from %2, so another device may already use the "
                     "address. Send the new settings to %3 anyway?")
                      .arg(Card::addressText(found->ip), silent.join(tr(", ")), Card::macText(found->mac)));
}

void Search_Mframe::askToSend(int id, const QString &question)
{
    // Cancel is the default: a stray Enter sends nothing.
    const bool send = TipBox::askToSend(this, tr("Tip"), question);
    cardSession->commander().answer(id, send);
}

void Search_Mframe::onCommandFinished(int id, const CardOutcome &outcome)
{
    const auto found = commands.constFind(id);
    if (found == commands.constEnd())
        return;
    const CardRequest request = *found;
    commands.erase(found);
    tellOutcome(request, outcome);
    Q_EMIT commandFinished(id, outcome);
}

void Search_Mframe::tellOutcome(const CardRequest &request, const CardOutcome &outcome)
{
    const QString mac = Card::macText(request.mac);
    if (outcome.refusal == CardOutcome::Refusal::InvalidValue) {
        // The dialog checked the card as it showed it; the list has it otherwise now.
        const int capacity = CardValues::serialCapacity(outcome.card ? outcome.card->serialKind : 0);
        const QString why = CardValues::sentence(outcome.invalid, capacity, request.newMac);
        tellCard(request.mac, CardTableModel::Mark::NothingSent, tr("Nothing was sent to %1: %2").arg(mac, why));
        qCWarning(lcUi).noquote() << "nothing sent to" << mac << "-" << why;
        return;
    }
    if (outcome.result == CardOutcome::Result::Refused || outcome.result == CardOutcome::Result::Conflict
        || outcome.result == CardOutcome::Result::Unchecked) {
        const QString ip = Card::addressText(request.ip);
        const QString mask = Card::addressText(request.mask);
        QString why;
        if (outcome.refusal == CardOutcome::Refusal::OwnAddress)
            why = tr("%1 is an address of this PC. Nothing was sent to %2: give it an address that no other device "
                     "uses.")
                      .arg(ip, mac);
        else if (outcome.refusal == CardOutcome::Refusal::NetworkAddress)
            why = tr("%1 is the address of the network itself under the mask %2, which no device can take. Nothing "
                     "was sent to %3.")
                      .arg(ip, mask, mac);
        else if (outcome.refusal == CardOutcome::Refusal::BroadcastAddress)
            why = tr("%1 is the broadcast address of its network under the mask %2, which no device can take. "
                     "Nothing was sent to %3.")
                      .arg(ip, mask, mac);
        tellCard(request.mac, CardTableModel::Mark::NothingSent, tr("Nothing was sent to %1.").arg(mac));
        // Queued: the Tip is modal, shown outside the commander's own turn.
        if (!why.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, why] { TipBox::show(this, tr("Tip"), why); }, Qt::QueuedConnection);
        return;
    }
    if (request.kind != CardRequest::Kind::SetNetwork) {
        tellFactoryOutcome(request, outcome);
        return;
    }
    if (outcome.result == CardOutcome::Result::Confirmed) {
        // The row shows the new address together with the status line.
        cardSession->cards().flush();
        const QString ip = outcome.card ? outcome.card->ipText() : Card::addressText(request.ip);
        tellCard(request.mac, CardTableModel::Mark::Done,
                 request.dhcp ? tr("%1 now answers at %2, obtained by DHCP.").arg(mac, ip)
                              : tr("%1 now answers at %2.").arg(mac, ip));
        return;
    }
    const int seconds = int(request.followMs / 1000);
    const QString text = outcome.seenOnRaw
        ? tr("%1 has not answered with its new settings within %2 s; the raw search still sees it.")
        : tr("%1 has not answered with its new settings within %2 s, and the raw search does not see it "
             "either.");
    tellCard(request.mac, CardTableModel::Mark::Failed, text.arg(mac).arg(seconds));
    qCWarning(lcUi).noquote() << mac << "did not confirm its new settings within" << seconds << "s";
}

// A restore, serial number or MAC: whether the card showed it, on its row and
// in the status line, like a network change.
void Search_Mframe::tellFactoryOutcome(const CardRequest &request, const CardOutcome &outcome)
{
    const QString mac = Card::macText(request.mac);
    const int seconds = int(request.followMs / 1000);
    const bool confirmed = outcome.result == CardOutcome::Result::Confirmed;
    QString text;
    switch (request.kind) {
    case CardRequest::Kind::Restore:
        text = confirmed ? tr("%1 answered after the restore.").arg(mac)
                         : tr("%1 has not answered within %2 s after the restore.").arg(mac).arg(seconds);
        break;
    case CardRequest::Kind::SetSerial:
        text = confirmed ? tr("%1 now reports serial number %2.").arg(mac, request.serial)
                         : tr("%1 has not reported serial number %2 within %3 s.").arg(mac, request.serial).arg(seconds);
        break;
    case CardRequest::Kind::SetMac:
        text = confirmed ? tr("%1 now answers as %2.").arg(mac, Card::macText(request.newMac))
                         : tr("No card has answered as %2 within %3 s after the MAC of %1 was changed.")
                               .arg(mac, Card::macText(request.newMac))
                               .arg(seconds);
        break;
    case CardRequest::Kind::SetNetwork:
        return;
    }
    // The new MAC is the row's key from here on.
    const quint64 row = confirmed && request.kind == CardRequest::Kind::SetMac ? request.newMac : request.mac;
    if (confirmed)
        cardSession->cards().flush();
    tellCard(row, confirmed ? CardTableModel::Mark::Done : CardTableModel::Mark::Failed, text);
    if (!confirmed)
        qCWarning(lcUi).noquote() << text;
}

void Search_Mframe::onFactoryReset()
{
    const std::optional<Card> card = ui->w_deviceinfo->contextCard();
    if (!card)
        return;
    FactortSet login;
    if (login.exec() != QDialog::Accepted)
        return;
    // Every command of the dialog is for the card it shows, wherever the
    // list has moved that card meanwhile.
    dialogCard = card->key;
    if (login.loginLevel() == FactortSet::FactoryLevel) {
        ProjectSetDialog dialog(shownCard(*card));
        dialog.setChangeLog(changeLog.get());
        connect(&dialog, &ProjectSetDialog::sigSetMac, this, &Search_Mframe::onSetMac);
        connect(&dialog, &ProjectSetDialog::sigSetSerialNo, this, &Search_Mframe::onSetSerialNo);
        connect(&dialog, &ProjectSetDialog::sigSetRecovery, this, &Search_Mframe::onSetRecovery);
        dialog.exec();
    } else {
        FactoryDefaultSet dialog(rawBackends);
        dialog.setAddress(card->ipText(), card->macText());
        connect(&dialog, &FactoryDefaultSet::sigSetRecovery, this, &Search_Mframe::onSetRecovery);
        dialog.exec();
    }
    dialogCard.reset();
}

std::optional<quint64> Search_Mframe::commandCard() const
{
    if (dialogCard)
        return dialogCard;
    if (const std::optional<Card> card = ui->w_deviceinfo->contextCard())
        return card->key;
    return std::nullopt;
}

void Search_Mframe::onSetRecovery()
{
    const std::optional<quint64> mac = commandCard();
    if (!mac)
        return;
    CardRequest request;
    request.kind = CardRequest::Kind::Restore;
    request.mac = *mac;
    submit(request);
}

void Search_Mframe::onSetSerialNo(const QString &serialNo)
{
    const std::optional<quint64> mac = commandCard();
    if (!mac)
        return;
    CardRequest request;
    request.kind = CardRequest::Kind::SetSerial;
    request.mac = *mac;
    request.serial = serialNo;
    submit(request);
}

void Search_Mframe::onSetMac(quint64 newMac)
{
    const std::optional<quint64> mac = commandCard();
    if (!mac)
        return;
    CardRequest request;
    request.kind = CardRequest::Kind::SetMac;
    request.mac = *mac;
    request.newMac = newMac;
    submit(request);
}
