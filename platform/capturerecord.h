#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

// The capture record, the unit of a receive batch. Every capture backend
// writes it, the raw worker reads it: a 20-byte header (timestamp seconds and
// microseconds, captured length, length on the wire, header length; all
// little-endian, the header length 16-bit), the captured bytes of the frame,
// and zero padding so that the next record starts on a multiple of 4.
namespace CaptureRecord {

constexpr int HeaderSize = 20;
constexpr int SecondsOffset = 0;
constexpr int MicrosecondsOffset = 4;
constexpr int CapturedLengthOffset = 8;
constexpr int WireLengthOffset = 12;
constexpr int HeaderLengthOffset = 16;
// A header must reach at least to the end of its header-length field.
constexpr int MinimumHeaderSize = HeaderLengthOffset + 2;

// The size of a record with capturedLength bytes of frame, padding included.
constexpr std::uint32_t size(std::uint32_t capturedLength)
{
    return (std::uint32_t(HeaderSize) + capturedLength + 3u) & ~3u;
}

// Writes one record at record, which has room for size(capturedLength): the
// header, capturedLength bytes of frame, the padding. Returns its size.
std::uint32_t write(std::uint8_t *record, const std::uint8_t *frame, std::uint32_t capturedLength,
                    std::uint32_t wireLength, std::uint32_t seconds = 0, std::uint32_t microseconds = 0);

// Appends one record of frame, cut to capturedLength, without a timestamp.
void append(QByteArray &batch, const QByteArray &frame, std::uint32_t capturedLength);

// Walks a batch and calls visitor(frame, capturedLength) for each record in
// order. A record whose header or frame runs past the batch ends the walk (the
// frame is cut to what the batch holds); so does a header length too small to
// hold the header's own fields. Returns the number of frames visited.
using FrameVisitor = std::function<void(const std::uint8_t *frame, std::uint32_t length)>;
int forEachFrame(const std::uint8_t *batch, std::uint32_t batchSize, const FrameVisitor &visitor);

} // namespace CaptureRecord
