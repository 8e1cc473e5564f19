#include "discovery/raw/ipsearch_thread.h"

#include "platform/adapterenumerator.h"
#include "platform/installpacketdriver.h"
#include "core/logcategories.h"
#include "platform/servicecontrol.h"
#include "core/tsanordering.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

constexpr int TickIntervalMs = 10;
constexpr int CommandRepeats = 3;
constexpr int ConfigureBufferSize = 512000;
constexpr int ReadTimeoutMs = 100;
// The tick's own receive takes what is waiting and does not wait on a quiet
// wire: the 10 ms timer paces the 30-tick search cycle (about 0.3 s), and the
// capture ring holds what arrives between two ticks, the answers to the
// follow-ups included.
constexpr int TickReceiveMs = 0;
// The list holds each card once per search and is bounded; a few new
// exchanges per tick and adapter keep a burst of such cards from flooding the
// wire.
constexpr int MaxPendingReplies = 64;
constexpr int MaxFollowUpsPerTick = 4;
// Cards remembered per adapter for their back-off; one not pending for twice
// the longest back-off starts afresh.
constexpr int MaxTrackedCards = 1024;
constexpr qint64 ForgetAfterMs = 2 * IPSearch_Thread::MaxBackOffMs;
// How long the address check listens for a host that holds the address.
constexpr int ProbeListenMs = 1000;
constexpr int ProbeReceiveMs = 20;
constexpr int MaxQueuedProbes = 16;
constexpr int MaxQueuedProbeBatches = 4;

quint64 macKey(const std::uint8_t *mac)
{
    quint64 key = 0;
    for (int i = 0; i < 6; ++i)
        key = key << 8 | mac[i];
    return key;
}

quint32 addressOf(const std::uint8_t *octets)
{
    return quint32(octets[0]) << 24 | quint32(octets[1]) << 16 | quint32(octets[2]) << 8 | octets[3];
}

RawFrames::Ipv4Bytes octetsOf(quint32 address)
{
    return {std::uint8_t(address >> 24), std::uint8_t(address >> 16), std::uint8_t(address >> 8), std::uint8_t(address)};
}

template <std::size_t N>
void copyText(char (&field)[N], const QByteArray &text)
{
    // Text that is too long is cut to N - 1 bytes, so the terminating zero fits: a field of 16
    // takes 15 characters.
    const std::size_t n = std::min<std::size_t>(std::size_t(text.size()), N - 1);
    std::memcpy(field, text.constData(), n);
    field[n] = '\0';
}

} // namespace

IPSearch_Thread::Backends IPSearch_Thread::defaultBackends()
{
    return {PacketDriver::createDefault(), AdapterEnumerator::createDefault(), ServiceControl::createDefault(),
            QCoreApplication::applicationDirPath()};
}

IPSearch_Thread::IPSearch_Thread()
    : IPSearch_Thread(defaultBackends())
{
}

IPSearch_Thread::IPSearch_Thread(Backends b)
    : backends(std::move(b))
    , receiveBuffer(int(ReceiveBufferSize), '\0')
{
    std::memset(static_cast<void *>(adapterTable.data()), 0, sizeof adapterTable);
    qRegisterMetaType<IPSearch_Thread::ProbeAnswer>();
    qRegisterMetaType<QList<IPSearch_Thread::ProbeAnswer>>();
    startTime.start();
    clock = [this] { return startTime.elapsed(); };
    qRegisterMetaType<QList<ArpHolder>>("QList<ArpHolder>");
    packet = backends.driver->allocatePacket();
    if (backends.services)
        installPacketDriver(*backends.services, backends.applicationDir);
}

IPSearch_Thread::~IPSearch_Thread()
{
    // The interruption request ends the waits and loops inside a tick, and quit() ends the event
    // loop between ticks. The packet may be freed only after wait(), since a tick still running
    // uses it for sends and receives.
    requestInterruption();
    quit();
    wait();
    TsanOrdering::acquire(this);
    backends.driver->freePacket(packet);
}

void IPSearch_Thread::setClock(std::function<qint64()> c)
{
    clock = std::move(c);
}

qint64 IPSearch_Thread::followUpBackOffMs(int misses)
{
    // Doubling from the first back-off; the shift stops before it can overflow.
    const int doublings = std::clamp(misses - 1, 0, 20);
    return std::min(FirstBackOffMs << doublings, MaxBackOffMs);
}

QList<recARP> IPSearch_Thread::pendingReplyList(int slot) const
{
    QMutexLocker locker(&pendingLock);
    if (slot >= 0 && slot < AdapterSlots)
        return pendingReplies[std::size_t(slot)];
    QList<recARP> all;
    for (const QList<recARP> &list : pendingReplies)
        all += list;
    return all;
}

int IPSearch_Thread::currentTickCount() const
{
    QMutexLocker locker(&queueMutex);
    return tickCount;
}

QList<DevOperators> IPSearch_Thread::queuedCommands() const
{
    QList<DevOperators> ops;
    for (const DeviceCommand &command : queuedDeviceCommands())
        ops.append(command.op);
    return ops;
}

QList<DeviceCommand> IPSearch_Thread::queuedDeviceCommands() const
{
    QMutexLocker locker(&queueMutex);
    return commandQueue;
}

void IPSearch_Thread::run()
{
    // The timer is created here and not in the constructor, so that it belongs to the running
    // thread and fires in that thread's event loop.
    QTimer timer;
    timer.setInterval(TickIntervalMs);
    // The thread object itself belongs to the thread that created it. Without the direct
    // connection the tick would be queued to that thread and would block it with driver calls.
    connect(&timer, &QTimer::timeout, this, &IPSearch_Thread::searchFor30sec, Qt::DirectConnection);
    QTimer::singleShot(0, &timer, qOverload<>(&QTimer::start));
    exec();
    // Pairs with the acquire in the destructor, which follows wait().
    TsanOrdering::release(this);
}

void IPSearch_Thread::setDevOperatorCommand(DevOperators cmd, const DeviceCommandParams &params)
{
    const DeviceCommand command{cmd, params};
    QMutexLocker locker(&queueMutex);
    // A command equal to one still waiting, parameters included, is dropped, and the cycle is then
    // not restarted.
    if (commandQueue.contains(command))
        return;
    commandQueue.append(command);
    // Makes the next tick a cycle tick: the adapter table is refreshed and failed adapters are
    // tried again before the command goes out. Further commands follow one per tick.
    tickCount = 0;
}

void IPSearch_Thread::setExcludedAdapters(const QStringList &names)
{
    QMutexLocker locker(&queueMutex);
    leftOutAdapters = names;
}

QStringList IPSearch_Thread::excludedAdapters() const
{
    QMutexLocker locker(&queueMutex);
    return leftOutAdapters;
}

void IPSearch_Thread::probeAddress(const QString &ip)
{
    QMutexLocker locker(&queueMutex);
    // An address already waiting is checked once for all who asked. It leaves the queue when its
    // check starts, so a request made during the check is queued anew.
    if (probeQueue.contains(ip))
        return;
    if (probeQueue.size() >= MaxQueuedProbes) {
        // A dropped check ends here: sigAddressProbed is not emitted for it.
        qCWarning(lcRaw) << "address check for" << ip << "dropped:" << MaxQueuedProbes << "already waiting";
        return;
    }
    probeQueue.append(ip);
}

void IPSearch_Thread::probeAddresses(const QList<quint32> &addresses)
{
    if (addresses.isEmpty())
        return;
    QList<quint32> unique;
    for (const quint32 ip : addresses) {
        if (!unique.contains(ip))
            unique.append(ip);
    }
    QMutexLocker locker(&queueMutex);
    if (probeBatches.size() >= MaxQueuedProbeBatches) {
        locker.unlock();
        qCWarning(lcRaw) << "address check for" << unique.size() << "addresses dropped:" << MaxQueuedProbeBatches
                         << "batches already waiting";
        QList<ProbeAnswer> unprobed;
        for (const quint32 ip : std::as_const(unique))
            unprobed.append({ip, {}, false});
        Q_EMIT sigAddressesProbed(unprobed);
        return;
    }
    probeBatches.append(unique);
}

bool IPSearch_Thread::adapterChosen(int slot) const
{
    QMutexLocker locker(&queueMutex);
    // The excluded names are compared with the adapter's own name, not with the device name that
    // carries the driver's prefix or with the display name.
    return !leftOutAdapters.contains(QString::fromLocal8Bit(slotAdapterNames[std::size_t(slot)]));
}

void IPSearch_Thread::closeUnchosenAdapters()
{
    for (int slot = 0; slot < AdapterSlots; ++slot) {
        const std::size_t k = std::size_t(slot);
        if (handles[k] == nullptr || adapterChosen(slot))
            continue;
        backends.driver->closeAdapter(handles[k]);
        handles[k] = nullptr;
        slotStates[k] = SlotState::Untried;
        {
            QMutexLocker locker(&pendingLock);
            pendingReplies[k].clear();
        }
        followUps[k].clear();
        arpWatches[k].clear();
        qCDebug(lcRaw) << "adapter" << adapterTable[k].deviceName << "closed: not chosen for the raw search";
    }
}

void IPSearch_Thread::refreshAdapterTable()
{
    QList<AdapterInfo> adapters;
    if (!backends.adapters->queryAdapters(adapters)) {
        // Told once until adapters are back: at every search it would take
        // the status line from whatever else it says.
        if (!noAdapterTold) {
            noAdapterTold = true;
            qCWarning(lcRaw) << "the raw search finds no network adapter";
            Q_EMIT sigLog(tr("no adapter"));
        }
        return;
    }
    noAdapterTold = false;
    if (adapters.size() > AdapterSlots)
        qCDebug(lcRaw) << "adapters beyond the first" << AdapterSlots << "are not served:" << adapters.size();
    const QByteArray prefix = backends.driver->deviceNamePrefix();
    // The PC's own stack answers ARP from these: they hold no card's address.
    QSet<quint64> ownMacs;
    for (const AdapterInfo &info : std::as_const(adapters))
        ownMacs.insert(macKey(info.mac.data()));
    for (ArpWatch &watch : arpWatches)
        watch.setOwnMacs(ownMacs);
    for (int k = 0; k < adapters.size() && k < AdapterSlots; ++k) {
        const AdapterInfo &info = adapters.at(k);
        AdapterSlot &slot = adapterTable[std::size_t(k)];
        copyText(slot.deviceName, prefix + info.name);
        copyText(slot.ipAddress, info.ipAddress);
        copyText(slot.macText, macBytesToText(info.mac.data()).toLatin1());
        slot.interfaceIndex = info.index;
        slotAdapterNames[std::size_t(k)] = info.name;
        slotDisplayNames[std::size_t(k)] = info.shownName();
    }
}

PacketDriver::AdapterHandle IPSearch_Thread::openAdapter(const QByteArray &deviceName)
{
    if (deviceName.isEmpty())
        return nullptr;
    return backends.driver->openAdapter(deviceName);
}

bool IPSearch_Thread::configureAdapter(PacketDriver::AdapterHandle handle)
{
    // Takes the result of openAdapter() as it is: a null handle simply gives false.
    if (handle == nullptr)
        return false;
    PacketDriver &driver = *backends.driver;
    driver.setNumWrites(handle, 1);
    if (!driver.setHwFilter(handle, PacketDriver::FilterPromiscuous) || !driver.setBuff(handle, ConfigureBufferSize)
        || !driver.setReadTimeout(handle, ReadTimeoutMs)) {
        // On failure the handle is closed here, so the caller must not use or close it after a
        // false result.
        driver.closeAdapter(handle);
        return false;
    }
    return true;
}

void IPSearch_Thread::loadLocalMac(int slot)
{
    // localMac is one member shared by all slots, and the frame builders get it as the local
    // address. It has to be loaded for a slot before a frame is built for that slot.
    if (const auto mac = RawFrames::macFromText(QString::fromLatin1(adapterTable[std::size_t(slot)].macText)))
        localMac = *mac;
}

bool IPSearch_Thread::sendFrame(PacketDriver::AdapterHandle handle, const QByteArray &frame)
{
    QByteArray bytes = frame; // the driver's descriptor points at writable memory
    // Sends and receives share the one packet descriptor, so both point it at their own buffer
    // first. "bytes" has to live until sendPacket() has returned.
    backends.driver->initPacket(packet, bytes.data(), std::uint32_t(bytes.size()));
    return backends.driver->sendPacket(handle, packet, true);
}

// A negative waitMs waits for the read timeout set on the adapter, 0 takes only what has already
// arrived, and a positive value is the longest wait. No value means that the receive failed; a
// size of 0 is a receive that brought nothing.
std::optional<std::uint32_t> IPSearch_Thread::receiveInto(PacketDriver::AdapterHandle handle, std::uint8_t *buffer,
                                                          int waitMs, std::uint32_t dirtyBytes)
{
    // The buffer is all zero before each receive; only what the last one
    // wrote needs clearing.
    std::memset(buffer, 0, std::min(dirtyBytes, ReceiveBufferSize));
    backends.driver->initPacket(packet, buffer, ReceiveBufferSize);
    const bool received = waitMs < 0 ? backends.driver->receivePacket(handle, packet, true)
                                     : backends.driver->receivePacketWithin(handle, packet, waitMs);
    if (!received)
        return std::nullopt;
    // The count reported by the driver is capped, so later steps never read past the buffer.
    return std::min(packet->bytesReceived, ReceiveBufferSize);
}

std::optional<bool> IPSearch_Thread::receiveAndVisit(PacketDriver::AdapterHandle handle,
                                                     const RawFrames::FrameVisitor &visitor, int waitMs)
{
    // The visitor works directly on this shared buffer. Its frame pointers are valid only during
    // the visit, and it must not start another receive, which would clear the bytes under it.
    auto *buffer = reinterpret_cast<std::uint8_t *>(receiveBuffer.data());
    const std::optional<std::uint32_t> size = receiveInto(handle, buffer, waitMs, receiveBufferDirty);
    // A failed receive may have left anything anywhere.
    receiveBufferDirty = size ? *size : ReceiveBufferSize;
    if (!size)
        return std::nullopt;
    // Three results: no value for a failed receive, false when no frame was visited, true for at
    // least one. After 600 bytes received, the next call clears just those 600.
    return RawFrames::forEachCapturedFrame(buffer, *size, visitor) > 0;
}

void IPSearch_Thread::searchFor30sec()
{
    DeviceCommand command;
    bool cycleTick = false;
    QString probe;
    {
        QMutexLocker locker(&queueMutex);
        if (!commandQueue.isEmpty())
            command = commandQueue.takeFirst();
        if (!probeQueue.isEmpty())
            probe = probeQueue.takeFirst();
        cycleTick = tickCount % TicksPerSearch == 0;
        // Only the position in the 30-tick cycle matters; wrapping keeps the
        // counter from overflowing on a long run.
        tickCount = (tickCount + 1) % TicksPerSearch;
    }

    if (cycleTick) {
        Q_EMIT searchTime();
        refreshAdapterTable();
        if (command.op == OpNone)
            command.op = OpSearch;
    }

    closeUnchosenAdapters();
    bool commandSent = false;
    for (int slot = 0; slot < AdapterSlots && !isInterruptionRequested(); ++slot) {
        if (handles[std::size_t(slot)] != nullptr)
            commandSent = serveAdapter(slot, command) || commandSent;
        else if (adapterTable[std::size_t(slot)].deviceName[0] != '\0' && adapterChosen(slot))
            tryToOpen(slot, cycleTick);
    }
    // Before anything else the tick tells: the reports came first.
    sendTickReplies();
    updateCaptureRights();
    if (!probe.isEmpty())
        runAddressProbe(probe);
    runProbeBatch();

    if (commandSent)
        Q_EMIT sigCommandSent(command);
    if (command.op == OpSearch)
        Q_EMIT sigSearchFinished(true);
}

void IPSearch_Thread::tryToOpen(int slot, bool cycleTick)
{
    const std::size_t k = std::size_t(slot);
    // A slot that failed waits for the next search cycle: an adapter that
    // cannot be opened is not asked a hundred times a second.
    if (slotStates[k] == SlotState::Failed && !cycleTick)
        return;
    const QByteArray name(adapterTable[k].deviceName);
    PacketDriver::AdapterHandle handle = openAdapter(name);
    // A failed open gives a null handle, which configureAdapter() refuses, so both kinds of
    // failure go on to the error handling below.
    if (configureAdapter(handle)) {
        // Replaces the ConfigureBufferSize set a moment ago with the size of the buffer that
        // receiveInto() reads into.
        backends.driver->setBuff(handle, int(ReceiveBufferSize));
        handles[k] = handle;
        slotStates[k] = SlotState::Open;
        slotErrors[k] = PacketDriver::OpenError::None;
        slotErrorTexts[k].clear();
        qCDebug(lcRaw) << "adapter" << name << "open for the raw search";
        return;
    }
    const PacketDriver::OpenError error = backends.driver->lastOpenError();
    const QByteArray text = backends.driver->lastOpenErrorText();
    // The warning appears at the first failure and again only when the reason changes; otherwise
    // an adapter that stays closed would log it in each search cycle.
    if (slotStates[k] != SlotState::Failed || slotErrors[k] != error || slotErrorTexts[k] != text) {
        qCWarning(lcRaw).noquote() << "adapter" << name << "cannot be opened for the raw search:"
                                   << (text.isEmpty() ? QByteArrayLiteral("the driver refused it") : text)
                                   << "- trying again once per search cycle";
    }
    slotStates[k] = SlotState::Failed;
    slotErrors[k] = error;
    slotErrorTexts[k] = text;
}

void IPSearch_Thread::updateCaptureRights()
{
    bool anyOpen = false;
    bool denied = false;
    for (std::size_t k = 0; k < AdapterSlots; ++k) {
        anyOpen = anyOpen || handles[k] != nullptr;
        // No rights, or no capture driver at all: either way the operator
        // has to act before the raw search can find anything.
        denied = denied
            || (slotStates[k] == SlotState::Failed
                && (slotErrors[k] == PacketDriver::OpenError::PermissionDenied
                    || slotErrors[k] == PacketDriver::OpenError::DriverMissing));
    }
    int open = 0;
    for (const PacketDriver::AdapterHandle handle : handles)
        open += handle != nullptr ? 1 : 0;
    openAdapters.store(open);
    // One open adapter is enough to clear the condition: with two adapters refused and a third
    // open, nothing is reported missing.
    const bool missing = !anyOpen && denied;
    // The signal marks a change of state, so it is not repeated on each tick while nothing
    // changes.
    if (missing == captureRightsMissing)
        return;
    captureRightsMissing = missing;
    Q_EMIT sigCaptureRightsMissing(missing);
}

bool IPSearch_Thread::serveAdapter(int slot, const DeviceCommand &command)
{
    const PacketDriver::AdapterHandle handle = handles[std::size_t(slot)];
    loadLocalMac(slot);
    bool commandSent = false;
    switch (command.op) {
    case OpSearch:
        sendSearch(slot);
        break;
    case OpRestore:
    case OpSetSerialNo:
    case OpSetMac:
    case OpSetNetworkDhcp:
    case OpSetNetworkFixed:
        // A command for the device behind one adapter only: another device
        // with the same MAC may answer behind the others.
        if (command.params.adapter.isEmpty() || command.params.adapter == slotDisplayNames[std::size_t(slot)])
            commandSent = sendCommandFrames(handle, command);
        sendSearch(slot);
        break;
    default:
        break;
    }

    receiveAndVisit(
        handle, [this, slot](const std::uint8_t *frame, std::uint32_t length) { takeFrame(slot, frame, length); },
        TickReceiveMs);
    runFollowUps(slot);
    runArpProbe(slot);
    return commandSent;
}

void IPSearch_Thread::sendSearch(int slot)
{
    const std::size_t k = std::size_t(slot);
    {
        QMutexLocker locker(&pendingLock);
        pendingReplies[k].clear();
        pendingFullTold[k] = false;
    }
    followUpCursor[k] = 0;
    // Exchanges in flight go on: their answers may come after the search.
    ++searchNumber[k];
    const qint64 now = clock();
    forgetQuietCards(slot, now);
    arpWatches[k].expire(now);
    sendFrame(handles[k], RawFrames::buildSearch(localMac));
}

bool IPSearch_Thread::sendCommandFrames(PacketDriver::AdapterHandle handle, const DeviceCommand &command)
{
    const DevOperators op = command.op;
    const DeviceCommandParams &params = command.params;
    const auto card = RawFrames::macFromText(params.targetMac);
    if (!card) {
        qCWarning(lcRaw) << "no command frame: target MAC" << params.targetMac << "has fewer than six parts";
        return false;
    }
    // Filled and checked only for OpSetNetworkFixed, the one case below that dereferences them.
    // All texts are checked before the first frame, so a bad address sends nothing.
    std::optional<RawFrames::Ipv4Bytes> ip, mask, gateway;
    if (op == OpSetNetworkFixed) {
        ip = RawFrames::ipv4FromText(params.newIp);
        mask = RawFrames::ipv4FromText(params.newMask);
        gateway = RawFrames::ipv4FromText(params.newGateway);
        if (!ip || !mask || !gateway) {
            qCWarning(lcRaw) << "no command frame: an address has fewer than four parts:" << params.newIp
                             << params.newMask << params.newGateway;
            return false;
        }
    }

    bool sent = false;
    // The frame is sent three times without waiting for an answer. The result is true as soon as
    // one of the sends was accepted by the driver; it does not say that the card carried the
    // command out.
    for (int i = 0; i < CommandRepeats; ++i) {
        QByteArray frame;
        switch (op) {
        case OpRestore:
            frame = RawFrames::buildRestore(*card, localMac);
            // The card takes the restore from the adapter's address once; the
            // repeats and the search after it go out with a zero source.
            localMac = {};
            break;
        case OpSetSerialNo:
            frame = RawFrames::buildSetSerialOrMac(FrameCodec::SetSerialNoRequest, *card, localMac, params.newMac,
                                                   params.newSerialNo);
            break;
        case OpSetMac:
            frame = RawFrames::buildSetSerialOrMac(FrameCodec::SetMacRequest, *card, localMac, params.newMac,
                                                   params.newSerialNo);
            break;
        case OpSetNetworkFixed:
            frame = RawFrames::buildSetNetwork(true, *ip, *mask, *gateway, *card, localMac);
            break;
        // serveAdapter() passes five operations and four have a case of their own, so this is
        // OpSetNetworkDhcp. The empty addresses go with the false in front of them.
        default:
            frame = RawFrames::buildSetNetwork(false, {}, {}, {}, *card, localMac);
            break;
        }
        sent = sendFrame(handle, frame) || sent;
    }
    return sent;
}

void IPSearch_Thread::parseReply(int slot, const std::uint8_t *frame, std::uint32_t length)
{
    const std::optional<recARP> reply = RawFrames::searchReply(frame, length);
    if (!reply)
        return;
    if (reply->serialKind != 0) {
        reportReply(slot, *reply);
        return;
    }
    if (followUpWaits(slot, *reply))
        return;
    QMutexLocker locker(&pendingLock);
    const std::size_t k = std::size_t(slot);
    QList<recARP> &pending = pendingReplies[k];
    for (const recARP &entry : std::as_const(pending)) {
        if (std::memcmp(entry.mac, reply->mac, sizeof reply->mac) == 0)
            return;
    }
    if (pending.size() < MaxPendingReplies) {
        pending.append(*reply);
    } else if (!pendingFullTold[k]) {
        pendingFullTold[k] = true;
        qCWarning(lcRaw) << "more than" << MaxPendingReplies << "cards without an address in one search on slot"
                         << slot << "- the rest wait for the next search";
    }
}

bool IPSearch_Thread::followUpWaits(int slot, const recARP &reply)
{
    QHash<quint64, FollowUp> &cards = followUps[std::size_t(slot)];
    const auto found = cards.find(macKey(reply.mac));
    if (found == cards.end())
        return false;
    const qint64 now = clock();
    found->lastSeen = now;
    return found->step != FollowUp::Step::Idle || found->notBefore > now;
}

void IPSearch_Thread::takeFrame(int slot, const std::uint8_t *frame, std::uint32_t length)
{
    parseReply(slot, frame, length);
    takeFollowUpAnswer(slot, frame, length);
    if (const std::optional<RawFrames::ArpSender> sender = RawFrames::arpSenderOf(frame, length)) {
        const quint32 ip = addressOf(sender->ip.data());
        const quint64 mac = macKey(sender->mac.data());
        arpWatches[std::size_t(slot)].senderSeen(ip, mac, clock());
        noteProbeClaim(ip, mac);
    }
}

void IPSearch_Thread::runArpProbe(int slot)
{
    const std::size_t k = std::size_t(slot);
    const std::optional<quint32> ip = arpWatches[k].takeProbe(clock());
    if (!ip)
        return;
    // From the adapter's own MAC, whatever a restore left in localMac: the
    // answer goes to the MAC the probe gives.
    const std::optional<RawFrames::MacBytes> source
        = RawFrames::macFromText(QString::fromLatin1(adapterTable[k].macText));
    if (!source)
        return;
    const RawFrames::Ipv4Bytes octets = octetsOf(*ip);
    // The answer comes in with a later tick's capture, as any ARP frame does.
    const bool sent = sendFrame(handles[k], RawFrames::buildArpProbe(octets, *source));
    if (!sent && !arpProbeFailing[k])
        qCWarning(lcRaw).noquote() << "the ARP probe for card address" << ipv4BytesToText(octets.data())
                                   << "could not be sent on" << slotDisplayNames[k]
                                   << "- who else holds the cards' addresses there stays unknown";
    arpProbeFailing[k] = !sent;
}

void IPSearch_Thread::noteProbeClaim(quint32 ip, quint64 mac)
{
    if (!probeBatch || probeBatch->sent == 0 || !probeBatch->askedFor.contains(ip))
        return;
    if (probeBatch->ownMacs.contains(mac))
        return;
    QList<quint64> &claimants = probeBatch->claimants[ip];
    if (!claimants.contains(mac))
        claimants.append(mac);
}

void IPSearch_Thread::runProbeBatch()
{
    if (!probeBatch) {
        QMutexLocker locker(&queueMutex);
        if (probeBatches.isEmpty())
            return;
        probeBatch = ProbeBatch{};
        probeBatch->addresses = probeBatches.takeFirst();
    }
    ProbeBatch &batch = *probeBatch;
    const int count = int(std::min<qsizetype>(batch.addresses.size(), MaxProbeBatch));
    if (batch.sent < count) {
        const int end = std::min(batch.sent + ProbesPerTick, count);
        for (int slot = 0; slot < AdapterSlots; ++slot) {
            const PacketDriver::AdapterHandle handle = handles[std::size_t(slot)];
            if (handle == nullptr)
                continue;
            loadLocalMac(slot);
            batch.ownMacs.insert(macKey(localMac.data()));
            for (int i = batch.sent; i < end; ++i) {
                const quint32 ip = batch.addresses.at(i);
                const RawFrames::Ipv4Bytes octets = octetsOf(ip);
                if (sendFrame(handle, RawFrames::buildArpProbe(octets, localMac))) {
                    batch.askedFor.insert(ip);
                } else if (!batch.sendFailureTold) {
                    batch.sendFailureTold = true;
                    qCWarning(lcRaw) << "address check: a probe could not be sent on"
                                     << slotDisplayNames[std::size_t(slot)];
                }
            }
        }
        batch.sent = end;
        if (batch.sent == count)
            batch.listenUntil = clock() + ProbeListenMs;
        // Nothing went out anywhere: no answer is coming to wait for.
        if (batch.sent < count || !batch.askedFor.isEmpty())
            return;
    }
    if (!batch.askedFor.isEmpty() && clock() < batch.listenUntil && !isInterruptionRequested())
        return;
    if (batch.addresses.size() > MaxProbeBatch)
        qCWarning(lcRaw) << "address check: only the first" << MaxProbeBatch << "of" << batch.addresses.size()
                         << "addresses were probed";
    QList<ProbeAnswer> answers;
    answers.reserve(batch.addresses.size());
    for (const quint32 ip : std::as_const(batch.addresses))
        answers.append({ip, batch.claimants.value(ip), batch.askedFor.contains(ip)});
    qCDebug(lcRaw) << "address check of" << answers.size() << "addresses:" << batch.claimants.size() << "held";
    probeBatch.reset();
    Q_EMIT sigAddressesProbed(answers);
}

void IPSearch_Thread::takeFollowUpAnswer(int slot, const std::uint8_t *frame, std::uint32_t length)
{
    // Several cards may be asked at once: an answer counts for the card that
    // sent it, never for another card's exchange.
    const bool checkReply = RawFrames::isFrame(frame, length, FrameCodec::CheckOnlineReply);
    if (!checkReply && !RawFrames::isFrame(frame, length, FrameCodec::DeviceIpReply))
        return;
    const std::optional<RawFrames::MacBytes> sender
        = RawFrames::senderOf(frame, length, checkReply ? FrameCodec::CheckOnlineReply : FrameCodec::DeviceIpReply);
    if (!sender)
        return;
    QHash<quint64, FollowUp> &cards = followUps[std::size_t(slot)];
    const auto found = cards.find(macKey(sender->data()));
    if (found == cards.end())
        return;
    FollowUp &card = *found;
    const qint64 now = clock();
    if (checkReply) {
        if (card.step != FollowUp::Step::CheckOnline)
            return;
        card.step = FollowUp::Step::DeviceIp;
        if (sendFollowUp(slot, card, FrameCodec::DeviceIpQuery))
            card.deadline = now + FollowUpTimeoutMs;
        else
            missFollowUp(card, now, false);
        return;
    }
    if (card.step != FollowUp::Step::DeviceIp)
        return;
    RawFrames::applyDeviceIpReply(card.working, frame, length);
    card.step = FollowUp::Step::Idle;
    card.misses = 0;
    card.notBefore = 0;
    card.doneInSearch = searchNumber[std::size_t(slot)];
    reportReply(slot, card.working);
}

bool IPSearch_Thread::sendFollowUp(int slot, FollowUp &card, quint16 opcode)
{
    RawFrames::MacBytes mac;
    std::memcpy(mac.data(), card.working.mac, mac.size());
    const QByteArray frame = opcode == FrameCodec::CheckOnlineRequest ? RawFrames::buildCheckOnline(mac, localMac)
                                                                      : RawFrames::buildDeviceIpQuery(mac, localMac);
    return sendFrame(handles[std::size_t(slot)], frame);
}

void IPSearch_Thread::missFollowUp(FollowUp &card, qint64 now, bool sent)
{
    const char *step = card.step == FollowUp::Step::DeviceIp ? "device-IP query" : "check-online request";
    card.step = FollowUp::Step::Idle;
    ++card.misses;
    const qint64 backOff = followUpBackOffMs(card.misses);
    card.notBefore = now + backOff;
    const QString mac = card.working.macText();
    if (!sent) {
        qCDebug(lcRaw).noquote() << "the" << step << "to card" << mac << "could not be sent; asked again in"
                                 << backOff << "ms";
        return;
    }
    // Told once when a card falls mute: until it answers it is not listed.
    if (card.misses == 1)
        qCWarning(lcRaw).noquote() << "card" << mac << "answers the raw search but not its" << step
                                   << "- not listed until it does; asked again in" << backOff
                                   << "ms, then ever more rarely";
    else
        qCDebug(lcRaw).noquote() << "card" << mac << "left its" << step << "unanswered" << card.misses
                                 << "times in a row; asked again in" << backOff << "ms";
}

void IPSearch_Thread::forgetQuietCards(int slot, qint64 now)
{
    QHash<quint64, FollowUp> &cards = followUps[std::size_t(slot)];
    for (auto it = cards.begin(); it != cards.end();) {
        if (it->step == FollowUp::Step::Idle && now - it->lastSeen > ForgetAfterMs)
            it = cards.erase(it);
        else
            ++it;
    }
}

void IPSearch_Thread::runFollowUps(int slot)
{
    const std::size_t k = std::size_t(slot);
    const qint64 now = clock();
    QHash<quint64, FollowUp> &cards = followUps[k];
    for (FollowUp &card : cards) {
        if (card.step != FollowUp::Step::Idle && now >= card.deadline)
            missFollowUp(card, now);
    }

    // A few new exchanges per tick, taking turns over this adapter's own
    // pending cards; each card once per search it answers, and none while
    // its back-off runs.
    const QList<recARP> pending = pendingReplyList(slot);
    const int count = int(pending.size());
    if (count == 0)
        return;
    int &cursor = followUpCursor[k];
    cursor %= count;
    int started = 0;
    int examined = 0;
    while (examined < count && started < MaxFollowUpsPerTick && !isInterruptionRequested()) {
        const recARP &entry = pending.at((cursor + examined) % count);
        ++examined;
        const quint64 key = macKey(entry.mac);
        auto found = cards.find(key);
        if (found == cards.end()) {
            if (cards.size() >= MaxTrackedCards) {
                qCDebug(lcRaw) << "follow-ups on slot" << slot << "already track" << MaxTrackedCards << "cards";
                continue;
            }
            found = cards.insert(key, FollowUp{});
        }
        FollowUp &card = *found;
        card.lastSeen = now;
        if (card.step != FollowUp::Step::Idle || card.doneInSearch == searchNumber[k] || card.notBefore > now)
            continue;
        card.working = entry;
        ++started;
        card.step = FollowUp::Step::CheckOnline;
        if (sendFollowUp(slot, card, FrameCodec::CheckOnlineRequest))
            card.deadline = now + FollowUpTimeoutMs;
        else
            missFollowUp(card, now, false);
    }
    cursor = (cursor + examined) % count;
}

void IPSearch_Thread::reportReply(int slot, const recARP &reply)
{
    // Never with pendingLock held.
    Q_EMIT sigarp(reply);
    tickReplies[std::size_t(slot)].append(reply);
    arpWatches[std::size_t(slot)].cardReported(macKey(reply.mac), addressOf(reply.ip), clock());
}

void IPSearch_Thread::sendTickReplies()
{
    for (std::size_t k = 0; k < AdapterSlots; ++k) {
        if (!tickReplies[k].isEmpty()) {
            Q_EMIT sigarpsOnAdapter(tickReplies[k], slotDisplayNames[k]);
            tickReplies[k].clear();
        }
        // After the replies: a card reported this tick is known as a card
        // before its MAC could read as a host's.
        const ArpWatch::News news = arpWatches[k].takeNews();
        if (!news.isEmpty())
            Q_EMIT sigArpHoldersOnAdapter(news.seen, news.gone, slotDisplayNames[k]);
    }
}

void IPSearch_Thread::runAddressProbe(const QString &ip)
{
    const std::optional<RawFrames::Ipv4Bytes> address = RawFrames::ipv4FromText(ip);
    if (!address) {
        qCWarning(lcRaw) << "address check: not an address:" << ip;
        Q_EMIT sigAddressProbed(ip, {}, false);
        return;
    }
    QList<int> asked;
    QList<RawFrames::MacBytes> ownMacs;
    for (int slot = 0; slot < AdapterSlots; ++slot) {
        const PacketDriver::AdapterHandle handle = handles[std::size_t(slot)];
        if (handle == nullptr)
            continue;
        loadLocalMac(slot);
        ownMacs.append(localMac);
        if (sendFrame(handle, RawFrames::buildArpProbe(*address, localMac)))
            asked.append(slot);
        else
            qCWarning(lcRaw) << "address check: the probe for" << ip << "could not be sent on"
                             << slotDisplayNames[std::size_t(slot)];
    }
    QStringList claimants;
    QDeadlineTimer deadline(ProbeListenMs);
    while (!asked.isEmpty() && !deadline.hasExpired() && !isInterruptionRequested()) {
        for (int slot : std::as_const(asked)) {
            loadLocalMac(slot);   // a follow-up answered here sends its next step from this adapter
            receiveAndVisit(
                handles[std::size_t(slot)],
                [&](const std::uint8_t *frame, std::uint32_t length) {
                    takeFrame(slot, frame, length);
                    const std::optional<RawFrames::MacBytes> claim = RawFrames::arpClaimOf(frame, length, *address);
                    if (!claim || ownMacs.contains(*claim))
                        return;
                    const QString mac = macBytesToText(claim->data());
                    if (!claimants.contains(mac))
                        claimants.append(mac);
                },
                ProbeReceiveMs);
        }
    }
    qCDebug(lcRaw) << "address check" << ip << "on" << asked.size() << "adapter(s):" << claimants;
    Q_EMIT sigAddressProbed(ip, claimants, !asked.isEmpty());
}
