// The text encoders behind every request the program builds, on the input as
// UTF-8 text and as Latin-1 text.

#include "protocol/framecodec.h"
#include "fuzzinput.h"
#include "discovery/raw/rawframes.h"

#include <cstddef>
#include <cstdint>

namespace {

void encode(const QString &text)
{
    const QByteArray macBytes = FrameCodec::macTextToBytes(text);
    if (macBytes.size() > 6)
        __builtin_trap();
    (void)FrameCodec::macTextToField(text);
    (void)FrameCodec::ipv4TextToBytes(text);
    for (int size : {0, 1, 16, 18, 20, 64})
        if (FrameCodec::fixedTextField(text, size).size() != size)
            __builtin_trap();
    (void)RawFrames::macFromText(text);
    (void)RawFrames::ipv4FromText(text);
    // The builders that carry the texts.
    (void)FrameCodec::buildSetSerialNoRequest(text, text);
    (void)FrameCodec::buildSetMacRequest(text, text);
    (void)RawFrames::buildSetSerialOrMac(FrameCodec::SetMacRequest, RawFrames::Broadcast, RawFrames::Broadcast, text,
                                         text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    encode(FuzzInput::text(data, size));
    encode(FuzzInput::latin1(data, size));
    return 0;
}
