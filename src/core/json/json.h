#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavik {

// Backend JSON keeps key order and tells integers from reals.
using Json = nlohmann::ordered_json;

// The client's parse error: a missing or mistyped value (Type) or a malformed text (Format).
class JsonParseError : public std::runtime_error {
public:
    enum class Kind { Type, Format };
    JsonParseError(Kind kind, QString key, const QString &message);
    Kind kind() const { return m_kind; }
    const QString &key() const { return m_key; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
    QString m_key;
};

QString toQString(const std::string &text);
std::string toStd(const QString &text);

// Decodes JSON text; malformed text, or text nested more than 512 levels deep, raises
// JsonParseError(Format).
Json parseJson(std::string_view text);
Json parseJson(const QByteArray &text);
// Compact JSON text (UTF-8, non-ASCII kept as it is).
std::string dumpJson(const Json &value);
QByteArray dumpJsonBytes(const Json &value);

// The one text form of a JSON value: a string as it is, an integer its digits, a real its
// decimal form with at least one fraction digit ("3.0"), booleans the words, null "null",
// objects and lists their compact JSON text.
QString jsonTextForm(const Json &value);

// Reading helpers shared by the record readers.
namespace jsonread {

enum class Presence { Missing, Null, Present };

Presence presence(const Json &object, std::string_view key);
// The member, or nullptr when it is missing or null (or when `object` is not an object).
const Json *member(const Json &object, std::string_view key);

// Raise the parse error that names a key.
[[noreturn]] void failMissing(std::string_view key);
[[noreturn]] void failType(std::string_view key, std::string_view expected);
[[noreturn]] void failFormat(std::string_view key, const QString &text);

// Value readers: each takes a present, non-null value and the key it came from.
qint64 integer(const Json &value, std::string_view key);     // JSON integer only (12.0 fails)
double real(const Json &value, std::string_view key);        // any number
qint64 wholeNumber(const Json &value, std::string_view key); // any number, truncated toward zero
QString text(const Json &value, std::string_view key);       // JSON string only
bool boolean(const Json &value, std::string_view key);       // true or false only
QDateTime dateTime(const Json &value, std::string_view key); // ISO-8601 text
const Json &object(const Json &value, std::string_view key); // JSON object
const Json &list(const Json &value, std::string_view key);   // JSON array
QStringList textFormList(const Json &value, std::string_view key); // array, each element's text form

// Field readers over an object: required (missing/null fails), optional (none), or a default.
// A present value of the wrong kind always fails.
template <typename Reader>
auto required(const Json &object, std::string_view key, Reader reader)
    -> std::decay_t<decltype(reader(object, key))>
{
    const Json *v = member(object, key);
    if (!v) failMissing(key);
    return reader(*v, key);
}

template <typename Reader>
auto optional(const Json &object, std::string_view key, Reader reader)
    -> std::optional<std::decay_t<decltype(reader(object, key))>>
{
    const Json *v = member(object, key);
    if (!v) return std::nullopt;
    return reader(*v, key);
}

template <typename Reader, typename T>
auto orDefault(const Json &object, std::string_view key, Reader reader, T fallback)
    -> std::decay_t<decltype(reader(object, key))>
{
    const Json *v = member(object, key);
    if (!v) return fallback;
    return reader(*v, key);
}

// A list of records: every element must be an object and parse, or the whole list fails.
// Missing or null gives an empty list.
template <typename Record, typename Parse>
QList<Record> records(const Json &object, std::string_view key, Parse parse)
{
    QList<Record> out;
    const Json *v = member(object, key);
    if (!v) return out;
    const Json &items = list(*v, key);
    out.reserve(qsizetype(items.size()));
    for (const Json &item : items) {
        if (!item.is_object()) failType(key, "list of objects");
        out.push_back(parse(item));
    }
    return out;
}

template <typename Record>
QList<Record> records(const Json &object, std::string_view key)
{
    return records<Record>(object, key, [](const Json &item) { return Record::fromJson(item); });
}

} // namespace jsonread
} // namespace tavik
