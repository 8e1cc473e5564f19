#pragma once

#include <QObject>

class QTimer;
class QUdpSocket;

// At start-up the program says "test" to UDP port 30374 by broadcast and
// listens on that port for an answer for up to 30 s. The answer is not used;
// the probe runs beside the window instead of holding it up.
class StartupProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 30374;
    static constexpr int WaitMs = 30000;

    explicit StartupProbe(QObject *parent = nullptr);

    void start();
    bool isFinished() const { return finished; }

Q_SIGNALS:
    void probeFinished();

private:
    void finish();

    QUdpSocket *socket = nullptr;
    QTimer *timer = nullptr;
    bool finished = false;
};
