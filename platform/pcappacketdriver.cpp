#include "platform/pcappacketdriver.h"

#include "core/logcategories.h"

#include <pcap/pcap.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

namespace {

// Largest frame kept of a capture: a full Ethernet frame with a VLAN tag.
// The kernel ring is cut into slots of this size, so a larger value would
// leave room for only a handful of frames when many cards answer at once.
constexpr int SnapLength = 1518;
constexpr int RingSlotFactor = 8;
// Like the npf read: a receive collects until the read timeout has passed or
// this much is waiting, so that a burst of replies arrives as one batch.
constexpr std::uint32_t MinToCopy = 16000;

// A frame taken from libpcap that did not fit into the caller's buffer; it
// opens the next batch instead of being lost.
struct HeldFrame
{
    pcap_pkthdr header;
    QByteArray bytes;
};

// Fills the descriptor's buffer with capture records, never past its length.
class BatchWriter
{
public:
    BatchWriter(std::uint8_t *buffer, std::uint32_t capacity)
        : buffer(buffer)
        , capacity(buffer != nullptr ? capacity : 0)
    {
    }

    std::uint32_t size() const { return used; }

    // False when the record does not fit. A record too large even for an
    // empty buffer is cut to what the buffer holds, as a smaller snap length
    // would have cut it, so that one oversized frame cannot stall the adapter.
    bool append(const pcap_pkthdr &header, const std::uint8_t *frame)
    {
        std::uint32_t captured = header.caplen;
        if (CaptureRecord::size(captured) > capacity - used) {
            if (used != 0 || capacity < std::uint32_t(PacketDriver::CaptureHeaderSize))
                return false;
            captured = (capacity - PacketDriver::CaptureHeaderSize) & ~3u;
        }
        used += CaptureRecord::write(buffer + used, frame, captured, header.len, std::uint32_t(header.ts.tv_sec),
                                     std::uint32_t(header.ts.tv_usec));
        return true;
    }

private:
    std::uint8_t *buffer;
    std::uint32_t capacity;
    std::uint32_t used = 0;
};

} // namespace

struct PcapPacketDriver::PcapAdapter
{
    struct Closer
    {
        void operator()(pcap_t *pcap) const { pcap_close(pcap); }
    };

    std::unique_ptr<pcap_t, Closer> pcap;
    QByteArray name;
    bool activated = false;
    int readTimeoutMs = 0;
    std::deque<HeldFrame> held;
};

namespace {

struct DispatchContext
{
    pcap_t *pcap;
    BatchWriter *batch;
    std::deque<HeldFrame> *held;
};

void onCapturedFrame(u_char *user, const pcap_pkthdr *header, const u_char *bytes)
{
    auto *context = reinterpret_cast<DispatchContext *>(user);
    if (context->held->empty() && context->batch->append(*header, bytes))
        return;
    // Full: keep the frame for the next receive and stop taking more.
    context->held->push_back({*header, QByteArray(reinterpret_cast<const char *>(bytes), int(header->caplen))});
    pcap_breakloop(context->pcap);
}

} // namespace

PcapPacketDriver::PcapPacketDriver() = default;
PcapPacketDriver::~PcapPacketDriver() = default;

const char *PcapPacketDriver::captureFilter()
{
    // The card protocol travels in ARP-typed frames, beside ordinary ARP,
    // which the raw search reads too (who answers for which address);
    // nothing else is read.
    return "ether proto 0x0806";
}

PacketDriver::Packet *PcapPacketDriver::allocatePacket()
{
    packets.push_back(std::make_unique<Packet>());
    return packets.back().get();
}

void PcapPacketDriver::freePacket(Packet *packet)
{
    const auto it = std::find_if(packets.begin(), packets.end(),
                                 [packet](const std::unique_ptr<Packet> &owned) { return owned.get() == packet; });
    if (it != packets.end())
        packets.erase(it);
}

PacketDriver::AdapterHandle PcapPacketDriver::openAdapter(const QByteArray &deviceName)
{
    if (deviceName.isEmpty())
        return nullptr;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *pcap = pcap_create(deviceName.constData(), error);
    if (pcap == nullptr) {
        qCDebug(lcRaw) << "pcap_create" << deviceName << "failed:" << error;
        openError = OpenError::Other;
        openErrorText = error;
        return nullptr;
    }
    auto adapter = std::make_unique<PcapAdapter>();
    adapter->pcap.reset(pcap);
    adapter->name = deviceName;
    pcap_set_snaplen(pcap, SnapLength);
    // The handle is only a key into the table below; it is never dereferenced
    // as a PacketDriver::Adapter.
    const auto handle = reinterpret_cast<AdapterHandle>(adapter.get());
    adapters.emplace(handle, std::move(adapter));
    return handle;
}

void PcapPacketDriver::closeAdapter(AdapterHandle adapter)
{
    adapters.erase(adapter);
}

PcapPacketDriver::PcapAdapter *PcapPacketDriver::find(AdapterHandle adapter) const
{
    const auto it = adapters.find(adapter);
    return it != adapters.end() ? it->second.get() : nullptr;
}

bool PcapPacketDriver::setNumWrites(AdapterHandle adapter, int writes)
{
    // libpcap writes every frame exactly once.
    return find(adapter) != nullptr && writes == 1;
}

bool PcapPacketDriver::setHwFilter(AdapterHandle adapter, std::uint32_t filter)
{
    PcapAdapter *a = find(adapter);
    // libpcap fixes the mode when the handle is activated.
    if (a == nullptr || a->activated)
        return false;
    return pcap_set_promisc(a->pcap.get(), (filter & FilterPromiscuous) != 0 ? 1 : 0) == 0;
}

bool PcapPacketDriver::setBuff(AdapterHandle adapter, int bytes)
{
    PcapAdapter *a = find(adapter);
    // After activation the kernel ring keeps the size it was given; a receive
    // is bounded by the descriptor's length anyway.
    if (a == nullptr || a->activated || bytes <= 0)
        return false;
    // The capture driver keeps frames back to back in its buffer; the kernel
    // ring gives every frame a slot sized for a whole Ethernet frame. Eight
    // times the size keeps room for as many search replies (about 2,500 in
    // the 512,000 bytes the worker asks for) when hundreds of cards answer.
    const long long ring = std::min<long long>(static_cast<long long>(bytes) * RingSlotFactor, INT_MAX);
    return pcap_set_buffer_size(a->pcap.get(), int(ring)) == 0;
}

bool PcapPacketDriver::setReadTimeout(AdapterHandle adapter, int milliseconds)
{
    PcapAdapter *a = find(adapter);
    if (a == nullptr || milliseconds < 0)
        return false;
    a->readTimeoutMs = milliseconds;
    if (a->activated)
        return true;
    // The read timeout is the last configuration step: the handle goes live.
    if (pcap_set_timeout(a->pcap.get(), milliseconds) != 0)
        return false;
    return activate(*a);
}

bool PcapPacketDriver::activate(PcapAdapter &adapter)
{
    pcap_t *pcap = adapter.pcap.get();
    // Frames are handed over as they arrive rather than per filled kernel
    // block, so that one poll with the read timeout is the only wait.
    pcap_set_immediate_mode(pcap, 1);
    const int status = pcap_activate(pcap);
    if (status < 0 || status == PCAP_WARNING_PROMISC_NOTSUP) {
        qCDebug(lcRaw) << "pcap_activate" << adapter.name << "failed:" << pcap_statustostr(status)
                        << pcap_geterr(pcap);
        openError = status == PCAP_ERROR_PERM_DENIED || status == PCAP_ERROR_PROMISC_PERM_DENIED
            ? OpenError::PermissionDenied
            : OpenError::Other;
        openErrorText = QByteArray(pcap_statustostr(status)) + ": " + pcap_geterr(pcap);
        return false;
    }
    if (pcap_datalink(pcap) != DLT_EN10MB) {
        qCDebug(lcRaw) << adapter.name << "is not an Ethernet adapter";
        return false;
    }
    char error[PCAP_ERRBUF_SIZE] = {};
    if (pcap_setnonblock(pcap, 1, error) != 0) {
        qCDebug(lcRaw) << "pcap_setnonblock" << adapter.name << "failed:" << error;
        return false;
    }
    // Our own requests are of no interest; where the system cannot tell the
    // direction, the worker ignores them by their operation code.
    if (pcap_setdirection(pcap, PCAP_D_IN) != 0)
        qCDebug(lcRaw) << "pcap_setdirection" << adapter.name << "failed:" << pcap_geterr(pcap);
    bpf_program program{};
    if (pcap_compile(pcap, &program, captureFilter(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        qCDebug(lcRaw) << "pcap_compile" << adapter.name << "failed:" << pcap_geterr(pcap);
        return false;
    }
    const bool filtered = pcap_setfilter(pcap, &program) == 0;
    pcap_freecode(&program);
    if (!filtered) {
        qCDebug(lcRaw) << "pcap_setfilter" << adapter.name << "failed:" << pcap_geterr(pcap);
        return false;
    }
    adapter.activated = true;
    openError = OpenError::None;
    openErrorText.clear();
    return true;
}

void PcapPacketDriver::initPacket(Packet *packet, void *buffer, std::uint32_t length)
{
    if (packet == nullptr)
        return;
    packet->buffer = static_cast<std::uint8_t *>(buffer);
    packet->length = buffer != nullptr ? length : 0;
    packet->bytesReceived = 0;
}

bool PcapPacketDriver::sendPacket(AdapterHandle adapter, Packet *packet, bool)
{
    // pcap_sendpacket returns once the kernel has taken the frame: every send
    // is synchronous.
    PcapAdapter *a = find(adapter);
    if (a == nullptr || !a->activated || packet == nullptr || packet->buffer == nullptr || packet->length == 0
        || packet->length > std::uint32_t(INT_MAX))
        return false;
    if (pcap_sendpacket(a->pcap.get(), packet->buffer, int(packet->length)) != 0) {
        qCDebug(lcRaw) << "pcap_sendpacket" << a->name << "failed:" << pcap_geterr(a->pcap.get());
        return false;
    }
    return true;
}

bool PcapPacketDriver::receivePacket(AdapterHandle adapter, Packet *packet, bool)
{
    PcapAdapter *a = find(adapter);
    return receivePacketWithin(adapter, packet, a != nullptr ? a->readTimeoutMs : 0);
}

bool PcapPacketDriver::receivePacketWithin(AdapterHandle adapter, Packet *packet, int timeoutMs)
{
    PcapAdapter *a = find(adapter);
    if (a == nullptr || !a->activated || packet == nullptr)
        return false;
    packet->bytesReceived = 0;
    BatchWriter batch(packet->buffer, packet->length);

    // Frames left over from the previous receive come first, in order.
    while (!a->held.empty() && batch.append(a->held.front().header,
                                            reinterpret_cast<const std::uint8_t *>(a->held.front().bytes.constData())))
        a->held.pop_front();
    if (!a->held.empty()) {
        packet->bytesReceived = batch.size();
        return true;
    }

    pcap_t *pcap = a->pcap.get();
    const int fd = pcap_get_selectable_fd(pcap);
    const int waitMs = std::clamp(timeoutMs, 0, a->readTimeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    DispatchContext context{pcap, &batch, &a->held};
    while (batch.size() < MinToCopy && a->held.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (fd >= 0) {
            pollfd waiter{fd, POLLIN, 0};
            const int ready = poll(&waiter, 1, int(std::max<long long>(0, left.count())));
            if (ready < 0 && errno != EINTR) {
                qCDebug(lcRaw) << "poll" << a->name << "failed:" << std::strerror(errno);
                return false;
            }
            if (ready <= 0)
                break;
        }
        const int dispatched = pcap_dispatch(pcap, -1, onCapturedFrame, reinterpret_cast<u_char *>(&context));
        if (dispatched == PCAP_ERROR) {
            qCDebug(lcRaw) << "pcap_dispatch" << a->name << "failed:" << pcap_geterr(pcap);
            return false;
        }
        if (fd < 0 || left.count() <= 0)
            break;
    }
    packet->bytesReceived = batch.size();
    return true;
}

QByteArray PcapPacketDriver::deviceNamePrefix() const
{
    return {};
}

std::shared_ptr<PacketDriver> PacketDriver::createDefault()
{
    return std::make_shared<PcapPacketDriver>();
}

bool PacketDriver::captureNeedsInstalledDriver()
{
    // libpcap comes with the system; the program needs only the right.
    return false;
}
