/*
 * Broadcasts one datagram, then waits on the event loop until a datagram arrives or the timer runs
 * out, whichever comes first; both paths meet in finish().
 */
#include "ui/startupprobe.h"

#include "core/logcategories.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

StartupProbe::StartupProbe(QObject *parent)
    : QObject(parent)
{
}

void StartupProbe::start()
{
    socket = new QUdpSocket(this);
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &StartupProbe::finish);
    connect(socket, &QUdpSocket::readyRead, this, [this] {
        while (socket->hasPendingDatagrams())
            socket->receiveDatagram();
        finish();
    });
    // Every failure is ignored: the probe only ever waits and reads.
    socket->bind(QHostAddress(QHostAddress::AnyIPv4), Port, QUdpSocket::ShareAddress);
    // Sent after bind, so the socket is already listening on the port when an answer comes.
    socket->writeDatagram(QByteArrayLiteral("test"), QHostAddress(QHostAddress::Broadcast), Port);
    timer->start(WaitMs);
}

void StartupProbe::finish()
{
    // A late second call stops here, so probeFinished goes out once.
    if (finished)
        return;
    finished = true;
    timer->stop();
    socket->close();
    qCDebug(lcUi) << "start-up probe done";
    Q_EMIT probeFinished();
}
