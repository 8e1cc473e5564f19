/*
 * Times the protocol's byte work: building three kinds of request, interpreting a search reply and
 * turning a record's fields into text. Inputs are prepared before each timed loop, so setup stays
 * out of the figures, and DoNotOptimize keeps the compiler from dropping results that nothing else
 * reads.
 */
#include "protocol/deviceinfo.h"
#include "protocol/framecodec.h"
#include "protocol/recarp.h"
#include "discovery/udp/search_udp.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BuildSearchRequest(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameCodec::buildSearchRequest());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildSearchRequest);

void BM_BuildSetDeviceIpRequest(benchmark::State &state)
{
    DeviceInfo info;
    info.addressFlag = true;
    info.ip = QStringLiteral("192.168.1.20");
    info.mask = QStringLiteral("255.255.255.0");
    info.gateway = QStringLiteral("192.168.1.1");
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameCodec::buildSetDeviceIpRequest(info));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildSetDeviceIpRequest);

void BM_BuildSetSerialNoRequest(benchmark::State &state)
{
    const QString mac = QStringLiteral("00-1a-2b-3c-4d-5e");
    const QString serial = QStringLiteral("NK000123456789");
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameCodec::buildSetSerialNoRequest(mac, serial));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildSetSerialNoRequest);

// A search reply through the engine's interpreter up to the emitted record.
void BM_ParseSearchReply(benchmark::State &state)
{
    QByteArray reply(recARP::Size, '\0');
    // Bytes 16 and 17 hold the opcode, 0xEA 0x02 for a search reply; the rest stay zero.
    reply[16] = char(0xEA);
    reply[17] = char(0x02);
    Search_Udp engine;
    qint64 records = 0;
    // Connected without a context object, the lambda runs directly on emission, so counting needs
    // no event loop.
    QObject::connect(&engine, &Search_Udp::sigarp, [&records](const recARP &) { ++records; });
    for (auto _ : state)
        engine.processTheDatagram(reply);
    benchmark::DoNotOptimize(records);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSearchReply);

void BM_RecordTexts(benchmark::State &state)
{
    QByteArray reply(recARP::Size, 'A');
    // Kind 1 is the long serial form; the fill would leave 65, the code of 'A', here.
    reply[108] = 1;
    const recARP record(reply);
    for (auto _ : state) {
        benchmark::DoNotOptimize(record.macText());
        benchmark::DoNotOptimize(record.ipText());
        benchmark::DoNotOptimize(record.serialText());
    }
    // One item is one record, which covers three text conversions.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordTexts);

} // namespace
