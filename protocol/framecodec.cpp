#include "protocol/framecodec.h"

#include <QStringList>

#include <algorithm>

namespace FrameCodec {

namespace {

constexpr MacBytes NoMac{};
constexpr MacBytes SearchDestination{0x01, 0x01, 0x01, 0x01, 0x01, 0x01};

void put(QByteArray &frame, int offset, const QByteArray &bytes)
{
    std::copy(bytes.cbegin(), bytes.cend(), frame.begin() + offset);
}

template <std::size_t N>
void put(QByteArray &frame, int offset, const std::array<std::uint8_t, N> &bytes)
{
    for (std::size_t i = 0; i < N; ++i)
        frame[offset + int(i)] = char(bytes[i]);
}

QByteArray request(int size, const MacBytes &destination, quint16 opcode)
{
    QByteArray frame(size, '\0');
    writeHeader(frame, destination, NoMac, opcode);
    return frame;
}

} // namespace

QByteArray macTextToBytes(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char('-'));
    // Digits pair up from the start of the text. (QByteArray::fromHex pairs
    // them from the end, which shifts every byte when one digit is missing.)
    QByteArray bytes;
    int high = -1;
    for (QChar c : digits.left(12)) {
        const char16_t u = c.unicode();
        const int value = (u >= u'0' && u <= u'9')   ? int(u - u'0')
                        : (u >= u'a' && u <= u'f') ? int(u - u'a') + 10
                        : (u >= u'A' && u <= u'F') ? int(u - u'A') + 10
                                                   : -1;
        if (value < 0)
            continue;   // not a hexadecimal digit: skipped
        if (high < 0) {
            high = value;
        } else {
            bytes.append(char(high << 4 | value));
            high = -1;
        }
    }
    return bytes;   // a lone last digit makes no byte
}

MacBytes macTextToField(const QString &text)
{
    const QByteArray bytes = macTextToBytes(text);
    MacBytes field{};
    for (int i = 0; i < int(field.size()) && i < bytes.size(); ++i)
        field[std::size_t(i)] = std::uint8_t(bytes[i]);
    return field;
}

Ipv4Bytes ipv4TextToBytes(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    Ipv4Bytes octets{};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok, 10);
        octets[std::size_t(i)] = ok ? std::uint8_t(value & 0xff) : 0;
    }
    return octets;
}

QByteArray fixedTextField(const QString &text, int size)
{
    QByteArray field = text.left(size).toLatin1();
    field.resize(size, '\0');
    return field;
}

std::optional<quint16> opcodeOf(const QByteArray &frame)
{
    if (frame.size() < HeaderSize)
        return std::nullopt;
    return quint16(std::uint8_t(frame[16]) << 8 | std::uint8_t(frame[17]));
}

void writeHeader(QByteArray &frame, const MacBytes &destination, const MacBytes &source, quint16 opcode)
{
    Q_ASSERT(frame.size() >= HeaderSize);
    put(frame, 0, destination);
    put(frame, 6, source);
    frame[12] = char(0x08);
    frame[13] = char(0x06);
    frame[14] = char(0x00);
    frame[15] = char(0x01);
    frame[16] = char(opcode >> 8);
    frame[17] = char(opcode & 0xff);
}

QByteArray buildSearchRequest()
{
    return request(SearchRequestSize, SearchDestination, SearchRequest);
}

QByteArray buildCheckOnlineRequest(const QString &cardMac)
{
    QByteArray frame = request(CheckOnlineRequestSize, macTextToField(cardMac), CheckOnlineRequest);
    frame[19] = char(0x01);
    return frame;
}

QByteArray buildRestoreRequest(const QString &cardMac)
{
    return request(RestoreRequestSize, macTextToField(cardMac), RestoreRequest);
}

QByteArray buildSetDeviceIpRequest(const DeviceInfo &info)
{
    // The datagram is addressed by the card's current IP, so no MAC here.
    // Field order on the wire: gateway, mode, address, mask.
    QByteArray frame = request(SetDeviceIpRequestSize, NoMac, SetDeviceIpRequest);
    put(frame, 64, ipv4TextToBytes(info.gateway));
    const char mode = info.addressFlag ? char(0xff) : char(0x55);
    put(frame, 68, QByteArray(4, mode));
    put(frame, 72, ipv4TextToBytes(info.ip));
    put(frame, 76, ipv4TextToBytes(info.mask));
    return frame;
}

QByteArray buildSetSerialNoRequest(const QString &cardMac, const QString &serialNo)
{
    QByteArray frame = request(SetSerialNoRequestSize, macTextToField(cardMac), SetSerialNoRequest);
    put(frame, 40, fixedTextField(serialNo, 64));
    return frame;
}

QByteArray buildSetMacRequest(const QString &cardMac, const QString &newMac)
{
    // The new MAC travels as its text, not as six bytes.
    QByteArray frame = request(SetMacRequestSize, macTextToField(cardMac), SetMacRequest);
    put(frame, 22, fixedTextField(newMac, 18));
    return frame;
}

} // namespace FrameCodec
