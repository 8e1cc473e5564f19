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
