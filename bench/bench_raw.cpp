// The raw-Ethernet path: frames built per second, a full capture batch walked
// and parsed, and the worker on an in-memory wire from its start to the first
// card it reports. Nothing here opens a real adapter.

#include "discovery/raw/ipsearch_thread.h"
#include "platform/memoryadapterenumerator.h"
#include "discovery/raw/rawframes.h"
#include "protocol/recarp.h"
#include "platform/unavailableservicecontrol.h"
#include "platform/virtualpacketdriver.h"
#include "platform/virtualwire.h"

#include <QByteArray>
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
