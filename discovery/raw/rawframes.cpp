/*
 * Builds the request frames the raw-Ethernet worker sends and picks apart the frames it captures.
 * Card requests start from one helper that zero-fills the frame and writes its header, and the
 * builders then put their own fields at fixed offsets; the ARP probe is laid out field by field
 * instead. On the reading side, a frame's type and operation code are checked before its fields
 * are copied, and a mismatch gives an empty result. Filling a record from a device-IP reply is the
 * exception: it checks no code, so the caller must have identified the frame first. Nothing here
 * keeps state between calls.
 */
#include "discovery/raw/rawframes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace RawFrames {

using namespace FrameLayout;

namespace {

// Bytes that neither the header nor the calling builder sets stay zero on the wire.
QByteArray frame(int size, const MacBytes &destination, const MacBytes &source, quint16 opcode)
{
    QByteArray bytes(size, '\0');
    writeHeader(bytes, destination, source, opcode);
    return bytes;
}

} // namespace

QByteArray buildSearch(const MacBytes &source)
{
    return frame(SearchSize, Broadcast, source, SearchRequest);
}

QByteArray buildArpProbe(const Ipv4Bytes &ip, const MacBytes &source)
{
    QByteArray bytes(Arp::Size, '\0');
    putBytes(bytes, DestinationMac.offset, Broadcast);
    putBytes(bytes, SourceMac.offset, source);
    putBytes(bytes, EtherType.offset, bigEndian16(ArpEtherType));
    putBytes(bytes, Arp::HardwareType.offset, bigEndian16(EthernetHardware));
    putBytes(bytes, Arp::ProtocolType.offset, bigEndian16(Arp::Ipv4Protocol));
    // One write fills two adjacent one-byte fields: 6 for the length of a MAC, 4 for that of an
    // IPv4 address.
    const std::array<std::uint8_t, 2> sizes{6, 4};
    putBytes(bytes, Arp::HardwareSize.offset, sizes);
    putBytes(bytes, Arp::Operation.offset, bigEndian16(Arp::Request));
    putBytes(bytes, Arp::SenderMac.offset, source);
    // The sender address and the target MAC are not written and so stay zero; filling in the
    // sender address would turn the probe into a claim.
    putBytes(bytes, Arp::TargetIp.offset, ip);
    return bytes;
}

std::optional<ArpClaim> arpClaimIn(const std::uint8_t *frame, std::uint32_t length)
{
    const FrameBytes bytes(frame, length);
    // The reads give optionals, and an empty one equals no value, so a frame cut before a field is
    // turned away here like one of another type.
    if (bigEndian16At(bytes, EtherType.offset) != ArpEtherType
        || bigEndian16At(bytes, Arp::ProtocolType.offset) != Arp::Ipv4Protocol)
        return std::nullopt;
    const std::optional<quint16> operation = bigEndian16At(bytes, Arp::Operation.offset);
    if (operation != Arp::Request && operation != Arp::Reply)
        return std::nullopt;
    ArpClaim claim;
    // The MAC comes from the ARP body, not from the Ethernet header's source field.
    if (!getBytes(bytes, Arp::SenderIp.offset, claim.ip) || !getBytes(bytes, Arp::SenderMac.offset, claim.mac))
        return std::nullopt;
    return claim;
}

std::optional<MacBytes> arpClaimOf(const std::uint8_t *frame, std::uint32_t length, const Ipv4Bytes &ip)
{
    const std::optional<ArpClaim> claim = arpClaimIn(frame, length);
    if (!claim || claim->ip != ip)
        return std::nullopt;
    return claim->mac;
}

QByteArray buildCheckOnline(const MacBytes &card, const MacBytes &source)
{
    return frame(CheckOnlineSize, card, source, CheckOnlineRequest);
}

QByteArray buildDeviceIpQuery(const MacBytes &card, const MacBytes &source)
{
    return frame(DeviceIpQuerySize, card, source, DeviceIpQuery);
}

QByteArray buildRestore(const MacBytes &card, const MacBytes &source)
{
    return frame(RestoreSize, card, source, RestoreRequest);
}

QByteArray buildSetSerialOrMac(quint16 opcode, const MacBytes &card, const MacBytes &source, const QString &newMac,
                               const QString &newSerialNo)
{
    QByteArray bytes = frame(SetSerialOrMacSize, card, source, opcode);
    // A text of any other length leaves the MAC field zero, while the serial number is written in
    // either case.
    if (newMac.size() == MacTextLength)
        putBytes(bytes, NewMacText.offset, AddressText::latin1OrZero(newMac, MacTextLength));
    putBytes(bytes, SerialText.offset, AddressText::latin1OrZero(newSerialNo, SerialText.size));
    return bytes;
}

QByteArray buildSetNetwork(bool fixedAddress, const Ipv4Bytes &ip, const Ipv4Bytes &mask, const Ipv4Bytes &gateway,
                           const MacBytes &card, const MacBytes &source)
{
    QByteArray bytes = frame(SetNetworkSize, card, source, SetDeviceIpRequest);
    if (fixedAddress) {
        putBytes(bytes, Network::Gateway.offset, gateway);
        putBytes(bytes, Network::Mode.offset, QByteArray(Network::Mode.size, char(ModeFixed)));
        putBytes(bytes, Network::Address.offset, ip);
        putBytes(bytes, Network::Mask.offset, mask);
    } else {
        // With DHCP the address, mask and gateway arguments are ignored and their fields stay
        // zero.
        putBytes(bytes, Network::Mode.offset, QByteArray(Network::Mode.size, char(ModeDhcp)));
    }
    return bytes;
}

bool isFrame(const std::uint8_t *frame, std::uint32_t length, quint16 opcode)
{
    const FrameBytes bytes(frame, length);
    return isCardFrame(bytes) && opcodeOf(bytes) == opcode;
}

std::optional<MacBytes> senderOf(const std::uint8_t *frame, std::uint32_t length, quint16 opcode)
{
    const FrameBytes bytes(frame, length);
    MacBytes sender{};
    if (!isFrame(frame, length, opcode) || !getBytes(bytes, SourceMac.offset, sender))
        return std::nullopt;
    return sender;
}

std::optional<recARP> searchReply(const std::uint8_t *frame, std::uint32_t length)
{
    if (!isFrame(frame, length, SearchReply))
        return std::nullopt;
    return recARP(reinterpret_cast<const char *>(frame), length);
}

// Overwrites these fields even when the reply is short: one cut to 78 bytes gives the full gateway
// and address, a mask whose last two bytes are zero, and zero for both words.
void applyDeviceIpReply(recARP &record, const std::uint8_t *frame, std::uint32_t length)
{
    // Read from a zero-filled copy, so that a cut reply gives zero bytes.
    std::array<std::uint8_t, Network::ReservedWord.end()> reply{};
    // An empty frame may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length != 0)
        std::memcpy(reply.data(), frame, std::min<std::size_t>(length, reply.size()));
    const FrameBytes bytes(reply.data(), reply.size());
    getBytes(bytes, Network::Gateway.offset, record.gateway, sizeof record.gateway);
    getBytes(bytes, Network::Address.offset, record.ip, sizeof record.ip);
    getBytes(bytes, Network::Mask.offset, record.mask, sizeof record.mask);
    // The card keeps these two little-endian; the record holds them big-endian.
    std::array<std::uint8_t, 2> word{};
    getBytes(bytes, Network::WebPort.offset, word);
    // A port of 80 arrives as 50 00 and is stored as 00 50.
    std::reverse_copy(word.cbegin(), word.cend(), record.webPort);
    getBytes(bytes, Network::ReservedWord.offset, word);
    std::reverse_copy(word.cbegin(), word.cend(), record.reservedWord);
}

} // namespace RawFrames
