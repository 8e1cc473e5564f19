#pragma once

#include "platform/capturerecord.h"
#include "protocol/addresstext.h"
#include "protocol/framecodec.h"
#include "protocol/framelayout.h"
#include "protocol/recarp.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The card protocol's frames as they go on the wire of an adapter: broadcast
// or addressed to the card's MAC, with the adapter's own MAC as source. Pure
// functions; every read is bounded by the length it is given.
namespace RawFrames {

using FrameLayout::MacBytes;
using FrameLayout::Ipv4Bytes;

constexpr int SearchSize = 42;
constexpr int CheckOnlineSize = 42;
constexpr int DeviceIpQuerySize = 110;
constexpr int RestoreSize = 38;
constexpr int SetSerialOrMacSize = 114;
constexpr int SetNetworkSize = 92;

using FrameLayout::Broadcast;

// The text readers the raw frames use (see AddressText for their rules).
inline std::optional<MacBytes> macFromText(const QString &text) { return AddressText::macSixParts(text); }
inline std::optional<Ipv4Bytes> ipv4FromText(const QString &text) { return AddressText::ipv4FourParts(text); }

QByteArray buildSearch(const MacBytes &source);
QByteArray buildCheckOnline(const MacBytes &card, const MacBytes &source);
QByteArray buildDeviceIpQuery(const MacBytes &card, const MacBytes &source);
QByteArray buildRestore(const MacBytes &card, const MacBytes &source);
// 0xEA19 and 0xEA1A carry both fields: the new MAC text (only when it has
// exactly 17 characters) and the serial number (at most 64 characters).
QByteArray buildSetSerialOrMac(quint16 opcode, const MacBytes &card, const MacBytes &source, const QString &newMac,
                               const QString &newSerialNo);
// Fixed: gateway, FF FF FF FF, address, mask at 64..79; DHCP: 55 55 55 55 at 68.
QByteArray buildSetNetwork(bool fixedAddress, const Ipv4Bytes &ip, const Ipv4Bytes &mask, const Ipv4Bytes &gateway,
                           const MacBytes &card, const MacBytes &source);

// An ARP probe for ip (sender address 0.0.0.0, so that no neighbour table
// learns anything from it), broadcast from source.
QByteArray buildArpProbe(const Ipv4Bytes &ip, const MacBytes &source);
// The MAC of a host that claims ip in this frame: an ARP reply or request
// whose sender address is ip. Nothing for any other frame.
std::optional<MacBytes> arpClaimOf(const std::uint8_t *frame, std::uint32_t length, const Ipv4Bytes &ip);
// The address an ARP reply or request claims, with the MAC of its sender
// (whose address may be 0.0.0.0: a probe claims nothing). Nothing for any
// other frame.
struct ArpClaim
{
    Ipv4Bytes ip{};
    MacBytes mac{};
};
std::optional<ArpClaim> arpClaimIn(const std::uint8_t *frame, std::uint32_t length);

// True when the frame is a card frame (FrameLayout::isCardFrame) with the given
// operation code.
bool isFrame(const std::uint8_t *frame, std::uint32_t length, quint16 opcode);

// The sender of a card frame with the given operation code: its source MAC.
// Nothing for any other frame.
std::optional<MacBytes> senderOf(const std::uint8_t *frame, std::uint32_t length, quint16 opcode);

// A search reply's record: its first 230 bytes, zero-filled when shorter.
std::optional<recARP> searchReply(const std::uint8_t *frame, std::uint32_t length);

// Fills a record from a device-IP reply: address, mask, gateway, and the two
// 16-bit values at 80..83 into webPort and reservedWord with their bytes
// exchanged (the card sends them little-endian). Missing bytes read as zero.
void applyDeviceIpReply(recARP &record, const std::uint8_t *frame, std::uint32_t length);

// Capture batches, in the record layout of CaptureRecord: the walk over a
// batch, and one record appended (for tests and tools that build batches).
using CaptureRecord::FrameVisitor;
inline int forEachCapturedFrame(const std::uint8_t *batch, std::uint32_t batchSize, const FrameVisitor &visitor)
{
    return CaptureRecord::forEachFrame(batch, batchSize, visitor);
}
inline void appendCaptureRecord(QByteArray &batch, const QByteArray &frame, std::uint32_t capturedLength)
{
    CaptureRecord::append(batch, frame, capturedLength);
}

} // namespace RawFrames
