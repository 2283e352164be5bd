#pragma once

#include "core/json/json.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string_view>

// Lenient reading rules of the data-center records: every value has a fallback, and only a value
// that must be a list and is not one fails the read (JsonParseError).
namespace tavik::datacenterread {

// A decimal integer text: an optional sign and the digits 0-9, within 64 bits; anything else none.
std::optional<qint64> parseDecimalInteger(QStringView text);

// A JSON number truncated toward zero (none outside 64 bits or not finite); any other value's text
// form as a decimal integer; absent or null none.
std::optional<qint64> integerValue(const Json &object, std::string_view key);
qint64 readInt(const Json &object, std::string_view key, qint64 fallback = 0);
// Absent or null none; any other value as readInt with the fallback 0.
std::optional<qint64> readNullableInt(const Json &object, std::string_view key);
// The text form trimmed; absent, null or blank gives the fallback.
QString readText(const Json &object, std::string_view key, const QString &fallback = QString());
// True only for the JSON boolean true.
bool flag(const Json &object, std::string_view key);
// The object items of a list (others skipped); absent or null empty; a present non-list fails.
QList<const Json *> maps(const Json &object, std::string_view key);
// Each item's text form, untrimmed; absent or null empty; a present non-list fails.
QStringList texts(const Json &object, std::string_view key);
// The member when it is a JSON object, else nullptr.
const Json *nestedObject(const Json &object, std::string_view key);

template <typename Record>
QList<Record> records(const Json &object, std::string_view key)
{
    QList<Record> out;
    const QList<const Json *> items = maps(object, key);
    out.reserve(items.size());
    for (const Json *item : items) out.push_back(Record::fromJson(*item));
    return out;
}

// Writers for the nullable values of toJson.
Json nullableInt(const std::optional<qint64> &value);
Json textOrNull(const QString &text);

// The one decimal reader of aggregates, in the C locale: an optional sign, digits with at most one
// ".", at least one digit, an optional exponent; finite results only. No white space.
std::optional<double> parseDecimal(QStringView text);
// As parseDecimal after every "," is removed (a thousands separator).
std::optional<double> parseGroupedDecimal(QStringView text);

// A business date: "yyyy-MM-dd" (a real calendar day), optionally followed by "T" or a space and
// an ISO-8601 time; the day is taken as written. Anything else none.
std::optional<QDate> parseBusinessDate(QStringView text);

} // namespace tavik::datacenterread
