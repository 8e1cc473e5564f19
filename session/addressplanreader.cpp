#include "session/addressplanreader.h"

#include "protocol/addresstext.h"
#include "session/ipv4network.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

using Problem = AddressPlanError::Problem;

struct Record
{
    int line = 0;
    QStringList fields;
};

struct Records
{
    QList<Record> records;
    int unclosedQuoteLine = 0;   // 0: every quote closed
};

// The separator the header line uses most, outside quotes; a comma when it
// uses neither.
QChar separatorOf(const QString &text)
{
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    bool started = false;   // blank lines before the header are skipped
    for (QChar c : text) {
        const bool lineEnd = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        if (!started && lineEnd)
            continue;
        started = true;
        if (c == QLatin1Char('"'))
            quoted = !quoted;   // a doubled quote toggles twice
        else if (!quoted && lineEnd)
            break;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
    }
    return semicolons > commas ? QLatin1Char(';') : QLatin1Char(',');
}

// The export puts an apostrophe before a text that a spreadsheet would run
// as a formula.
QString withoutFormulaGuard(const QString &field)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (field.size() > 2 && field.at(0) == QLatin1Char('\'') && formulaStarts.contains(field.at(1)))
        return field.mid(1);
    return field;
}

Records splitRecords(const QString &text, QChar separator)
{
    Records out;
    Record record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;   // something (even "") was read into this field
    int line = 1;
    record.line = 1;
    const auto endField = [&] {
        record.fields.append(withoutFormulaGuard(field));
        field.clear();
        fieldStarted = false;
    };
    const auto endRecord = [&](int nextLine) {
        if (fieldStarted || !record.fields.isEmpty())
            endField();
        out.records.append(record);
        record = Record{nextLine, {}};
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == separator) {
            endField();
            fieldStarted = true;   // the field after a separator exists, even when empty
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++line;
            endRecord(line);
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        out.unclosedQuoteLine = record.line;
    if (fieldStarted || !record.fields.isEmpty())
        endRecord(line);
    return out;
}

bool isBlank(const Record &record)
{
    return std::all_of(record.fields.cbegin(), record.fields.cend(),
                       [](const QString &field) { return field.trimmed().isEmpty(); });
}

const QString MacColumn = QStringLiteral("MAC Address");
const QString IpColumn = QStringLiteral("IP Address");
const QString MaskColumn = QStringLiteral("Mask");
const QString GatewayColumn = QStringLiteral("Gateway");
const QString DhcpColumn = QStringLiteral("DHCP");

struct Columns
{
    int mac = -1;
    int ip = -1;
    int mask = -1;
    int gateway = -1;
    int dhcp = -1;
};

int columnIndex(const QStringList &header, const QString &name)
{
    for (int i = 0; i < header.size(); ++i) {
        if (header.at(i).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

class RowReader
{
public:
    RowReader(const Columns &columns, QList<AddressPlanError> &errors) : columns(columns), errors(errors) {}

    void read(const Record &record, AddressPlan &plan)
    {
        line = record.line;
        fields = &record.fields;
        const int before = errors.size();
        AddressPlanRow row;
        row.line = line;

        const std::optional<quint64> mac = readMac();
        if (mac) {
            row.mac = *mac;
            const auto earlier = macLines.constFind(*mac);
            if (earlier != macLines.constEnd())
                fail(Problem::DuplicateMac, MacColumn, value(columns.mac), *earlier);
            else
                macLines.insert(*mac, line);
        }

        const std::optional<bool> dhcp = readDhcp();
        if (dhcp && !*dhcp)
            readFixed(row);
        row.dhcp = dhcp.value_or(false);
        if (errors.size() == before)
            plan.rows.append(row);
    }

private:
    QString value(int column) const { return column < 0 ? QString() : fields->value(column).trimmed(); }

    void fail(Problem problem, const QString &column, const QString &text = {}, int otherLine = 0)
    {
        errors.append({line, problem, column, text, otherLine});
    }

    std::optional<quint64> readMac()
    {
        const QString text = value(columns.mac);
        if (text.isEmpty()) {
            fail(Problem::MissingField, MacColumn);
            return std::nullopt;
        }
        const std::optional<QString> canonical = AddressText::macCanonical(text);
        const std::optional<quint64> key = canonical ? AddressText::macKey(*canonical) : std::nullopt;
        if (!key)
            fail(Problem::BadMac, MacColumn, text);
        return key;
    }

    // True for DHCP, false for a fixed address.
    std::optional<bool> readDhcp()
    {
        const QString text = value(columns.dhcp);
        if (text.isEmpty() || text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
            return false;
        if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
            return true;
        fail(Problem::BadDhcp, DhcpColumn, text);
        return std::nullopt;
    }

    std::optional<quint32> readAddress(int column, const QString &name)
    {
        const QString text = value(column);
        if (text.isEmpty()) {
            fail(Problem::MissingField, name);
            return std::nullopt;
        }
        const std::optional<quint32> address = AddressText::ipv4Strict(text);
        if (!address)
            fail(Problem::BadAddress, name, text);
        return address;
    }

    void readFixed(AddressPlanRow &row)
    {
        const std::optional<quint32> ip = readAddress(columns.ip, IpColumn);
        const std::optional<quint32> mask = readAddress(columns.mask, MaskColumn);
        const std::optional<quint32> gateway = readAddress(columns.gateway, GatewayColumn);
        if (ip) {
            const auto earlier = addressLines.constFind(*ip);
            if (earlier != addressLines.constEnd())
                fail(Problem::DuplicateAddress, IpColumn, value(columns.ip), *earlier);
            else
                addressLines.insert(*ip, line);
        }
        if (mask && !Ipv4Network::isContiguousMask(*mask)) {
            fail(Problem::MaskNotContiguous, MaskColumn, value(columns.mask));
            return;
        }
        if (!ip || !mask)
            return;
        const Ipv4Network network{*ip, *mask};
        if (!network.isHost(*ip))
            fail(Problem::AddressNotHost, IpColumn, value(columns.ip));
        if (gateway && !network.isHost(*gateway))
            fail(Problem::GatewayOutside, GatewayColumn, value(columns.gateway));
        else if (gateway && *gateway == *ip)
            fail(Problem::GatewayIsAddress, GatewayColumn, value(columns.gateway));
        row.ip = *ip;
        row.mask = *mask;
        row.gateway = gateway.value_or(0);
    }

    const Columns columns;
    QList<AddressPlanError> &errors;
    QHash<quint64, int> macLines;
    QHash<quint32, int> addressLines;
    int line = 0;
    const QStringList *fields = nullptr;
};

void readRecords(const QList<Record> &records, AddressPlan &plan)
{
    const auto header = std::find_if_not(records.cbegin(), records.cend(), isBlank);
    if (header == records.cend()) {
        plan.errors.append({1, Problem::NoHeader, {}, {}, 0});
        return;
    }
    Columns columns;
    columns.mac = columnIndex(header->fields, MacColumn);
    columns.ip = columnIndex(header->fields, IpColumn);
    columns.mask = columnIndex(header->fields, MaskColumn);
    columns.gateway = columnIndex(header->fields, GatewayColumn);
    columns.dhcp = columnIndex(header->fields, DhcpColumn);
    bool complete = true;
    const auto needColumn = [&](int index, const QString &name) {
        if (index < 0) {
            plan.errors.append({header->line, Problem::MissingColumn, name, {}, 0});
            complete = false;
        }
    };
    needColumn(columns.mac, MacColumn);
    if (columns.dhcp < 0) {
        // Without DHCP every row is a fixed address.
        needColumn(columns.ip, IpColumn);
        needColumn(columns.mask, MaskColumn);
        needColumn(columns.gateway, GatewayColumn);
    }
    if (!complete)
        return;

    RowReader reader(columns, plan.errors);
    for (auto it = header + 1; it != records.cend(); ++it) {
        if (!isBlank(*it))
            reader.read(*it, plan);
    }
}

} // namespace

AddressPlan AddressPlanReader::read(const QByteArray &document)
{
    AddressPlan plan;
    QByteArray bytes = document;
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    Records split = splitRecords(text, separatorOf(text));
    if (split.unclosedQuoteLine > 0) {
        // What the open quote swallowed is no row.
        split.records.removeLast();
        plan.errors.append({split.unclosedQuoteLine, Problem::UnclosedQuote, {}, {}, 0});
    }
    readRecords(split.records, plan);
    // The open quote's error was found first but is on the last line.
    std::stable_sort(plan.errors.begin(), plan.errors.end(),
                     [](const AddressPlanError &a, const AddressPlanError &b) { return a.line < b.line; });
    return plan;
}

AddressPlan AddressPlanReader::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AddressPlan plan;
        plan.errors.append({0, Problem::Unreadable, {}, file.errorString(), 0});
        return plan;
    }
    if (file.size() > MaxFileBytes) {
        AddressPlan plan;
        plan.errors.append({0, Problem::TooLarge, {}, QString::number(file.size()), 0});
        return plan;
    }
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        AddressPlan plan;
        plan.errors.append({0, Problem::Unreadable, {}, file.errorString(), 0});
        return plan;
    }
    return read(bytes);
}
