#pragma once

#include "protocol/framelayout.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>

// A card's reply record, not an ARP packet: one search reply of a card, the
// first 230 bytes of the 0xEA02 frame exactly as they arrived. Multi-byte numbers are big-endian; texts are Latin-1, ended
// by the first NUL or the end of their field.
struct recARP
{
    static constexpr int Size = FrameLayout::SearchRecord::Size;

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
    bool isFixedAddress() const { return addressMode == FrameLayout::ModeFixed; }
};

static_assert(sizeof(recARP) == recARP::Size, "recARP must be exactly the 230 bytes of a search reply");
// The record is the reply's bytes: every member where the layout puts it.
#define NETKITE_RECARP_AT(member, field)                                                                    \
    static_assert(offsetof(recARP, member) == std::size_t(field.offset)                                      \
                  && sizeof(recARP::member) == std::size_t(field.size))
NETKITE_RECARP_AT(dstMac, FrameLayout::DestinationMac);
NETKITE_RECARP_AT(mac, FrameLayout::SourceMac);
NETKITE_RECARP_AT(frameType, FrameLayout::EtherType);
NETKITE_RECARP_AT(hwType, FrameLayout::HardwareType);
NETKITE_RECARP_AT(opcode, FrameLayout::Opcode);
NETKITE_RECARP_AT(reservedA, FrameLayout::SearchRecord::ReservedA);
NETKITE_RECARP_AT(hardwareVersion, FrameLayout::SearchRecord::HardwareVersion);
NETKITE_RECARP_AT(softVersion, FrameLayout::SearchRecord::SoftVersion);
NETKITE_RECARP_AT(serialNo, FrameLayout::SearchRecord::SerialNo);
NETKITE_RECARP_AT(webPort, FrameLayout::SearchRecord::WebPort);
NETKITE_RECARP_AT(reservedWord, FrameLayout::SearchRecord::ReservedWord);
NETKITE_RECARP_AT(serialKind, FrameLayout::SearchRecord::SerialKind);
NETKITE_RECARP_AT(addressMode, FrameLayout::SearchRecord::AddressMode);
NETKITE_RECARP_AT(reservedB, FrameLayout::SearchRecord::ReservedB);
NETKITE_RECARP_AT(ip, FrameLayout::SearchRecord::Ip);
NETKITE_RECARP_AT(mask, FrameLayout::SearchRecord::Mask);
NETKITE_RECARP_AT(gateway, FrameLayout::SearchRecord::Gateway);
NETKITE_RECARP_AT(reservedC, FrameLayout::SearchRecord::ReservedC);
NETKITE_RECARP_AT(longSerialNo, FrameLayout::SearchRecord::LongSerialNo);
#undef NETKITE_RECARP_AT

Q_DECLARE_METATYPE(recARP)

// Registers "recARP" so that queued connections can carry it.
void registerRecArpMetaType();

// Helpers shared by the record texts (the address texts are AddressText's).
QString macBytesToText(const std::uint8_t *mac);
QString ipv4BytesToText(const std::uint8_t *octets);
QString fixedFieldToText(const std::uint8_t *field, int size);
