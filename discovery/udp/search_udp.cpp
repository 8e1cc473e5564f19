#include "discovery/udp/search_udp.h"

#include "protocol/addresstext.h"
#include "protocol/framecodec.h"
#include "core/logcategories.h"
#include "platform/socketbuffers.h"

#include <QNetworkDatagram>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <memory>


Search_Udp::Search_Udp(QObject *parent)
    : QObject(parent)
    , socket(new QUdpSocket(this))
    , pumpTimer(new QTimer(this))
    , onLinkPacer(SendPacer::systemCapacity(), ResolutionHoldMs)
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    pacerClock = [started] { return started->elapsed(); };
    pumpTimer->setSingleShot(true);
    connect(pumpTimer, &QTimer::timeout, this, &Search_Udp::pump);
    // Port 0: the system picks the local port, and the cards answer to it.
    const bool ok = socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0, QUdpSocket::ShareAddress);
    qCDebug(lcUdp) << "bind ret=" << ok;
    if (!ok)
        qCDebug(lcUdp) << socket->errorString();
    // Replies come back while the sweep is still being sent, and faster than
    // this thread turns them into records; the socket holds the backlog. On
    // loopback each 230-byte search reply costs about 1.3 KB of receive
    // buffer, so the usual default of some 200 KB holds fewer than 170 of
    // them, and the replies of 10,000 cards need some 13 MB. Linux doubles
    // the figure asked for its bookkeeping: 8 MB gives 16 MB, room for a
    // whole sweep of 10,000 cards even if none were read in between.
    setSocketBuffers();
    qCDebug(lcUdp) << "receive buffer" << socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption)
                   << "send buffer" << socket->socketOption(QAbstractSocket::SendBufferSizeSocketOption);
    connect(socket, &QUdpSocket::readyRead, this, &Search_Udp::readPendingDatagrams);
}

Search_Udp::~Search_Udp() = default;

void Search_Udp::setSocketBuffers()
{
    // The program usually runs with the privilege to go beyond the system's
    // limits; without it the plain requests get what the limits allow.
    const SocketBuffers::Granted granted
        = SocketBuffers::forceSizes(socket->socketDescriptor(), ReceiveBufferBytes, SendBufferBytes);
    if (!granted.receive)
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBufferBytes);
    if (!granted.send)
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, SendBufferBytes);
}

int Search_Udp::pendingDatagrams() const
{
    return int(commands.size() + (sweeping ? sweepTargets.size() - sweepNext : 0));
}

quint16 Search_Udp::localPort() const
{
    return socket->localPort();
}

std::optional<QHostAddress> Search_Udp::destinationAddress(const QString &text)
{
    const std::optional<quint32> value = AddressText::ipv4Strict(text);
    if (!value)
        return std::nullopt;
    return QHostAddress(*value);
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

Search_Udp::SendResult Search_Udp::trySend(const QHostAddress &to, const QByteArray &frame)
{
    errno = 0;
    const qint64 written
        = datagramSend ? datagramSend(frame, to) : socket->writeDatagram(frame, to, FrameCodec::CardUdpPort);
    if (written == frame.size())
        return SendResult::Accepted;
    const int error = errno;
    // A full send buffer (EAGAIN, reported as a temporary error) or a
    // momentary lack of memory (ENOBUFS) passes; anything else will not.
    if ((!datagramSend && socket->error() == QAbstractSocket::TemporaryError) || error == ENOBUFS || error == EAGAIN)
        return SendResult::Refused;
    return SendResult::Failed;
}

void Search_Udp::sendTo(const QString &desip, const QByteArray &frame)
{
    const std::optional<QHostAddress> address = destinationAddress(desip);
    if (!address) {
        qCWarning(lcUdp) << "no request sent: the card's address" << desip << "is not an IPv4 address";
        return;
    }
    commands.append({*address, frame});
    pump();
}

void Search_Udp::cmd_searchDevice()
{
    const QByteArray frame = FrameCodec::buildSearchRequest();
    Q_EMIT sigDebugLog(QStringLiteral("Search request"), frame);
    // One sweep at a time; a search asked for meanwhile follows it.
    if (sweeping) {
        sweepRequested = true;
        return;
    }
    sweepFrame = frame;
    startSweep();
}

void Search_Udp::startSweep()
{
    sweepTargets = sweepAddresses(segments);
    sweepNext = 0;
    current = SweepStats();
    current.addresses = int(sweepTargets.size());
    sweeping = true;
    sweepClock.start();
    onLinkPacer.setNetworks(localNetworks());
    pump();
}

void Search_Udp::pump()
{
    // Replies read inside the slice reach other objects directly; a command
    // they send only joins the queue that this slice is working on.
    if (pumping)
        return;
    pumping = true;
    QElapsedTimer slice;
    slice.start();
    int sent = 0;
    int delayMs = 0;
    while (slice.elapsed() < SliceMs) {
        const bool command = !commands.isEmpty();
        if (!command && (!sweeping || sweepNext >= sweepTargets.size()))
            break;
        const Outgoing next = command ? commands.first() : Outgoing{sweepTargets.at(sweepNext), sweepFrame};
        const bool onLink = onLinkPacer.isOnLink(next.to);
        if (onLink) {
            const qint64 wait = onLinkPacer.waitBefore(pacerClock());
            if (wait > 0) {
                delayMs = int(wait);
                break;
            }
        }
        const SendResult result = trySend(next.to, next.frame);
        if (result == SendResult::Refused && !refusing) {
            refusing = true;
            giveUpAt.setRemainingTime(giveUpMs);
        }
        if (result == SendResult::Refused && !giveUpAt.hasExpired()) {
            if (!command)
                ++current.retries;
            delayMs = RetryDelayMs;
            break;
        }
        if (result == SendResult::Accepted) {
            refusing = false;
            if (onLink)
                onLinkPacer.recordOnLinkSend(pacerClock());
        }
        if (command) {
            if (result != SendResult::Accepted)
                qCWarning(lcUdp) << "request to" << next.to.toString() << "not sent:" << socket->errorString();
            commands.removeFirst();
        } else {
            ++(result == SendResult::Accepted ? current.accepted : current.dropped);
            ++sweepNext;
        }
        // A sweep of thousands of addresses draws thousands of replies while
        // it is being sent; reading them between blocks keeps the receive
        // buffer from overflowing before the event loop gets to it.
        if (++sent % SendsBetweenReads == 0)
            readPendingDatagrams();
    }
    if (sent > 0)
        readPendingDatagrams();
    if (sweeping)
        current.longestSliceMs = std::max(current.longestSliceMs, slice.elapsed());
    pumping = false;

    if (sweeping && sweepNext >= sweepTargets.size())
        finishSweep();
    if (pendingDatagrams() > 0 && !pumpTimer->isActive())
        pumpTimer->start(delayMs);
}

void Search_Udp::finishSweep()
{
    current.durationMs = sweepClock.elapsed();
    finished = current;
    sweeping = false;
    sweepTargets.clear();
    sweepNext = 0;
    if (finished.dropped > 0)
        qCWarning(lcUdp) << finished.dropped << "of" << finished.addresses
                         << "search requests could not be sent:" << socket->errorString();
    qCDebug(lcUdp) << "sweep:" << finished.addresses << "addresses," << finished.accepted << "accepted,"
                   << finished.retries << "retries," << finished.durationMs << "ms";
    Q_EMIT sigSweepFinished();
    if (sweepRequested) {
        sweepRequested = false;
        startSweep();
    }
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
