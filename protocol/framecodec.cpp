/*
 * Builds the UDP requests as zero-filled frames of fixed size: request writes the common header,
 * then a builder with fields of its own puts them at their FrameLayout offsets. Whatever is not
 * written stays zero, the source MAC included.
 */
#include "protocol/framecodec.h"

namespace FrameCodec {

using namespace FrameLayout;

namespace {

QByteArray request(int size, const MacBytes &destination, quint16 opcode)
{
    QByteArray frame(size, '\0');
    writeHeader(frame, destination, NoMac, opcode);
    return frame;
}

} // namespace

QByteArray buildSearchRequest()
{
    return request(SearchRequestSize, SearchDestination, SearchRequest);
}

QByteArray buildCheckOnlineRequest(const QString &cardMac)
{
    QByteArray frame = request(CheckOnlineRequestSize, macTextToField(cardMac), CheckOnlineRequest);
    // Byte 18 is already zero from the fill, so writing only byte 19 gives the pair 00 01.
    putBytes(frame, CheckOnlineMarker.offset, std::array<std::uint8_t, 1>{0x01});
    return frame;
}

QByteArray buildRestoreRequest(const QString &cardMac)
{
    return request(RestoreRequestSize, macTextToField(cardMac), RestoreRequest);
}

QByteArray buildSetDeviceIpRequest(const DeviceInfo &info)
{
    // The datagram is addressed by the card's current IP, so no MAC here.
    // Field order on the wire: gateway, mode, address, mask.
    QByteArray frame = request(SetDeviceIpRequestSize, NoMac, SetDeviceIpRequest);
    putBytes(frame, Network::Gateway.offset, ipv4TextToBytes(info.gateway));
    // True means fixed here, the reverse of a table snapshot, so a snapshot's flag cannot be
    // passed on unchanged.
    const char mode = char(info.addressFlag ? ModeFixed : ModeDhcp);
    // The mode byte fills the whole field: 55 55 55 55 for DHCP, ff ff ff ff for a fixed address.
    putBytes(frame, Network::Mode.offset, QByteArray(Network::Mode.size, mode));
    putBytes(frame, Network::Address.offset, ipv4TextToBytes(info.ip));
    putBytes(frame, Network::Mask.offset, ipv4TextToBytes(info.mask));
    return frame;
}

QByteArray buildSetSerialNoRequest(const QString &cardMac, const QString &serialNo)
{
    QByteArray frame = request(SetSerialNoRequestSize, macTextToField(cardMac), SetSerialNoRequest);
    putBytes(frame, SerialText.offset, fixedTextField(serialNo, SerialText.size));
    return frame;
}

QByteArray buildSetMacRequest(const QString &cardMac, const QString &newMac)
{
    // The new MAC travels as its text, not as six bytes.
    QByteArray frame = request(SetMacRequestSize, macTextToField(cardMac), SetMacRequest);
    // The field has 18 bytes, one more than the 17 characters of a MAC text.
    putBytes(frame, NewMacText.offset, fixedTextField(newMac, NewMacText.size));
    return frame;
}

} // namespace FrameCodec
