#include "protocol/recarp.h"

#include "protocol/addresstext.h"

#include <QList>

#include <algorithm>
#include <cstring>

recARP::recARP()
{
    // Overwriting the object as raw bytes works only while its members are plain bytes; a QString
    // member or a virtual function would be corrupted.
    std::memset(static_cast<void *>(this), 0, sizeof(recARP));
}

recARP::recARP(const char *bytes, std::size_t length)
    : recARP()
{
    // A null pointer leaves the all-zero record; bytes past 230 are dropped.
    if (bytes != nullptr)
        std::memcpy(static_cast<void *>(this), bytes, std::min<std::size_t>(length, sizeof(recARP)));
}

recARP::recARP(const QByteArray &bytes)
    : recARP(bytes.constData(), static_cast<std::size_t>(bytes.size()))
{
}

QByteArray recARP::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(bytes()), Size);
}

QString macBytesToText(const std::uint8_t *mac)
{
    return AddressText::macText(mac);
}

QString ipv4BytesToText(const std::uint8_t *octets)
{
    return AddressText::ipv4Text(octets);
}

QString fixedFieldToText(const std::uint8_t *field, int size)
{
    // The search stops at the field's end, so a 16-byte version without a NUL gives 16 characters
    // and never runs into the next field.
    const auto *end = static_cast<const std::uint8_t *>(std::memchr(field, 0, std::size_t(size)));
    const int length = end ? int(end - field) : size;
    return QString::fromLatin1(reinterpret_cast<const char *>(field), length);
}

QString recARP::macText() const { return macBytesToText(mac); }
QString recARP::ipText() const { return ipv4BytesToText(ip); }
QString recARP::maskText() const { return ipv4BytesToText(mask); }
QString recARP::gatewayText() const { return ipv4BytesToText(gateway); }
QString recARP::hardwareVersionText() const { return fixedFieldToText(hardwareVersion, sizeof hardwareVersion); }
QString recARP::softVersionText() const { return fixedFieldToText(softVersion, sizeof softVersion); }

QString recARP::serialText() const
{
    return serialKind == 1 ? fixedFieldToText(longSerialNo, sizeof longSerialNo)
                           : fixedFieldToText(serialNo, sizeof serialNo);
}

// High byte first: 1f 90 gives 0x1f90, port 8080.
quint16 recARP::webPortValue() const { return quint16(webPort[0] << 8 | webPort[1]); }
QString recARP::webPortText() const
{
    const quint16 port = webPortValue();
    return port == 0 ? QStringLiteral("-") : QString::number(port);
}

quint16 recARP::opcodeValue() const { return quint16(opcode[0] << 8 | opcode[1]); }

void registerRecArpMetaType()
{
    qRegisterMetaType<recARP>("recARP");
    qRegisterMetaType<QList<recARP>>("QList<recARP>");
}
