#pragma once

// A card's search reply built field by field, for the tests of the device
// table and the main window.

#include "protocol/recarp.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

struct CardRecord
{
    std::array<std::uint8_t, 6> mac{0x02, 0x4e, 0x4b, 0x00, 0x00, 0x01};
    std::array<std::uint8_t, 4> ip{10, 0, 0, 5};
    std::array<std::uint8_t, 4> mask{255, 0, 0, 0};
    std::array<std::uint8_t, 4> gateway{10, 0, 0, 1};
    QByteArray hardwareVersion = "HW1.0";
    QByteArray softVersion = "V1.0.0";
    QByteArray serialNo = "SN000001";
    QByteArray longSerialNo = "LONG-SN-000001";
    std::uint8_t serialKind = 1;
    std::uint8_t addressMode = 0xff;
    quint16 webPort = 80;
    std::array<std::uint8_t, 6> destination{};

    // Card number n: MAC 02-4e-4b-00-hh-ll, address 10.0.hh.ll, serial
    // numbers counting with it.
    static CardRecord numbered(int n)
    {
        CardRecord card;
        card.mac[4] = std::uint8_t(n >> 8);
        card.mac[5] = std::uint8_t(n);
        card.ip = {10, 0, std::uint8_t(n >> 8), std::uint8_t(n)};
        const QByteArray digits = QByteArray::number(n).rightJustified(6, '0');
        card.serialNo = "SN" + digits;
        card.longSerialNo = "LONG-SN-" + digits;
        return card;
    }

    QString macText() const { return macBytesToText(mac.data()); }

    recARP record() const
    {
        recARP r;
        std::memcpy(r.dstMac, destination.data(), 6);
        std::memcpy(r.mac, mac.data(), 6);
        r.frameType[0] = 0x08;
        r.frameType[1] = 0x06;
        r.hwType[1] = 0x01;
        r.opcode[0] = 0xea;
        r.opcode[1] = 0x02;
        copyField(r.hardwareVersion, sizeof r.hardwareVersion, hardwareVersion);
        copyField(r.softVersion, sizeof r.softVersion, softVersion);
        copyField(r.serialNo, sizeof r.serialNo, serialNo);
        copyField(r.longSerialNo, sizeof r.longSerialNo, longSerialNo);
        r.webPort[0] = std::uint8_t(webPort >> 8);
        r.webPort[1] = std::uint8_t(webPort);
        r.serialKind = serialKind;
        r.addressMode = addressMode;
        std::memcpy(r.ip, ip.data(), 4);
        std::memcpy(r.mask, mask.data(), 4);
        std::memcpy(r.gateway, gateway.data(), 4);
        return r;
    }

private:
    // As many bytes as fit; a text that fills the field has no zero byte.
    static void copyField(std::uint8_t *field, std::size_t size, const QByteArray &text)
    {
        std::memcpy(field, text.constData(), std::min(size, std::size_t(text.size())));
    }
};
