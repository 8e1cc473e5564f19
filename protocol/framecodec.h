#pragma once

#include "protocol/deviceinfo.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The card protocol's ARP-shaped frames: 6-byte destination and source MAC,
// 08 06, 00 01, a big-endian operation code 0xEAxx, then a fixed-size body.
// Pure functions: bytes in, bytes out.
namespace FrameCodec {

constexpr quint16 CardUdpPort = 30376;
constexpr int HeaderSize = 18;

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

constexpr int SearchRequestSize = 42;
constexpr int CheckOnlineRequestSize = 42;
constexpr int RestoreRequestSize = 42;
constexpr int SetDeviceIpRequestSize = 128;
constexpr int SetSerialNoRequestSize = 114;
constexpr int SetMacRequestSize = 70;

using MacBytes = std::array<std::uint8_t, 6>;
using Ipv4Bytes = std::array<std::uint8_t, 4>;

// "00-1a-2b-3c-4d-5e": "-" removed, the first 12 characters read as hex pairs,
// other characters skipped. A malformed text gives fewer than six bytes.
QByteArray macTextToBytes(const QString &text);
// The same, fitted into a 6-byte field (missing bytes zero).
MacBytes macTextToField(const QString &text);

// Dotted text to 4 octets: part i in decimal, 0 when missing or not a number,
// low 8 bits only ("300" gives 44, "-1" gives 0xFF).
Ipv4Bytes ipv4TextToBytes(const QString &text);

// Text cut to size, or padded with NUL to it, as Latin-1.
QByteArray fixedTextField(const QString &text, int size);

// The operation code of a frame; none for 17 bytes or fewer.
std::optional<quint16> opcodeOf(const QByteArray &frame);

// Writes the common header into the first 18 bytes of frame.
void writeHeader(QByteArray &frame, const MacBytes &destination, const MacBytes &source, quint16 opcode);

QByteArray buildSearchRequest();
QByteArray buildCheckOnlineRequest(const QString &cardMac);
QByteArray buildRestoreRequest(const QString &cardMac);
// Only gateway, addressFlag (true: fixed address), ip and mask are used.
QByteArray buildSetDeviceIpRequest(const DeviceInfo &info);
QByteArray buildSetSerialNoRequest(const QString &cardMac, const QString &serialNo);
QByteArray buildSetMacRequest(const QString &cardMac, const QString &newMac);

} // namespace FrameCodec
