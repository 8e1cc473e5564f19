#include "tools/scan/watchevent.h"

#include "tools/scan/scanlisting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstdlib>
#include <utility>

namespace {

using Kind = WatchEvent::Kind;
using Member = std::pair<QString, QJsonValue>;

// A card's settings as the listing's JSON names them, in its order.
struct Setting
{
    const char *name;
    QJsonValue (*value)(const Card &);
};

const std::array<Setting, 8> Settings{{
    {"ip", [](const Card &c) -> QJsonValue { return c.ipText(); }},
    {"mask", [](const Card &c) -> QJsonValue { return Card::addressText(c.mask); }},
    {"gateway", [](const Card &c) -> QJsonValue { return Card::addressText(c.gateway); }},
    {"dhcp", [](const Card &c) -> QJsonValue { return c.dhcp; }},
    {"webPort", [](const Card &c) -> QJsonValue { return int(c.webPort); }},
    {"serial", [](const Card &c) -> QJsonValue { return c.serial; }},
    {"hardwareVersion", [](const Card &c) -> QJsonValue { return c.hardwareVersion; }},
    {"softVersion", [](const Card &c) -> QJsonValue { return c.softVersion; }},
}};

// Wide enough for the usual serial numbers; a longer one pushes its line's
// details along rather than being cut.
constexpr int SerialColumn = 12;
constexpr int KindColumn = 8;

WatchEvent event(Kind kind, const Card &card)
{
    WatchEvent e;
    e.kind = kind;
    e.card = card;
    return e;
}

// QJsonDocument writes only objects and arrays: one element, unwrapped.
QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QString plainText(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    if (value.isDouble())
        return QString::number(value.toInteger());
    return ScanListing::printable(value.toString());
}

QString pathsText(const QStringList &paths)
{
    return ScanListing::printable(paths.join(QLatin1Char(',')));
}

} // namespace

QList<WatchEvent> WatchEvent::derive(const Card *before, const Card &after)
{
    if (!before)
        return {event(Kind::Appeared, after)};
    QList<WatchEvent> events;
    if (before->quiet != after.quiet)
        events.append(event(after.quiet ? Kind::Quiet : Kind::Returned, after));
    if (before->paths != after.paths) {
        WatchEvent path = event(Kind::Path, after);
        path.pathsBefore = before->paths;
        events.append(path);
    }
    WatchEvent changed = event(Kind::Changed, after);
    for (const Setting &setting : Settings) {
        const QJsonValue old = setting.value(*before);
        const QJsonValue now = setting.value(after);
        if (old != now)
            changed.fields.append({QLatin1String(setting.name), old, now});
    }
    if (!changed.fields.isEmpty())
        events.append(changed);
    return events;
}

QString WatchEvent::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Appeared:
        return QStringLiteral("appeared");
    case Kind::Changed:
        return QStringLiteral("changed");
    case Kind::Quiet:
        return QStringLiteral("quiet");
    case Kind::Returned:
        return QStringLiteral("returned");
    case Kind::Path:
        return QStringLiteral("path");
    }
    return {};
}

QByteArray WatchEvent::jsonLine(const QDateTime &time) const
{
    QList<Member> members{{QStringLiteral("event"), kindName(kind)},
                          {QStringLiteral("time"), timeText(time)},
                          {QStringLiteral("mac"), card.macText()},
                          {QStringLiteral("serial"), card.serial}};
    switch (kind) {
    case Kind::Appeared:
        for (const Setting &setting : Settings) {
            if (QLatin1String(setting.name) != QLatin1String("serial"))
                members.append({QLatin1String(setting.name), setting.value(card)});
        }
        members.append({QStringLiteral("paths"), QJsonArray::fromStringList(card.paths)});
        break;
    case Kind::Changed: {
        QJsonObject changes;
        for (const FieldChange &field : fields)
            changes.insert(field.name, QJsonObject{{QStringLiteral("old"), field.before},
                                                   {QStringLiteral("new"), field.after}});
        members.append({QStringLiteral("fields"), changes});
        break;
    }
    case Kind::Quiet:
        members.append({QStringLiteral("lastSeen"), timeText(card.lastSeen())});
        members.append({QStringLiteral("paths"), QJsonArray::fromStringList(card.paths)});
        break;
    case Kind::Returned:
        members.append({QStringLiteral("paths"), QJsonArray::fromStringList(card.paths)});
        break;
    case Kind::Path:
        members.append({QStringLiteral("old"), QJsonArray::fromStringList(pathsBefore)});
        members.append({QStringLiteral("new"), QJsonArray::fromStringList(card.paths)});
        break;
    }
    QByteArray line = "{";
    for (const Member &member : std::as_const(members)) {
        if (line.size() > 1)
            line += ',';
        line += jsonText(member.first) + ':' + jsonText(member.second);
    }
    return line + "}\n";
}

QByteArray WatchEvent::textLine(const QDateTime &time) const
{
    QStringList details;
    switch (kind) {
    case Kind::Appeared:
        for (const Setting &setting : Settings) {
            if (QLatin1String(setting.name) != QLatin1String("serial"))
                details.append(QLatin1String(setting.name) + QLatin1Char('=') + plainText(setting.value(card)));
        }
        details.append(QStringLiteral("paths=") + pathsText(card.paths));
        break;
    case Kind::Changed:
        for (const FieldChange &field : fields)
            details.append(field.name + QLatin1Char('=') + plainText(field.before) + QStringLiteral("->")
                           + plainText(field.after));
        break;
    case Kind::Quiet:
        details.append(QStringLiteral("lastSeen=") + timeText(card.lastSeen()));
        details.append(QStringLiteral("paths=") + pathsText(card.paths));
        break;
    case Kind::Returned:
        details.append(QStringLiteral("paths=") + pathsText(card.paths));
        break;
    case Kind::Path:
        details.append(QStringLiteral("paths=") + pathsText(pathsBefore) + QStringLiteral("->")
                       + pathsText(card.paths));
        break;
    }
    const QString serial = card.serial.isEmpty() ? QStringLiteral("-") : ScanListing::printable(card.serial);
    const QString line = timeText(time) + QStringLiteral("  ") + kindName(kind).leftJustified(KindColumn)
                         + QStringLiteral("  ") + card.macText() + QStringLiteral("  ")
                         + serial.leftJustified(SerialColumn) + QStringLiteral("  ")
                         + details.join(QLatin1Char(' '));
    return line.trimmed().toUtf8() + '\n';
}

QString WatchEvent::timeText(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char(offset < 0 ? '-' : '+')
           + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
