#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QString>

// What the cards received, one line per datagram, so that a test can check the
// exact bytes a program sent:
//   udp <dst-ip> <src-ip>:<src-port> <lowercase hex of the datagram>
// Lines go to the dump file (flushed at once) and, when verbose, to stderr.
class TrafficLog
{
public:
    // Appends to path; an empty path writes no file.
    bool open(const QString &path, QString *error);
    void setVerbose(bool on) { verbose = on; }

    void recordUdp(const QHostAddress &destination, const QHostAddress &source, quint16 sourcePort,
                   const QByteArray &datagram);

    static QByteArray udpLine(const QHostAddress &destination, const QHostAddress &source, quint16 sourcePort,
                              const QByteArray &datagram);

private:
    void write(const QByteArray &line);

    QFile file;
    bool verbose = false;
};
