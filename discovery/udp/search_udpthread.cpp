/*
 * Turns a one-second timer into calls on the UDP engine. Commands wait in a queue; a tick takes
 * the oldest, or starts the periodic search when the cycle comes round with nothing queued.
 * Settings commands reach the engine through signals wired in the constructor, searches by a
 * direct call, and replies go out as sigarp. The queue and tick count have no lock, so callers
 * must stay on the creating thread.
 */
#include "discovery/udp/search_udpthread.h"

#include "discovery/udp/search_udp.h"
#include "core/tsanordering.h"

#include <QTimer>

namespace {
constexpr int TickIntervalMs = 1000;
constexpr int TicksPerSearch = 5;

bool sharesTick(const DeviceCommand &command)
{
    return command.params.shareTick && (command.op == OpSetNetworkDhcp || command.op == OpSetNetworkFixed);
}
} // namespace

Search_UdpThread::Search_UdpThread(QObject *parent)
    : Search_UdpThread(NetworkSegmentList(), parent)
{
}

// Engine and timer have no parent, so the destructor must delete them. The timer starts here, not
// in run(): ticks come from the creating thread's event loop, even before the thread is started.
Search_UdpThread::Search_UdpThread(const NetworkSegmentList &segments, QObject *parent)
    : QThread(parent)
    , engine(new Search_Udp)
    , timer(new QTimer)
{
    connect(this, &Search_UdpThread::sig_cmd_restore, engine, &Search_Udp::cmd_restore);
    registerDeviceInfoMetaType();
    connect(this, &Search_UdpThread::sig_cmd_setDeviceIp, engine, &Search_Udp::cmd_setDeviceIp);
    connect(this, &Search_UdpThread::sig_cmd_setDeviceMac, engine, &Search_Udp::cmd_setDeviceMac);
    connect(this, &Search_UdpThread::sig_cmd_setSerialNo, engine, &Search_Udp::cmd_setSerialNo);
    connect(engine, &Search_Udp::sigarp, this, &Search_UdpThread::sigarp);
    connect(timer, &QTimer::timeout, this, &Search_UdpThread::searchFor30sec);

    engine->setSegments(segments);
    timer->start(TickIntervalMs);
}

Search_UdpThread::~Search_UdpThread()
{
    // The owner has quit and waited for the thread.
    TsanOrdering::acquire(this);
    delete timer;
    delete engine;
}

void Search_UdpThread::run()
{
    exec();
    // Pairs with the acquire on the same object in the destructor.
    TsanOrdering::release(this);
}

QList<DevOperators> Search_UdpThread::queuedCommands() const
{
    QList<DevOperators> ops;
    ops.reserve(commandQueue.size());
    for (const DeviceCommand &command : commandQueue)
        ops.append(command.op);
    return ops;
}

void Search_UdpThread::setDevOperatorCommand(DevOperators op, const DeviceCommandParams &params)
{
    const DeviceCommand command{op, params};
    if (commandQueue.contains(command))
        return;
    commandQueue.append(command);
    // Restarts the cycle: with nothing else queued, the command runs on the next tick and the
    // periodic search follows five ticks later. A duplicate has returned above and leaves the
    // cycle alone.
    tickCount = 0;
}

void Search_UdpThread::onNetworkSegmentChanged(const NetworkSegmentList &segments)
{
    engine->setSegments(segments);
}

void Search_UdpThread::searchFor30sec()
{
    const DeviceCommand command = commandQueue.isEmpty() ? DeviceCommand() : commandQueue.takeFirst();
    const DevOperators op = command.op;

    // The count runs from 1 to 5 and wraps, so idle searches fall on ticks 1, 6 and 11. A command
    // taken on such a tick replaces the search until the next wrap.
    if (tickCount == TicksPerSearch)
        tickCount = 0;
    if (tickCount == 0) {
        tickCount = 1;
        if (op == OpNone) {
            engine->cmd_searchDevice();
            return;
        }
    } else {
        ++tickCount;
    }

    if (sharesTick(command))
        runSharedTick(command);
    else
        execute(command);
}

void Search_UdpThread::runSharedTick(const DeviceCommand &first)
{
    // The bulk job's network settings that wait next in line go with the
    // first, each to its own card, up to a bound; whatever else is queued
    // stops the run, so nothing is passed over.
    execute(first);
    int sent = 1;
    while (sent < MaxSharedPerTick && !commandQueue.isEmpty() && sharesTick(commandQueue.first())) {
        execute(commandQueue.takeFirst());
        ++sent;
    }
    // Their answers show in the search on the next tick, which no further
    // command delays.
    const DeviceCommand search{OpSearch, {}};
    // Equal searches already queued are dropped, as the one put in front serves for them. With 40
    // shared settings waiting, 32 go now, the search on the next tick and the other 8 on the one
    // after.
    commandQueue.removeAll(search);
    commandQueue.prepend(search);
}

void Search_UdpThread::execute(const DeviceCommand &command)
{
    const DeviceCommandParams &params = command.params;
    switch (command.op) {
    case OpSearch:
        engine->cmd_searchDevice();
        break;
    case OpRestore:
        Q_EMIT sig_cmd_restore(params.targetIp, params.targetMac);
        break;
    case OpSetSerialNo:
        Q_EMIT sig_cmd_setSerialNo(params.targetIp, params.targetMac, params.newSerialNo);
        break;
    case OpSetMac:
        Q_EMIT sig_cmd_setDeviceMac(params.targetIp, params.targetMac, params.newMac);
        break;
    case OpSetNetworkDhcp:
    case OpSetNetworkFixed: {
        // The mode sent follows newFixedAddress, not the command value.
        DeviceInfo info;
        info.mac = params.targetMac;
        info.addressFlag = params.newFixedAddress;
        info.ip = params.newIp;
        info.mask = params.newMask;
        info.gateway = params.newGateway;
        Q_EMIT sig_cmd_setDeviceIp(params.targetIp, info);
        break;
    }
    // A tick with nothing queued and no search due ends here.
    default:
        break;
    }
}
