#include "session/cardsession.h"

#include "discovery/udp/search_udpthread.h"

#include <QCoreApplication>

CardSession::CardSession(Settings settings, QObject *parent)
    : QObject(parent)
    , udp(std::make_unique<Search_UdpThread>())
{
    registerRecArpMetaType();
    Search_Udp *engine = udp->searchEngine();
    engine->setSegments(settings.segments);
    // The UDP worker reports and ends its sweeps on this thread.
    connect(udp.get(), &Search_UdpThread::sigarp, this, [this](const recARP &reply) { onReport(reply, ReportPath::udp()); });
    connect(engine, &Search_Udp::sigSweepFinished, this, [this, engine] {
        list.cycleCompleted(ReportPath::Carrier::Udp);
        Q_EMIT udpSweepFinished(engine->lastSweep());
    });
    if (!settings.raw)
        return;
    raw = std::make_unique<IPSearch_Thread>(settings.rawBackends);
    if (!settings.excludedAdapters.isEmpty())
        raw->setExcludedAdapters(settings.excludedAdapters);
    // Queued: the list and its users live on this thread, not the worker's.
    connect(
        raw.get(), &IPSearch_Thread::sigarpOnAdapter, this,
        [this](const recARP &reply, const QString &adapter) { onReport(reply, ReportPath::raw(adapter)); },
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
    connect(raw.get(), &IPSearch_Thread::sigLog, this, &CardSession::rawLog, Qt::QueuedConnection);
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
    udp->searchEngine()->setSegments(segments);
}

void CardSession::setExcludedAdapters(const QStringList &names)
{
    if (raw)
        raw->setExcludedAdapters(names);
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
}
