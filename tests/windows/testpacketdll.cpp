// A packet.dll for the tests of the Windows packet driver: the capture
// library's functions, as DllPacketDriver declares them, over an in-memory
// wire with simulated cards. The driver loads it like the real one
// (LoadLibrary, GetProcAddress), so its whole path is exercised.
//
// The wire has TestAdapterCount adapters, "\Device\NPF_{NK-TEST-<k>}", and
// TestCardCount cards behind each that answer a search broadcast with their
// reply (cardrecord.h). NetkiteTestDriverCalls lets a test read what the
// library was asked to do on an adapter.

#include "cardrecord.h"
#include "discovery/raw/rawframes.h"
#include "platform/packetdll.h"
#include "platform/virtualwire.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

namespace {

constexpr int TestAdapterCount = 2;
constexpr int TestCardCount = 3;
// Bounds a receive whose read timeout is 0 ("until something arrives").
constexpr int LongestWaitMs = 2000;

// The handle the caller reads comes first, in the base.
struct TestAdapter : PacketDll::Adapter
{
    QByteArray name;
    int readTimeoutMs = 0;
};

using TestPacket = PacketDll::Packet;

QByteArray adapterName(int k)
{
    return "\\Device\\NPF_{NK-TEST-" + QByteArray::number(k) + "}";
}

VirtualWire &wire()
{
    static VirtualWire *instance = [] {
        auto *w = new VirtualWire;
        for (int k = 0; k < TestAdapterCount; ++k)
            w->attachAdapter(adapterName(k), {0x02, 0x4e, 0x4b, 0xfe, 0x00, std::uint8_t(0x01 + k)});
        w->addResponder([](const QByteArray &frame) {
            QList<QByteArray> replies;
            const bool search = frame.size() >= 18 && std::uint8_t(frame.at(16)) == 0xea
                && std::uint8_t(frame.at(17)) == 0x01;
            if (!search)
                return replies;
            for (int n = 1; n <= TestCardCount; ++n) {
                CardRecord card = CardRecord::numbered(n);
                std::memcpy(card.destination.data(), frame.constData() + 6, 6);
                replies.append(card.record().toByteArray());
            }
            return replies;
        });
        return w;
    }();
    return *instance;
}

} // namespace

extern "C" {

__declspec(dllexport) TestPacket *PacketAllocatePacket()
{
    auto *packet = new TestPacket;
    std::memset(packet, 0, sizeof *packet);
    return packet;
}

__declspec(dllexport) void PacketFreePacket(TestPacket *packet)
{
    delete packet;
}

__declspec(dllexport) TestAdapter *PacketOpenAdapter(char *name)
{
    const QByteArray device(name != nullptr ? name : "");
    if (!wire().open(device)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto *adapter = new TestAdapter;
    adapter->hFile = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    adapter->name = device;
    return adapter;
}

__declspec(dllexport) void PacketCloseAdapter(TestAdapter *adapter)
{
    if (adapter == nullptr)
        return;
    wire().close(adapter->name);
    CloseHandle(adapter->hFile);
    delete adapter;
}

__declspec(dllexport) BOOLEAN PacketSetNumWrites(TestAdapter *adapter, int writes)
{
    return wire().configure(adapter->name, VirtualWire::Setting::NumWrites, std::uint32_t(writes));
}

__declspec(dllexport) BOOLEAN PacketSetHwFilter(TestAdapter *adapter, ULONG filter)
{
    return wire().configure(adapter->name, VirtualWire::Setting::HwFilter, filter);
}

__declspec(dllexport) BOOLEAN PacketSetBuff(TestAdapter *adapter, int bytes)
{
    return wire().configure(adapter->name, VirtualWire::Setting::Buffer, std::uint32_t(bytes));
}

__declspec(dllexport) BOOLEAN PacketSetReadTimeout(TestAdapter *adapter, int milliseconds)
{
    if (!wire().configure(adapter->name, VirtualWire::Setting::ReadTimeout, std::uint32_t(milliseconds)))
        return FALSE;
    adapter->readTimeoutMs = milliseconds;
    return TRUE;
}

__declspec(dllexport) void PacketInitPacket(TestPacket *packet, PVOID buffer, UINT length)
{
    packet->Buffer = buffer;
    packet->Length = length;
    packet->ulBytesReceived = 0;
}

__declspec(dllexport) BOOLEAN PacketSendPacket(TestAdapter *adapter, TestPacket *packet, BOOLEAN)
{
    if (packet->Buffer == nullptr || packet->Length == 0)
        return FALSE;
    return wire().send(adapter->name, QByteArray(static_cast<const char *>(packet->Buffer), int(packet->Length)));
}

// Waits as the read timeout says (-1: not at all, 0: until a frame is there),
// then hands over what is queued as capture records.
__declspec(dllexport) BOOLEAN PacketReceivePacket(TestAdapter *adapter, TestPacket *packet, BOOLEAN)
{
    const int waitMs = adapter->readTimeoutMs == PacketDll::NoWait ? 0
        : adapter->readTimeoutMs == 0              ? LongestWaitMs
                                                   : std::min(adapter->readTimeoutMs, LongestWaitMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (wire().pendingFrameCount(adapter->name) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    QByteArray batch;
    const VirtualWire::Received received = wire().receive(adapter->name, [&batch, packet](const QByteArray &frame) {
        QByteArray record;
        RawFrames::appendCaptureRecord(record, frame, std::uint32_t(frame.size()));
        if (std::uint32_t(batch.size() + record.size()) > packet->Length)
            return false;
        batch += record;
        return true;
    });
    if (!received.ok)
        return FALSE;
    if (!received.rawBatch.isEmpty())
        batch = received.rawBatch.left(int(packet->Length));
    if (!batch.isEmpty())
        std::memcpy(packet->Buffer, batch.constData(), std::size_t(batch.size()));
    packet->ulBytesReceived = DWORD(batch.size());
    return TRUE;
}

// For the tests: the library calls made on an adapter, one a line; returns
// the length of the text (cut to size - 1 bytes, NUL-terminated).
__declspec(dllexport) int NetkiteTestDriverCalls(const char *adapter, char *out, int size)
{
    const QByteArray text = wire().driverCalls(QByteArray(adapter)).join(QLatin1Char('\n')).toLatin1();
    if (out != nullptr && size > 0) {
        const int n = std::min(int(text.size()), size - 1);
        std::memcpy(out, text.constData(), std::size_t(n));
        out[n] = '\0';
    }
    return int(text.size());
}

} // extern "C"

// The exports have the signatures the driver calls them with.
static_assert(std::is_same_v<decltype(&PacketAllocatePacket), PacketDll::AllocatePacketFn>);
static_assert(std::is_same_v<decltype(&PacketFreePacket), PacketDll::FreePacketFn>);
static_assert(std::is_same_v<decltype(&PacketInitPacket), PacketDll::InitPacketFn>);
