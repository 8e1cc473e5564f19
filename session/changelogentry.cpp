#include "session/changelogentry.h"

#include "protocol/addresstext.h"
#include "session/card.h"

#include <QJsonArray>

#include <array>
#include <utility>

namespace {

const QString SentEvent = QStringLiteral("sent");
const QString ResultEvent = QStringLiteral("result");

template <typename Enum, std::size_t N>
std::optional<Enum> named(const std::array<std::pair<Enum, const char *>, N> &names, const QString &text)
{
    for (const auto &[value, name] : names) {
        if (text == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

template <typename Enum, std::size_t N>
QString nameOf(const std::array<std::pair<Enum, const char *>, N> &names, Enum value)
{
    for (const auto &[candidate, name] : names) {
        if (candidate == value)
            return QLatin1String(name);
    }
    return {};
}

using Entry = ChangeLogEntry;

constexpr std::array<std::pair<Entry::Program, const char *>, 2> ProgramNames{{
    {Entry::Program::Window, "window"},
    {Entry::Program::Scan, "scan"},
}};
constexpr std::array<std::pair<Entry::What, const char *>, 6> WhatNames{{
    {Entry::What::SetNetwork, "set-network"},
    {Entry::What::Restore, "restore"},
    {Entry::What::Password, "password"},
    {Entry::What::Serial, "serial"},
    {Entry::What::Mac, "mac"},
    {Entry::What::CloudSerial, "cloud-serial"},
}};
constexpr std::array<std::pair<Entry::Result, const char *>, 5> ResultNames{{
    {Entry::Result::Unknown, "unknown"},
    {Entry::Result::Confirmed, "confirmed"},
    {Entry::Result::NoAnswer, "no-answer"},
    {Entry::Result::Conflict, "conflict"},
    {Entry::Result::Refused, "refused"},
}};

QDateTime timeOf(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

} // namespace

QJsonObject ChangeLogEntry::networkValue(bool dhcp, quint32 ip, quint32 mask, quint32 gateway)
{
    if (dhcp)
        return {{QStringLiteral("dhcp"), true}};
    return {{QStringLiteral("dhcp"), false},
            {QStringLiteral("ip"), AddressText::ipv4Text(ip)},
            {QStringLiteral("mask"), AddressText::ipv4Text(mask)},
            {QStringLiteral("gateway"), AddressText::ipv4Text(gateway)}};
}

QJsonObject ChangeLogEntry::sentLine() const
{
    QJsonObject line{{QStringLiteral("event"), SentEvent},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("time"), timeText(time)},
                     {QStringLiteral("program"), programName(program)},
                     {QStringLiteral("version"), version},
                     {QStringLiteral("mac"), Card::macText(mac)},
                     {QStringLiteral("serial"), serial},
                     {QStringLiteral("what"), whatName(what)},
                     {QStringLiteral("path"), QJsonArray::fromStringList(path)}};
    if (what == What::Password) {
        // Whatever the caller passed: a password is never written.
        line.insert(QStringLiteral("after"), QStringLiteral("changed"));
        return line;
    }
    if (!before.isUndefined())
        line.insert(QStringLiteral("before"), before);
    if (!after.isUndefined())
        line.insert(QStringLiteral("after"), after);
    return line;
}

QJsonObject ChangeLogEntry::resultLine() const
{
    return {{QStringLiteral("event"), ResultEvent},
            {QStringLiteral("id"), id},
            {QStringLiteral("time"), timeText(resultTime)},
            {QStringLiteral("result"), resultName(result)},
            {QStringLiteral("detail"), resultDetail}};
}

std::optional<ChangeLogEntry> ChangeLogEntry::fromSentLine(const QJsonObject &line)
{
    if (line.value(QStringLiteral("event")).toString() != SentEvent)
        return std::nullopt;
    ChangeLogEntry entry;
    entry.id = line.value(QStringLiteral("id")).toString();
    entry.time = timeOf(line.value(QStringLiteral("time")));
    const auto program = named(ProgramNames, line.value(QStringLiteral("program")).toString());
    const auto what = named(WhatNames, line.value(QStringLiteral("what")).toString());
    const auto mac = AddressText::macKey(line.value(QStringLiteral("mac")).toString());
    if (entry.id.isEmpty() || !entry.time.isValid() || !program || !what || !mac)
        return std::nullopt;
    entry.program = *program;
    entry.what = *what;
    entry.mac = *mac;
    entry.version = line.value(QStringLiteral("version")).toString();
    entry.serial = line.value(QStringLiteral("serial")).toString();
    entry.before = line.value(QStringLiteral("before"));
    entry.after = line.value(QStringLiteral("after"));
    const QJsonArray path = line.value(QStringLiteral("path")).toArray();
    for (const QJsonValue &way : path)
        entry.path.append(way.toString());
    return entry;
}

std::optional<ChangeLogEntry> ChangeLogEntry::fromResultLine(const QJsonObject &line)
{
    if (line.value(QStringLiteral("event")).toString() != ResultEvent)
        return std::nullopt;
    ChangeLogEntry entry;
    entry.id = line.value(QStringLiteral("id")).toString();
    entry.resultTime = timeOf(line.value(QStringLiteral("time")));
    const auto result = named(ResultNames, line.value(QStringLiteral("result")).toString());
    if (entry.id.isEmpty() || !entry.resultTime.isValid() || !result)
        return std::nullopt;
    entry.result = *result;
    entry.resultDetail = line.value(QStringLiteral("detail")).toString();
    return entry;
}

QString ChangeLogEntry::timeText(const QDateTime &time)
{
    // With the offset written out: a log read in another zone, or after a
    // change of daylight saving time, still tells when. Qt writes a zero
    // offset as "Z"; every line has the same form.
    QString text = time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
    if (text.endsWith(QLatin1Char('Z'))) {
        text.chop(1);
        text += QStringLiteral("+00:00");
    }
    return text;
}

QString ChangeLogEntry::programName(Program program)
{
    return nameOf(ProgramNames, program);
}

QString ChangeLogEntry::whatName(What what)
{
    return nameOf(WhatNames, what);
}

QString ChangeLogEntry::resultName(Result result)
{
    return nameOf(ResultNames, result);
}
