#include "tools/scan/scanwatch.h"

#include "tools/scan/watchevent.h"

#include <QDateTime>

#include <cerrno>
#include <cstring>

ScanWatch::ScanWatch(const CardList &cards, bool json, std::FILE *out, QObject *parent)
    : QObject(parent)
    , cards(cards)
    , json(json)
    , out(out)
{
    connect(&cards, &CardList::changed, this, &ScanWatch::onChanged);
}

QByteArray ScanWatch::take(const CardList::Changes &changes)
{
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray lines;
    // A card the list forgot and found again is still the one told before:
    // added or changed, it is compared with its snapshot.
    for (const QList<quint64> *macs : {&changes.added, &changes.changed}) {
        for (const quint64 mac : *macs) {
            const Card *card = cards.find(mac);
            if (!card)
                continue;
            const auto snapshot = told.constFind(mac);
            const Card *before = snapshot == told.constEnd() ? nullptr : &*snapshot;
            for (const WatchEvent &event : WatchEvent::derive(before, *card))
                lines += json ? event.jsonLine(now) : event.textLine(now);
            told.insert(mac, *card);
        }
    }
    return lines;
}

void ScanWatch::onChanged(const CardList::Changes &changes)
{
    const QByteArray lines = take(changes);
    if (lines.isEmpty() || failed)
        return;
    // One write and one flush per batch: a reader sees each batch at once,
    // and a burst of cards costs a handful of writes, not one per line.
    if (std::fwrite(lines.constData(), 1, std::size_t(lines.size()), out) != std::size_t(lines.size())
        || std::fflush(out) != 0) {
        std::fprintf(stderr, "netkite-scan: cannot write the events (%s); the watch ends\n", std::strerror(errno));
        failed = true;
        Q_EMIT outputLost();
    }
}
