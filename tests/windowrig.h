#pragma once

// What a test needs to build the main window without touching this machine's
// network: the raw worker on a virtual wire with one adapter, no start-up
// probe, and a configuration file whose search segments reach no one.

#include "cardrecord.h"
#include "discovery/raw/ipsearch_thread.h"
#include "platform/memoryadapterenumerator.h"
#include "platform/memoryservicecontrol.h"
#include "ui/search_mframe.h"
#include "core/search_settings.h"
#include "platform/virtualpacketdriver.h"
#include "platform/virtualwire.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <memory>

#ifdef Q_OS_LINUX
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#endif

// Called from the test's initMain(), before the application starts a thread:
// the test and the netkite-cardsim it starts get a loopback of their own, so
// what other programs on this machine send to the card port on loopback (a
// sweep benchmark, another test run) can neither flood the simulator nor take
// its datagrams. Without root the test shares the machine's loopback, and
// says so.
inline void enterPrivateLoopback()
{
#ifdef Q_OS_LINUX
    if (::geteuid() != 0) {
        qWarning("not root: the card simulator shares this machine's loopback with other programs");
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        qWarning("no network namespace of its own (%s): the card simulator shares this machine's loopback",
                 std::strerror(errno));
        return;
    }
    // A new namespace has its loopback down.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!up)
        qFatal("the loopback of the test's own network namespace could not be brought up: %s", std::strerror(error));
#endif
}

struct WindowRig
{
    static constexpr std::array<std::uint8_t, 6> AdapterMac{0x02, 0x4e, 0x4b, 0xfe, 0x00, 0x01};

    std::shared_ptr<VirtualWire> wire = std::make_shared<VirtualWire>();
    std::shared_ptr<VirtualPacketDriver> driver = std::make_shared<VirtualPacketDriver>(wire);
    std::shared_ptr<MemoryAdapterEnumerator> adapters = std::make_shared<MemoryAdapterEnumerator>();
    std::shared_ptr<MemoryServiceControl> services = std::make_shared<MemoryServiceControl>();

    WindowRig()
    {
        wire->attachAdapter("nk0", AdapterMac);
        adapters->setAdapters({MemoryAdapterEnumerator::adapter("nk0", AdapterMac, "192.168.77.1", 1)});
    }

    Search_Mframe::Environment environment(const QSize &screen = QSize(1366, 768)) const
    {
        Search_Mframe::Environment env;
        env.rawBackends = IPSearch_Thread::Backends{driver, adapters, services, QString()};
        env.startupProbe = false;
        env.screenSize = screen;
        return env;
    }

    // Cards on the wire: each answers a search broadcast with its 230-byte
    // reply addressed to the requester.
    void addCards(const QList<CardRecord> &cards)
    {
        wire->addResponder([cards](const QByteArray &frame) {
            QList<QByteArray> replies;
            const bool search = frame.size() >= 18 && std::uint8_t(frame.at(16)) == 0xea
                && std::uint8_t(frame.at(17)) == 0x01;
            if (!search)
                return replies;
            for (CardRecord card : cards) {
                std::memcpy(card.destination.data(), frame.constData() + 6, 6);
                replies.append(card.record().toByteArray());
            }
            return replies;
        });
    }
};

// The UDP worker sweeps the segments of the configuration file beside the
// executable. Keeps what is there, starts from a list that reaches no one,
// and puts the file back when done.
class ConfigurationFileGuard
{
public:
    ConfigurationFileGuard()
    {
        QFile conf(path());
        existed = conf.exists();
        if (existed && conf.open(QIODevice::ReadOnly))
            content = conf.readAll();
        Search_Settings::instance()->setNetworkSegment({});
    }

    ~ConfigurationFileGuard()
    {
        // Let the settings store write what it still holds, then restore.
        Search_Settings::instance()->setNetworkSegment({});
        QCoreApplication::sendPostedEvents();
        QFile conf(path());
        if (existed) {
            if (conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
                conf.write(content);
        } else {
            QFile::remove(path());
        }
    }

    ConfigurationFileGuard(const ConfigurationFileGuard &) = delete;
    ConfigurationFileGuard &operator=(const ConfigurationFileGuard &) = delete;

    static QString path() { return Search_Settings::instance()->fileName(); }

private:
    bool existed = false;
    QByteArray content;
};
