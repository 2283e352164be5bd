#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// Strict reading rules of the field-operations records: a missing value takes a default only
// where the rule gives one; a value of the wrong type, a missing required value or malformed
// date text raises JsonParseError and fails the whole reply.
namespace tavik::fieldops {

// A record's own JSON must be an object.
const Json &expectObject(const Json &value);

// Absent or null 0; any number truncated toward zero.
qint64 readInt(const Json &object, std::string_view key);
// Absent or null none; any number truncated toward zero.
std::optional<qint64> readNullableInt(const Json &object, std::string_view key);
// Absent or null 0.0; any number as a real.
double readDouble(const Json &object, std::string_view key);
// Absent or null none; ISO-8601 text (UTC with a zone designator, local without).
std::optional<QDateTime> readDate(const Json &object, std::string_view key);
QDateTime requiredDate(const Json &object, std::string_view key);

QString requiredText(const Json &object, std::string_view key);
std::optional<QString> optionalText(const Json &object, std::string_view key);
// Optional text with a default for absent or null.
QString textOr(const Json &object, std::string_view key, const QString &fallback);
// Any value's text form; absent or null gives the fallback. Never fails.
QString textForm(const Json &object, std::string_view key, const QString &fallback);

std::optional<bool> optionalBool(const Json &object, std::string_view key);
bool boolOr(const Json &object, std::string_view key, bool fallback);

// Absent or null empty; a list whose elements each take their text form.
QStringList textList(const Json &object, std::string_view key);

// A required nested record.
template <typename Record>
Record requiredObject(const Json &object, std::string_view key)
{
    return Record::fromJson(jsonread::required(object, key, jsonread::object));
}

// A nested record that absent or null leaves out; any other non-object fails.
template <typename Record>
std::optional<Record> optionalObject(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    if (!value) return std::nullopt;
    return Record::fromJson(jsonread::object(*value, key));
}

// Absent or null empty; otherwise every element must be an object that parses.
template <typename Record>
QList<Record> readList(const Json &object, std::string_view key)
{
    return jsonread::records<Record>(object, key);
}

} // namespace tavik::fieldops
