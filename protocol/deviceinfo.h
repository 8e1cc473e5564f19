#pragma once

#include <QMetaType>
#include <QString>

// The search that reported a card. Kept as plain numbers in records; these
// are their names.
enum ReportSource : qint32 { SourceNone = 0, SourceRaw = 1, SourceUdp = 2 };

// One card's parameters as text: a snapshot of a card as listed, or the new
// network settings handed to the set-IP command.
//
// addressFlag reads by direction: in a card's snapshot it is true when the card
// reports DHCP; in requested settings it is true when a fixed address is asked.
struct DeviceInfo
{
    QString mac;
    QString serialNo;
    bool addressFlag = false;
    QString ip;
    QString mask;
    QString gateway;
    QString hardwareVersion;
    QString softVersion;
    quint32 webPort = 0;
    qint32 source = SourceNone;   // a ReportSource
    qint32 serialKind = 0;

    bool operator==(const DeviceInfo &other) const;
    bool operator!=(const DeviceInfo &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(DeviceInfo)

void registerDeviceInfoMetaType();
