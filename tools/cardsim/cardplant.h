#pragma once

#include "tools/cardsim/cardprotocol.h"
#include "tools/cardsim/cardstate.h"

#include <QByteArray>
#include <QList>
#include <QMultiHash>

#include <optional>

class CardSimOptions;

// All simulated cards, found by IPv4 address (what a UDP datagram is sent to)
// and by MAC (what a raw frame is sent to). Two cards may come to share an
// address or a MAC through commands; both then answer, as on a real network.
class CardPlant
{
public:
    // Card i: first address + i (or the first for all), MAC base + i, serial
    // prefix + (i + 1).
    static CardPlant fromOptions(const CardSimOptions &options);

    // Returns the card's index.
    int addCard(const CardState &card);

    int cardCount() const { return int(cards.size()); }
    const CardState &card(int index) const { return cards.at(index); }

    QList<int> cardsAt(quint32 ipv4) const { return byIp.values(ipv4); }
    QList<int> cardsWithMac(const FrameCodec::MacBytes &mac) const { return byMac.values(CardState::macValue(mac)); }

    // Hands one request to card index and keeps the lookups in step with any
    // new address or MAC it takes.
    std::optional<QByteArray> handleRequest(int index, const QByteArray &request,
                                            CardProtocol::Carrier carrier = CardProtocol::Carrier::Udp);

    // What the card's web server stores when asked to.
    void setCloudSerial(int index, const QString &value);
    // Silent: the card answers no request until it is set back.
    void setSilent(int index, bool silent);
    // The card takes another address, as if its operator had set it.
    void moveCard(int index, quint32 ipv4);

private:
    QList<CardState> cards;
    QMultiHash<quint32, int> byIp;
    QMultiHash<quint64, int> byMac;
};
