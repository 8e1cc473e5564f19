#include "search_udp.h"

#include "framecodec.h"
#include "logcategories.h"

#include <QNetworkDatagram>
#include <QStringList>
#include <QUdpSocket>

#include <algorithm>

Search_Udp::Search_Udp(QObject *parent)
    : QObject(parent)
    , socket(new QUdpSocket(this))
{
    // Port 0: the system picks the local port, and the cards answer to it.
    const bool ok = socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0, QUdpSocket::ShareAddress);
    qCDebug(lcUdp) << "bind ret=" << ok;
    if (!ok)
        qCDebug(lcUdp) << socket->errorString();
    connect(socket, &QUdpSocket::readyRead, this, &Search_Udp::readPendingDatagrams);
}

Search_Udp::~Search_Udp() = default;

quint16 Search_Udp::localPort() const
{
    return socket->localPort();
}

std::optional<QHostAddress> Search_Udp::destinationAddress(const QString &text)
{
    // Four decimal parts of 0..255 and nothing else: the looser forms the
    // system resolver accepts ("10.1", "0x7f.1") are not card addresses.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const uint octet = part.toUInt();
        if (octet > 255)
            return std::nullopt;
        value = value << 8 | octet;
    }
    return QHostAddress(value);
}

QList<QHostAddress> Search_Udp::sweepAddresses(const NetworkSegmentList &segments)
{
    QList<QHostAddress> addresses;
    for (const NetworkSegment &segment : segments) {
        const QString &begin = segment.first;
        const QString &end = segment.second;
        const int dot = int(begin.lastIndexOf(QLatin1Char('.')));
        const QString prefix = begin.left(std::max(dot, 0));
        const int first = begin.mid(dot + 1).toInt();
        const int last = end.mid(int(end.lastIndexOf(QLatin1Char('.'))) + 1).toInt();
        // Only last octets 0..255 can form an address, so the walk is bounded
        // whatever numbers the texts hold.
        for (int i = std::max(first, 0); i < last && i <= 255; ++i) {
            if (auto address = destinationAddress(prefix + QLatin1Char('.') + QString::number(i)))
                addresses.append(*address);
        }
    }
    return addresses;
}

void Search_Udp::sendTo(const QHostAddress &address, const QByteArray &frame)
{
    socket->writeDatagram(frame, address, FrameCodec::CardUdpPort);
}

void Search_Udp::sendTo(const QString &desip, const QByteArray &frame)
{
    if (auto address = destinationAddress(desip))
        sendTo(*address, frame);
}

void Search_Udp::cmd_searchDevice()
{
    const QByteArray frame = FrameCodec::buildSearchRequest();
    Q_EMIT sigDebugLog(QStringLiteral("Search request"), frame);
    for (const QHostAddress &address : sweepAddresses(segments))
        sendTo(address, frame);
}

void Search_Udp::cmd_checkOnline(QString desip, QString desmac)
{
    const QByteArray frame = FrameCodec::buildCheckOnlineRequest(desmac);
    Q_EMIT sigDebugLog(QStringLiteral("CheckOnline"), frame);
    sendTo(desip, frame);
}

void Search_Udp::cmd_restore(QString desip, QString desmac)
{
    const QByteArray frame = FrameCodec::buildRestoreRequest(desmac);
    Q_EMIT sigDebugLog(QStringLiteral("Restore"), frame);
    sendTo(desip, frame);
}

void Search_Udp::cmd_setDeviceIp(QString desip, DeviceInfo info)
{
    const QByteArray frame = FrameCodec::buildSetDeviceIpRequest(info);
    Q_EMIT sigDebugLog(QStringLiteral("setDeviceIp"), frame);
    sendTo(desip, frame);
}

void Search_Udp::cmd_setDeviceMac(QString desip, QString desmac, QString newmac)
{
    const QByteArray frame = FrameCodec::buildSetMacRequest(desmac, newmac);
    Q_EMIT sigDebugLog(QStringLiteral("setDeviceMac"), frame);
    sendTo(desip, frame);
}

void Search_Udp::cmd_setSerialNo(QString desip, QString desmac, QString serialNo)
{
    QString macDigits = desmac;
    macDigits.remove(QLatin1Char('-'));
    qCDebug(lcUdp) << macDigits.left(12);
    const QByteArray frame = FrameCodec::buildSetSerialNoRequest(desmac, serialNo);
    qCDebug(lcUdp) << "udp frame:" << frame.toHex();
    Q_EMIT sigDebugLog(QStringLiteral("setSerialNo"), frame);
    sendTo(desip, frame);
}

void Search_Udp::readPendingDatagrams()
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const QByteArray data = datagram.data();
        if (!data.isEmpty())
            processTheDatagram(data);
    }
}

void Search_Udp::processTheDatagram(QByteArray data)
{
    const std::optional<quint16> opcode = FrameCodec::opcodeOf(data);
    if (!opcode)
        return;
    switch (*opcode) {
    case FrameCodec::SearchReply:
        Q_EMIT sigDebugLog(QStringLiteral("search_r"), data);
        // A reply shorter than the record leaves the missing bytes zero.
        Q_EMIT sigarp(recARP(data));
        break;
    case FrameCodec::CheckOnlineReply:
        Q_EMIT sigDebugLog(QStringLiteral("checkOnline_r"), data);
        break;
    case FrameCodec::DeviceIpReply:
        Q_EMIT sigDebugLog(QStringLiteral("searchDeviceIp_r"), data);
        break;
    case FrameCodec::SetDeviceIpReply:
        Q_EMIT sigDebugLog(QStringLiteral("setdeviceIp_r"), data);
        break;
    case FrameCodec::RestoreReply:
        Q_EMIT sigDebugLog(QStringLiteral("restore_r"), data);
        break;
    default:
        break;
    }
}
