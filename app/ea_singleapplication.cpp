#include "app/ea_singleapplication.h"

#include "core/logcategories.h"

#include <QDataStream>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {
constexpr int ConnectWaitMs = 500;
constexpr int WriteWaitMs = 30000;
constexpr int ReadWaitMs = 1000;
constexpr qint32 ActivateRequest = 1;
} // namespace

QString EA_SingleApplication::serverNameFor(const QString &applicationName)
{
    return QStringLiteral("app_id_%1").arg(applicationName);
}

EA_SingleApplication::EA_SingleApplication(int &argc, char **argv, bool activateRunning)
    : QApplication(argc, argv),
      requestWaitMs(ReadWaitMs)
{
    const QString serverName = serverNameFor(applicationName());

    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::ReadWrite);
    if (socket.waitForConnected(ConnectWaitMs)) {
        running = true;
        if (activateRunning) {
            QDataStream stream(&socket);
            stream << ActivateRequest;
            socket.waitForBytesWritten(WriteWaitMs);
        }
        return;
    }

    localServer = new QLocalServer(this);
    // Only this user's own processes may ask this instance for anything.
    localServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(localServer, &QLocalServer::newConnection, this, &EA_SingleApplication::onNewConnection);
    if (!localServer->listen(serverName)) {
        // A crashed instance leaves its socket file behind.
        if (localServer->serverError() == QAbstractSocket::AddressInUseError) {
            QLocalServer::removeServer(serverName);
            localServer->listen(serverName);
        }
    }
}

void EA_SingleApplication::onNewConnection()
{
    QLocalSocket *socket = localServer->nextPendingConnection();
    if (socket == nullptr)
        return;
    // The request is read when it arrives, within a second, rather than by
    // waiting for it: a client that sends nothing must not freeze the window.
    auto finish = [socket] {
        socket->disconnect();
        socket->deleteLater();
    };
    auto readRequest = [this, socket, finish] {
        if (socket->bytesAvailable() < qint64(sizeof(qint32)))
            return;
        QDataStream stream(socket);
        qint32 request = 0;
        stream >> request;
        qCDebug(lcApp) << "void EA_SingleApplication::onNewConnection()" << request;
        finish();
        if (request == ActivateRequest)
            Q_EMIT sigActiveWindow();
    };
    connect(socket, &QLocalSocket::readyRead, this, readRequest);
    QTimer::singleShot(requestWaitMs, socket, finish);
    readRequest();
}
