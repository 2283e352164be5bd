/*
 * Gives the field-operations records their named reading rules by pairing a jsonread policy with a
 * converter. The policy settles what a missing value does: orDefault supplies one, optional
 * returns none and required raises. The converter settles which types pass, and its failure
 * reaches the caller, since nothing here catches. textForm and textList look the member up
 * themselves, because they accept values of other types.
 */
#include "core/field_operations/field_operations_reading.h"

namespace tavik::fieldops {

const Json &expectObject(const Json &value)
{
    return jsonread::object(value, "");
}

qint64 readInt(const Json &object, std::string_view key)
{
    // The result doesn't tell an absent value from a sent 0; 2.9 gives 2 and -2.9 gives -2.
    return jsonread::orDefault(object, key, jsonread::wholeNumber, qint64(0));
}

std::optional<qint64> readNullableInt(const Json &object, std::string_view key)
{
    return jsonread::optional(object, key, jsonread::wholeNumber);
}

double readDouble(const Json &object, std::string_view key)
{
    return jsonread::orDefault(object, key, jsonread::real, 0.0);
}

std::optional<QDateTime> readDate(const Json &object, std::string_view key)
{
    return jsonread::optional(object, key, jsonread::dateTime);
}

QDateTime requiredDate(const Json &object, std::string_view key)
{
    return jsonread::required(object, key, jsonread::dateTime);
}

QString requiredText(const Json &object, std::string_view key)
{
    return jsonread::required(object, key, jsonread::text);
}

std::optional<QString> optionalText(const Json &object, std::string_view key)
{
    return jsonread::optional(object, key, jsonread::text);
}

QString textOr(const Json &object, std::string_view key, const QString &fallback)
{
    return jsonread::orDefault(object, key, jsonread::text, fallback);
}

QString textForm(const Json &object, std::string_view key, const QString &fallback)
{
    const Json *value = jsonread::member(object, key);
    // A number is turned into text here, where textOr would fail on it.
    return value ? jsonTextForm(*value) : fallback;
}

std::optional<bool> optionalBool(const Json &object, std::string_view key)
{
    return jsonread::optional(object, key, jsonread::boolean);
}

bool boolOr(const Json &object, std::string_view key, bool fallback)
{
    return jsonread::orDefault(object, key, jsonread::boolean, fallback);
}

QStringList textList(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    return value ? jsonread::textFormList(*value, key) : QStringList();
}

} // namespace tavik::fieldops
