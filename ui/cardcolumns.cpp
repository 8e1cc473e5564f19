/*
 * Holds the one table that gives each column its header, widths, text and order, along with the
 * helpers that make the texts and sort keys it reads. Texts::of() prepares a card's texts once;
 * the table's functions then only pick from the card or from these texts. Comparisons thus need no
 * formatting, however often a sort calls them.
 */
#include "ui/cardcolumns.h"

#include <QCoreApplication>

namespace CardColumns {

Texts Texts::of(const Card &card)
{
    Texts texts;
    texts.mac = card.macText();
    texts.ip = addressText(card.ip);
    texts.seenVia = card.paths.join(QStringLiteral(", "));
    texts.hardwareKey = numericKey(card.hardwareVersion);
    texts.softwareKey = numericKey(card.softVersion);
    return texts;
}

QString addressText(quint32 address)
{
    char text[16];
    int at = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned octet = (address >> shift) & 0xffu;
        if (octet >= 100)
            text[at++] = char('0' + octet / 100);
        // Tested against the whole octet and not the tens digit, so that 105 keeps its middle zero
        // while 7 is written without leading ones.
        if (octet >= 10)
            text[at++] = char('0' + octet / 10 % 10);
        text[at++] = char('0' + octet % 10);
        if (shift != 0)
            text[at++] = '.';
    }
    return QString::fromLatin1(text, at);
}

// V1.9 becomes V0000000001.0000000009 and V1.10 becomes V0000000001.0000000010, so comparing them
// as text puts 9 before 10. Everything but digits is copied as it is.
QString numericKey(const QString &text)
{
    constexpr qsizetype Places = 10;
    // Written into a buffer of the longest size it can take, then cut.
    QString key(text.size() * Places, Qt::Uninitialized);
    QChar *out = key.data();
    const QChar *in = text.constData();
    const QChar *end = in + text.size();
    while (in != end) {
        if (!in->isDigit()) {
            *out++ = *in++;
            continue;
        }
        const QChar *digits = in;
        while (in != end && in->isDigit())
            ++in;
        // A run of ten digits or more gets no padding and is copied whole.
        for (qsizetype pad = in - digits; pad < Places; ++pad)
            *out++ = QLatin1Char('0');
        while (digits != in)
            *out++ = *digits++;
    }
    key.truncate(out - key.constData());
    return key;
}

const std::array<Definition, Count> &definitions()
{
    // The entries must stand in the order of the Column enum, because definition() uses the
    // column's number as the index.
    static const std::array<Definition, Count> table{{
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "Serial Number"), 150, 0,
         [](const Card &card, const Texts &) { return card.serial; },
         [](const Card &a, const Texts &, const Card &b, const Texts &) { return a.serial < b.serial; }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "MAC Address"), 130, 130,
         [](const Card &, const Texts &texts) { return texts.mac; },
         [](const Card &a, const Texts &, const Card &b, const Texts &) { return a.mac < b.mac; }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "IP Address"), 140, 115,
         [](const Card &, const Texts &texts) { return texts.ip; },
         [](const Card &a, const Texts &, const Card &b, const Texts &) { return a.ip < b.ip; }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "Hardware Version"), 140, 140,
         [](const Card &card, const Texts &) { return card.hardwareVersion; },
         [](const Card &, const Texts &a, const Card &, const Texts &b) { return a.hardwareKey < b.hardwareKey; }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "Soft Version"), 140, 140,
         [](const Card &card, const Texts &) { return card.softVersion; },
         [](const Card &, const Texts &a, const Card &, const Texts &b) { return a.softwareKey < b.softwareKey; }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "Seen via"), 110, 110,
         [](const Card &, const Texts &texts) { return texts.seenVia; },
         [](const Card &, const Texts &a, const Card &, const Texts &b) { return a.seenVia < b.seenVia; }},
    }};
    return table;
}

const Definition &definition(int column)
{
    // A number outside the table makes at() throw; a negative one turns into a huge index and does
    // so too.
    return definitions().at(std::size_t(column));
}

QString header(int column)
{
    return QCoreApplication::translate("Search_DeviceInfoTable", definition(column).header);
}

} // namespace CardColumns
