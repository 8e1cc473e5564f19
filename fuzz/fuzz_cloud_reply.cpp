// A reply body from a card's web server, read for its cloud serial number and
// its result, and the input as a serial number put into a form body.

#include "ui/cloudreply.h"
#include "fuzzinput.h"

#include <QUrlQuery>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = FuzzInput::bytes(data, size);

    if (const auto serial = CloudReply::cloudSerial(body)) {
        if (serial->size() > CloudReply::CloudSerialCapacity)
            __builtin_trap();
        // The cut never leaves the first half of a surrogate pair at the end.
        if (!serial->isEmpty() && serial->back().isHighSurrogate())
            __builtin_trap();
    }
    volatile int result = CloudReply::result(body).value_or(-1);
    (void)result;

    const QString text = FuzzInput::text(data, size);
    const QByteArray form = CloudReply::setBody(text);
    if (!form.startsWith("cloud_sn="))
        __builtin_trap();
    // Only unreserved characters and escapes in the value.
    for (qsizetype i = 9; i < form.size(); ++i) {
        const char c = form.at(i);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~' || c == '%';
        if (!plain)
            __builtin_trap();
    }
    // It decodes back to the text's UTF-8.
    if (QByteArray::fromPercentEncoding(form.mid(9)) != text.toUtf8())
        __builtin_trap();
    return 0;
}
