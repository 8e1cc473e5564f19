#pragma once

#include "session/cardlist.h"

#include <QByteArray>
#include <QString>

// netkite-scan's listing of the cards found, in first-seen order: a table, a
// JSON array, or the window's CSV columns. The source is the search that
// reported the card last.
namespace ScanListing {

QString table(const CardList &cards);
QByteArray json(const CardList &cards);
QByteArray csv(const CardList &cards);

// Card texts are whatever bytes the card sent: control characters become
// "?", so that they keep a terminal sane.
QString printable(const QString &text);

// "raw" or "udp".
QString sourceName(const ReportPath &path);

} // namespace ScanListing
