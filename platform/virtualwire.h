#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

// An Ethernet segment in memory, for tests. Adapters attach by name and MAC;
// simulated cards attach as responders that see every frame sent on the wire
// and answer with frames, which land in the capture queue of the adapter that
// sent the request. Every frame sent is recorded per adapter, in order.
//
// Failures can be injected per adapter. All members are safe to call from any
// thread: the worker sends and receives while the test inspects.
class VirtualWire
{
public:
    using MacAddress = std::array<std::uint8_t, 6>;
    // Gets one frame sent on the wire, returns the frames it answers with.
    using Responder = std::function<QList<QByteArray>(const QByteArray &frame)>;

    enum class Failure {
        Open,            // the adapter cannot be opened
        OpenDenied,      // the adapter cannot be opened: no right to capture
        Promiscuous,     // promiscuous mode is refused
        SetBuffer,       // the driver buffer cannot be set
        ReadTimeout,     // the read timeout cannot be set
        Send,            // a send fails; the frame does not reach the wire
        Receive,         // a receive call fails
    };

    void attachAdapter(const QByteArray &name, const MacAddress &mac);
    bool hasAdapter(const QByteArray &name) const;
    MacAddress adapterMac(const QByteArray &name) const;

    // Responders are called in the order they were added, outside the wire's
    // lock, so they may use the wire themselves.
    void addResponder(const Responder &responder);
    void clearResponders();

    void setFailure(const QByteArray &adapter, Failure failure, bool active);
    bool failureActive(const QByteArray &adapter, Failure failure) const;

    // Puts a frame into an adapter's capture queue as if it came off the wire.
    void deliver(const QByteArray &adapter, const QByteArray &frame);
    // Queues bytes that the next receive on the adapter returns as its batch
    // as they are, well-formed or not.
    void injectBatch(const QByteArray &adapter, const QByteArray &batch);

    // What the tests inspect.
    QList<QByteArray> sentFrames(const QByteArray &adapter) const;
    void clearSentFrames();
    // Driver calls on the adapter in order: "open", "close", "numWrites 1",
    // "hwFilter 0x20", "buff 512000", "readTimeout 100".
    QStringList driverCalls(const QByteArray &adapter) const;
    // Receive calls on the adapter, failed ones included.
    int receiveCount(const QByteArray &adapter) const;
    int pendingFrameCount(const QByteArray &adapter) const;

    // Driver side (VirtualPacketDriver). Each records the call and returns
    // false when the adapter is unknown or the matching failure is injected.
    enum class Setting { NumWrites, HwFilter, Buffer, ReadTimeout };
    bool open(const QByteArray &adapter);
    void close(const QByteArray &adapter);
    bool configure(const QByteArray &adapter, Setting setting, std::uint32_t value);
    bool send(const QByteArray &adapter, const QByteArray &frame);
    // Takes the adapter's next injected batch, or else as many queued frames
    // as accept() allows (it gets each frame and says whether it still fits).
    struct Received
    {
        bool ok = false;
        QByteArray rawBatch;         // an injected batch, taken whole
        QList<QByteArray> frames;    // otherwise the frames taken, in order
    };
    Received receive(const QByteArray &adapter, const std::function<bool(const QByteArray &frame)> &accept);

private:
    struct Port
    {
        MacAddress mac{};
        QList<Failure> failures;
        QList<QByteArray> sent;
        QList<QByteArray> queue;
        QList<QByteArray> rawBatches;
        QStringList calls;
        int receives = 0;
    };

    bool failing(const QByteArray &adapter, Failure failure) const; // lock held

    mutable QMutex mutex;
    QHash<QByteArray, Port> ports;
    QList<Responder> responders;
};
