#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace FuzzInput {

// The input as bytes; a deep copy, so that the code under test owns it.
inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as text, read as UTF-8 (invalid sequences become U+FFFD).
inline QString text(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as Latin-1 text: every byte one character, so that any character
// up to U+00FF is reachable.
inline QString latin1(const std::uint8_t *data, std::size_t size)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Several inputs in one: records of a tag byte, a 16-bit little-endian length
// and that many bytes. The last record takes what is left when the input ends
// first; fewer than three bytes left end the walk.
template <typename Visitor>
void forEachRecord(const std::uint8_t *data, std::size_t size, Visitor visit)
{
    std::size_t offset = 0;
    while (size - offset >= 3) {
        const std::uint8_t tag = data[offset];
        const std::size_t length = std::size_t(data[offset + 1]) | std::size_t(data[offset + 2]) << 8;
        offset += 3;
        const std::size_t n = std::min(length, size - offset);
        visit(tag, data + offset, n);
        offset += n;
    }
}

// Appends one record in the layout forEachRecord reads; the seed corpora are
// written with it. At most 65535 bytes of payload are kept.
inline void appendRecord(QByteArray &input, std::uint8_t tag, const QByteArray &payload)
{
    const QByteArray kept = payload.left(0xffff);
    input += char(tag);
    input += char(kept.size() & 0xff);
    input += char(kept.size() >> 8);
    input += kept;
}

} // namespace FuzzInput
