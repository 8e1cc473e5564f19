// A datagram from the shared network, as the UDP engine receives it: the
// operation code picks the branch, a search reply becomes a record, and the
// record's texts are read the way the device table reads them.

#include "fuzzinput.h"
#include "protocol/recarp.h"
#include "discovery/udp/search_udp.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

Search_Udp *engine = nullptr;
std::size_t sink = 0;

void touch(const QString &text)
{
    sink += std::size_t(text.size());
    for (QChar c : text)
        sink += c.unicode();
}

void readRecord(const recARP &arp)
{
    touch(arp.macText());
    touch(arp.ipText());
    touch(arp.maskText());
    touch(arp.gatewayText());
    touch(arp.hardwareVersionText());
    touch(arp.softVersionText());
    touch(arp.serialText());
    sink += arp.webPortValue() + arp.opcodeValue() + (arp.isFixedAddress() ? 1u : 0u);
    sink += std::size_t(arp.toByteArray().size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("netkite.*=false"));
    static QCoreApplication app(*argc, *argv);
    registerRecArpMetaType();
    // The socket guard makes the engine's bind fail: it never has a socket.
    engine = new Search_Udp(&app);
    QObject::connect(engine, &Search_Udp::sigarp, engine, [](recARP arp) { readRecord(arp); });
    QObject::connect(engine, &Search_Udp::sigDebugLog, engine,
                     [](QString description, QByteArray data) {
                         touch(description);
                         sink += std::size_t(data.size());
                     });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    engine->processTheDatagram(FuzzInput::bytes(data, size));
    return 0;
}
