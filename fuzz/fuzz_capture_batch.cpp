// A capture batch as the packet driver hands it over: a walk over records
// whose headers may lie about every length, and each frame read as a search
// reply, a device-IP reply and a frame of each code.

#include "protocol/framecodec.h"
#include "discovery/raw/rawframes.h"
#include "protocol/recarp.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr quint16 Codes[] = {
    FrameCodec::SearchReply,  FrameCodec::CheckOnlineReply, FrameCodec::DeviceIpReply,
    FrameCodec::SetDeviceIpReply, FrameCodec::RestoreReply, FrameCodec::SearchRequest,
};

std::size_t sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An exact-size heap copy, so that any read past the batch is reported.
    std::vector<std::uint8_t> batch(data, data + size);
    const auto batchSize = std::uint32_t(batch.size());
    const int visited = RawFrames::forEachCapturedFrame(
        batch.data(), batchSize, [](const std::uint8_t *frame, std::uint32_t length) {
            for (quint16 code : Codes)
                sink += RawFrames::isFrame(frame, length, code) ? 1u : 0u;
            if (auto reply = RawFrames::searchReply(frame, length)) {
                RawFrames::applyDeviceIpReply(*reply, frame, length);
                sink += std::size_t(reply->serialText().size()) + reply->webPortValue();
            } else {
                recARP blank;
                RawFrames::applyDeviceIpReply(blank, frame, length);
                sink += blank.webPortValue();
            }
        });
    // Each visited frame needs at least a minimal header of its own.
    if (visited < 0 || std::uint64_t(visited) * 18u > std::uint64_t(batchSize))
        __builtin_trap();
    return 0;
}
