#pragma once

#include <QByteArray>
#include <QString>

class ServiceControl;

// Installation of the packet-capture driver as the kernel service "npf": makes
// sure its registry entry exists and points at a driver file, and when the
// entry had to be created or changed, (re)starts the service. Silent: every
// failure only shows later in adapters that do not open.
void installPacketDriver(ServiceControl &services, const QString &applicationDir);

// The driver file shipped with the program: "<dir>\64\npf.sys" for a 32-bit
// process on a 64-bit system, "<dir>\32\npf.sys" otherwise ("/" turned "\").
QString packetDriverPath(const QString &applicationDir, bool wow64);

// The 168-byte self-relative security descriptor written under the service's
// "Security" key.
QByteArray packetDriverSecurityDescriptor();

// 0 when the service exists and is stopped, or was created; -1 otherwise.
int ensureDriverService(ServiceControl &services, const QString &name, const QByteArray &path);
// 0 when the service runs; -1 otherwise.
int startDriverService(ServiceControl &services, const QString &name, const QByteArray &path);
