#pragma once

#include "core/search_settings.h"
#include "discovery/raw/ipsearch_thread.h"
#include "discovery/udp/search_udp.h"
#include "session/bulkassignment.h"
#include "session/cardcommander.h"
#include "session/cardlist.h"
#include "session/reportpath.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class Search_UdpThread;

// Runs the searches for one user (the window, netkite-scan): owns both
// workers, hands them what they need as values, and delivers their reports
// into the card list and the commander on the owner's thread. The raw
// worker's signals arrive queued, in the order it sent them.
class CardSession : public QObject
{
    Q_OBJECT

public:
    using RawBackends = IPSearch_Thread::Backends;
    using SweepStats = Search_Udp::SweepStats;

    struct Settings
    {
        NetworkSegmentList segments;     // what the UDP search sweeps
        bool raw = false;                // also search on raw Ethernet
        RawBackends rawBackends;         // the raw search's platform layers
        QStringList excludedAdapters;    // by adapter name; the raw search leaves them out
    };
    static RawBackends defaultRawBackends() { return IPSearch_Thread::defaultBackends(); }

    explicit CardSession(Settings settings, QObject *parent = nullptr);
    // Stops the workers.
    ~CardSession() override;

    // Starts both workers; the first search goes out on both at once.
    void start();
    // Stops both workers and takes in what they reported before they ended.
    void stop();
    // A search on both carriers now, outside the workers' own cycles.
    void searchNow();

    void setSegments(const NetworkSegmentList &segments);
    void setExcludedAdapters(const QStringList &names);

    CardList &cards() { return list; }
    const CardList &cards() const { return list; }
    CardCommander &commander() { return commands; }
    bool hasRawSearch() const { return raw != nullptr; }
    // How many adapters the raw search has open now (0 without it).
    int openAdapterCount() const;
    QStringList excludedAdapters() const { return raw ? raw->excludedAdapters() : QStringList(); }
    // Asks the raw search whether hosts hold these addresses (host order), all
    // in one batch; addressesProbed() answers. Without a raw search every
    // address is answered unprobed at once.
    void probeAddresses(const QList<quint32> &addresses);
    // Takes one report as if a worker had sent it (a user's own replies, tests).
    void report(const recARP &reply, const ReportPath &path) { onReport(reply, path); }
    // The workers themselves, for tests that look into their queues.
    Search_UdpThread *udpWorker() const { return udp.get(); }
    IPSearch_Thread *rawWorker() const { return raw.get(); }
    // Sees every report as it is merged, in merge order (netkite-scan --trace).
    void setReportTap(std::function<void(const recARP &, const ReportPath &)> tap) { reportTap = std::move(tap); }

    // The segments, and one that reaches ip when none does: the UDP search
    // then finds a card already at ip, and the card once it has moved there.
    static NetworkSegmentList reaching(const NetworkSegmentList &segments, const QString &ip);
    // The same for many addresses (host order), as few segments as their
    // runs need.
    static NetworkSegmentList reaching(const NetworkSegmentList &segments, QList<quint32> addresses);

Q_SIGNALS:
    // The raw search could not open an adapter for want of capture rights
    // (true), or can again (false): when it changes.
    void captureRightsMissing(bool missing);
    void rawSearchFinished();
    // A UDP sweep handed its last datagram to the system.
    void udpSweepFinished(const CardSession::SweepStats &sweep);
    // The raw worker's log lines.
    void rawLog(const QString &line);
    // A host answered the ARP probe for address (host order): it is held.
    void addressAnsweredOnWire(quint32 address);
    // The answers to probeAddresses(), one per address.
    void addressesProbed(const QList<AddressProbeAnswer> &answers);

private:
    void onReport(const recARP &reply, const ReportPath &path);

    void sendCommand(ReportPath::Carrier carrier, const DeviceCommand &command);

    CardList list;
    CardCommander commands;
    std::unique_ptr<Search_UdpThread> udp;
    std::unique_ptr<IPSearch_Thread> raw;
    std::function<void(const recARP &, const ReportPath &)> reportTap;
    bool running = false;
};
