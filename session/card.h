#pragma once

#include "protocol/cardcsv.h"
#include "protocol/recarp.h"
#include "session/reportpath.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// One listed card as typed values, kept with the last reply it sent (whose
// fields the outputs print as the card sent them).
struct Card
{
    // Devices whose MAC was never programmed often share one. Behind other
    // adapters, with other values, they are listed apart: the first under
    // its MAC, each further one with its number above the MAC's 48 bits.
    static constexpr int DeviceShift = 48;

    quint64 mac = 0;          // the six bytes, the first one highest
    quint64 key = 0;          // the list's key: the MAC and the device's number
    quint32 ip = 0;           // addresses in host order
    quint32 mask = 0;
    quint32 gateway = 0;
    bool dhcp = false;
    quint16 webPort = 0;      // 0: no web page
    QString serial;
    QString hardwareVersion;
    QString softVersion;
    quint8 serialKind = 0;    // 1: the long serial-number field
    QStringList paths;        // "UDP" first, then the adapters in the order they first reported it
    ReportPath lastReporter;
    qint64 lastSeenMs = 0;    // ms since the epoch
    bool quiet = false;       // every search that saw it has missed it for three cycles
    bool udpSilent = false;   // seen on raw, but no UDP reply in the last three UDP cycles
    // Where it answered the UDP search, while it still reports that address;
    // 0: not since it last reported another one (or never). A datagram to
    // any other address reaches whoever holds that one.
    quint32 udpAnswerIp = 0;
    bool addressShared = false;   // another listed card reports the same address
    // A host, a device with the MAC of no listed card, answers ARP for its
    // address (heard by the raw search).
    bool addressHeldByHost = false;
    bool macShared = false;       // another device answers with this MAC behind another adapter
    // Two devices with this MAC take turns answering behind the adapter it
    // was heard on last: a raw command reaches both.
    bool macSharedOnAdapter = false;
    recARP record;

    // Takes the typed values from a reply (not the paths, reporter or times).
    void setRecord(const recARP &reply);

    QString macText() const { return macText(mac); }
    QString ipText() const { return addressText(ip); }
    QDateTime lastSeen() const { return QDateTime::fromMSecsSinceEpoch(lastSeenMs); }
    bool seenOnRaw() const;
    // The adapters it was heard on, in the order of its paths.
    QStringList rawAdapters() const;
    CardCsv::Row csvRow() const { return {record, paths, lastSeen()}; }

    static quint64 macKey(const std::uint8_t *mac);
    // "02-4e-4b-00-00-01" in any case, read as the raw search reads a MAC
    // text; nothing with fewer than six parts.
    static std::optional<quint64> macKey(const QString &text);
    static QString macText(quint64 key);
    static quint32 addressValue(const std::uint8_t *octets);
    static QString addressText(quint32 address);
};
