#pragma once

#include "protocol/devicecommand.h"
#include "protocol/deviceinfo.h"
#include "protocol/devoperators.h"
#include "protocol/recarp.h"
#include "core/search_settings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

class QTimer;
class Search_Udp;

// The UDP worker. Its timer, its engine and every reply live on the thread that
// created it (the GUI thread); its own thread only runs an empty event loop.
// Each 1000 ms tick either starts the periodic search (every fifth tick) or
// executes one queued command; a bulk job's network settings (shareTick)
// waiting in a row go up to MaxSharedPerTick in one tick, with a search on
// the next. Its owner hands it the search segments.
class Search_UdpThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int MaxSharedPerTick = 32;

    // Without segments the searches reach no one until the owner gives some.
    explicit Search_UdpThread(QObject *parent = nullptr);
    explicit Search_UdpThread(const NetworkSegmentList &segments, QObject *parent = nullptr);
    ~Search_UdpThread() override;

    Search_Udp *searchEngine() const { return engine; }
    QTimer *tickTimer() const { return timer; }
    int currentTickCount() const { return tickCount; }
    // The operations waiting, oldest first, and the same with their parameters.
    QList<DevOperators> queuedCommands() const;
    QList<DeviceCommand> queuedDeviceCommands() const { return commandQueue; }

Q_SIGNALS:
    void sigarp(recARP arp);
    void sig_cmd_restore(QString desip, QString desmac);
    void sig_cmd_setDeviceIp(QString desip, DeviceInfo info);
    void sig_cmd_setDeviceMac(QString desip, QString desmac, QString newmac);
    void sig_cmd_setSerialNo(QString desip, QString desmac, QString serialNo);

public Q_SLOTS:
    // Queues op with its own parameters; the same op with the same parameters
    // is not queued twice.
    void setDevOperatorCommand(DevOperators op, const DeviceCommandParams &params = DeviceCommandParams());
    // The segments the next search sweeps.
    void onNetworkSegmentChanged(const NetworkSegmentList &segments);
    // One 1000 ms tick of the worker (the name is older than the tick).
    void searchFor30sec();

protected:
    void run() override;

private:
    void execute(const DeviceCommand &command);
    void runSharedTick(const DeviceCommand &first);

    Search_Udp *engine;
    QTimer *timer;
    qint32 tickCount = 0;
    QList<DeviceCommand> commandQueue;
};
