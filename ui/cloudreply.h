#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The card's web server speaks JSON about its cloud-platform serial number;
// these read its replies and build what the program sends back. Member names
// in replies are matched without regard to letter case.
namespace CloudReply {

// The card keeps the value in a 100-byte field with its terminator.
constexpr int CloudSerialCapacity = 99;

// The string value of "cloud_sn", cut to CloudSerialCapacity characters
// without splitting a character; nothing when the body is not JSON, the
// member is missing or its value is not a string.
std::optional<QString> cloudSerial(const QByteArray &body);

// The value of "result" read as an integer (a number cut to int, 1 for true,
// 0 for anything else); nothing when the body is not JSON or the member is
// missing. Its presence alone means the card took the new value.
std::optional<int> result(const QByteArray &body);

// "cloud_sn=" and the value as UTF-8, percent-encoded for a form body:
// letters, digits and "-._~" stay as they are, everything else is encoded.
QByteArray setBody(const QString &cloudSerial);

} // namespace CloudReply
