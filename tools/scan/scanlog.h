#pragma once

#include "session/changelogentry.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

// netkite-scan log: the change log's commands, oldest first, as aligned lines
// (time, MAC, what, before -> after, result) or one JSON object a line (the
// sent line's fields with the result's).
namespace ScanLog {

QString table(const QList<ChangeLogEntry> &entries);
QByteArray json(const QList<ChangeLogEntry> &entries);

// A before or after value in one short text: "DHCP", "10.0.0.5/255.255.255.0
// via 10.0.0.1", a serial number or MAC as it is; "-" for none.
QString valueText(const QJsonValue &value);

} // namespace ScanLog
