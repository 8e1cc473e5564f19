#include "tools/cardsim/udptransport.h"

#include "tools/cardsim/cardplant.h"
#include "tools/cardsim/trafficlog.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// A search sweep arrives as a burst of hundreds of datagrams per requester.
constexpr int ReceiveBufferBytes = 8 * 1024 * 1024;

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

UdpTransport::UdpTransport(CardPlant &plant, TrafficLog *log, QObject *parent)
    : QObject(parent)
    , plant(plant)
    , log(log)
    , socket(new QUdpSocket(this))
{
    connect(socket, &QUdpSocket::readyRead, this, &UdpTransport::readPendingDatagrams);
}

UdpTransport::~UdpTransport() = default;

quint16 UdpTransport::localPort() const
{
    return socket->localPort();
}

bool UdpTransport::open(const QString &interfaceName, quint16 port, QString *error)
{
    // Qt cannot bind to a device, so the socket is made here and handed over.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError("socket");
        return false;
    }
    const auto fail = [fd, error](const QString &text) {
        *error = text;
        ::close(fd);
        return false;
    };
    // No SO_REUSEADDR: a second simulator on the same interface and port must
    // fail to start rather than silently take half of the traffic.
    const int on = 1;
    // Only datagrams that came in on this interface reach the cards, and
    // replies leave only through it.
    const QByteArray device = interfaceName.toLatin1();
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.constData(), socklen_t(device.size())) != 0)
        return fail(systemError("SO_BINDTODEVICE ") + QString::fromLatin1(device));
    // The destination address of each datagram tells which card it is for.
    if (::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        return fail(systemError("IP_PKTINFO"));
    // Beyond rmem_max only with privileges; the plain request is the fallback.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &ReceiveBufferBytes, sizeof ReceiveBufferBytes) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &ReceiveBufferBytes, sizeof ReceiveBufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return fail(systemError("bind") + QStringLiteral(" (port %1)").arg(port));
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState, QIODevice::ReadWrite))
        return fail(QStringLiteral("socket descriptor: %1").arg(socket->errorString()));
    return true;
}

void UdpTransport::readPendingDatagrams()
{
    while (socket->hasPendingDatagrams())
        handleDatagram(socket->receiveDatagram());
}

void UdpTransport::handleDatagram(const QNetworkDatagram &datagram)
{
    const QHostAddress destination = datagram.destinationAddress();
    log->recordUdp(destination, datagram.senderAddress(), quint16(datagram.senderPort()), datagram.data());

    bool ok = false;
    const quint32 destinationIp = destination.toIPv4Address(&ok);
    if (!ok || datagram.senderPort() <= 0)
        return;
    for (int index : plant.cardsAt(destinationIp)) {
        const std::optional<QByteArray> reply = plant.handleRequest(index, datagram.data());
        if (!reply)
            continue;
        sendFrom(destinationIp, datagram.senderAddress(), quint16(datagram.senderPort()), *reply);
    }
}

bool UdpTransport::sendFrom(quint32 sourceIp, const QHostAddress &destination, quint16 port,
                            const QByteArray &data)
{
    // QNetworkDatagram::setSender cannot do this on Linux: Qt puts the address
    // into ipi_addr, which sendmsg ignores; the source is ipi_spec_dst.
    bool ok = false;
    const quint32 destinationIp = destination.toIPv4Address(&ok);
    if (!ok)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(destinationIp);
    to.sin_port = htons(port);

    iovec payload{};
    payload.iov_base = const_cast<char *>(data.constData());
    payload.iov_len = std::size_t(data.size());

    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(sourceIp);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);

    // Like any UDP send, a reply that does not fit now is lost.
    return ::sendmsg(int(socket->socketDescriptor()), &message, MSG_NOSIGNAL) == ssize_t(data.size());
}
