// The text encoders behind every request the program builds, on the input as
// text, and the simulated card's answer to the input as a request frame over
// each carrier.

#include "cardprotocol.h"
#include "cardstate.h"
#include "framecodec.h"
#include "fuzzinput.h"
#include "rawframes.h"

#include <cstddef>
#include <cstdint>

namespace {

CardState sampleCard()
{
    CardState card;
    card.mac = {0x02, 0x4e, 0x4b, 0x00, 0x00, 0x07};
    card.ip = {192, 168, 1, 5};
    card.mask = {255, 255, 255, 0};
    card.gateway = {192, 168, 1, 1};
    card.serialKind = 1;
    card.setSerialText(QStringLiteral("NK000007"));
    card.hardwareVersion = QStringLiteral("HW1.0");
    card.softVersion = QStringLiteral("V1.0.0");
    card.rememberInitialNetwork();
    return card;
}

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

    const QByteArray request = FuzzInput::bytes(data, size);
    for (int kind = 0; kind < 2; ++kind) {
        for (quint8 serialKind : {quint8(1), quint8(0)}) {
            CardState card = sampleCard();
            card.serialKind = serialKind;
            const auto carrier = kind == 0 ? CardProtocol::Carrier::Udp : CardProtocol::Carrier::Raw;
            if (const auto reply = CardProtocol::handleRequest(card, request, carrier)) {
                if (reply->size() < FrameCodec::HeaderSize)
                    __builtin_trap();
            }
            if (card.serialText().size() > CardState::LongSerialSize)
                __builtin_trap();
        }
    }
    return 0;
}
