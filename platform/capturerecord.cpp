/*
 * Builds and walks receive batches in a byte layout that does not depend on the host's byte order.
 * append grows a batch and lets write fill the new tail; forEachFrame reads the same offsets back
 * and hands out pointers into the batch without copying.
 */
#include "platform/capturerecord.h"

#include <algorithm>
#include <cstring>

namespace CaptureRecord {

namespace {

void putLe32(std::uint8_t *p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(value >> (8 * i));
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

std::uint32_t write(std::uint8_t *record, const std::uint8_t *frame, std::uint32_t capturedLength,
                    std::uint32_t wireLength, std::uint32_t seconds, std::uint32_t microseconds)
{
    const std::uint32_t recordSize = size(capturedLength);
    // Clearing first supplies the zero padding and the bytes after the 16-bit header length: 61
    // captured bytes make a record of 84, the last 3 of them padding.
    std::memset(record, 0, recordSize);
    putLe32(record + SecondsOffset, seconds);
    putLe32(record + MicrosecondsOffset, microseconds);
    putLe32(record + CapturedLengthOffset, capturedLength);
    putLe32(record + WireLengthOffset, wireLength);
    record[HeaderLengthOffset] = std::uint8_t(HeaderSize);
    if (capturedLength != 0)
        std::memcpy(record + HeaderSize, frame, capturedLength);
    return recordSize;
}

void append(QByteArray &batch, const QByteArray &frame, std::uint32_t capturedLength)
{
    capturedLength = std::min<std::uint32_t>(capturedLength, std::uint32_t(frame.size()));
    const qsizetype at = batch.size();
    // Resized before data() is taken, since growing may move the storage.
    batch.resize(at + qsizetype(size(capturedLength)));
    write(reinterpret_cast<std::uint8_t *>(batch.data()) + at, reinterpret_cast<const std::uint8_t *>(frame.constData()),
          capturedLength, std::uint32_t(frame.size()));
}

int forEachFrame(const std::uint8_t *batch, std::uint32_t batchSize, const FrameVisitor &visitor)
{
    int visited = 0;
    std::uint64_t offset = 0;
    while (offset + MinimumHeaderSize <= batchSize) {
        const std::uint8_t *record = batch + offset;
        const std::uint32_t captured = readLe32(record + CapturedLengthOffset);
        const std::uint16_t headerLength = readLe16(record + HeaderLengthOffset);
        if (headerLength < MinimumHeaderSize || offset + headerLength > batchSize)
            break;
        // Cannot go below zero, because the check above ends the walk when the header runs past
        // the batch.
        const std::uint64_t available = batchSize - offset - headerLength;
        const std::uint32_t length = std::uint32_t(std::min<std::uint64_t>(captured, available));
        visitor(record + headerLength, length);
        ++visited;
        if (captured > available)
            break;
        // For a record at 0 with a 20-byte header and 61 captured bytes, (81 + 3) & ~3 gives 84.
        // The 64-bit sum cannot wrap, even with a captured length near 2^32.
        offset = (offset + headerLength + captured + 3) & ~std::uint64_t(3);
    }
    return visited;
}

} // namespace CaptureRecord
