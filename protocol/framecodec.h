#pragma once

#include "protocol/addresstext.h"
#include "protocol/deviceinfo.h"
#include "protocol/framelayout.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The card protocol's ARP-shaped frames: 6-byte destination and source MAC,
// 08 06, 00 01, a big-endian operation code 0xEAxx, then a fixed-size body.
// Pure functions: bytes in, bytes out.
namespace FrameCodec {

constexpr quint16 CardUdpPort = 30376;
using FrameLayout::HeaderSize;

using FrameLayout::OpCode;
using FrameLayout::SearchRequest;
using FrameLayout::SearchReply;
using FrameLayout::CheckOnlineRequest;
using FrameLayout::CheckOnlineReply;
using FrameLayout::DeviceIpQuery;
using FrameLayout::DeviceIpReply;
using FrameLayout::SetDeviceIpRequest;
using FrameLayout::SetDeviceIpReply;
using FrameLayout::RestoreRequest;
using FrameLayout::RestoreReply;
using FrameLayout::SetSerialNoRequest;
using FrameLayout::SetMacRequest;

// The sizes the program pads its UDP requests to.
constexpr int SearchRequestSize = 42;
constexpr int CheckOnlineRequestSize = 42;
constexpr int RestoreRequestSize = 42;
constexpr int SetDeviceIpRequestSize = 128;
constexpr int SetSerialNoRequestSize = 114;
constexpr int SetMacRequestSize = 70;

using FrameLayout::MacBytes;
using FrameLayout::Ipv4Bytes;

// The text readers the UDP requests use (see AddressText for their rules).
inline QByteArray macTextToBytes(const QString &text) { return AddressText::macHexPairs(text); }
inline MacBytes macTextToField(const QString &text) { return AddressText::macHexPairsField(text); }
inline Ipv4Bytes ipv4TextToBytes(const QString &text) { return AddressText::ipv4Lenient(text); }
inline QByteArray fixedTextField(const QString &text, int size) { return AddressText::latin1Field(text, size); }

// The operation code of a frame; none for 17 bytes or fewer.
inline std::optional<quint16> opcodeOf(const QByteArray &frame) { return FrameLayout::opcodeOf(frame); }

// Writes the common header into the first 18 bytes of frame.
using FrameLayout::writeHeader;

QByteArray buildSearchRequest();
QByteArray buildCheckOnlineRequest(const QString &cardMac);
QByteArray buildRestoreRequest(const QString &cardMac);
// Only gateway, addressFlag (true: fixed address), ip and mask are used.
QByteArray buildSetDeviceIpRequest(const DeviceInfo &info);
QByteArray buildSetSerialNoRequest(const QString &cardMac, const QString &serialNo);
QByteArray buildSetMacRequest(const QString &cardMac, const QString &newMac);

} // namespace FrameCodec
