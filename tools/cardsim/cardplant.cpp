#include "tools/cardsim/cardplant.h"

#include "tools/cardsim/cardprotocol.h"
#include "tools/cardsim/cardsimoptions.h"

CardPlant CardPlant::fromOptions(const CardSimOptions &options)
{
    CardPlant plant;
    plant.cards.reserve(options.cards);
    plant.byIp.reserve(options.cards);
    plant.byMac.reserve(options.cards);
    for (int i = 0; i < options.cards; ++i) {
        CardState card;
        card.mac = CardState::macBytes(options.macBase + quint64(i));
        card.ip = CardState::ipv4Octets(options.firstIp + (options.sameAddress ? 0u : quint32(i)));
        card.mask = CardState::ipv4Octets(options.mask);
        card.gateway = CardState::ipv4Octets(options.gateway);
        card.addressMode = options.addressMode;
        card.serialKind = options.serialKind;
        card.setSerialText(options.serialPrefix + QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')));
        card.hardwareVersion = options.hardwareVersion;
        card.softVersion = options.softVersion;
        card.webPort = options.webPort;
        card.addressInSearchReply = options.addressInSearchReply;
        card.ignoresCommands = options.ignoreCommandMacs.contains(options.macBase + quint64(i));
        card.answersFollowUps = i >= options.muteFollowUps;
        card.cloudSerial = options.cloudPrefix + QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        card.rememberInitialNetwork();
        plant.addCard(card);
    }
    return plant;
}

int CardPlant::addCard(const CardState &card)
{
    const int index = int(cards.size());
    cards.append(card);
    byIp.insert(card.ipValue(), index);
    byMac.insert(card.macValue(), index);
    return index;
}

void CardPlant::setCloudSerial(int index, const QString &value)
{
    // Neither hash is keyed by this serial, so both stay as they are.
    cards[index].cloudSerial = value;
}

void CardPlant::setSilent(int index, bool silent)
{
    cards[index].silent = silent;
}

void CardPlant::moveCard(int index, quint32 ipv4)
{
    CardState &card = cards[index];
    byIp.remove(card.ipValue(), index);
    card.ip = CardState::ipv4Octets(ipv4);
    byIp.insert(ipv4, index);
}

std::optional<QByteArray> CardPlant::handleRequest(int index, const QByteArray &request,
                                                   CardProtocol::Carrier carrier)
{
    CardState &card = cards[index];
    if (card.silent)
        return std::nullopt;
    const quint32 oldIp = card.ipValue();
    const quint64 oldMac = card.macValue();
    std::optional<QByteArray> reply = CardProtocol::handleRequest(card, request, carrier);
    if (card.ipValue() != oldIp) {
        byIp.remove(oldIp, index);
        byIp.insert(card.ipValue(), index);
    }
    if (card.macValue() != oldMac) {
        byMac.remove(oldMac, index);
        byMac.insert(card.macValue(), index);
    }
    return reply;
}
