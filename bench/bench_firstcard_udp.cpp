// Time to the first card over UDP, on loopback only: an in-process card on
// 127.0.0.77 port 30376 answers every search request with its 230-byte reply.
// Measured from the engine's first search, and from the worker's creation
// (whose timer searches on its first tick, one second in).

#include "protocol/framecodec.h"
#include "protocol/recarp.h"
#include "discovery/udp/search_udp.h"
#include "discovery/udp/search_udpthread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

namespace {

const QString CardAddress = QStringLiteral("127.0.0.77");
// The sweep: the whole 127.0.0.0/24 (254 datagrams), the card among them.
const NetworkSegmentList LoopbackSweep{{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.255")}};

// One card on loopback answering search requests; the sender of each request
// gets the reply. Answers at most a bounded number of requests per life.
class LoopbackCard
{
public:
    bool bind()
    {
        // The tests may hold the card port for a while; retry, bounded.
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (socket.bind(QHostAddress(CardAddress), FrameCodec::CardUdpPort, QUdpSocket::DontShareAddress)) {
                QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] { answer(); });
                return true;
            }
            QThread::msleep(250);
        }
        return false;
    }

private:
    void answer()
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram request = socket.receiveDatagram();
            if (answered >= MaxAnswers || FrameCodec::opcodeOf(request.data()) != FrameCodec::SearchRequest)
                continue;
            if (!request.senderAddress().isLoopback())
                continue;
            ++answered;
            socket.writeDatagram(reply(), request.senderAddress(), request.senderPort());
        }
    }

    static QByteArray reply()
    {
        QByteArray bytes(recARP::Size, '\0');
        bytes[16] = char(0xEA);
        bytes[17] = char(0x02);
        bytes.replace(6, 6, QByteArray::fromHex("001a2b3c4d5e"));
        bytes.replace(84, 6, QByteArray("SN0042"));
        bytes[108] = char(1);
        bytes.replace(114, 4, QByteArray::fromHex("7f00004d"));
        return bytes;
    }

    static constexpr int MaxAnswers = 10000;
    QUdpSocket socket;
    int answered = 0;
};

// Runs the event loop until done() holds or the time is up.
template <typename Done>
bool waitFor(Done done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QEventLoop loop;
    while (!done() && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// From cmd_searchDevice() (one sweep of the /24) to the engine's first sigarp.
void BM_UdpFirstCard_Engine(benchmark::State &state)
{
    LoopbackCard card;
    if (!card.bind()) {
        state.SkipWithError("the card port on 127.0.0.77 is taken");
        return;
    }
    for (auto _ : state) {
        Search_Udp engine;
        engine.setSegments(LoopbackSweep);
        bool found = false;
        qint64 foundAt = 0;
        QElapsedTimer clock;
        QObject::connect(&engine, &Search_Udp::sigarp, &engine, [&](const recARP &) {
            if (!found) {
                foundAt = clock.nsecsElapsed();
                found = true;
            }
        });
        clock.start();
        engine.cmd_searchDevice();
        if (!waitFor([&found] { return found; }, 5000)) {
            state.SkipWithError("no reply from the loopback card within 5 s");
            break;
        }
        state.SetIterationTime(double(foundAt) / 1e9);
    }
}
BENCHMARK(BM_UdpFirstCard_Engine)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

// From the worker's creation to its first sigarp: the worker searches on the
// first tick of its 1000 ms timer.
void BM_UdpFirstCard_Worker(benchmark::State &state)
{
    LoopbackCard card;
    if (!card.bind()) {
        state.SkipWithError("the card port on 127.0.0.77 is taken");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Search_UdpThread worker;
        // Before the event loop runs, so that the first tick sweeps loopback.
        worker.searchEngine()->setSegments(LoopbackSweep);
        worker.start();
        bool found = false;
        qint64 foundAt = 0;
        QObject::connect(&worker, &Search_UdpThread::sigarp, &worker, [&](const recARP &) {
            if (!found) {
                foundAt = clock.nsecsElapsed();
                found = true;
            }
        });
        const bool ok = waitFor([&found] { return found; }, 5000);
        worker.tickTimer()->stop();
        worker.quit();
        worker.wait(5000);
        if (!ok) {
            state.SkipWithError("no reply from the loopback card within 5 s");
            break;
        }
        state.SetIterationTime(double(foundAt) / 1e9);
    }
}
BENCHMARK(BM_UdpFirstCard_Worker)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
