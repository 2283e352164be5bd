/*
 * Implements the field readers that the record types call from their fromJson functions. Most are
 * one-line pairings of a presence rule (required, optional or default) with a value reader from
 * jsonread. The longer ones start with member(), which gives a null pointer for a missing or null
 * key, and then apply their own rule to the value. They keep no state, so fields can be read in
 * any order.
 */
#include "core/api/records/record_reading.h"

namespace tavik::recordread {

using namespace jsonread;

// Returns the same object it was given, not a copy, so the result is valid only as long as the
// caller's JSON.
const Json &recordObject(const Json &json, Key record)
{
    if (!json.is_object()) failType(record, "object");
    return json;
}

std::optional<QDateTime> optionalDateTime(const Json &value, Key key)
{
    if (value.is_null()) return std::nullopt;
    return dateTime(value, key);
}

qint64 reqInteger(const Json &object, Key key) { return required(object, key, integer); }
std::optional<qint64> optInteger(const Json &object, Key key) { return optional(object, key, integer); }
qint64 integerOr(const Json &object, Key key, qint64 fallback) { return orDefault(object, key, integer, fallback); }

double reqReal(const Json &object, Key key) { return required(object, key, real); }
std::optional<double> optReal(const Json &object, Key key) { return optional(object, key, real); }
double realOr(const Json &object, Key key, double fallback) { return orDefault(object, key, real, fallback); }

qint64 reqWhole(const Json &object, Key key) { return required(object, key, wholeNumber); }
std::optional<qint64> optWhole(const Json &object, Key key) { return optional(object, key, wholeNumber); }
qint64 wholeOr(const Json &object, Key key, qint64 fallback) { return orDefault(object, key, wholeNumber, fallback); }

QString reqText(const Json &object, Key key) { return required(object, key, text); }
std::optional<QString> optText(const Json &object, Key key) { return optional(object, key, text); }
QString textOr(const Json &object, Key key, const QString &fallback) { return orDefault(object, key, text, fallback); }

bool reqBoolean(const Json &object, Key key) { return required(object, key, boolean); }
bool booleanOr(const Json &object, Key key, bool fallback) { return orDefault(object, key, boolean, fallback); }

QDateTime reqDateTime(const Json &object, Key key) { return required(object, key, dateTime); }

// The null pointer must be handled before *v is formed; a present value then has to be a date-time
// text.
std::optional<QDateTime> optDateTime(const Json &object, Key key)
{
    const Json *v = member(object, key);
    if (!v) return std::nullopt;
    return optionalDateTime(*v, key);
}

IsoInstant reqInstant(const Json &object, Key key)
{
    const Json *v = member(object, key);
    // Relies on failMissing throwing, because the next line dereferences v. The calls to failType
    // and failFormat below are relied on in the same way.
    if (!v) failMissing(key);
    if (!v->is_string()) failType(key, "date-time text");
    // get_ref needs the value to hold a string, which the check above has ensured.
    const QString s = toQString(v->get_ref<const std::string &>());
    const std::optional<IsoInstant> parsed = parseIsoInstant(s);
    if (!parsed) failFormat(key, s);
    return *parsed;
}

QStringList textFormsOr(const Json &object, Key key, const QStringList &fallback)
{
    const Json *v = member(object, key);
    if (!v) return fallback;
    return textFormList(*v, key);
}

QStringList textList(const Json &object, Key key)
{
    QStringList out;
    const Json *v = member(object, key);
    if (!v) return out;
    const Json &items = list(*v, key);
    out.reserve(qsizetype(items.size()));
    for (const Json &item : items) {
        // Stops at the first element that is not a string: ["a", 5] fails as a whole and does not
        // return "a".
        if (!item.is_string()) failType(key, "list of texts");
        out.push_back(toQString(item.get_ref<const std::string &>()));
    }
    return out;
}

QString textFormOr(const Json &object, Key key, const QString &fallback)
{
    const Json *v = member(object, key);
    // Does not fail on the value's type: a number gives its text form, and the fallback serves
    // only a missing or null key.
    return v ? jsonTextForm(*v) : fallback;
}

bool trueTest(const Json &object, Key key)
{
    const Json *v = member(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

QMap<QString, Json> objectMapOr(const Json &object, Key key)
{
    QMap<QString, Json> out;
    const Json *v = member(object, key);
    if (!v) return out;
    // A present value that is not an object fails here. The values are copied, so the map outlives
    // the source JSON.
    for (const auto &[name, value] : jsonread::object(*v, key).items()) out.insert(toQString(name), value);
    return out;
}

} // namespace tavik::recordread
