#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// What the cards received, one line per datagram, frame or HTTP request, so that a test can
// check the exact bytes a program sent:
//   udp <dst-ip> <src-ip>:<src-port> <lowercase hex of the datagram>
//   raw <dst-mac> <src-mac> <lowercase hex of the whole Ethernet frame>
//   http <card-ip>:<port> <src-ip>:<src-port> <METHOD> <path[?query]>
//        <hex of the headers as "name: value\n" lines> <hex of the body>
// (an empty hex field reads "-").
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

    void recordHttp(const QByteArray &line);

    // A frame too short to hold both addresses gives "-" for them.
    static QByteArray rawLine(const QByteArray &frame);
    static QByteArray udpLine(const QHostAddress &destination, const QHostAddress &source, quint16 sourcePort,
                              const QByteArray &datagram);
    static QByteArray httpLine(const QHostAddress &card, quint16 port, const QHostAddress &source,
                               quint16 sourcePort, const QByteArray &method, const QByteArray &target,
                               const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body);

private:
    void write(const QByteArray &line);

    QFile file;
    bool verbose = false;
};
