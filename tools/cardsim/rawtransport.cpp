#include "tools/cardsim/rawtransport.h"

#include "tools/cardsim/cardplant.h"
#include "tools/cardsim/cardprotocol.h"
#include "protocol/framelayout.h"
#include "tools/cardsim/trafficlog.h"

#include <QSocketNotifier>

#include <pcap/pcap.h>

#include <cstdio>
#include <numeric>

namespace {

// Largest frame kept of a capture; requests are at most a few hundred bytes.
constexpr int SnapLength = 2048;
// Frames taken per wake-up: a burst on the wire must not hold the event loop,
// and what is left wakes the notifier again.
constexpr int MaxFramesPerWakeUp = 1024;

void collectFrame(u_char *user, const pcap_pkthdr *header, const u_char *bytes)
{
    auto *frames = reinterpret_cast<QList<QByteArray> *>(user);
    frames->append(QByteArray(reinterpret_cast<const char *>(bytes), int(header->caplen)));
}

} // namespace

RawTransport::RawTransport(CardPlant &plant, TrafficLog *log, QObject *parent)
    : QObject(parent)
    , plant(plant)
    , log(log)
{
}

RawTransport::~RawTransport()
{
    close();
}

const char *RawTransport::captureFilter()
{
    return "ether proto 0x0806";
}

void RawTransport::close()
{
    delete notifier;
    notifier = nullptr;
    if (handle != nullptr)
        pcap_close(handle);
    handle = nullptr;
}

bool RawTransport::open(const QString &name, QString *error)
{
    close();
    interfaceName = name;
    const QByteArray device = name.toLatin1();
    const auto fail = [this, error, &device](const QString &what) {
        *error = QStringLiteral("raw interface %1: %2").arg(QString::fromLatin1(device), what);
        close();
        return false;
    };
    char message[PCAP_ERRBUF_SIZE] = {};
    handle = pcap_create(device.constData(), message);
    if (handle == nullptr)
        return fail(QString::fromLocal8Bit(message));
    pcap_set_snaplen(handle, SnapLength);
    // The cards' MACs are not the interface's own.
    pcap_set_promisc(handle, 1);
    // Each request is answered as it arrives, not when a kernel block fills.
    pcap_set_immediate_mode(handle, 1);
    const int status = pcap_activate(handle);
    if (status < 0 || status == PCAP_WARNING_PROMISC_NOTSUP)
        return fail(QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(pcap_statustostr(status)),
                                                  QString::fromLocal8Bit(pcap_geterr(handle))));
    if (pcap_datalink(handle) != DLT_EN10MB)
        return fail(QStringLiteral("not an Ethernet interface"));
    // Without it every card would hear the replies of the others.
    if (pcap_setdirection(handle, PCAP_D_IN) != 0)
        return fail(QStringLiteral("cannot capture incoming frames only: %1")
                        .arg(QString::fromLocal8Bit(pcap_geterr(handle))));
    bpf_program program{};
    if (pcap_compile(handle, &program, captureFilter(), 1, PCAP_NETMASK_UNKNOWN) != 0)
        return fail(QString::fromLocal8Bit(pcap_geterr(handle)));
    const bool filtered = pcap_setfilter(handle, &program) == 0;
    pcap_freecode(&program);
    if (!filtered)
        return fail(QString::fromLocal8Bit(pcap_geterr(handle)));
    if (pcap_setnonblock(handle, 1, message) != 0)
        return fail(QString::fromLocal8Bit(message));
    const int fd = pcap_get_selectable_fd(handle);
    if (fd < 0)
        return fail(QStringLiteral("no selectable descriptor"));
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &RawTransport::readPendingFrames);
    return true;
}

void RawTransport::readPendingFrames()
{
    if (handle == nullptr)
        return;
    QList<QByteArray> frames;
    const int taken = pcap_dispatch(handle, MaxFramesPerWakeUp, collectFrame, reinterpret_cast<u_char *>(&frames));
    if (taken == PCAP_ERROR) {
        const QString message = QStringLiteral("capture on %1 failed: %2")
                                    .arg(interfaceName, QString::fromLocal8Bit(pcap_geterr(handle)));
        close();
        Q_EMIT failed(message);
        return;
    }
    for (const QByteArray &frame : std::as_const(frames))
        handleFrame(frame);
}

void RawTransport::handleFrame(const QByteArray &frame)
{
    // Ordinary ARP, which shares the ethertype, is neither answered nor logged.
    if (!FrameLayout::isCardFrame(frame))
        return;
    log->recordRaw(frame);

    FrameLayout::MacBytes destination{};
    FrameLayout::getBytes(frame, FrameLayout::DestinationMac.offset, destination);
    QList<int> cards;
    if (destination == FrameLayout::Broadcast) {
        if (FrameLayout::opcodeOf(frame) == FrameLayout::SearchRequest && searchesLeft >= 0) {
            if (searchesLeft == 0)
                return;
            --searchesLeft;
        }
        cards.resize(plant.cardCount());
        std::iota(cards.begin(), cards.end(), 0);
    } else {
        cards = plant.cardsWithMac(destination);
    }
    for (int index : std::as_const(cards)) {
        const std::optional<QByteArray> reply = plant.handleRequest(index, frame, CardProtocol::Carrier::Raw);
        if (!reply)
            continue;
        // Like any frame on a wire, a reply the interface refuses is lost;
        // the first loss is told, so a run with silent cards is explained.
        if (pcap_sendpacket(handle, reinterpret_cast<const u_char *>(reply->constData()), int(reply->size())) != 0
            && sendFailures++ == 0)
            std::fprintf(stderr, "netkite-cardsim: sending on %s failed: %s\n", qPrintable(interfaceName),
                         pcap_geterr(handle));
    }
}
