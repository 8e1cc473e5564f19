#include "session/cardsession.h"

#include "core/logcategories.h"
#include "protocol/addresstext.h"
#include "platform/adapterenumerator.h"

#include "discovery/udp/search_udpthread.h"

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QSet>

#include <algorithm>

namespace {

// The PC's own IPv4 addresses: those of the raw search's adapters when it
// runs (the ones it probes on), of every interface otherwise, and the
// loopback's in both cases.
QList<quint32> ownAddresses(const std::shared_ptr<AdapterEnumerator> &adapters)
{
    QList<quint32> addresses;
    const auto add = [&addresses](quint32 address) {
        if (address != 0 && !addresses.contains(address))
            addresses.append(address);
    };
    QList<AdapterInfo> infos;
    if (adapters && adapters->queryAdapters(infos)) {
        for (const AdapterInfo &info : std::as_const(infos)) {
            add(QHostAddress(QString::fromLatin1(info.ipAddress)).toIPv4Address());
            for (const AdapterSubnet &subnet : info.subnets)
                add(subnet.address);
        }
    }
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (adapters && !interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                add(entry.ip().toIPv4Address());
        }
    }
    return addresses;
}

} // namespace

CardSession::CardSession(Settings settings, QObject *parent)
    : QObject(parent)
    , commands(list, settings.raw)
    , udp(std::make_unique<Search_UdpThread>(settings.segments))
{
    registerRecArpMetaType();
    connect(&commands, &CardCommander::sendRequested, this, &CardSession::sendCommand);
    std::shared_ptr<AdapterEnumerator> adapters = settings.raw ? settings.rawBackends.adapters : nullptr;
    commands.setLocalAddresses([adapters] { return ownAddresses(adapters); });
    Search_Udp *engine = udp->searchEngine();
    connect(engine, &Search_Udp::sigDebugLog, this, [](const QString &description, const QByteArray &frame) {
        qCDebug(lcUdpFrames).noquote() << description << frame.toHex();
    });
    // The UDP worker reports and ends its sweeps on this thread.
    connect(udp.get(), &Search_UdpThread::sigarp, this, [this](const recARP &reply) { onReport(reply, ReportPath::udp()); });
    connect(engine, &Search_Udp::sigSweepFinished, this, [this, engine] {
        list.cycleCompleted(ReportPath::Carrier::Udp);
        commands.udpSweepFinished();
        Q_EMIT udpSweepFinished(engine->lastSweep());
    });
    // Each fires on the tick that sends the command, once the engine has
    // taken its datagram (sent at once unless on-link pacing holds it).
    const auto sentByUdp = [this](DevOperators op, const QString &mac) {
        commands.commandSent(ReportPath::Carrier::Udp, op, mac);
    };
    connect(udp.get(), &Search_UdpThread::sig_cmd_restore, this,
            [sentByUdp](const QString &, const QString &mac) { sentByUdp(OpRestore, mac); });
    // Either network operation: the commander matches them as one.
    connect(udp.get(), &Search_UdpThread::sig_cmd_setDeviceIp, this,
            [sentByUdp](const QString &, const DeviceInfo &info) { sentByUdp(OpSetNetworkFixed, info.mac); });
    connect(udp.get(), &Search_UdpThread::sig_cmd_setDeviceMac, this,
            [sentByUdp](const QString &, const QString &mac, const QString &) { sentByUdp(OpSetMac, mac); });
    connect(udp.get(), &Search_UdpThread::sig_cmd_setSerialNo, this,
            [sentByUdp](const QString &, const QString &mac, const QString &) { sentByUdp(OpSetSerialNo, mac); });
    if (!settings.raw)
        return;
    raw = std::make_unique<IPSearch_Thread>(settings.rawBackends);
    if (!settings.excludedAdapters.isEmpty())
        raw->setExcludedAdapters(settings.excludedAdapters);
    // Queued: the list and its users live on this thread, not the worker's.
    connect(
        raw.get(), &IPSearch_Thread::sigarpsOnAdapter, this,
        [this](const QList<recARP> &replies, const QString &adapter) {
            const ReportPath path = ReportPath::raw(adapter);
            for (const recARP &reply : replies)
                onReport(reply, path);
        },
        Qt::QueuedConnection);
    connect(
        raw.get(), &IPSearch_Thread::sigSearchFinished, this,
        [this] {
            list.cycleCompleted(ReportPath::Carrier::Raw);
            Q_EMIT rawSearchFinished();
        },
        Qt::QueuedConnection);
    connect(raw.get(), &IPSearch_Thread::sigCaptureRightsMissing, this, &CardSession::captureRightsMissing,
            Qt::QueuedConnection);
    connect(raw.get(), &IPSearch_Thread::sigCaptureRightsMissing, &commands, &CardCommander::setCaptureRightsMissing,
            Qt::QueuedConnection);
    connect(raw.get(), &IPSearch_Thread::sigLog, this, &CardSession::rawLog, Qt::QueuedConnection);
    connect(
        raw.get(), &IPSearch_Thread::sigCommandSent, this,
        [this](const DeviceCommand &command) {
            commands.commandSent(ReportPath::Carrier::Raw, command.op, command.params.targetMac);
        },
        Qt::QueuedConnection);
    connect(raw.get(), &IPSearch_Thread::sigAddressProbed, &commands, &CardCommander::addressProbed,
            Qt::QueuedConnection);
    connect(
        raw.get(), &IPSearch_Thread::sigAddressProbed, this,
        [this](const QString &ip, const QStringList &claimants, bool) {
            if (const std::optional<quint32> address = AddressText::ipv4Strict(ip); address && !claimants.isEmpty())
                Q_EMIT addressAnsweredOnWire(*address);
        },
        Qt::QueuedConnection);
    connect(&commands, &CardCommander::probeRequested, this, [this](const QString &ip) { raw->probeAddress(ip); });
    connect(
        raw.get(), &IPSearch_Thread::sigAddressesProbed, this,
        [this](const QList<IPSearch_Thread::ProbeAnswer> &batch) {
            QList<AddressProbeAnswer> answers;
            answers.reserve(batch.size());
            for (const IPSearch_Thread::ProbeAnswer &answer : batch) {
                answers.append({answer.ip, answer.claimants, answer.probed});
                if (!answer.claimants.isEmpty())
                    Q_EMIT addressAnsweredOnWire(answer.ip);
            }
            Q_EMIT addressesProbed(answers);
        },
        Qt::QueuedConnection);
}

CardSession::~CardSession()
{
    stop();
}

void CardSession::start()
{
    if (running)
        return;
    running = true;
    if (raw)
        raw->start();
    udp->start();
    if (raw)
        raw->setDevOperatorCommand(OpSearch);
    udp->setDevOperatorCommand(OpSearch);
    // The UDP worker's tick would send it a second from now.
    udp->searchFor30sec();
}

void CardSession::stop()
{
    if (!running)
        return;
    running = false;
    if (raw) {
        // Ends a follow-up exchange in progress instead of waiting it out.
        raw->requestInterruption();
        raw->quit();
        raw->wait();
    }
    udp->quit();
    udp->wait();
    // What the raw worker reported before it ended is still on its way.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    list.flush();
}

void CardSession::searchNow()
{
    if (raw)
        raw->setDevOperatorCommand(OpSearch);
    udp->setDevOperatorCommand(OpSearch);
}

void CardSession::setSegments(const NetworkSegmentList &segments)
{
    udp->onNetworkSegmentChanged(segments);
}

void CardSession::setExcludedAdapters(const QStringList &names)
{
    if (raw)
        raw->setExcludedAdapters(names);
}

void CardSession::probeAddresses(const QList<quint32> &addresses)
{
    if (raw) {
        raw->probeAddresses(addresses);
        return;
    }
    QList<AddressProbeAnswer> unprobed;
    for (const quint32 ip : addresses)
        unprobed.append({ip, {}, false});
    // As a worker's answer would: after the caller has returned.
    QMetaObject::invokeMethod(this, [this, unprobed] { Q_EMIT addressesProbed(unprobed); }, Qt::QueuedConnection);
}

int CardSession::openAdapterCount() const
{
    return raw ? raw->openAdapterCount() : 0;
}

void CardSession::onReport(const recARP &reply, const ReportPath &path)
{
    if (reportTap)
        reportTap(reply, path);
    list.report(reply, path);
    commands.observe(reply, path);
}

void CardSession::sendCommand(ReportPath::Carrier carrier, const DeviceCommand &command)
{
    if (carrier == ReportPath::Carrier::Raw) {
        if (raw)
            raw->setDevOperatorCommand(command.op, command.params);
    } else {
        udp->setDevOperatorCommand(command.op, command.params);
    }
}

NetworkSegmentList CardSession::reaching(const NetworkSegmentList &segments, const QString &ip)
{
    const std::optional<QHostAddress> address = Search_Udp::destinationAddress(ip);
    if (!address || Search_Udp::sweepAddresses(segments).contains(*address))
        return segments;
    // A segment ends before END, within BEGIN's first three octets.
    const int dot = int(ip.lastIndexOf(QLatin1Char('.')));
    const int last = ip.mid(dot + 1).toInt();
    return segments + NetworkSegmentList{{ip, ip.left(dot + 1) + QString::number(last + 1)}};
}

NetworkSegmentList CardSession::reaching(const NetworkSegmentList &segments, QList<quint32> addresses)
{
    QSet<quint32> swept;
    for (const QHostAddress &address : Search_Udp::sweepAddresses(segments))
        swept.insert(address.toIPv4Address());
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    NetworkSegmentList out = segments;
    // A segment ends before END, within BEGIN's first three octets: one per
    // run of consecutive addresses inside a /24.
    for (qsizetype i = 0; i < addresses.size();) {
        const quint32 first = addresses.at(i);
        if (first == 0 || swept.contains(first)) {
            ++i;
            continue;
        }
        quint32 last = first;
        while (++i < addresses.size() && addresses.at(i) == last + 1 && (addresses.at(i) >> 8) == (first >> 8)
               && !swept.contains(addresses.at(i)))
            last = addresses.at(i);
        const QString begin = AddressText::ipv4Text(first);
        const QString prefix = begin.left(begin.lastIndexOf(QLatin1Char('.')) + 1);
        out.append({begin, prefix + QString::number((last & 0xff) + 1)});
    }
    return out;
}
