#pragma once

#include "protocol/devicecommandparams.h"
#include "protocol/deviceinfo.h"
#include "protocol/devoperators.h"
#include "ui/cardmenuop.h"
#include "discovery/raw/ipsearch_thread.h"
#include "protocol/cardfollower.h"
#include "protocol/recarp.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMutex>
#include <QRect>
#include <QSet>
#include <QSize>

#include <memory>
#include <optional>

class QAction;
class QTimer;
class Search_UdpThread;
class StartupProbe;
namespace Ui {
class Search_Mframe;
}

// The main window: owns both discovery workers and the device table, starts
// the first search, and rewrites the list and the status line once a second.
class Search_Mframe : public QMainWindow
{
    Q_OBJECT

public:
    enum SearchState { StateIdle = 0, StateRequested = 1, StateSearching = 2, StateFinished = 3 };

    // What the window runs on. The defaults are the real ones; tests hand in
    // the in-memory packet driver and leave the probe off.
    struct Environment
    {
        IPSearch_Thread::Backends rawBackends = IPSearch_Thread::defaultBackends();
        bool startupProbe = true;
        QSize screenSize;   // empty: the primary screen's
    };

    // Window size and table layout for a screen size.
    struct Geometry
    {
        QSize windowSize;
        int tableWidth = 640;
        bool fitColumns = true;
    };
    static Geometry geometryForScreen(const QSize &screen);

    explicit Search_Mframe(QWidget *parent = nullptr);
    explicit Search_Mframe(Environment environment, QWidget *parent = nullptr);
    ~Search_Mframe() override;

    SearchState searchState() const { return state; }
    bool isMaximised() const { return maximised; }
    class Search_DeviceInfoTable *deviceTable() const;
    IPSearch_Thread &rawWorker() { return ipSearch; }
    Search_UdpThread *udpWorker() const { return udpSearch; }
    QString statusText() const;
    // The notice shown while raw capture lacks its rights; empty when hidden.
    QString captureNoticeText() const;
    StartupProbe *startupProbe() const { return probe; }

    // What the network dialog's OK does: checks a fixed address against the
    // list and the wire, asks the operator on a conflict, then sends and
    // follows the card. False when nothing was sent.
    bool changeNetworkSettings(const DeviceInfo &card, const DeviceInfo &requested);
    // Writes the visible rows as CSV; the operator is told of a failure.
    bool exportCardsTo(const QString &path);
    // The adapter menu's choice, as kept in the parameter file.
    void setAdapterExcluded(const QByteArray &name, bool excluded);
    // How long the address check waits for the raw worker's answer.
    static constexpr int AddressCheckWaitMs = 5000;

public Q_SLOTS:
    void on_btn_refresh_clicked();
    void on_min_btn_clicked();
    void on_max_btn_clicked();
    void on_close_btn_clicked();
    void onMove(QPoint delta);
    void onSearchArp(const recARP &reply, int source);
    void onSearchArp(const recARP &reply, int source, const QString &path);
    void onSearchFinished(bool isSuccess);
    void appendLog(const QString &text);
    void onUpdate();
    void onRefresh();
    void onTableOperators(CardMenuOp op);
    void on_setup_btn_clicked();
    void on_btn_searchset_clicked();
    void onAbout();
    void onNetwortSet();
    void onNetwortSet(const DeviceInfo &info);
    void onFactoryReset();
    void onSetMac(const QString &newMac);
    void onSetSerialNo(const QString &serialNo);
    void onSetRecovery();
    void onExport();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setSearchState(SearchState newState);
    DeviceInfo selectedDevice() const;
    // The card as the list knows it now (its address, the worker that
    // reported it last); the snapshot itself once the card is no longer listed.
    DeviceInfo currentCard(const DeviceInfo &snapshot) const;
    // The card a single-card command is for: the one the open factory dialog
    // shows, else the selected one.
    DeviceInfo commandCard() const;
    void queueNetworkSettings(const DeviceInfo &card, const DeviceInfo &requested);
    // Before a fixed address goes out: other cards of the list at it, and the
    // hosts that answer an ARP probe for it; the operator decides.
    bool addressFreeOrAccepted(const DeviceInfo &card, const DeviceInfo &requested);
    QStringList probeAddress(const QString &ip);
    void follow(const CardFollower::Target &target);
    void onFollowReport(const recARP &reply, int source);
    void pollFollowers();
    void showNotice(const QString &text);
    void updateAdapters();
    // Single-card commands go only to the worker that reported the card last.
    void queueForReporter(const DeviceInfo &card, DevOperators op, DeviceCommandParams params);

    IPSearch_Thread::Backends rawBackends;   // also for the restore dialog's worker
    IPSearch_Thread ipSearch;
    Ui::Search_Mframe *ui = nullptr;
    Search_UdpThread *udpSearch = nullptr;
    QTimer *updateTimer = nullptr;
    StartupProbe *probe = nullptr;
    SearchState state = StateIdle;
    bool maximised = false;
    QRect normalGeometry;   // position and size before going full screen
    QAction *aboutAction = nullptr;
    class QLabel *captureNotice = nullptr;
    // The card a factory dialog was opened for, while it is open.
    std::optional<DeviceInfo> dialogCard;

    // Cards followed after a network command (GUI thread), and their MACs for
    // the workers' threads to look up.
    QList<CardFollower> followers;
    mutable QMutex followLock;
    QSet<QString> followedMacs;   // guarded by followLock
    QElapsedTimer followClock;
    // A message that the once-a-second count does not overwrite until then.
    QDeadlineTimer noticeUntil;
    int adapterPollCountdown = 0;
};
