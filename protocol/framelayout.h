#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

// Where every field of the card protocol's frames lies, for both transports
// and the simulated card. Numbers on the wire are big-endian unless a field
// says otherwise. Every access goes through getBytes/putBytes, which refuse a
// field that is not wholly inside the frame.
namespace FrameLayout {

using MacBytes = std::array<std::uint8_t, 6>;
using Ipv4Bytes = std::array<std::uint8_t, 4>;

struct Field
{
    int offset;
    int size;
    constexpr int end() const { return offset + size; }
};

// The header every frame starts with: ARP-shaped, 08 06 00 01 EA xx.
constexpr Field DestinationMac{0, 6};
constexpr Field SourceMac{6, 6};
constexpr Field EtherType{12, 2};
constexpr Field HardwareType{14, 2};
constexpr Field Opcode{16, 2};
constexpr int HeaderSize = Opcode.end();

constexpr quint16 ArpEtherType = 0x0806;
constexpr quint16 EthernetHardware = 0x0001;
// Ordinary ARP shares the ethertype; the card's codes all start with this.
constexpr quint8 CardOpcodeHigh = 0xEA;

enum OpCode : quint16 {
    SearchRequest = 0xEA01,
    SearchReply = 0xEA02,
    CheckOnlineRequest = 0xEA03,
    CheckOnlineReply = 0xEA04,
    DeviceIpQuery = 0xEA05,
    DeviceIpReply = 0xEA06,
    SetDeviceIpRequest = 0xEA07,
    SetDeviceIpReply = 0xEA08,
    RestoreRequest = 0xEA0B,
    RestoreReply = 0xEA0C,
    SetSerialNoRequest = 0xEA19,
    SetMacRequest = 0xEA1A,
};

// Destinations: none (UDP, where the address picks the card), the UDP search,
// and the broadcast of the wire.
constexpr MacBytes NoMac{};
constexpr MacBytes SearchDestination{0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
constexpr MacBytes Broadcast{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// The address mode, repeated over the 4-byte mode field of a request.
constexpr quint8 ModeFixed = 0xff;
constexpr quint8 ModeDhcp = 0x55;

// Check-online request over UDP: 00 01 right after the header.
constexpr Field CheckOnlineMarker{19, 1};

// Set-serial and set-MAC requests: the new MAC as text, the serial as text.
constexpr Field NewMacText{22, 18};
constexpr int MacTextLength = 17; // "00-1a-2b-3c-4d-5e"
constexpr Field SerialText{40, 64};

// Set-network request and device-IP reply share this block; the reply adds
// the web port and a reserved word, both little-endian.
namespace Network {
constexpr Field Gateway{64, 4};
constexpr Field Mode{68, 4};
constexpr Field Address{72, 4};
constexpr Field Mask{76, 4};
constexpr Field WebPort{80, 2};
constexpr Field ReservedWord{82, 2};
} // namespace Network

// The search reply as the record keeps it (recARP).
namespace SearchRecord {
constexpr Field ReservedA{18, 34};
constexpr Field HardwareVersion{52, 16};
constexpr Field SoftVersion{68, 16};
constexpr Field SerialNo{84, 20};
constexpr Field WebPort{104, 2};
constexpr Field ReservedWord{106, 2};
constexpr Field SerialKind{108, 1};
constexpr Field AddressMode{109, 1};
constexpr Field ReservedB{110, 4};
constexpr Field Ip{114, 4};
constexpr Field Mask{118, 4};
constexpr Field Gateway{122, 4};
constexpr Field ReservedC{126, 40};
constexpr Field LongSerialNo{166, 64};
constexpr int Size = LongSerialNo.end();
} // namespace SearchRecord

// Ordinary ARP (RFC 826) shares the ethertype; the address check before a
// card is given a fixed address asks with it, as an RFC 5227 probe.
namespace Arp {
constexpr Field HardwareType{14, 2};
constexpr Field ProtocolType{16, 2};
constexpr Field HardwareSize{18, 1};
constexpr Field ProtocolSize{19, 1};
constexpr Field Operation{20, 2};
constexpr Field SenderMac{22, 6};
constexpr Field SenderIp{28, 4};
constexpr Field TargetMac{32, 6};
constexpr Field TargetIp{38, 4};
constexpr int Size = TargetIp.end();
constexpr quint16 Ipv4Protocol = 0x0800;
constexpr quint16 Request = 1;
constexpr quint16 Reply = 2;
} // namespace Arp

// Frames the card answers with.
constexpr int SearchReplySize = SearchRecord::Size;
constexpr int ShortReplySize = 42;
constexpr int DeviceIpReplySize = 110;

// Read-only bytes of a frame, from a QByteArray or a pointer and a length.
struct FrameBytes
{
    const std::uint8_t *data;
    std::size_t size;

    constexpr FrameBytes(const std::uint8_t *bytes, std::size_t length)
        : data(bytes)
        , size(length)
    {
    }
    FrameBytes(const QByteArray &frame)
        : data(reinterpret_cast<const std::uint8_t *>(frame.constData()))
        , size(std::size_t(frame.size()))
    {
    }
};

constexpr bool fits(std::size_t frameSize, int offset, std::size_t count)
{
    return offset >= 0 && std::size_t(offset) <= frameSize && count <= frameSize - std::size_t(offset);
}

// Copies count bytes at offset into out; false, out untouched, when the frame
// does not hold them all.
inline bool getBytes(FrameBytes frame, int offset, std::uint8_t *out, std::size_t count)
{
    if (!fits(frame.size, offset, count))
        return false;
    if (count != 0)
        std::memcpy(out, frame.data + offset, count);
    return true;
}

template <std::size_t N>
bool getBytes(FrameBytes frame, int offset, std::array<std::uint8_t, N> &out)
{
    return getBytes(frame, offset, out.data(), N);
}

// Writes count bytes at offset; false, frame untouched, when they would not
// all land inside it.
inline bool putBytes(QByteArray &frame, int offset, const void *bytes, std::size_t count)
{
    if (!fits(std::size_t(frame.size()), offset, count))
        return false;
    if (count != 0)
        std::memcpy(frame.data() + offset, bytes, count);
    return true;
}

// Any contiguous bytes: std::array<std::uint8_t, N>, QByteArray.
template <typename Bytes>
bool putBytes(QByteArray &frame, int offset, const Bytes &bytes)
{
    return putBytes(frame, offset, std::data(bytes), std::size(bytes) * sizeof(*std::data(bytes)));
}

constexpr std::array<std::uint8_t, 2> bigEndian16(quint16 value)
{
    return {std::uint8_t(value >> 8), std::uint8_t(value & 0xff)};
}

constexpr std::array<std::uint8_t, 2> littleEndian16(quint16 value)
{
    return {std::uint8_t(value & 0xff), std::uint8_t(value >> 8)};
}

inline std::optional<quint16> bigEndian16At(FrameBytes frame, int offset)
{
    std::array<std::uint8_t, 2> bytes{};
    if (!getBytes(frame, offset, bytes))
        return std::nullopt;
    return quint16(bytes[0] << 8 | bytes[1]);
}

// The operation code; none for a frame shorter than the header.
inline std::optional<quint16> opcodeOf(FrameBytes frame)
{
    return bigEndian16At(frame, Opcode.offset);
}

// The one test for a card frame: a whole header, the ARP ethertype and a code
// of the card's range. The hardware type is not looked at.
inline bool isCardFrame(FrameBytes frame)
{
    const std::optional<quint16> opcode = opcodeOf(frame);
    return opcode && (*opcode >> 8) == CardOpcodeHigh && bigEndian16At(frame, EtherType.offset) == ArpEtherType;
}

// Writes the header into the first HeaderSize bytes of frame.
inline void writeHeader(QByteArray &frame, const MacBytes &destination, const MacBytes &source, quint16 opcode)
{
    Q_ASSERT(frame.size() >= HeaderSize);
    putBytes(frame, DestinationMac.offset, destination);
    putBytes(frame, SourceMac.offset, source);
    putBytes(frame, EtherType.offset, bigEndian16(ArpEtherType));
    putBytes(frame, HardwareType.offset, bigEndian16(EthernetHardware));
    putBytes(frame, Opcode.offset, bigEndian16(opcode));
}

} // namespace FrameLayout
