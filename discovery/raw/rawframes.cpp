#include "discovery/raw/rawframes.h"

#include "platform/packetdriver.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace RawFrames {

namespace {

constexpr int MinimumCaptureHeader = 18; // up to the header-length field

QByteArray frame(int size, const MacBytes &destination, const MacBytes &source, quint16 opcode)
{
    QByteArray bytes(size, '\0');
    FrameCodec::writeHeader(bytes, destination, source, opcode);
    return bytes;
}

template <std::size_t N>
void put(QByteArray &bytes, int offset, const std::array<std::uint8_t, N> &values)
{
    for (std::size_t i = 0; i < N; ++i)
        bytes[offset + int(i)] = char(values[i]);
}

// One byte per character; a character above 255 is written as 0.
void putChars(QByteArray &bytes, int offset, const QString &text, int maxLength)
{
    const int n = std::min(int(text.size()), maxLength);
    for (int i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        bytes[offset + i] = c > 0xff ? '\0' : char(c);
    }
}

std::uint32_t readLe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t readLe16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

} // namespace

std::optional<MacBytes> macFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() < 6)
        return std::nullopt;
    MacBytes mac{};
    for (int i = 0; i < 6; ++i)
        mac[std::size_t(i)] = std::uint8_t(parts.at(i).toUInt(nullptr, 16) & 0xff);
    return mac;
}

std::optional<Ipv4Bytes> ipv4FromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 4)
        return std::nullopt;
    Ipv4Bytes octets{};
    for (int i = 0; i < 4; ++i)
        octets[std::size_t(i)] = std::uint8_t(parts.at(i).toInt(nullptr, 10) & 0xff);
    return octets;
}

QByteArray buildSearch(const MacBytes &source)
{
    return frame(SearchSize, Broadcast, source, FrameCodec::SearchRequest);
}

QByteArray buildCheckOnline(const MacBytes &card, const MacBytes &source)
{
    return frame(CheckOnlineSize, card, source, FrameCodec::CheckOnlineRequest);
}

QByteArray buildDeviceIpQuery(const MacBytes &card, const MacBytes &source)
{
    return frame(DeviceIpQuerySize, card, source, FrameCodec::DeviceIpQuery);
}

QByteArray buildRestore(const MacBytes &card, const MacBytes &source)
{
    return frame(RestoreSize, card, source, FrameCodec::RestoreRequest);
}

QByteArray buildSetSerialOrMac(quint16 opcode, const MacBytes &card, const MacBytes &source, const QString &newMac,
                               const QString &newSerialNo)
{
    QByteArray bytes = frame(SetSerialOrMacSize, card, source, opcode);
    if (newMac.size() == 17)
        putChars(bytes, 22, newMac, 17);
    putChars(bytes, 40, newSerialNo, 64);
    return bytes;
}

QByteArray buildSetNetwork(bool fixedAddress, const Ipv4Bytes &ip, const Ipv4Bytes &mask, const Ipv4Bytes &gateway,
                           const MacBytes &card, const MacBytes &source)
{
    QByteArray bytes = frame(SetNetworkSize, card, source, FrameCodec::SetDeviceIpRequest);
    if (fixedAddress) {
        put(bytes, 64, gateway);
        put(bytes, 68, Ipv4Bytes{0xff, 0xff, 0xff, 0xff});
        put(bytes, 72, ip);
        put(bytes, 76, mask);
    } else {
        put(bytes, 68, Ipv4Bytes{0x55, 0x55, 0x55, 0x55});
    }
    return bytes;
}

bool isFrame(const std::uint8_t *frame, std::uint32_t length, quint16 opcode)
{
    return length >= 18 && frame[12] == 0x08 && frame[13] == 0x06 && frame[16] == (opcode >> 8)
        && frame[17] == (opcode & 0xff);
}

std::optional<recARP> searchReply(const std::uint8_t *frame, std::uint32_t length)
{
    if (!isFrame(frame, length, FrameCodec::SearchReply))
        return std::nullopt;
    return recARP(reinterpret_cast<const char *>(frame), length);
}

void applyDeviceIpReply(recARP &record, const std::uint8_t *frame, std::uint32_t length)
{
    std::uint8_t reply[84] = {};
    std::memcpy(reply, frame, std::min<std::uint32_t>(length, sizeof reply));
    std::memcpy(record.gateway, reply + 64, 4);
    std::memcpy(record.ip, reply + 72, 4);
    std::memcpy(record.mask, reply + 76, 4);
    record.webPort[0] = reply[81];
    record.webPort[1] = reply[80];
    record.reservedWord[0] = reply[83];
    record.reservedWord[1] = reply[82];
}

int forEachCapturedFrame(const std::uint8_t *batch, std::uint32_t batchSize, const FrameVisitor &visitor)
{
    int visited = 0;
    std::uint64_t offset = 0;
    while (offset + MinimumCaptureHeader <= batchSize) {
        const std::uint8_t *record = batch + offset;
        const std::uint32_t captured = readLe32(record + 8);
        const std::uint16_t headerLength = readLe16(record + 16);
        if (headerLength < MinimumCaptureHeader || offset + headerLength > batchSize)
            break;
        const std::uint64_t available = batchSize - offset - headerLength;
        const std::uint32_t length = std::uint32_t(std::min<std::uint64_t>(captured, available));
        visitor(record + headerLength, length);
        ++visited;
        if (captured > available)
            break;
        offset = (offset + headerLength + captured + 3) & ~std::uint64_t(3);
    }
    return visited;
}

void appendCaptureRecord(QByteArray &batch, const QByteArray &frame, std::uint32_t capturedLength)
{
    capturedLength = std::min<std::uint32_t>(capturedLength, std::uint32_t(frame.size()));
    QByteArray header(PacketDriver::CaptureHeaderSize, '\0');
    for (int i = 0; i < 4; ++i)
        header[8 + i] = char(capturedLength >> (8 * i));
    const std::uint32_t wireLength = std::uint32_t(frame.size());
    for (int i = 0; i < 4; ++i)
        header[12 + i] = char(wireLength >> (8 * i));
    header[16] = char(PacketDriver::CaptureHeaderSize);
    batch += header;
    batch += frame.left(int(capturedLength));
    while (batch.size() % 4 != 0)
        batch += '\0';
}

} // namespace RawFrames
