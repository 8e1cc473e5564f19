#include "tools/cardsim/cardprotocol.h"

#include "protocol/addresstext.h"

#include <algorithm>

namespace CardProtocol {

using namespace FrameLayout;

namespace {

// Zero when the request is too short; handleRequest checks its length first.
template <std::size_t N>
std::array<std::uint8_t, N> bytesAt(const QByteArray &frame, int offset)
{
    std::array<std::uint8_t, N> bytes{};
    getBytes(frame, offset, bytes);
    return bytes;
}

QString textAt(const QByteArray &frame, Field field)
{
    QByteArray text(field.size, '\0');
    getBytes(frame, field.offset, reinterpret_cast<std::uint8_t *>(text.data()), std::size_t(field.size));
    return fixedFieldToText(reinterpret_cast<const std::uint8_t *>(text.constData()), field.size);
}

// The card, unlike the program, also wants the Ethernet hardware type.
bool isRequestFrame(const QByteArray &frame)
{
    return isCardFrame(frame) && bigEndian16At(frame, HardwareType.offset) == EthernetHardware;
}

// The reply to a serial write carries 0xEA1A, the MAC-write code; its empty
// text field never reads as a MAC, so two cards cannot answer each other on.
QByteArray shortReply(const CardState &card, const MacBytes &requester, quint16 requestCode)
{
    QByteArray reply(ShortReplySize, '\0');
    writeHeader(reply, requester, card.mac, quint16(requestCode + 1));
    return reply;
}

// The set-network block, then the web port and a reserved word, both
// little-endian as the card keeps them.
QByteArray deviceIpReply(const CardState &card, const MacBytes &requester)
{
    QByteArray reply(DeviceIpReplySize, '\0');
    writeHeader(reply, requester, card.mac, DeviceIpReply);
    putBytes(reply, Network::Gateway.offset, card.gateway);
    putBytes(reply, Network::Mode.offset, QByteArray(Network::Mode.size, char(card.addressMode)));
    putBytes(reply, Network::Address.offset, card.ip);
    putBytes(reply, Network::Mask.offset, card.mask);
    putBytes(reply, Network::WebPort.offset, littleEndian16(card.webPort));
    return reply;
}

// Fixed: the request's gateway, address and mask. DHCP: no server is played,
// so the card keeps its current address as its lease. Other mode bytes are
// not a setting the card knows.
bool applyNetwork(CardState &card, const QByteArray &request)
{
    const auto mode = bytesAt<Network::Mode.size>(request, Network::Mode.offset);
    const auto all = [&mode](std::uint8_t value) {
        return std::all_of(mode.cbegin(), mode.cend(), [value](std::uint8_t b) { return b == value; });
    };
    if (all(CardState::ModeFixed)) {
        card.gateway = bytesAt<Network::Gateway.size>(request, Network::Gateway.offset);
        card.ip = bytesAt<Network::Address.size>(request, Network::Address.offset);
        card.mask = bytesAt<Network::Mask.size>(request, Network::Mask.offset);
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
    const QByteArray bytes = AddressText::macHexPairs(textAt(request, NewMacText));
    if (bytes.size() != int(card.mac.size()))
        return false;
    std::copy(bytes.cbegin(), bytes.cend(), card.mac.begin());
    return true;
}

} // namespace

int requestSizeNeeded(quint16 opcode, Carrier carrier)
{
    switch (opcode) {
    case SearchRequest:
    case CheckOnlineRequest:
    case RestoreRequest:
        return HeaderSize;
    case DeviceIpQuery:
        return carrier == Carrier::Raw ? HeaderSize : 0;
    case SetDeviceIpRequest:
        return Network::Mask.end();
    case SetSerialNoRequest:
        return SerialText.end();
    case SetMacRequest:
        return NewMacText.end();
    default:
        return 0;
    }
}

bool isAddressedTo(const CardState &card, quint16 opcode, const FrameLayout::MacBytes &destination, Carrier carrier)
{
    // On the wire the card's interface takes only frames for its own MAC and
    // broadcasts, and a broadcast command would reach every card at once.
    if (carrier == Carrier::Raw)
        return opcode == SearchRequest ? destination == Broadcast : destination == card.mac;
    switch (opcode) {
    case SearchRequest:
        return destination == SearchDestination || destination == Broadcast;
    case SetDeviceIpRequest:
        // Over UDP the card's IP address picks it, and the MAC is left zero.
        return destination == NoMac || destination == card.mac;
    default:
        return destination == card.mac || destination == Broadcast;
    }
}

std::optional<QByteArray> handleRequest(CardState &card, const QByteArray &request, Carrier carrier)
{
    const std::optional<quint16> opcode = opcodeOf(request);
    if (!opcode || !isRequestFrame(request))
        return std::nullopt;
    const int needed = requestSizeNeeded(*opcode, carrier);
    if (needed == 0 || request.size() < needed)
        return std::nullopt;
    if (!isAddressedTo(card, *opcode, bytesAt<DestinationMac.size>(request, DestinationMac.offset), carrier))
        return std::nullopt;

    const auto requester = bytesAt<SourceMac.size>(request, SourceMac.offset);
    const bool command = *opcode == SetDeviceIpRequest || *opcode == RestoreRequest
        || *opcode == SetSerialNoRequest || *opcode == SetMacRequest;
    if (command && card.ignoresCommands)
        return std::nullopt;
    if ((*opcode == CheckOnlineRequest || *opcode == DeviceIpQuery) && !card.answersFollowUps)
        return std::nullopt;
    switch (*opcode) {
    case SearchRequest:
        return card.searchReply(requester).toByteArray();
    case CheckOnlineRequest:
        break;
    case DeviceIpQuery:
        return deviceIpReply(card, requester);
    case SetDeviceIpRequest:
        if (!applyNetwork(card, request))
            return std::nullopt;
        break;
    case RestoreRequest:
        card.restoreInitialNetwork();
        break;
    case SetSerialNoRequest:
        card.setSerialText(textAt(request, SerialText));
        break;
    case SetMacRequest:
        if (!applyMac(card, request))
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    return shortReply(card, requester, *opcode);
}

} // namespace CardProtocol
