#pragma once

#include "protocol/framecodec.h"
#include "protocol/framelayout.h"
#include "protocol/recarp.h"

#include <QString>

// One simulated card: its identity, its current network settings and the
// settings it started with, which a restore brings back.
class CardState
{
public:
    static constexpr quint8 ModeDhcp = FrameLayout::ModeDhcp;
    static constexpr quint8 ModeFixed = FrameLayout::ModeFixed;
    static constexpr int VersionSize = FrameLayout::SearchRecord::HardwareVersion.size;
    static constexpr int ShortSerialSize = FrameLayout::SearchRecord::SerialNo.size;
    static constexpr int LongSerialSize = FrameLayout::SearchRecord::LongSerialNo.size;

    FrameCodec::MacBytes mac{};
    FrameCodec::Ipv4Bytes ip{};
    FrameCodec::Ipv4Bytes mask{};
    FrameCodec::Ipv4Bytes gateway{};
    quint8 addressMode = ModeFixed;
    // 1: the serial number lives in the long field; otherwise in the short one.
    quint8 serialKind = 1;
    QString shortSerial;
    QString longSerial;
    QString hardwareVersion;
    QString softVersion;
    quint16 webPort = 80;
    // The cloud-platform serial number its web server hands out.
    QString cloudSerial;
    // False for cards that leave address, mask, gateway and web port out of
    // their search reply and tell them only when asked for their device IP.
    bool addressInSearchReply = true;
    // A card that hears restore, network, serial and MAC commands but neither
    // carries them out nor answers them, as a card that has hung its
    // configuration task does; it still answers searches.
    bool ignoresCommands = false;
    // False for a card that answers searches and commands but never the
    // check-online request or the device-IP query, the follow-ups to a search
    // reply of serial kind 0, as a card whose query task has hung does.
    bool answersFollowUps = true;
    // A card that answers nothing at all for now, as one switched off or
    // unplugged does.
    bool silent = false;

    FrameCodec::Ipv4Bytes initialIp{};
    FrameCodec::Ipv4Bytes initialMask{};
    FrameCodec::Ipv4Bytes initialGateway{};
    quint8 initialAddressMode = ModeFixed;

    // Takes the current network settings as the ones a restore returns to.
    void rememberInitialNetwork();
    void restoreInitialNetwork();

    // The serial number in the field serialKind selects; writing cuts it to
    // that field.
    QString serialText() const;
    void setSerialText(const QString &text);

    // The 0xEA02 record the card answers a search with; its destination is
    // the requester's MAC.
    recARP searchReply(const FrameCodec::MacBytes &requester = {}) const;

    quint32 ipValue() const { return ipv4Value(ip); }
    quint64 macValue() const { return macValue(mac); }

    static quint32 ipv4Value(const FrameCodec::Ipv4Bytes &octets);
    static FrameCodec::Ipv4Bytes ipv4Octets(quint32 value);
    static quint64 macValue(const FrameCodec::MacBytes &bytes);
    static FrameCodec::MacBytes macBytes(quint64 value);
};
