#pragma once

#include "core/json/json.h"
#include "core/time/iso_time.h"

#include <QList>
#include <QMap>

// Field readers shared by the backend records. Strict readers fail the record (JsonParseError
// naming the key) on a missing required value, a value of the wrong JSON type or a malformed
// date-time; an optional key that is present with a wrong kind fails as well.
namespace tavik::recordread {

using Key = std::string_view;

// The JSON a record is read from must be an object; `record` names it in the error.
const Json &recordObject(const Json &json, Key record);

// Value-level optional date-time: null gives none; any other value must be a date-time text.
std::optional<QDateTime> optionalDateTime(const Json &value, Key key);

qint64 reqInteger(const Json &object, Key key);
std::optional<qint64> optInteger(const Json &object, Key key);
qint64 integerOr(const Json &object, Key key, qint64 fallback);

double reqReal(const Json &object, Key key);
std::optional<double> optReal(const Json &object, Key key);
double realOr(const Json &object, Key key, double fallback);

qint64 reqWhole(const Json &object, Key key);
std::optional<qint64> optWhole(const Json &object, Key key);
qint64 wholeOr(const Json &object, Key key, qint64 fallback);

QString reqText(const Json &object, Key key);
std::optional<QString> optText(const Json &object, Key key);
QString textOr(const Json &object, Key key, const QString &fallback);

bool reqBoolean(const Json &object, Key key);
bool booleanOr(const Json &object, Key key, bool fallback);

QDateTime reqDateTime(const Json &object, Key key);
std::optional<QDateTime> optDateTime(const Json &object, Key key);

// A date-time with its full sub-millisecond precision.
IsoInstant reqInstant(const Json &object, Key key);

// Converted list of texts: each element's text form; missing or null gives `fallback`.
QStringList textFormsOr(const Json &object, Key key, const QStringList &fallback = {});
// A list whose every element must be a JSON string; missing or null gives an empty list.
QStringList textList(const Json &object, Key key);

// Lenient readers: the text form of any non-null value, and the true test (only JSON true).
QString textFormOr(const Json &object, Key key, const QString &fallback);
bool trueTest(const Json &object, Key key);

// A JSON object member copied into a text-keyed map; missing or null gives an empty map.
QMap<QString, Json> objectMapOr(const Json &object, Key key);

// Keys that are validated but not kept.
template <typename Reader>
void checkRequired(const Json &object, Key key, Reader reader)
{
    (void)jsonread::required(object, key, reader);
}

template <typename Reader>
void checkOptional(const Json &object, Key key, Reader reader)
{
    (void)jsonread::optional(object, key, reader);
}

// Nested records.
template <typename Record>
Record reqRecord(const Json &object, Key key)
{
    const Json *v = jsonread::member(object, key);
    if (!v) jsonread::failMissing(key);
    return Record::fromJson(jsonread::object(*v, key));
}

template <typename Record>
std::optional<Record> optRecord(const Json &object, Key key)
{
    const Json *v = jsonread::member(object, key);
    if (!v) return std::nullopt;
    return Record::fromJson(jsonread::object(*v, key));
}

// Lists of records: every element must be an object that reads, or the whole list fails.
template <typename Record>
QList<Record> recordList(const Json &object, Key key)
{
    return jsonread::records<Record>(object, key);
}

template <typename Record>
QList<Record> reqRecordList(const Json &object, Key key)
{
    if (!jsonread::member(object, key)) jsonread::failMissing(key);
    return jsonread::records<Record>(object, key);
}

// A list reply: a JSON array of record objects; one bad element fails the whole reply.
template <typename Record>
QList<Record> listReply(const Json &reply)
{
    QList<Record> out;
    const Json &items = jsonread::list(reply, "reply");
    out.reserve(qsizetype(items.size()));
    for (const Json &item : items) out.push_back(Record::fromJson(item));
    return out;
}

} // namespace tavik::recordread
