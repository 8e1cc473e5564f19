#include "ui/cardcolumns.h"

#include <QCoreApplication>

namespace CardColumns {

Texts Texts::of(const Card &card)
{
    Texts texts;
    texts.mac = card.macText();
    texts.ip = card.ipText();
    texts.seenVia = card.paths.join(QStringLiteral(", "));
    texts.hardwareKey = numericKey(card.hardwareVersion);
    texts.softwareKey = numericKey(card.softVersion);
    return texts;
}

QString numericKey(const QString &text)
{
    constexpr int Places = 10;
    QString key;
    key.reserve(text.size() + 2 * Places);
    int i = 0;
    while (i < text.size()) {
        if (!text.at(i).isDigit()) {
            key += text.at(i++);
            continue;
        }
        int end = i;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        const QStringView digits = QStringView(text).mid(i, end - i);
        if (digits.size() < Places)
            key += QString(Places - digits.size(), QLatin1Char('0'));
        key += digits;
        i = end;
    }
    return key;
}

const std::array<Spec, Count> &specs()
{
    static const std::array<Spec, Count> table{{
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "Serial Number"), 150, 0,
         [](const Card &card, const Texts &) { return card.serial; },
         [](const Card &card, const Texts &) { return QVariant(card.serial); }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "MAC Address"), 130, 130,
         [](const Card &, const Texts &texts) { return texts.mac; },
         [](const Card &card, const Texts &) { return QVariant(card.mac); }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "IP Address"), 140, 115,
         [](const Card &, const Texts &texts) { return texts.ip; },
         [](const Card &card, const Texts &) { return QVariant(card.ip); }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "Hardware Version"), 140, 140,
         [](const Card &card, const Texts &) { return card.hardwareVersion; },
         [](const Card &, const Texts &texts) { return QVariant(texts.hardwareKey); }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "Soft Version"), 140, 140,
         [](const Card &card, const Texts &) { return card.softVersion; },
         [](const Card &, const Texts &texts) { return QVariant(texts.softwareKey); }},
        {QT_TRANSLATE_NOOP("Search_DeviceInfoTable", "Seen via"), 110, 110,
         [](const Card &, const Texts &texts) { return texts.seenVia; },
         [](const Card &, const Texts &texts) { return QVariant(texts.seenVia); }},
    }};
    return table;
}

const Spec &spec(int column)
{
    return specs().at(std::size_t(column));
}

QString header(int column)
{
    return QCoreApplication::translate("Search_DeviceInfoTable", spec(column).header);
}

} // namespace CardColumns
