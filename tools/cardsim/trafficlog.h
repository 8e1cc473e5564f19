#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QString>

// What the cards received, one line per datagram or frame, so that a test can
// check the exact bytes a program sent:
//   udp <dst-ip> <src-ip>:<src-port> <lowercase hex of the datagram>
//   raw <dst-mac> <src-mac> <lowercase hex of the whole Ethernet frame>
// Lines go to the dump file (flushed at once) and, when verbose, to stderr.
class TrafficLog
{
public:
    // Appends to path; an empty path writes no file.
    bool open(const QString &path, QString *error);
    void setVerbose(bool on) { verbose = on; }

    void recordUdp(const QHostAddress &destination, const QHostAddress &source, quint16 sourcePort,
                   const QByteArray &datagram);

    void recordRaw(const QByteArray &frame);

    // A frame too short to hold both addresses gives "-" for them.
    static QByteArray rawLine(const QByteArray &frame);
    static QByteArray udpLine(const QHostAddress &destination, const QHostAddress &source, quint16 sourcePort,
                              const QByteArray &datagram);

private:
    void write(const QByteArray &line);

    QFile file;
    bool verbose = false;
};
