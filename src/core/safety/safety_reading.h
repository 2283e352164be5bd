#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

// Lenient reading rules of the safety records: nothing fails, every value has a default.
namespace tavik::safetyread {

// An integer literal: an optional sign and decimal digits, or hexadecimal digits after "0x".
// Anything else, also a value outside 64 bits, gives none.
std::optional<qint64> parseIntegerLiteral(QStringView text);

// A number truncated toward zero, else the value's text form as an integer literal; else 0.
qint64 readInt(const Json &object, std::string_view key);
// Absent or null none, anything else as readInt.
std::optional<qint64> readNullableInt(const Json &object, std::string_view key);
// Absent or null "", anything else its text form, untrimmed.
QString readText(const Json &object, std::string_view key);
// The text form trimmed; absent, null or blank gives none.
std::optional<QString> readNullableText(const Json &object, std::string_view key);
// The text form as ISO-8601, in local time. Absent, null or unreadable is unknown (none), never
// the current time: a restriction must not appear to end now because its time was missing.
std::optional<QDateTime> readDate(const Json &object, std::string_view key);
// True only for the JSON boolean true.
bool flag(const Json &object, std::string_view key);
// A JSON object as it is; anything else an empty object.
const Json &readMap(const Json &value);
const Json &readMap(const Json &object, std::string_view key);

// The object elements of a list, in order, each read by the record; other elements are skipped
// and a value that is not a list gives an empty list.
template <typename Record>
QList<Record> readList(const Json &value)
{
    QList<Record> out;
    if (!value.is_array()) return out;
    for (const Json &item : value) {
        if (item.is_object()) out.push_back(Record::fromJson(item));
    }
    return out;
}

template <typename Record>
QList<Record> readList(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    return value ? readList<Record>(*value) : QList<Record>();
}

} // namespace tavik::safetyread
