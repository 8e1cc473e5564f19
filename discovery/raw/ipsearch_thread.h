#pragma once

#include "protocol/devicecommand.h"
#include "protocol/devoperators.h"
#include "platform/packetdriver.h"
#include "discovery/raw/arpwatch.h"
#include "discovery/raw/rawframes.h"
#include "protocol/recarp.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AdapterEnumerator;
class ServiceControl;

// One entry of the adapter table, in the driver's own fixed-width form.
struct AdapterSlot
{
    char deviceName[8192];  // driver prefix + adapter name; empty: slot unused
    char ipAddress[16];
    char macText[20];       // "00-1a-2b-3c-4d-5e"
    std::uint32_t interfaceIndex;
};

// The raw-Ethernet worker. Every 10 ms tick, on its own thread, it takes at
// most one queued command; every 30th tick refreshes the adapter table and,
// with nothing queued, searches. On every open adapter it sends the frames,
// reads back one capture batch and reports the search replies.
//
// A reply of serial kind 0 is completed by two follow-up exchanges (check
// online, then the device-IP query). They never hold the tick: a tick sends a
// request and a later tick's batch brings the answer, so the search cycle
// keeps its pace however many cards stay mute. A card that leaves a step
// unanswered for FollowUpTimeoutMs is asked again only after a back-off that
// doubles with each miss (2 s, 4 s, ... up to 4 min); an answer resets it.
//
// On each adapter it also learns which hosts answer ARP for which address
// (ArpWatch): from every ARP frame it captures, and from a probe for the
// address of each card it reports there, paced to two a second and not
// repeated for ten minutes. The answers come in with the ticks' captures.
class IPSearch_Thread : public QThread
{
    Q_OBJECT

public:
    static constexpr int AdapterSlots = 10;
    static constexpr int TicksPerSearch = 30;
    static constexpr std::uint32_t ReceiveBufferSize = 256000;
    // As long as a follow-up step used to wait at most: 100 ms, then ten
    // reads of up to the 100 ms read timeout.
    static constexpr int FollowUpTimeoutMs = 1100;
    static constexpr qint64 FirstBackOffMs = 2000;
    static constexpr qint64 MaxBackOffMs = 240000;
    // How long a card waits for its next follow-up after `misses` unanswered
    // exchanges in a row (at least 1).
    static qint64 followUpBackOffMs(int misses);

    // The platform layers the worker runs on; chosen once, here.
    struct Backends
    {
        std::shared_ptr<PacketDriver> driver;
        std::shared_ptr<AdapterEnumerator> adapters;
        std::shared_ptr<ServiceControl> services;
        QString applicationDir;   // where the driver files are installed from
    };
    static Backends defaultBackends();

    IPSearch_Thread();
    explicit IPSearch_Thread(Backends backends);
    ~IPSearch_Thread() override;

    // A monotonic clock in ms that times the follow-up exchanges (tests); the
    // default runs from construction. Set it before the worker ticks.
    void setClock(std::function<qint64()> clock);

    // Adapter access.
    void refreshAdapterTable();
    PacketDriver::AdapterHandle openAdapter(const QByteArray &deviceName);
    bool configureAdapter(PacketDriver::AdapterHandle handle);
    void loadLocalMac(int slot);
    bool sendFrame(PacketDriver::AdapterHandle handle, const QByteArray &frame);

    // For the tests and tools: the table as it stands.
    const AdapterSlot &adapterSlot(int slot) const { return adapterTable[std::size_t(slot)]; }
    PacketDriver::AdapterHandle adapterHandle(int slot) const { return handles[std::size_t(slot)]; }
    RawFrames::MacBytes currentLocalMac() const { return localMac; }
    int currentTickCount() const;
    // The operations waiting, oldest first, and the same with their parameters.
    QList<DevOperators> queuedCommands() const;
    QList<DeviceCommand> queuedDeviceCommands() const;

    // Any thread: the serial-kind-0 replies awaiting their follow-up
    // exchanges, per adapter slot (all slots when slot is -1).
    QList<recARP> pendingReplyList(int slot = -1) const;

    // The adapters the raw search leaves out, by adapter name
    // (AdapterInfo::name); empty: it runs on all. Any thread; takes effect on
    // the next tick, which closes an open adapter that is now left out.
    void setExcludedAdapters(const QStringList &names);
    QStringList excludedAdapters() const;

    // Any thread: on its next tick the worker asks on every open adapter
    // whether a host holds ip (an ARP probe), listens for a second and
    // reports the answer with sigAddressProbed.
    void probeAddress(const QString &ip);
    // The answer to a batch probe for one address (host order): the MACs of
    // the hosts that claimed it; probed is false when its probe went out on
    // no adapter.
    struct ProbeAnswer
    {
        quint32 ip = 0;
        QList<quint64> claimants;
        bool probed = false;
    };
    // Batches of at most this many addresses; the rest of a larger one is
    // answered unprobed.
    static constexpr int MaxProbeBatch = 1024;
    // ARP probes per open adapter and tick: 254 addresses go out in a third
    // of a second, paced.
    static constexpr int ProbesPerTick = 8;
    // Any thread: asks on every open adapter whether a host holds any of
    // these addresses, a few probes a tick, without holding a tick for it;
    // once the last has gone out it listens for a second more for all of
    // them at once and reports every address in one sigAddressesProbed.
    void probeAddresses(const QList<quint32> &addresses);
    // Any thread: how many adapters the raw search has open now.
    int openAdapterCount() const { return openAdapters.load(); }

    // For the tests and fuzz targets: one captured frame of adapter slot
    // (0 .. AdapterSlots-1) read as a tick reads it, without a wire or a
    // running worker.
    void parseReplyForTesting(int slot, const std::uint8_t *frame, std::uint32_t length)
    {
        Q_ASSERT(slot >= 0 && slot < AdapterSlots);
        parseReply(slot, frame, length);
    }

Q_SIGNALS:
    void searchTime();
    void sigSearchFinished(bool isSuccess);
    void sigLog(QString str);
    void sigarp(recARP arp);
    // The same reports of one tick and adapter, in order, with the adapter's
    // name as the operator knows it: one queued call per tick instead of one
    // per card (a thousand cards answer three searches a second).
    void sigarpsOnAdapter(const QList<recARP> &replies, const QString &adapter);
    // The hosts that answer ARP for an address on the adapter, new (seen)
    // and forgotten (gone) since the last such call; at most one per tick
    // and adapter, after its replies.
    void sigArpHoldersOnAdapter(const QList<ArpHolder> &seen, const QList<ArpHolder> &gone, const QString &adapter);
    // The MACs of the hosts that answered for ip; probed is false when no
    // adapter was open to ask on.
    void sigAddressProbed(const QString &ip, const QStringList &claimants, bool probed);
    // One answer per address of a probeAddresses() batch, in its order.
    void sigAddressesProbed(const QList<IPSearch_Thread::ProbeAnswer> &answers);
    // A device command's frames went out on at least one adapter; emitted at
    // the end of the tick that sent them, so every report after it comes from
    // frames captured after the command's.
    void sigCommandSent(const DeviceCommand &command);
    // No adapter could be opened because capturing needs rights the program
    // lacks or a capture driver that is not installed (true), or that is over
    // (false): emitted when it changes.
    void sigCaptureRightsMissing(bool missing);

public Q_SLOTS:
    // One 10 ms tick of the worker (the name is older than the tick).
    void searchFor30sec();
    // Called directly from the GUI thread. The command keeps its own
    // parameters; the same op with the same parameters is not queued twice.
    void setDevOperatorCommand(DevOperators cmd, const DeviceCommandParams &params = DeviceCommandParams());

protected:
    void run() override;

private:
    // True when the command's frames went out on this adapter.
    bool serveAdapter(int slot, const DeviceCommand &command);
    // Opens and configures a closed slot; tells of a change of its state.
    void tryToOpen(int slot, bool cycleTick);
    void updateCaptureRights();
    void sendSearch(int slot);
    bool sendCommandFrames(PacketDriver::AdapterHandle handle, const DeviceCommand &command);
    void parseReply(int slot, const std::uint8_t *frame, std::uint32_t length);
    void reportReply(int slot, const recARP &reply);
    void sendTickReplies();
    bool adapterChosen(int slot) const;
    void closeUnchosenAdapters();
    void runAddressProbe(const QString &ip);
    // Sends the probe for a card's address that slot's ArpWatch has due.
    void runArpProbe(int slot);
    // Moves the batch probe on by one tick: takes the next batch, sends the
    // next probes, or reports the answers once the listening time is over.
    void runProbeBatch();
    // The sender of a captured ARP frame (ip, mac), for the batch in progress.
    void noteProbeClaim(quint32 ip, quint64 mac);
    // A captured frame of slot: a search reply, or an answer to a follow-up.
    void takeFrame(int slot, const std::uint8_t *frame, std::uint32_t length);
    void takeFollowUpAnswer(int slot, const std::uint8_t *frame, std::uint32_t length);
    // Gives up the steps past their time, then sends the check-online
    // request to the pending cards whose turn it is.
    void runFollowUps(int slot);
    struct FollowUp;
    bool sendFollowUp(int slot, FollowUp &card, quint16 opcode);
    // The step in flight went unanswered, or its request could not be sent:
    // the card backs off.
    void missFollowUp(FollowUp &card, qint64 now, bool sent = true);
    // Drops the cards idle and unseen for long: the table stays bounded.
    void forgetQuietCards(int slot, qint64 now);
    // True when the card's follow-up is in flight or backed off: its search
    // reply then waits for no exchange.
    bool followUpWaits(int slot, const recARP &reply);
    // waitMs < 0: the driver's read timeout. dirtyBytes: how much of the
    // buffer may hold bytes of an earlier receive.
    std::optional<std::uint32_t> receiveInto(PacketDriver::AdapterHandle handle, std::uint8_t *buffer,
                                             int waitMs = -1, std::uint32_t dirtyBytes = ReceiveBufferSize);
    // One receive on the worker's buffer; the frames go to visitor. Nothing
    // when the receive call failed, else whether the batch held a frame.
    std::optional<bool> receiveAndVisit(PacketDriver::AdapterHandle handle, const RawFrames::FrameVisitor &visitor,
                                        int waitMs = -1);

    Backends backends;
    std::array<AdapterSlot, AdapterSlots> adapterTable;
    std::array<PacketDriver::AdapterHandle, AdapterSlots> handles{};
    RawFrames::MacBytes localMac{};
    PacketDriver::Packet *packet = nullptr;
    QByteArray receiveBuffer;
    std::uint32_t receiveBufferDirty = 0;   // bytes of receiveBuffer the last receive may have written

    mutable QMutex queueMutex;    // guards commandQueue, tickCount, leftOutAdapters, probeQueue and probeBatches
    QList<DeviceCommand> commandQueue;
    qint32 tickCount = 0;
    QStringList leftOutAdapters;
    QStringList probeQueue;
    QList<QList<quint32>> probeBatches;

    // The batch probe in progress (worker thread only).
    struct ProbeBatch
    {
        QList<quint32> addresses;
        int sent = 0;                            // addresses whose probes have gone out
        QSet<quint32> askedFor;                  // went out on at least one adapter
        QHash<quint32, QList<quint64>> claimants;
        QSet<quint64> ownMacs;                   // the adapters': the PC's own stack is no other host
        qint64 listenUntil = -1;
        bool sendFailureTold = false;
    };
    std::optional<ProbeBatch> probeBatch;

    // Worker thread only: each slot's adapter name and the name shown for it.
    std::array<QByteArray, AdapterSlots> slotAdapterNames;
    std::array<QString, AdapterSlots> slotDisplayNames;
    std::array<QList<recARP>, AdapterSlots> tickReplies;   // reported this tick, worker thread only
    bool noAdapterTold = false;   // since the adapter query last succeeded, worker thread only
    std::array<ArpWatch, AdapterSlots> arpWatches;         // worker thread only
    std::array<bool, AdapterSlots> arpProbeFailing{};      // the last probe could not be sent (worker thread only)

    // Each adapter answers for the cards behind it: its search empties only
    // its own list, and its follow-ups take turns over only its own cards.
    // Taken only around reads and changes of pendingReplies, never while a
    // report is emitted: its receivers may take locks of their own.
    mutable QMutex pendingLock;
    // A card whose follow-up is in flight or backed off takes no place in it.
    std::array<QList<recARP>, AdapterSlots> pendingReplies;   // guarded by pendingLock
    std::array<bool, AdapterSlots> pendingFullTold{};         // guarded by pendingLock
    std::array<int, AdapterSlots> followUpCursor{};           // worker thread only

    // One card's follow-up exchanges on one adapter (worker thread only).
    struct FollowUp
    {
        enum class Step { Idle, CheckOnline, DeviceIp };
        recARP working;          // its search reply, completed by the device-IP reply
        Step step = Step::Idle;
        qint64 deadline = 0;     // the step in flight is given up then
        qint64 notBefore = 0;    // the back-off: no new exchange before then
        qint64 lastSeen = 0;     // its last search reply
        int misses = 0;          // exchanges in a row left unanswered
        qint64 doneInSearch = -1;   // the search whose reply it completed
    };
    // By MAC; kept across searches, since the back-off must outlast them.
    std::array<QHash<quint64, FollowUp>, AdapterSlots> followUps;
    std::array<qint64, AdapterSlots> searchNumber{};   // searches sent, worker thread only
    QElapsedTimer startTime;
    std::function<qint64()> clock;

    // What became of the last attempt to open each slot (worker thread only):
    // a failed slot is tried again once per search cycle, and each change is
    // logged once.
    enum class SlotState { Untried, Open, Failed };
    std::array<SlotState, AdapterSlots> slotStates{};
    std::array<PacketDriver::OpenError, AdapterSlots> slotErrors{};
    std::array<QByteArray, AdapterSlots> slotErrorTexts;
    bool captureRightsMissing = false;
    std::atomic<int> openAdapters{0};
};

Q_DECLARE_METATYPE(IPSearch_Thread::ProbeAnswer)
