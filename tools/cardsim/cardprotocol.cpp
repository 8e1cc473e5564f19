#include "tools/cardsim/cardprotocol.h"

#include <algorithm>

namespace CardProtocol {

namespace {

constexpr FrameCodec::MacBytes NoMac{};
constexpr FrameCodec::MacBytes SearchMac{0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
constexpr FrameCodec::MacBytes BroadcastMac{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// Offsets inside the requests.
constexpr int SetIpGateway = 64;
constexpr int SetIpMode = 68;
constexpr int SetIpAddress = 72;
constexpr int SetIpMask = 76;
constexpr int SerialField = 40;
constexpr int SerialFieldSize = 64;
constexpr int NewMacField = 22;
constexpr int NewMacFieldSize = 18;

// Offsets inside the device-IP reply: the set-network layout, then the web
// port and a reserved word, both little-endian as the card keeps them.
constexpr int DeviceIpGateway = 64;
constexpr int DeviceIpMode = 68;
constexpr int DeviceIpAddress = 72;
constexpr int DeviceIpMask = 76;
constexpr int DeviceIpWebPort = 80;

template <std::size_t N>
std::array<std::uint8_t, N> bytesAt(const QByteArray &frame, int offset)
{
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = std::uint8_t(frame[offset + int(i)]);
    return bytes;
}

QString textAt(const QByteArray &frame, int offset, int size)
{
    return fixedFieldToText(reinterpret_cast<const std::uint8_t *>(frame.constData()) + offset, size);
}

bool isProtocolFrame(const QByteArray &frame)
{
    return std::uint8_t(frame[12]) == 0x08 && std::uint8_t(frame[13]) == 0x06
        && std::uint8_t(frame[14]) == 0x00 && std::uint8_t(frame[15]) == 0x01;
}

// The reply to a serial write carries 0xEA1A, the MAC-write code; its empty
// text field never reads as a MAC, so two cards cannot answer each other on.
QByteArray shortReply(const CardState &card, const FrameCodec::MacBytes &requester, quint16 requestCode)
{
    QByteArray reply(ShortReplySize, '\0');
    FrameCodec::writeHeader(reply, requester, card.mac, quint16(requestCode + 1));
    return reply;
}

template <std::size_t N>
void putBytes(QByteArray &frame, int offset, const std::array<std::uint8_t, N> &bytes)
{
    for (std::size_t i = 0; i < N; ++i)
        frame[offset + int(i)] = char(bytes[i]);
}

QByteArray deviceIpReply(const CardState &card, const FrameCodec::MacBytes &requester)
{
    QByteArray reply(DeviceIpReplySize, '\0');
    FrameCodec::writeHeader(reply, requester, card.mac, FrameCodec::DeviceIpReply);
    putBytes(reply, DeviceIpGateway, card.gateway);
    for (int i = 0; i < 4; ++i)
        reply[DeviceIpMode + i] = char(card.addressMode);
    putBytes(reply, DeviceIpAddress, card.ip);
    putBytes(reply, DeviceIpMask, card.mask);
    reply[DeviceIpWebPort] = char(card.webPort & 0xff);
    reply[DeviceIpWebPort + 1] = char(card.webPort >> 8);
    return reply;
}

// Fixed: the request's gateway, address and mask. DHCP: no server is played,
// so the card keeps its current address as its lease. Other mode bytes are
// not a setting the card knows.
bool applyNetwork(CardState &card, const QByteArray &request)
{
    const auto mode = bytesAt<4>(request, SetIpMode);
    const auto all = [&mode](std::uint8_t value) {
        return std::all_of(mode.cbegin(), mode.cend(), [value](std::uint8_t b) { return b == value; });
    };
    if (all(CardState::ModeFixed)) {
        card.gateway = bytesAt<4>(request, SetIpGateway);
        card.ip = bytesAt<4>(request, SetIpAddress);
        card.mask = bytesAt<4>(request, SetIpMask);
        card.addressMode = CardState::ModeFixed;
        return true;
    }
    if (all(CardState::ModeDhcp)) {
        card.addressMode = CardState::ModeDhcp;
        return true;
    }
    return false;
}

// The new MAC travels as text; only a text that reads as six bytes is taken.
bool applyMac(CardState &card, const QByteArray &request)
{
    const QByteArray bytes = FrameCodec::macTextToBytes(textAt(request, NewMacField, NewMacFieldSize));
    if (bytes.size() != int(card.mac.size()))
        return false;
    std::copy(bytes.cbegin(), bytes.cend(), card.mac.begin());
    return true;
}

} // namespace

int requestSizeNeeded(quint16 opcode, Carrier carrier)
{
    switch (opcode) {
    case FrameCodec::SearchRequest:
    case FrameCodec::CheckOnlineRequest:
    case FrameCodec::RestoreRequest:
        return FrameCodec::HeaderSize;
    case FrameCodec::DeviceIpQuery:
        return carrier == Carrier::Raw ? FrameCodec::HeaderSize : 0;
    case FrameCodec::SetDeviceIpRequest:
        return SetIpMask + 4;
    case FrameCodec::SetSerialNoRequest:
        return SerialField + SerialFieldSize;
    case FrameCodec::SetMacRequest:
        return NewMacField + NewMacFieldSize;
    default:
        return 0;
    }
}

bool isAddressedTo(const CardState &card, quint16 opcode, const FrameCodec::MacBytes &destination, Carrier carrier)
{
    // On the wire the card's interface takes only frames for its own MAC and
    // broadcasts, and a broadcast command would reach every card at once.
    if (carrier == Carrier::Raw)
        return opcode == FrameCodec::SearchRequest ? destination == BroadcastMac : destination == card.mac;
    switch (opcode) {
    case FrameCodec::SearchRequest:
        return destination == SearchMac || destination == BroadcastMac;
    case FrameCodec::SetDeviceIpRequest:
        // Over UDP the card's IP address picks it, and the MAC is left zero.
        return destination == NoMac || destination == card.mac;
    default:
        return destination == card.mac || destination == BroadcastMac;
    }
}

std::optional<QByteArray> handleRequest(CardState &card, const QByteArray &request, Carrier carrier)
{
    const std::optional<quint16> opcode = FrameCodec::opcodeOf(request);
    if (!opcode || !isProtocolFrame(request))
        return std::nullopt;
    const int needed = requestSizeNeeded(*opcode, carrier);
    if (needed == 0 || request.size() < needed)
        return std::nullopt;
    if (!isAddressedTo(card, *opcode, bytesAt<6>(request, 0), carrier))
        return std::nullopt;

    const auto requester = bytesAt<6>(request, 6);
    switch (*opcode) {
    case FrameCodec::SearchRequest:
        return card.searchReply(requester).toByteArray();
    case FrameCodec::CheckOnlineRequest:
        break;
    case FrameCodec::DeviceIpQuery:
        return deviceIpReply(card, requester);
    case FrameCodec::SetDeviceIpRequest:
        if (!applyNetwork(card, request))
            return std::nullopt;
        break;
    case FrameCodec::RestoreRequest:
        card.restoreInitialNetwork();
        break;
    case FrameCodec::SetSerialNoRequest:
        card.setSerialText(textAt(request, SerialField, SerialFieldSize));
        break;
    case FrameCodec::SetMacRequest:
        if (!applyMac(card, request))
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    return shortReply(card, requester, *opcode);
}

} // namespace CardProtocol
