#pragma once

#include <QApplication>

class QLocalServer;

// Lets one instance of the program open its window: the first instance owns
// the local server "app_id_<application name>"; a later start connects to it,
// asks it to come to the front, and reports that another instance runs.
class EA_SingleApplication : public QApplication
{
    Q_OBJECT

public:
    EA_SingleApplication(int &argc, char **argv, bool activateRunning);

    bool isRunning() const { return running; }
    // How long a connected client has to send its request (one second).
    void setRequestWaitMs(int milliseconds) { requestWaitMs = milliseconds; }
    static QString serverNameFor(const QString &applicationName);

Q_SIGNALS:
    void sigActiveWindow();

public Q_SLOTS:
    void onNewConnection();

private:
    QLocalServer *localServer = nullptr;
    bool running = false;
    int requestWaitMs;
};
