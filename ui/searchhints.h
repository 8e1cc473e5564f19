#pragma once

#include "core/search_settings.h"
#include "platform/adapterenumerator.h"
#include "platform/firewallhint.h"
#include "session/card.h"
#include "session/cardlist.h"

#include <QList>
#include <QString>

// What the window tells the operator when cards stay hidden: search ranges
// that miss the PC's networks, and UDP replies that do not arrive. Pure
// functions over the cards, the adapters' networks and the search segments,
// so that each rule is checked as a table; the words are here as well, so that
// the notice above the list and a card's tooltip say the same.
namespace SearchHints {

// The PC's networks as search segments, in adapter order without repeats:
// per adapter network its hosts within the /24 that holds the adapter's
// address (a smaller network: all its hosts; a /31 or /32: none).
NetworkSegmentList adapterSegments(const QList<AdapterInfo> &adapters);

// What to add to the search ranges when none of them overlaps a network of
// the PC's adapters: adapterSegments(); empty when one does, and when the
// adapters have no network.
NetworkSegmentList missingSegments(const NetworkSegmentList &segments, const QList<AdapterInfo> &adapters);

// The search ranges as addresses, read once for a pass over many cards: the
// window counts the cards udpBlocked() holds for every second.
struct AddressRange
{
    quint32 first = 0;
    quint32 last = 0;
};
QList<AddressRange> addressRanges(const NetworkSegmentList &segments);

// Whether a card points to UDP replies this PC drops: the raw search sees it
// (not quiet) on an adapter whose network holds its address, the address lies
// inside the search ranges, and no UDP reply came in three UDP cycles, while
// no other card answers UDP at its address (otherAnswersThere): the datagrams
// for that address reach the other one, firewall or not.
bool udpBlocked(const Card &card, bool otherAnswersThere, const QList<AdapterInfo> &adapters,
                const QList<AddressRange> &ranges);
// The same for a card of list, which tells who else answers at its address.
bool udpBlocked(const Card &card, const CardList &list, const QList<AdapterInfo> &adapters,
                const QList<AddressRange> &ranges);

// The link in rangesNotice() that adds the missing segments.
QString addSegmentsLink();
// Rich text: what is missed, and the link that adds missing.
QString rangesNotice(const NetworkSegmentList &missing);
// One card's tooltip line, and the notice for several.
QString udpBlockedTip(FirewallHint::Firewall firewall);
QString udpBlockedNotice(int cards, FirewallHint::Firewall firewall);

} // namespace SearchHints
