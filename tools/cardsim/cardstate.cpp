/*
 * Keeps the state of one simulated card and turns it into the search reply frame. The methods save
 * and bring back the network settings, pick the serial field by kind, and convert addresses
 * between bytes, highest first, and plain integers. rememberInitialNetwork has to run before
 * restoreInitialNetwork, or the restore brings back zero addresses.
 */
#include "tools/cardsim/cardstate.h"

#include "protocol/addresstext.h"

#include <QByteArray>

#include <array>

namespace {

using namespace FrameLayout;

void putText(QByteArray &frame, Field field, const QString &text)
{
    putBytes(frame, field.offset, AddressText::latin1Field(text, field.size));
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
    // left keeps the beginning, so characters beyond the field are lost from the end. The serial
    // field of the other kind stays as it was.
    if (serialKind == 1)
        longSerial = text.left(LongSerialSize);
    else
        shortSerial = text.left(ShortSerialSize);
}

recARP CardState::searchReply(const FrameCodec::MacBytes &requester) const
{
    // Zero-filled, so what is not written below goes out as zeros, including the address fields
    // when addressInSearchReply is off.
    QByteArray reply(SearchReplySize, '\0');
    writeHeader(reply, requester, mac, SearchReply);
    putText(reply, SearchRecord::HardwareVersion, hardwareVersion);
    putText(reply, SearchRecord::SoftVersion, softVersion);
    putText(reply, SearchRecord::SerialNo, shortSerial);
    putBytes(reply, SearchRecord::SerialKind.offset, std::array<std::uint8_t, 1>{serialKind});
    putBytes(reply, SearchRecord::AddressMode.offset, std::array<std::uint8_t, 1>{addressMode});
    putText(reply, SearchRecord::LongSerialNo, longSerial);
    if (addressInSearchReply) {
        putBytes(reply, SearchRecord::WebPort.offset, bigEndian16(webPort));
        putBytes(reply, SearchRecord::Ip.offset, ip);
        putBytes(reply, SearchRecord::Mask.offset, mask);
        putBytes(reply, SearchRecord::Gateway.offset, gateway);
    }
    return recARP(reply);
}

quint32 CardState::ipv4Value(const FrameCodec::Ipv4Bytes &octets)
{
    // Cast before shifting: a byte promotes to int, and 192 << 24 does not fit in one.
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
    // Fills from the end, as the lowest byte comes last: 0x024e4b000001 puts 01 at index 5 and 02
    // at index 0.
    for (int i = 5; i >= 0; --i) {
        bytes[std::size_t(i)] = std::uint8_t(value & 0xff);
        value >>= 8;
    }
    return bytes;
}
