/*
 * Parses and writes JSON text, and gives the checked readers that turn JSON values into Qt and C++
 * types. Text passes a depth check before the library parses it, and the library's parse errors
 * are rethrown as JsonParseError. The record readers first find a member with jsonread::member,
 * then hand it to a value reader, which converts it or throws an error naming the key. Nothing
 * here keeps state between calls.
 */
#include "core/json/json.h"

#include "core/time/iso_time.h"
#include "l10n/template_text.h"

#include <cmath>
#include <cstdio>

namespace tavik {

JsonParseError::JsonParseError(Kind kind, QString key, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_key(std::move(key))
{
}

QString toQString(const std::string &text)
{
    // The size is passed explicitly so that a NUL character inside the text doesn't cut it short.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStd(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

namespace {

// Copying, comparing and writing a JSON value recurse once per level of nesting, so a hostile
// reply nested a million levels deep would overflow the stack; such text is refused up front.
constexpr int kMaxJsonDepth = 512;

bool nestedTooDeeply(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" doesn't end the string. Brackets
            // inside strings are not counted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth 512 passes and the 513th open bracket is refused.
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            // May go below zero on surplus closing brackets; the parser then rejects that text
            // itself.
            --depth;
        }
    }
    return false;
}

} // namespace

Json parseJson(std::string_view text)
{
    // Must come before parsing, since a value that is already built would have to be copied or
    // written recursively.
    if (nestedTooDeeply(text))
        throw JsonParseError(
            JsonParseError::Kind::Format, QString(),
            TemplateText::fill(QStringLiteral("JSON 格式错误：嵌套层数超过 %1"), kMaxJsonDepth));
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception &e) {
        // Callers need to catch one error type for bad text. The key is empty because no field is
        // known yet.
        throw JsonParseError(
            JsonParseError::Kind::Format, QString(),
            TemplateText::fill(QStringLiteral("JSON 格式错误：%1"), QString::fromUtf8(e.what())));
    }
}

Json parseJson(const QByteArray &text)
{
    return parseJson(std::string_view(text.constData(), size_t(text.size())));
}

std::string dumpJson(const Json &value)
{
    // Indent -1 gives compact text, and the replace handler writes U+FFFD for invalid UTF-8 where
    // the default would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

QByteArray dumpJsonBytes(const Json &value)
{
    const std::string s = dumpJson(value);
    return QByteArray(s.data(), qsizetype(s.size()));
}

namespace {

QString realText(double d)
{
    if (!std::isfinite(d)) return std::isnan(d) ? QStringLiteral("NaN")
                                                : (d > 0 ? QStringLiteral("Infinity")
                                                         : QStringLiteral("-Infinity"));
    // Shortest text that reads back to the same double, always with a fraction or exponent.
    QString s = QString::number(d, 'g', 17);
    // Tries 1 to 17 significant digits and stops at the first that reads back equal: 0.1 needs one
    // digit, 0.1 + 0.2 needs 17.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(d, 'g', precision);
        if (candidate.toDouble() == d) {
            s = candidate;
            break;
        }
    }
    if (s.contains(QLatin1Char('e'))) {
        // Large and tiny magnitudes: keep a plain decimal form where it is short.
        const double magnitude = std::fabs(d);
        // 100000.0 arrives as "1e+05", becomes "100000." once its zeros are cut, and ends as
        // "100000.0". 1e21 is outside the range and keeps its exponent.
        if (magnitude >= 1e-6 && magnitude < 1e21) {
            QString fixed = QString::number(d, 'f', 17);
            while (fixed.endsWith(QLatin1Char('0'))) fixed.chop(1);
            if (fixed.endsWith(QLatin1Char('.'))) fixed.append(QLatin1Char('0'));
            // Seventeen decimals can drop digits of a small number; if the value no longer
            // matches, the exponent form is used.
            if (fixed.toDouble() == d) return fixed;
        }
        return s;
    }
    // A whole real such as 3.0 is "3" at this point and becomes "3.0", which keeps it distinct
    // from the integer 3.
    if (!s.contains(QLatin1Char('.'))) s.append(QStringLiteral(".0"));
    return s;
}

} // namespace

QString jsonTextForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string: return toQString(value.get_ref<const std::string &>());
    case Json::value_t::number_integer: return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned: return QString::number(value.get<quint64>());
    case Json::value_t::number_float: return realText(value.get<double>());
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null: return QStringLiteral("null");
    // Objects and lists become JSON text, so strings inside them keep their quotes, unlike a
    // string passed in directly.
    default: return toQString(dumpJson(value));
    }
}

namespace jsonread {

Presence presence(const Json &object, std::string_view key)
{
    // A value that isn't an object counts as Missing rather than raising an error.
    if (!object.is_object()) return Presence::Missing;
    const auto it = object.find(key);
    if (it == object.end()) return Presence::Missing;
    return it->is_null() ? Presence::Null : Presence::Present;
}

const Json *member(const Json &object, std::string_view key)
{
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // Points into the given object, so it is valid only while that object lives and isn't changed.
    return &*it;
}

static QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

void failMissing(std::string_view key)
{
    throw JsonParseError(JsonParseError::Kind::Type, keyText(key),
                         TemplateText::fill(QStringLiteral("数据格式错误：缺少字段 %1"), keyText(key)));
}

void failType(std::string_view key, std::string_view expected)
{
    throw JsonParseError(JsonParseError::Kind::Type, keyText(key),
                         TemplateText::fill(QStringLiteral("数据格式错误：字段 %1 应为 %2"), keyText(key),
                                            QString::fromUtf8(expected.data(), qsizetype(expected.size()))));
}

void failFormat(std::string_view key, const QString &text)
{
    throw JsonParseError(
        JsonParseError::Kind::Format, keyText(key),
        TemplateText::fill(QStringLiteral("数据格式错误：字段 %1 的时间无法识别：%2"), keyText(key), text));
}

qint64 integer(const Json &value, std::string_view key)
{
    if (value.is_number_integer()) {
        // The parser stores non-negative integers as unsigned, so 9223372036854775808, one above
        // the qint64 maximum, must be refused before the conversion.
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            failType(key, "integer");
        return value.get<qint64>();
    }
    failType(key, "integer");
}

double real(const Json &value, std::string_view key)
{
    if (!value.is_number()) failType(key, "number");
    // Integers are accepted too, but beyond 2^53 they may be rounded to the nearest double.
    return value.get<double>();
}

qint64 wholeNumber(const Json &value, std::string_view key)
{
    // Integers skip the double path, so large ones keep every digit.
    if (value.is_number_integer()) return integer(value, key);
    if (!value.is_number_float()) failType(key, "number");
    const double d = value.get<double>();
    // The limit is 2^63, which a double holds exactly: the upper end is excluded and -2^63 is
    // allowed. Converting a value outside this range would be undefined behaviour.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        failType(key, "number");
    // Cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
    return qint64(std::trunc(d));
}

QString text(const Json &value, std::string_view key)
{
    if (!value.is_string()) failType(key, "text");
    return toQString(value.get_ref<const std::string &>());
}

bool boolean(const Json &value, std::string_view key)
{
    if (!value.is_boolean()) failType(key, "boolean");
    return value.get<bool>();
}

QDateTime dateTime(const Json &value, std::string_view key)
{
    if (!value.is_string()) failType(key, "date-time text");
    const QString s = toQString(value.get_ref<const std::string &>());
    const std::optional<QDateTime> parsed = parseIsoDateTime(s);
    // Text that isn't a time is a Format error, while a value that isn't text fails above as a
    // Type error.
    if (!parsed) failFormat(key, s);
    return *parsed;
}

const Json &object(const Json &value, std::string_view key)
{
    if (!value.is_object()) failType(key, "object");
    // Hands back the same value, not a copy, so the caller must keep the source alive; list does
    // the same.
    return value;
}

const Json &list(const Json &value, std::string_view key)
{
    if (!value.is_array()) failType(key, "list");
    return value;
}

QStringList textFormList(const Json &value, std::string_view key)
{
    const Json &items = list(value, key);
    QStringList out;
    out.reserve(qsizetype(items.size()));
    // Elements of any kind are accepted: [1, "a", null] gives "1", "a", "null".
    for (const Json &item : items) out.push_back(jsonTextForm(item));
    return out;
}

} // namespace jsonread
} // namespace tavik
