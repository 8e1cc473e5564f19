/*
 * Keeps one Port per adapter name in a hash and guards all shared state with a single mutex. A
 * sent frame is recorded in the sender's port, then handed to the responders with the lock
 * released, and their replies join the same port's queue, where deliver() also puts frames.
 * receive() drains that queue unless an injected batch is waiting. The driver-side calls consult
 * the port's failure list to decide whether they succeed.
 */
#include "platform/virtualwire.h"

#include <QMutexLocker>

void VirtualWire::attachAdapter(const QByteArray &name, const MacAddress &mac)
{
    QMutexLocker locker(&mutex);
    // Attaching a known name again changes its MAC only; queued frames, failures and recorded
    // calls stay.
    ports[name].mac = mac;
}

bool VirtualWire::hasAdapter(const QByteArray &name) const
{
    QMutexLocker locker(&mutex);
    return ports.contains(name);
}

VirtualWire::MacAddress VirtualWire::adapterMac(const QByteArray &name) const
{
    QMutexLocker locker(&mutex);
    // value() returns a default Port for an unknown name, so the MAC is all zeros and no entry is
    // created.
    return ports.value(name).mac;
}

void VirtualWire::addResponder(const Responder &responder)
{
    QMutexLocker locker(&mutex);
    responders.append(responder);
}

void VirtualWire::clearResponders()
{
    QMutexLocker locker(&mutex);
    responders.clear();
}

void VirtualWire::setFailure(const QByteArray &adapter, Failure failure, bool active)
{
    QMutexLocker locker(&mutex);
    QList<Failure> &failures = ports[adapter].failures;
    // Removing first keeps at most one entry per failure, so a single call with active false
    // clears it however often it was set.
    failures.removeAll(failure);
    if (active)
        failures.append(failure);
}

void VirtualWire::deliver(const QByteArray &adapter, const QByteArray &frame)
{
    QMutexLocker locker(&mutex);
    // The subscript creates a missing port, so a name first used here counts as attached for
    // hasAdapter().
    ports[adapter].queue.append(frame);
}

void VirtualWire::injectBatch(const QByteArray &adapter, const QByteArray &batch)
{
    QMutexLocker locker(&mutex);
    ports[adapter].rawBatches.append(batch);
}

namespace {

// A copy with storage of its own: handing out the wire's shared list would let
// the reader's release of it race with a later append on another thread.
template <typename T>
QList<T> ownCopy(const QList<T> &list)
{
    return QList<T>(list.cbegin(), list.cend());
}

} // namespace

QList<QByteArray> VirtualWire::sentFrames(const QByteArray &adapter) const
{
    QMutexLocker locker(&mutex);
    return ownCopy(ports.value(adapter).sent);
}

void VirtualWire::clearSentFrames()
{
    QMutexLocker locker(&mutex);
    for (Port &port : ports)
        port.sent.clear();
}

QStringList VirtualWire::driverCalls(const QByteArray &adapter) const
{
    QMutexLocker locker(&mutex);
    return ownCopy(ports.value(adapter).calls);
}

int VirtualWire::receiveCount(const QByteArray &adapter) const
{
    QMutexLocker locker(&mutex);
    return ports.value(adapter).receives;
}

int VirtualWire::pendingFrameCount(const QByteArray &adapter) const
{
    QMutexLocker locker(&mutex);
    return int(ports.value(adapter).queue.size());
}

bool VirtualWire::failing(const QByteArray &adapter, Failure failure) const
{
    // Takes no lock itself, because the mutex is not recursive and the callers already hold it. An
    // unknown adapter counts as failing.
    const auto port = ports.constFind(adapter);
    return port == ports.cend() || port->failures.contains(failure);
}

bool VirtualWire::failureActive(const QByteArray &adapter, Failure failure) const
{
    QMutexLocker locker(&mutex);
    return failing(adapter, failure);
}

bool VirtualWire::open(const QByteArray &adapter)
{
    QMutexLocker locker(&mutex);
    if (!ports.contains(adapter))
        return false;
    // Recorded before the failure check, so a refused open shows up in driverCalls() too.
    ports[adapter].calls.append(QStringLiteral("open"));
    return !failing(adapter, Failure::Open) && !failing(adapter, Failure::OpenDenied);
}

void VirtualWire::close(const QByteArray &adapter)
{
    QMutexLocker locker(&mutex);
    if (ports.contains(adapter))
        ports[adapter].calls.append(QStringLiteral("close"));
}

bool VirtualWire::configure(const QByteArray &adapter, Setting setting, std::uint32_t value)
{
    QMutexLocker locker(&mutex);
    if (!ports.contains(adapter))
        return false;
    QString call;
    bool refused = false;
    switch (setting) {
    case Setting::NumWrites:
        call = QStringLiteral("numWrites %1").arg(value);
        break;
    case Setting::HwFilter:
        // Base 16 without padding: 32 is recorded as "hwFilter 0x20".
        call = QStringLiteral("hwFilter 0x%1").arg(value, 0, 16);
        refused = failing(adapter, Failure::Promiscuous);
        break;
    case Setting::Buffer:
        call = QStringLiteral("buff %1").arg(value);
        refused = failing(adapter, Failure::SetBuffer);
        break;
    case Setting::ReadTimeout:
        call = QStringLiteral("readTimeout %1").arg(value);
        refused = failing(adapter, Failure::ReadTimeout);
        break;
    }
    ports[adapter].calls.append(call);
    return !refused;
}

bool VirtualWire::send(const QByteArray &adapter, const QByteArray &frame)
{
    QList<Responder> listeners;
    {
        QMutexLocker locker(&mutex);
        // This also turns away unknown adapters, so the subscript below cannot create a port.
        if (failing(adapter, Failure::Send))
            return false;
        ports[adapter].sent.append(frame);
        // The copy lets the loop below run without the lock; a responder that calls the wire would
        // otherwise deadlock, and a concurrent clearResponders() would disturb the iteration.
        listeners = responders;
    }
    QList<QByteArray> replies;
    for (const Responder &responder : std::as_const(listeners))
        replies += responder(frame);
    QMutexLocker locker(&mutex);
    // Replies are queued together in responder order. Frames a responder put in the queue itself
    // through deliver() come before them.
    ports[adapter].queue += replies;
    return true;
}

VirtualWire::Received VirtualWire::receive(const QByteArray &adapter,
                                           const std::function<bool(const QByteArray &frame)> &accept)
{
    QMutexLocker locker(&mutex);
    Received received;
    const auto found = ports.find(adapter);
    if (found == ports.end())
        return received;
    Port &port = *found;
    // Counted before the failure check, so failed receives are included.
    ++port.receives;
    if (port.failures.contains(Failure::Receive))
        return received;
    received.ok = true;
    // An injected batch goes out alone, one per call and without asking accept(); queued frames
    // wait for a later receive.
    if (!port.rawBatches.isEmpty()) {
        received.rawBatch = port.rawBatches.takeFirst();
        return received;
    }
    // accept() runs under the lock and must not call the wire. The first refused frame stays at
    // the head: with three queued and the third refused, two are returned and one remains.
    while (!port.queue.isEmpty() && accept(port.queue.constFirst()))
        received.frames.append(port.queue.takeFirst());
    return received;
}
