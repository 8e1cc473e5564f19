#include "tools/cardsim/cardstate.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

void putText(std::uint8_t *field, int size, const QString &text)
{
    const QByteArray bytes = FrameCodec::fixedTextField(text, size);
    std::memcpy(field, bytes.constData(), std::size_t(size));
}

template <std::size_t N>
void putBytes(std::uint8_t *field, const std::array<std::uint8_t, N> &bytes)
{
    std::copy(bytes.cbegin(), bytes.cend(), field);
}

} // namespace

void CardState::rememberInitialNetwork()
{
    initialIp = ip;
    initialMask = mask;
    initialGateway = gateway;
    initialAddressMode = addressMode;
}

void CardState::restoreInitialNetwork()
{
    ip = initialIp;
    mask = initialMask;
    gateway = initialGateway;
    addressMode = initialAddressMode;
}

QString CardState::serialText() const
{
    return serialKind == 1 ? longSerial : shortSerial;
}

void CardState::setSerialText(const QString &text)
{
    if (serialKind == 1)
        longSerial = text.left(LongSerialSize);
    else
        shortSerial = text.left(ShortSerialSize);
}

recARP CardState::searchReply(const FrameCodec::MacBytes &requester) const
{
    recARP reply;
    putBytes(reply.dstMac, requester);
    putBytes(reply.mac, mac);
    reply.frameType[0] = 0x08;
    reply.frameType[1] = 0x06;
    reply.hwType[0] = 0x00;
    reply.hwType[1] = 0x01;
    reply.opcode[0] = std::uint8_t(FrameCodec::SearchReply >> 8);
    reply.opcode[1] = std::uint8_t(FrameCodec::SearchReply & 0xff);
    putText(reply.hardwareVersion, VersionSize, hardwareVersion);
    putText(reply.softVersion, VersionSize, softVersion);
    putText(reply.serialNo, ShortSerialSize, shortSerial);
    reply.serialKind = serialKind;
    reply.addressMode = addressMode;
    putText(reply.longSerialNo, LongSerialSize, longSerial);
    if (!addressInSearchReply)
        return reply;
    reply.webPort[0] = std::uint8_t(webPort >> 8);
    reply.webPort[1] = std::uint8_t(webPort & 0xff);
    putBytes(reply.ip, ip);
    putBytes(reply.mask, mask);
    putBytes(reply.gateway, gateway);
    return reply;
}

quint32 CardState::ipv4Value(const FrameCodec::Ipv4Bytes &octets)
{
    return quint32(octets[0]) << 24 | quint32(octets[1]) << 16 | quint32(octets[2]) << 8 | octets[3];
}

FrameCodec::Ipv4Bytes CardState::ipv4Octets(quint32 value)
{
    return {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)};
}

quint64 CardState::macValue(const FrameCodec::MacBytes &bytes)
{
    quint64 value = 0;
    for (std::uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

FrameCodec::MacBytes CardState::macBytes(quint64 value)
{
    FrameCodec::MacBytes bytes{};
    for (int i = 5; i >= 0; --i) {
        bytes[std::size_t(i)] = std::uint8_t(value & 0xff);
        value >>= 8;
    }
    return bytes;
}
