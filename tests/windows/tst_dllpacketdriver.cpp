// The Windows packet driver through its real loading path: our test
// packet.dll (testpacketdll.cpp) is loaded with LoadLibrary like the capture
// driver's, the adapters are opened and configured through it, and the raw
// worker finds the cards on its wire. Without the library every open fails
// as "driver missing" and the worker reports that capturing is unavailable.

#include "discovery/raw/ipsearch_thread.h"
#include "platform/dllpacketdriver.h"
#include "platform/memoryadapterenumerator.h"
#include "platform/memoryservicecontrol.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtTest>

namespace {

// Checks the packet driver on two levels: four tests call it directly, and two run it under the
// raw worker's thread, with memory backends for the adapter list and the service control. The
// direct tests follow an adapter from opening through configuration, a search and its replies to
// closing. The test library keeps its wire and call log in one static object, so driverCalls sees
// what the driver did through the same loaded module. The names and MACs here repeat those the
// library gives its adapters.
const QByteArray Prefix = QByteArrayLiteral("\\Device\\NPF_");
const QByteArray Adapter0 = QByteArrayLiteral("{NK-TEST-0}");
const QByteArray Adapter1 = QByteArrayLiteral("{NK-TEST-1}");
const std::array<std::uint8_t, 6> Mac0{0x02, 0x4e, 0x4b, 0xfe, 0x00, 0x01};
const std::array<std::uint8_t, 6> Mac1{0x02, 0x4e, 0x4b, 0xfe, 0x00, 0x02};

// The full path keeps LoadLibrary from searching for some other packet.dll, such as an installed
// capture driver's.
QString testLibrary()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/testdriver/packet.dll");
}

// What the test library was asked to do on an adapter.
QStringList driverCalls(const QByteArray &device)
{
    using CallsFn = int (*)(const char *, char *, int);
    // Resolving by the same path reaches the module the driver has loaded, and with it the same
    // wire; a second copy would have an empty log.
    const auto calls = reinterpret_cast<CallsFn>(QLibrary::resolve(testLibrary(), "NetkiteTestDriverCalls"));
    if (calls == nullptr)
        return {QStringLiteral("(no NetkiteTestDriverCalls)")};
    QByteArray text(4096, '\0');
    calls(device.constData(), text.data(), int(text.size()));
    return QString::fromLatin1(text.constData()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Card MACs reported by the worker, from its thread.
struct Found
{
    // add runs on the worker's thread while the test thread polls count, so both take the lock.
    QMutex mutex;
    // A set, because both adapters answer with the same three cards: six replies still count as
    // three.
    QSet<QString> macs;
    bool captureMissing = false;

    void add(const QString &mac)
    {
        QMutexLocker locker(&mutex);
        macs.insert(mac);
    }
    int count()
    {
        QMutexLocker locker(&mutex);
        return int(macs.size());
    }
};

} // namespace

// Qt Test runs the slots in the order declared. opensConfiguresAndExchanges reads the call log of
// Adapter0 from its first entry, so it comes before the worker test, which opens the same adapter.
class tst_DllPacketDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingLibraryFailsEveryOpen();
    void libraryWithoutTheFunctionsIsMissing();
    void opensConfiguresAndExchanges();
    void unknownAdapterIsRefused();
    void rawWorkerFindsTheCards();
    void rawWorkerWithoutLibrary();
};

void tst_DllPacketDriver::missingLibraryFailsEveryOpen()
{
    DllPacketDriver driver(QStringLiteral("netkite-no-such-library.dll"));
    QVERIFY(!driver.isLoaded());
    QCOMPARE(driver.lastOpenError(), PacketDriver::OpenError::DriverMissing);
    QVERIFY(driver.lastOpenErrorText().contains("packet-capture driver"));
    // The descriptor still exists; nothing reaches a library.
    PacketDriver::Packet *packet = driver.allocatePacket();
    QVERIFY(packet != nullptr);
    QCOMPARE(driver.openAdapter(Prefix + Adapter0), nullptr);
    QCOMPARE(driver.lastOpenError(), PacketDriver::OpenError::DriverMissing);
    char buffer[64] = {};
    driver.initPacket(packet, buffer, sizeof buffer);
    QVERIFY(!driver.sendPacket(nullptr, packet, true));
    driver.freePacket(packet);
    QCOMPARE(driver.deviceNamePrefix(), Prefix);
}

void tst_DllPacketDriver::libraryWithoutTheFunctionsIsMissing()
{
    // kernel32.dll loads but exports none of the packet functions, so this tells a library that is
    // found from one that is usable; the error text has to name a function that is absent.
    DllPacketDriver driver(QStringLiteral("kernel32.dll"));
    QVERIFY(!driver.isLoaded());
    QCOMPARE(driver.lastOpenError(), PacketDriver::OpenError::DriverMissing);
    QVERIFY2(driver.lastOpenErrorText().contains("PacketAllocatePacket"), driver.lastOpenErrorText());
}

void tst_DllPacketDriver::opensConfiguresAndExchanges()
{
    DllPacketDriver driver(testLibrary());
    QVERIFY2(driver.isLoaded(), driver.lastOpenErrorText());
    const QByteArray device = Prefix + Adapter0;
    PacketDriver::AdapterHandle adapter = driver.openAdapter(device);
    QVERIFY(adapter != nullptr);
    QCOMPARE(driver.lastOpenError(), PacketDriver::OpenError::None);
    QVERIFY(driver.setNumWrites(adapter, 1));
    QVERIFY(driver.setHwFilter(adapter, PacketDriver::FilterPromiscuous));
    QVERIFY(driver.setBuff(adapter, 512000));
    QVERIFY(driver.setReadTimeout(adapter, 100));

    PacketDriver::Packet *packet = driver.allocatePacket();
    QVERIFY(packet != nullptr);
    // The wire copies the sender's MAC, bytes 6 to 11 of this frame, into the replies'
    // destination.
    QByteArray search = RawFrames::buildSearch(Mac0);
    driver.initPacket(packet, search.data(), std::uint32_t(search.size()));
    QVERIFY(driver.sendPacket(adapter, packet, true));

    // Three replies of 230 bytes, each a record of header + frame + padding.
    QByteArray buffer(64000, '\0');
    driver.initPacket(packet, buffer.data(), std::uint32_t(buffer.size()));
    // A limit of 0 asks for what is already queued, so this counts on the replies being there once
    // sendPacket has returned.
    QVERIFY(driver.receivePacketWithin(adapter, packet, 0));
    // Adding 3 and clearing the low two bits rounds each record up to a multiple of four: a header
    // and frame of 250 bytes together would take 252.
    QCOMPARE(packet->bytesReceived, 3u * ((PacketDriver::CaptureHeaderSize + 230u + 3u) & ~3u));
    QStringList macs;
    RawFrames::forEachCapturedFrame(reinterpret_cast<const std::uint8_t *>(buffer.constData()), packet->bytesReceived,
                                    [&macs](const std::uint8_t *frame, std::uint32_t length) {
                                        if (const auto reply = RawFrames::searchReply(frame, length))
                                            macs.append(reply->macText());
                                    });
    QCOMPARE(macs, (QStringList{QStringLiteral("02-4e-4b-00-00-01"), QStringLiteral("02-4e-4b-00-00-02"),
                                QStringLiteral("02-4e-4b-00-00-03")}));

    // A quiet wire: the full read timeout, then an empty batch.
    driver.initPacket(packet, buffer.data(), std::uint32_t(buffer.size()));
    QVERIFY(driver.receivePacket(adapter, packet, true));
    QCOMPARE(packet->bytesReceived, 0u);

    // The library saw the configuration, and a wait cut to "none" for the
    // receive that was not to wait, then the read timeout again.
    const QStringList calls = driverCalls(device);
    // 4294967295 is the no-wait timeout of -1 as the log's unsigned number.
    QCOMPARE(calls.mid(0, 6),
             (QStringList{QStringLiteral("open"), QStringLiteral("numWrites 1"), QStringLiteral("hwFilter 0x20"),
                          QStringLiteral("buff 512000"), QStringLiteral("readTimeout 100"),
                          QStringLiteral("readTimeout 4294967295")}));
    // value gives an empty string for a shorter log, so a missing restore fails the comparison
    // instead of reading past the end.
    QCOMPARE(calls.value(6), QStringLiteral("readTimeout 100"));

    driver.freePacket(packet);
    driver.closeAdapter(adapter);
    QCOMPARE(driverCalls(device).constLast(), QStringLiteral("close"));
}

void tst_DllPacketDriver::unknownAdapterIsRefused()
{
    DllPacketDriver driver(testLibrary());
    QVERIFY(driver.isLoaded());
    QCOMPARE(driver.openAdapter(Prefix + "{NK-NOT-THERE}"), nullptr);
    QCOMPARE(driver.lastOpenError(), PacketDriver::OpenError::Other);
    // The library would dereference the null adapter, so the driver has to refuse the call itself.
    QVERIFY(!driver.setReadTimeout(nullptr, 100));
}

void tst_DllPacketDriver::rawWorkerFindsTheCards()
{
    auto adapters = std::make_shared<MemoryAdapterEnumerator>();
    adapters->setAdapters({MemoryAdapterEnumerator::adapter(Adapter0, Mac0, "192.168.77.1", 1),
                           MemoryAdapterEnumerator::adapter(Adapter1, Mac1, "192.168.78.1", 2)});
    IPSearch_Thread::Backends backends{std::make_shared<DllPacketDriver>(testLibrary()), adapters,
                                       std::make_shared<MemoryServiceControl>(), QString()};
    IPSearch_Thread worker(backends);
    Found found;
    // The worker object lives in the test's thread, so a direct connection is needed to run add at
    // once on the emitting thread; the default would queue it.
    connect(&worker, &IPSearch_Thread::sigarp, &worker, [&found](const recARP &arp) { found.add(arp.macText()); },
            Qt::DirectConnection);
    worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 3, 20000);
    worker.quit();
    QVERIFY(worker.wait(20000));
    QVERIFY(worker.adapterHandle(0) != nullptr);
    QVERIFY(worker.adapterHandle(1) != nullptr);
    QCOMPARE(QByteArray(worker.adapterSlot(0).deviceName), Prefix + Adapter0);
}

void tst_DllPacketDriver::rawWorkerWithoutLibrary()
{
    auto adapters = std::make_shared<MemoryAdapterEnumerator>();
    adapters->setAdapters({MemoryAdapterEnumerator::adapter(Adapter0, Mac0, "192.168.77.1", 1)});
    IPSearch_Thread::Backends backends{std::make_shared<DllPacketDriver>(QStringLiteral("netkite-no-such-library.dll")),
                                       adapters, std::make_shared<MemoryServiceControl>(), QString()};
    IPSearch_Thread worker(backends);
    QAtomicInt missing = 0;
    // The signal reports either state, so a later false would set the flag back to 0. The store
    // runs on the worker's thread, hence the atomic.
    connect(&worker, &IPSearch_Thread::sigCaptureRightsMissing, &worker,
            [&missing](bool isMissing) { missing.storeRelease(isMissing ? 1 : 0); }, Qt::DirectConnection);
    worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(missing.loadAcquire(), 1, 20000);
    worker.quit();
    QVERIFY(worker.wait(20000));
    QCOMPARE(worker.adapterHandle(0), nullptr);
}

// Creates a QCoreApplication without a GUI, which applicationDirPath in testLibrary needs.
QTEST_GUILESS_MAIN(tst_DllPacketDriver)
#include "tst_dllpacketdriver.moc"
