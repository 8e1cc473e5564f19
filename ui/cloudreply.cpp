#include "ui/cloudreply.h"

#include <cJSON.h>

#include <memory>

namespace CloudReply {

namespace {

struct DocumentDeleter
{
    void operator()(cJSON *document) const { cJSON_Delete(document); }
};
using Document = std::unique_ptr<cJSON, DocumentDeleter>;

Document parse(const QByteArray &body)
{
    // The body carries no terminator of its own; the length bounds the parse.
    return Document(cJSON_ParseWithLength(body.constData(), std::size_t(body.size())));
}

// The low byte of cJSON's type holds the kind; the bits above it are flags.
bool isKind(const cJSON *item, int kind)
{
    return (item->type & 0xff) == kind;
}

} // namespace

std::optional<QString> cloudSerial(const QByteArray &body)
{
    const Document document = parse(body);
    if (!document)
        return std::nullopt;
    const cJSON *member = cJSON_GetObjectItem(document.get(), "cloud_sn");
    if (member == nullptr || !isKind(member, cJSON_String) || member->valuestring == nullptr)
        return std::nullopt;
    QString value = QString::fromUtf8(member->valuestring);
    if (value.size() > CloudSerialCapacity) {
        qsizetype length = CloudSerialCapacity;
        // Never leave half of a surrogate pair behind.
        if (value.at(length - 1).isHighSurrogate())
            --length;
        value.truncate(length);
    }
    return value;
}

std::optional<int> result(const QByteArray &body)
{
    const Document document = parse(body);
    if (!document)
        return std::nullopt;
    const cJSON *member = cJSON_GetObjectItem(document.get(), "result");
    if (member == nullptr)
        return std::nullopt;
    // cJSON fills valueint for numbers and true, and leaves 0 otherwise.
    return member->valueint;
}

QByteArray setBody(const QString &cloudSerial)
{
    // toPercentEncoding leaves exactly the unreserved characters alone; a
    // blank becomes %20, which every form decoder reads as a blank.
    return QByteArrayLiteral("cloud_sn=") + cloudSerial.toUtf8().toPercentEncoding();
}

} // namespace CloudReply
