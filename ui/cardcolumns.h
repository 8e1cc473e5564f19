#pragma once

#include "session/card.h"

#include <QString>

#include <array>

// The card table's columns, in one table: what each is called, how wide it
// starts, what it shows of a card and by what it sorts. The model, the view's
// sizing and the header read it from here.
namespace CardColumns {

enum Column { Serial = 0, Mac = 1, Ip = 2, Hardware = 3, Software = 4, SeenVia = 5, Count = 6 };

// A card's texts that more than one column or the filter read, made once per
// change of the card rather than once per paint or comparison.
struct Texts
{
    QString mac;
    QString ip;
    QString seenVia;          // the paths joined by ", "
    QString hardwareKey;      // the versions with their numbers padded, so that V1.10 sorts after V1.9
    QString softwareKey;

    static Texts of(const Card &card);
};

struct Definition
{
    const char *header;       // translated in the table's context
    int width;                // at first
    int fitWidth;             // when the columns are fitted to a narrow table; 0: stretches
    QString (*value)(const Card &card, const Texts &texts);
    // The column's order: addresses and MACs by value, versions by their
    // numbers, the rest by text.
    bool (*less)(const Card &a, const Texts &textsA, const Card &b, const Texts &textsB);
};

const std::array<Definition, Count> &definitions();
const Definition &definition(int column);
// The header text, translated.
QString header(int column);
// Dotted text of a host-order address, made without a format string (it is
// made for every card whose address changes).
QString addressText(quint32 address);
// Digit runs padded to ten places: a key under which version texts sort by
// their numbers.
QString numericKey(const QString &text);

} // namespace CardColumns
