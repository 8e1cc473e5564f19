#pragma once

#include "protocol/framelayout.h"
#include "tools/cardsim/cardstate.h"

#include <QByteArray>

#include <optional>

// How a card answers one request frame of the card protocol, whatever carried
// it. Pure: the card's state and the request in, the changed state and the
// reply out. A request that is not for this card, too short for what the card
// reads of it, unknown, or that the card cannot carry out gets no reply and
// changes nothing.
namespace CardProtocol {

// What brought the request. Over UDP the datagram's destination address has
// already picked the card, so a zero MAC still reaches it; on the wire only
// the card's own MAC, or the broadcast address for a search, does. The
// device-IP query only ever arrives on the wire.
enum class Carrier { Udp, Raw };

// The reply frames other than the search reply: header and zero body.
using FrameLayout::ShortReplySize;
// The device-IP reply: the network settings in the set-network layout.
using FrameLayout::DeviceIpReplySize;

// The fewest bytes the card reads of a request with this code; 0 for a code
// the card does not answer on this carrier.
int requestSizeNeeded(quint16 opcode, Carrier carrier = Carrier::Udp);

// Whether the request's destination MAC addresses this card.
bool isAddressedTo(const CardState &card, quint16 opcode, const FrameCodec::MacBytes &destination,
                   Carrier carrier = Carrier::Udp);

// Applies the request to the card and returns its reply frame, or none.
std::optional<QByteArray> handleRequest(CardState &card, const QByteArray &request, Carrier carrier = Carrier::Udp);

} // namespace CardProtocol
