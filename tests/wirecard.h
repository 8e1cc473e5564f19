#pragma once

// A card on the virtual wire that really acts on what it receives: searches
// get its current record, commands change it. The worker's thread calls the
// responder while the test reads the state.

#include "platform/virtualwire.h"
#include "protocol/framecodec.h"
#include "tools/cardsim/cardprotocol.h"
#include "tools/cardsim/cardstate.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <memory>

class WireCard
{
public:
    WireCard(const QString &mac, const QString &ip, const QString &serial, quint16 webPort = 80,
             const QString &mask = QStringLiteral("255.0.0.0"), const QString &gateway = QStringLiteral("127.0.0.1"))
    {
        CardState &card = shared->state;
        card.mac = FrameCodec::macTextToField(mac);
        card.ip = FrameCodec::ipv4TextToBytes(ip);
        card.mask = FrameCodec::ipv4TextToBytes(mask);
        card.gateway = FrameCodec::ipv4TextToBytes(gateway);
        card.addressMode = CardState::ModeFixed;
        card.serialKind = 1;
        card.setSerialText(serial);
        card.hardwareVersion = QStringLiteral("HW1.0");
        card.softVersion = QStringLiteral("V1.0.0");
        card.webPort = webPort;
        card.rememberInitialNetwork();
    }

    // behind: the MAC of the one adapter whose frames it hears; empty: all.
    void attachTo(VirtualWire &wire, const QByteArray &behind = {}) const
    {
        wire.addResponder([s = shared, behind](const QByteArray &request) {
            QMutexLocker lock(&s->mutex);
            QList<QByteArray> replies;
            if (!behind.isEmpty() && request.mid(6, 6) != behind)
                return replies;
            // A card that ignores commands still answers searches.
            const bool search = request.size() >= 18 && quint8(request.at(16)) == 0xea && quint8(request.at(17)) == 0x01;
            if (s->ignoresCommands && !search)
                return replies;
            if (const auto reply = CardProtocol::handleRequest(s->state, request, CardProtocol::Carrier::Raw))
                replies.append(*reply);
            return replies;
        });
    }

    void setIgnoresCommands(bool ignores)
    {
        QMutexLocker lock(&shared->mutex);
        shared->ignoresCommands = ignores;
    }

    CardState state() const
    {
        QMutexLocker lock(&shared->mutex);
        return shared->state;
    }

private:
    struct Shared
    {
        QMutex mutex;
        CardState state;
        bool ignoresCommands = false;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};
