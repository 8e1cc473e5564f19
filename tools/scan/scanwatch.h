#pragma once

#include "session/card.h"
#include "session/cardlist.h"

#include <QHash>
#include <QObject>

#include <cstdio>

// netkite-scan watch: tells what changes in the card list as it happens, one
// line per event, from the list's batches. Keeps each card as it last told
// it, so a card appears once per run however often it answers, and a change
// names the fields it touched.
class ScanWatch : public QObject
{
    Q_OBJECT

public:
    ScanWatch(const CardList &cards, bool json, std::FILE *out, QObject *parent = nullptr);

    // The lines one batch of the list makes (empty when nothing is worth
    // telling), and what they tell taken into the snapshots.
    QByteArray take(const CardList::Changes &changes);

    bool writeFailed() const { return failed; }

Q_SIGNALS:
    // The events could not be written (the reader has gone): the watch ends.
    void outputLost();

private:
    void onChanged(const CardList::Changes &changes);

    const CardList &cards;
    const bool json;
    std::FILE *const out;
    QHash<quint64, Card> told;
    bool failed = false;
};
