// The raw-Ethernet path: frames built per second, a full capture batch walked
// and parsed, the worker on an in-memory wire from its start to the first
// card it reports, and its search pace among cards that never answer their
// follow-ups. Nothing here opens a real adapter.

#include "discovery/raw/ipsearch_thread.h"
#include "platform/memoryadapterenumerator.h"
#include "discovery/raw/rawframes.h"
#include "protocol/recarp.h"
#include "platform/unavailableservicecontrol.h"
#include "platform/virtualpacketdriver.h"
#include "platform/virtualwire.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

const RawFrames::MacBytes AdapterMac{0x02, 0x4e, 0x4b, 0xbe, 0x00, 0x01};
const RawFrames::MacBytes CardMac{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

// A card's 230-byte search reply to the requester, long serial form (kind 1),
// so that the worker reports it at once without follow-up exchanges.
QByteArray searchReplyFrame(const QByteArray &requester, std::uint8_t lastMacByte = 0x5e)
{
    QByteArray bytes(recARP::Size, '\0');
    bytes.replace(0, 6, requester.left(6));
    for (int i = 0; i < 6; ++i)
        bytes[6 + i] = char(CardMac[std::size_t(i)]);
    bytes[11] = char(lastMacByte);
    bytes[12] = char(0x08);
    bytes[13] = char(0x06);
    bytes[15] = char(0x01);
    bytes[16] = char(0xEA);
    bytes[17] = char(0x02);
    bytes.replace(84, 6, QByteArray("SN0042"));
    bytes[108] = char(1);
    bytes.replace(114, 12, QByteArray::fromHex("0a000005ff0000000a000001"));
    return bytes;
}

// ---- frames built per second -------------------------------------------------

void BM_RawBuildSearch(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RawFrames::buildSearch(AdapterMac));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawBuildSearch);

void BM_RawBuildCheckOnline(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RawFrames::buildCheckOnline(CardMac, AdapterMac));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawBuildCheckOnline);

void BM_RawBuildDeviceIpQuery(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RawFrames::buildDeviceIpQuery(CardMac, AdapterMac));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawBuildDeviceIpQuery);

void BM_RawBuildSetNetworkFixed(benchmark::State &state)
{
    const RawFrames::Ipv4Bytes ip{192, 168, 1, 20};
    const RawFrames::Ipv4Bytes mask{255, 255, 255, 0};
    const RawFrames::Ipv4Bytes gateway{192, 168, 1, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(RawFrames::buildSetNetwork(true, ip, mask, gateway, CardMac, AdapterMac));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawBuildSetNetworkFixed);

void BM_RawBuildSetSerialNo(benchmark::State &state)
{
    const QString mac = QStringLiteral("00-1a-2b-3c-4d-5e");
    const QString serial = QStringLiteral("NK000123456789");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            RawFrames::buildSetSerialOrMac(FrameCodec::SetSerialNoRequest, CardMac, AdapterMac, mac, serial));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawBuildSetSerialNo);

// ---- capture walk --------------------------------------------------------------

// One receive buffer's worth (256,000 bytes) of capture records, each a
// 230-byte search reply, walked and every frame parsed into a record.
void BM_CaptureWalkSearchReplies(benchmark::State &state)
{
    QByteArray batch;
    const QByteArray requester(reinterpret_cast<const char *>(AdapterMac.data()), 6);
    for (int i = 0;; ++i) {
        QByteArray next = batch;
        RawFrames::appendCaptureRecord(next, searchReplyFrame(requester, std::uint8_t(i)), recARP::Size);
        if (next.size() > int(IPSearch_Thread::ReceiveBufferSize))
            break;
        batch = next;
    }
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(batch.constData());
    const auto size = std::uint32_t(batch.size());

    std::int64_t frames = 0;
    std::int64_t parsed = 0;
    for (auto _ : state) {
        frames += RawFrames::forEachCapturedFrame(bytes, size, [&parsed](const std::uint8_t *frame,
                                                                           std::uint32_t length) {
            const std::optional<recARP> reply = RawFrames::searchReply(frame, length);
            if (reply)
                ++parsed;
            benchmark::DoNotOptimize(reply);
        });
    }
    if (parsed != frames)
        state.SkipWithError("a search reply in the batch was not parsed");
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
    state.counters["frames/batch"] = double(frames) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["batch bytes"] = double(size);
}
BENCHMARK(BM_CaptureWalkSearchReplies)->Unit(benchmark::kMicrosecond);

// ---- start to first card -------------------------------------------------------

// The in-memory driver returns at once. A real capture on a quiet wire
// returns an empty batch only when its read timeout has run out: this one
// waits that long whenever it has nothing to hand over.
class QuietWireDriver : public VirtualPacketDriver
{
public:
    QuietWireDriver(std::shared_ptr<VirtualWire> wire, int readTimeoutMs)
        : VirtualPacketDriver(std::move(wire))
        , readTimeoutMs(readTimeoutMs)
    {
    }

    bool receivePacket(AdapterHandle adapter, Packet *packet, bool) override
    {
        return receivePacketWithin(adapter, packet, readTimeoutMs);
    }

    // A shorter wait, as the worker's tick asks for, is honoured like the
    // capture backend honours it.
    bool receivePacketWithin(AdapterHandle adapter, Packet *packet, int timeoutMs) override
    {
        const bool ok = VirtualPacketDriver::receivePacket(adapter, packet, true);
        const int waitMs = std::min(timeoutMs, readTimeoutMs);
        if (ok && packet->bytesReceived == 0 && waitMs > 0)
            QThread::msleep(static_cast<unsigned long>(waitMs));
        return ok;
    }

private:
    int readTimeoutMs;
};

// The raw worker on a virtual wire with one adapter and one card that answers
// every search broadcast: from start() to the first sigarp. The worker's
// first tick opens the adapter; its next search comes on the 30th tick of
// the 10 ms cycle. The argument is the read timeout an empty receive waits
// (0: the in-memory driver as it is; 100: as the worker configures a real
// adapter, on a wire with no other traffic).
void BM_RawFirstCard(benchmark::State &state)
{
    const int readTimeoutMs = int(state.range(0));
    for (auto _ : state) {
        auto wire = std::make_shared<VirtualWire>();
        wire->attachAdapter("nk0", AdapterMac);
        wire->addResponder([](const QByteArray &frame) {
            QList<QByteArray> replies;
            if (frame.size() >= 18 && std::uint8_t(frame.at(16)) == 0xEA && std::uint8_t(frame.at(17)) == 0x01)
                replies.append(searchReplyFrame(frame.mid(6, 6)));
            return replies;
        });
        auto adapters = std::make_shared<MemoryAdapterEnumerator>();
        adapters->setAdapters({MemoryAdapterEnumerator::adapter("nk0", AdapterMac, "192.168.77.1", 1)});
        IPSearch_Thread worker(IPSearch_Thread::Backends{std::make_shared<QuietWireDriver>(wire, readTimeoutMs),
                                                         adapters, std::make_shared<UnavailableServiceControl>(),
                                                         QString()});

        QSemaphore found;
        std::atomic<bool> seen{false};
        std::atomic<Clock::rep> foundAt{0};
        QObject::connect(
            &worker, &IPSearch_Thread::sigarp, &worker,
            [&](const recARP &) {
                if (!seen.exchange(true)) {
                    foundAt = Clock::now().time_since_epoch().count();
                    found.release();
                }
            },
            Qt::DirectConnection);

        const Clock::time_point start = Clock::now();
        worker.start();
        const bool ok = found.tryAcquire(1, 15000);
        worker.requestInterruption();
        worker.quit();
        worker.wait(15000);
        if (!ok) {
            state.SkipWithError("the worker reported no card within 15 s");
            break;
        }
        const Clock::time_point at{Clock::duration(foundAt.load())};
        state.SetIterationTime(std::chrono::duration<double>(at - start).count());
    }
    state.counters["read timeout ms"] = readTimeoutMs;
}
BENCHMARK(BM_RawFirstCard)->Arg(0)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFirstCard)->Arg(100)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// ---- search pace with mute cards ---------------------------------------------

// A card of serial kind 0 on the wire: answers every search; when `answers`,
// also its check-online request and device-IP query, otherwise never them.
QByteArray cardFrame(const QByteArray &requester, std::uint8_t lastMacByte, quint16 opcode, int size)
{
    QByteArray bytes = searchReplyFrame(requester, lastMacByte).left(size);
    bytes[16] = char(opcode >> 8);
    bytes[17] = char(opcode & 0xff);
    return bytes;
}

// The raw worker for a fixed window on a driver with the 100 ms read timeout
// of a real adapter, with N cards of serial kind 0 that never answer their
// follow-ups and one card that does, replying after all of them: how often
// the search goes out, the longest gap between two searches, and when the
// answering card was listed. The argument is N.
void BM_RawSearchPace(benchmark::State &state)
{
    const int muteCards = int(state.range(0));
    constexpr int WindowMs = 6000;
    constexpr std::uint8_t Answering = 0xff;
    double searchesPerSecond = 0;
    double longestGapMs = 0;
    double listedAtMs = -1;
    int searchCount = 0;
    for (auto _ : state) {
        auto wire = std::make_shared<VirtualWire>();
        wire->attachAdapter("nk0", AdapterMac);
        QMutex mutex;
        QList<Clock::time_point> searches;
        wire->addResponder([&, muteCards](const QByteArray &frame) {
            QList<QByteArray> replies;
            if (frame.size() < 18 || std::uint8_t(frame.at(16)) != 0xEA)
                return replies;
            const QByteArray requester = frame.mid(6, 6);
            const std::uint8_t last = std::uint8_t(frame.at(5));
            const bool toAnswering = frame.left(5) == QByteArray(reinterpret_cast<const char *>(CardMac.data()), 5)
                                     && last == Answering;
            switch (std::uint8_t(frame.at(17))) {
            case 0x01: {
                QMutexLocker locker(&mutex);
                searches.append(Clock::now());
                for (int i = 0; i < muteCards; ++i)
                    replies.append(searchReplyFrame(requester, std::uint8_t(i)));
                replies.append(searchReplyFrame(requester, Answering));
                for (QByteArray &reply : replies)
                    reply[108] = 0;   // serial kind 0: completed by the follow-ups
                break;
            }
            case 0x03:
                if (toAnswering)
                    replies.append(cardFrame(requester, Answering, 0xEA04, 42));
                break;
            case 0x05:
                if (toAnswering)
                    replies.append(cardFrame(requester, Answering, 0xEA06, 110));
                break;
            default:
                break;
            }
            return replies;
        });
        auto adapters = std::make_shared<MemoryAdapterEnumerator>();
        adapters->setAdapters({MemoryAdapterEnumerator::adapter("nk0", AdapterMac, "192.168.77.1", 1)});
        IPSearch_Thread worker(IPSearch_Thread::Backends{std::make_shared<QuietWireDriver>(wire, 100), adapters,
                                                         std::make_shared<UnavailableServiceControl>(), QString()});
        std::atomic<Clock::rep> listedAt{0};
        QObject::connect(
            &worker, &IPSearch_Thread::sigarp, &worker,
            [&](const recARP &arp) {
                if (arp.mac[5] == Answering && listedAt.load() == 0)
                    listedAt = Clock::now().time_since_epoch().count();
            },
            Qt::DirectConnection);

        const Clock::time_point start = Clock::now();
        worker.start();
        QThread::msleep(WindowMs);
        worker.requestInterruption();
        worker.quit();
        worker.wait(15000);
        const Clock::time_point end = start + std::chrono::milliseconds(WindowMs);

        QMutexLocker locker(&mutex);
        QList<Clock::time_point> inWindow;
        for (const Clock::time_point &at : std::as_const(searches)) {
            if (at <= end)
                inWindow.append(at);
        }
        searchCount = int(inWindow.size());
        // From the start to the first search, between searches, and from the
        // last one to the end of the window.
        Clock::time_point previous = start;
        Clock::duration longest{};
        for (const Clock::time_point &at : std::as_const(inWindow)) {
            longest = std::max(longest, at - previous);
            previous = at;
        }
        longest = std::max(longest, end - previous);
        longestGapMs = std::chrono::duration<double, std::milli>(longest).count();
        searchesPerSecond = searchCount / (WindowMs / 1000.0);
        listedAtMs = listedAt.load() == 0
            ? -1
            : std::chrono::duration<double, std::milli>(Clock::time_point{Clock::duration(listedAt.load())} - start)
                  .count();
        state.SetIterationTime(WindowMs / 1000.0);
    }
    state.counters["mute cards"] = muteCards;
    state.counters["searches"] = searchCount;
    state.counters["searches/s"] = searchesPerSecond;
    state.counters["longest gap ms"] = longestGapMs;
    state.counters["answering card listed ms"] = listedAtMs;
}
BENCHMARK(BM_RawSearchPace)->Arg(0)->Arg(8)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
