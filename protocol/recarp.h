#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>

// One search reply of a card: the first 230 bytes of the 0xEA02 frame exactly
// as they arrived. Multi-byte numbers are big-endian; texts are Latin-1, ended
// by the first NUL or the end of their field.
struct recARP
{
    static constexpr int Size = 230;

    std::uint8_t dstMac[6];
    std::uint8_t mac[6];
    std::uint8_t frameType[2];
    std::uint8_t hwType[2];
    std::uint8_t opcode[2];
    std::uint8_t reservedA[34];
    std::uint8_t hardwareVersion[16];
    std::uint8_t softVersion[16];
    std::uint8_t serialNo[20];
    std::uint8_t webPort[2];
    std::uint8_t reservedWord[2];
    std::uint8_t serialKind;
    std::uint8_t addressMode;
    std::uint8_t reservedB[4];
    std::uint8_t ip[4];
    std::uint8_t mask[4];
    std::uint8_t gateway[4];
    std::uint8_t reservedC[40];
    std::uint8_t longSerialNo[64];

    recARP();
    // Copies the first 230 bytes; a shorter input leaves the rest zero.
    recARP(const char *bytes, std::size_t length);
    explicit recARP(const QByteArray &bytes);

    QByteArray toByteArray() const;
    const std::uint8_t *bytes() const { return dstMac; }

    // The texts under which the rest of the program shows and compares a card.
    QString macText() const;
    QString ipText() const;
    QString maskText() const;
    QString gatewayText() const;
    QString hardwareVersionText() const;
    QString softVersionText() const;
    // Long form when serialKind is 1, short form otherwise.
    QString serialText() const;
    quint16 webPortValue() const;
    // The port in decimal; 0 (no web page) shows as "-".
    QString webPortText() const;
    quint16 opcodeValue() const;
    bool isFixedAddress() const { return addressMode == 0xff; }
};

static_assert(sizeof(recARP) == recARP::Size, "recARP must be exactly the 230 bytes of a search reply");
static_assert(offsetof(recARP, hardwareVersion) == 52);
static_assert(offsetof(recARP, serialNo) == 84);
static_assert(offsetof(recARP, webPort) == 104);
static_assert(offsetof(recARP, serialKind) == 108);
static_assert(offsetof(recARP, ip) == 114);
static_assert(offsetof(recARP, gateway) == 122);
static_assert(offsetof(recARP, longSerialNo) == 166);

Q_DECLARE_METATYPE(recARP)

// Registers "recARP" so that queued connections can carry it.
void registerRecArpMetaType();

// Helpers shared by the record texts.
QString macBytesToText(const std::uint8_t *mac);
QString ipv4BytesToText(const std::uint8_t *octets);
QString fixedFieldToText(const std::uint8_t *field, int size);
