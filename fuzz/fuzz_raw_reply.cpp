// Captured frames as the raw worker's tick reads them, several adapter slots
// at once: each frame is read as a search reply; replies of serial kind 0 wait
// in their slot's pending list for the follow-up exchanges, the others are
// reported at once.
//
// The worker is never started. It is built once, on a virtual wire in memory
// with an adapter per slot, and each input begins with a search tick, which
// empties every slot's list as it does in the program; building a worker per
// input would cost more than the parsing.
//
// Input: records of FuzzInput::forEachRecord, the tag picking the slot.
// Every result is compared with a plain model of what the lists should hold.

#include "fuzzinput.h"
#include "discovery/raw/ipsearch_thread.h"
#include "platform/memoryadapterenumerator.h"
#include "protocol/recarp.h"
#include "platform/virtualpacketdriver.h"
#include "platform/virtualwire.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QReadWriteLock>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Slots = IPSearch_Thread::AdapterSlots;
// The bound the worker keeps each slot's pending list under (its
// MaxPendingReplies).
constexpr int PendingBound = 64;

std::shared_ptr<VirtualWire> wire;
IPSearch_Thread *worker = nullptr;
QList<recARP> reported;
std::size_t sink = 0;

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

void touch(const QString &text, int maxLength)
{
    check(text.size() <= maxLength);
    sink += std::size_t(text.size());
    for (QChar c : text)
        sink += c.unicode();
}

// Every text the device table shows of a record, each within its field.
void readRecord(const recARP &arp)
{
    touch(arp.macText(), 17);
    touch(arp.ipText(), 15);
    touch(arp.maskText(), 15);
    touch(arp.gatewayText(), 15);
    touch(arp.hardwareVersionText(), int(sizeof arp.hardwareVersion));
    touch(arp.softVersionText(), int(sizeof arp.softVersion));
    touch(arp.serialText(), int(sizeof arp.longSerialNo));
    touch(arp.webPortText(), 5);
    sink += arp.opcodeValue() + (arp.isFixedAddress() ? 1u : 0u);
    check(arp.toByteArray().size() == recARP::Size);
}

bool sameRecord(const recARP &a, const recARP &b)
{
    return std::memcmp(a.bytes(), b.bytes(), recARP::Size) == 0;
}

bool sameList(const QList<recARP> &a, const QList<recARP> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameRecord(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

// The model: written from the frame layout, not from the worker's code.
struct Model
{
    std::array<QList<recARP>, Slots> pending;
    QList<recARP> reported;

    void add(int slot, const std::uint8_t *frame, std::size_t length)
    {
        const bool searchReply = length >= 18 && frame[12] == 0x08 && frame[13] == 0x06
            && (frame[16] << 8 | frame[17]) == FrameCodec::SearchReply;
        if (!searchReply)
            return;
        const recARP record(reinterpret_cast<const char *>(frame), length);
        if (record.serialKind != 0) {
            reported.append(record);
            return;
        }
        QList<recARP> &list = pending[std::size_t(slot)];
        for (const recARP &entry : std::as_const(list)) {
            if (std::memcmp(entry.mac, record.mac, sizeof record.mac) == 0)
                return;
        }
        if (list.size() < PendingBound)
            list.append(record);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("netkite.*=false"));
    static QCoreApplication app(*argc, *argv);
    wire = std::make_shared<VirtualWire>();
    auto adapters = std::make_shared<MemoryAdapterEnumerator>();
    QList<AdapterInfo> list;
    for (int slot = 0; slot < Slots; ++slot) {
        const QByteArray name = "fuzz" + QByteArray::number(slot);
        const VirtualWire::MacAddress mac{0x02, 0x46, 0x5a, 0x00, 0x00, std::uint8_t(slot)};
        wire->attachAdapter(name, mac);
        list.append(MemoryAdapterEnumerator::adapter(name, mac));
    }
    adapters->setAdapters(list);
    // No service control: nothing is installed. Kept until the process ends.
    worker = new IPSearch_Thread(
        IPSearch_Thread::Backends{std::make_shared<VirtualPacketDriver>(wire), adapters, nullptr, QString()});
    QObject::connect(
        worker, &IPSearch_Thread::sigarp, worker,
        [](recARP arp) {
            // A reply is reported with no lock of the worker's held: this
            // takes its lock and would hang if the report came under it.
            static_cast<void>(worker->pendingReplyList());
            reported.append(arp);
        },
        Qt::DirectConnection);
    // The first tick opens the adapters.
    worker->searchFor30sec();
    for (int slot = 0; slot < Slots; ++slot) {
        if (worker->adapterHandle(slot) == nullptr)
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A search on every slot starts the input with empty lists.
    worker->setDevOperatorCommand(OpSearch);
    worker->searchFor30sec();
    wire->clearSentFrames();
    check(worker->pendingReplyList().isEmpty());
    reported.clear();

    Model model;
    FuzzInput::forEachRecord(data, size, [&model](std::uint8_t tag, const std::uint8_t *bytes, std::size_t length) {
        const int slot = tag % Slots;
        // An exact-size heap copy, so that any read past the frame is reported.
        const std::vector<std::uint8_t> frame(bytes, bytes + length);
        worker->parseReplyForTesting(slot, frame.data(), std::uint32_t(frame.size()));
        model.add(slot, frame.data(), frame.size());
    });

    check(sameList(reported, model.reported));
    QList<recARP> all;
    for (int slot = 0; slot < Slots; ++slot) {
        const QList<recARP> pending = worker->pendingReplyList(slot);
        check(pending.size() <= PendingBound);
        check(sameList(pending, model.pending[std::size_t(slot)]));
        for (const recARP &entry : pending) {
            check(entry.serialKind == 0);
            readRecord(entry);
        }
        all += pending;
    }
    check(sameList(worker->pendingReplyList(), all));
    for (const recARP &arp : std::as_const(reported))
        readRecord(arp);
    return 0;
}
