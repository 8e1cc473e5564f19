#pragma once

#include "platform/adapterenumerator.h"
#include "session/addressplan.h"
#include "session/cardoutcome.h"
#include "session/cardsession.h"
#include "session/changelog.h"
#include "ui/adapterchoice.h"
#include "ui/cardtablemodel.h"
#include "ui/cardmenuop.h"
#include "ui/networkset.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class AddressAssignDialog;
class QAction;
class QLabel;
class QTimer;
class StartupProbe;
namespace Ui {
class Search_Mframe;
}

// The main window: chrome, menus and the wiring between the operator, the
// card table and the session, which runs the searches and the commands.
class Search_Mframe : public QMainWindow
{
    Q_OBJECT

public:
    enum SearchState { StateIdle = 0, StateRequested = 1, StateSearching = 2, StateFinished = 3 };

    // What the window runs on. The defaults are the real ones; tests hand in
    // the in-memory packet driver and leave the probe off.
    struct Environment
    {
        CardSession::RawBackends rawBackends = CardSession::defaultRawBackends();
        bool startupProbe = true;
        QSize screenSize;   // empty: the primary screen's
        // Where the commands sent are written down; none: nowhere (tests).
        std::shared_ptr<ChangeLog> changeLog;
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
    CardSession &session() { return *cardSession; }
    IPSearch_Thread &rawWorker() { return *cardSession->rawWorker(); }
    Search_UdpThread *udpWorker() const { return cardSession->udpWorker(); }
    QString statusText() const;
    // The notice shown while raw capture lacks its rights; empty when hidden.
    QString captureNoticeText() const;
    // The hints above the list (rich text); empty when hidden.
    QString hintText() const;
    StartupProbe *startupProbe() const { return probe; }

    // What the network dialog's OK does for a card: a fixed address is
    // checked first (the list, then the wire) and the operator asked when
    // another device holds it; then the settings go out and the card is
    // followed. Returns the command's id; commandFinished() tells its end.
    // 0 when the operator, told that the command reaches two devices with
    // the card's MAC, declined.
    int changeNetworkSettings(quint64 mac, const NetWorkSet::Choice &choice);
    // Writes the visible rows as CSV; the operator is told of a failure.
    bool exportCardsTo(const QString &path);
    // Opens the bulk assignment for cards (keys, in the table's order), or
    // for the plan in a file; one is open at a time.
    AddressAssignDialog *assignAddresses(const QList<quint64> &cards);
    AddressAssignDialog *importPlanFrom(const QString &path);
    // The bulk assignment's dialog while it is open.
    AddressAssignDialog *assignDialog() const;
    // The adapter menu's choice, as kept in the parameter file.
    void setAdapterExcluded(const QByteArray &name, bool excluded);

public Q_SLOTS:
    void on_btn_refresh_clicked();
    void on_min_btn_clicked();
    void on_max_btn_clicked();
    void on_close_btn_clicked();
    void onMove(QPoint delta);
    // A reply as a worker reports it (1 raw, 2 UDP).
    void onSearchArp(const recARP &reply, int source);
    void onSearchFinished();
    void appendLog(const QString &text);
    void onUpdate();
    void onRefresh();
    void onTableOperators(CardMenuOp op);
    void on_setup_btn_clicked();
    void on_btn_searchset_clicked();
    void onAbout();
    void onNetwortSet();
    void onFactoryReset();
    void onSetMac(quint64 newMac);
    void onSetSerialNo(const QString &serialNo);
    void onSetRecovery();
    void onExport();
    void onChangeLog();
    void onImportPlan();
    // The hint's one-click fix: the networks of the PC's adapters join the
    // search ranges, saved as Search Set saves them.
    void addAdapterSegments();

Q_SIGNALS:
    // A command the window started has ended (after the status line says so).
    void commandFinished(int id, const CardOutcome &outcome);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setSearchState(SearchState newState);
    // The card a single-card command is for: the one the open factory dialog
    // shows, else the one of the last context menu.
    std::optional<quint64> commandCard() const;
    int submit(const CardRequest &request);
    void onStage(int id, CardCommander::Stage stage);
    void onAddressInUse(int id, const QList<AddressHolder> &holders);
    void onAddressUnchecked(int id, const CheckGaps &gaps);
    // The operator's answer to a question about command id's address.
    void askToSend(int id, const QString &question);
    void onCommandFinished(int id, const CardOutcome &outcome);
    void tellOutcome(const CardRequest &request, const CardOutcome &outcome);
    void tellFactoryOutcome(const CardRequest &request, const CardOutcome &outcome);
    void showNotice(const QString &text);
    // A command's outcome for a card: a notice, and kept on the card's row.
    void tellCard(quint64 mac, CardTableModel::Mark mark, const QString &text);
    void updateAdapters();
    AddressAssignDialog *openAssignDialog(const QList<quint64> &cards, std::optional<AddressPlan> plan,
                                          const QString &planFile);
    // Shows the hints that apply now above the list, or hides the line.
    void refreshHints();

    CardSession::RawBackends rawBackends;   // also for the restore dialog's driver install
    AdapterChoice adapterChoice;
    std::shared_ptr<ChangeLog> changeLog;   // outlives the session's commander
    std::unique_ptr<CardSession> cardSession;
    Ui::Search_Mframe *ui = nullptr;
    QTimer *updateTimer = nullptr;
    StartupProbe *probe = nullptr;
    SearchState state = StateIdle;
    bool operatorSearch = false;   // the search under way is the operator's, not the start-up one
    bool maximised = false;
    QRect normalGeometry;   // position and size before going full screen
    QAction *aboutAction = nullptr;
    QLabel *captureNotice = nullptr;
    // The card a factory dialog was opened for, while it is open.
    std::optional<quint64> dialogCard;
    // The commands under way, with what the operator asked for.
    QHash<int, CardRequest> commands;
    std::optional<CardRequest> submitting;   // while the commander takes it
    // A message that the once-a-second count does not overwrite until then.
    QDeadlineTimer noticeUntil;
    int adapterPollCountdown = 0;
    int listedCount = 0;   // as last logged
    QList<AdapterInfo> pcAdapters;   // as last queried
    QPointer<AddressAssignDialog> assigning;
};
