/*
 * Reads single values out of JSON objects without failing: each reader looks up its key, converts
 * what it finds and falls back to 0, empty text, none or false. Most conversions go through the
 * value's text form, so a number sent as text can still be read. The integer parser does its own
 * range check, and readMap hands out references instead of copies.
 */
#include "core/safety/safety_reading.h"

#include "core/time/iso_time.h"

#include <limits>

namespace tavik::safetyread {

namespace {

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= u'0' && u <= u'9') v = u - u'0';
    else if (u >= u'a' && u <= u'f') v = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F') v = u - u'A' + 10;
    // A hexadecimal letter in a decimal number is refused here: 'f' is 15, not below 10.
    return v < base ? v : -1;
}

} // namespace

std::optional<qint64> parseIntegerLiteral(QStringView text)
{
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    int base = 10;
    // The sign comes before the prefix, so "-0x1F" reads as -31.
    if (pos + 1 < text.size() && text[pos] == u'0' && (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
        base = 16;
        pos += 2;
    }
    // Catches empty text, a lone sign and a bare "0x".
    if (pos >= text.size()) return std::nullopt;
    // Accumulate the magnitude; the negative range is one larger than the positive one.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int d = digitValue(text[pos], base);
        if (d < 0) return std::nullopt;
        // Tests before multiplying, so the magnitude cannot overflow. For a positive decimal,
        // 922337203685477580 may still take a 7, which gives the largest qint64, but not an 8.
        if (magnitude > (limit - quint64(d)) / quint64(base)) return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(d);
    }
    // The smallest qint64 has no positive counterpart, so it is returned directly instead of by
    // negation.
    if (negative) return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

qint64 readInt(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    if (!value) return 0;
    if (value->is_number()) {
        try {
            return jsonread::wholeNumber(*value, key);
        } catch (const JsonParseError &) {
            return 0; // beyond 64 bits
        }
    }
    return parseIntegerLiteral(jsonTextForm(*value)).value_or(0);
}

std::optional<qint64> readNullableInt(const Json &object, std::string_view key)
{
    if (!jsonread::member(object, key)) return std::nullopt;
    // Only an absent or null key gives none; a present value that cannot be read gives 0.
    return readInt(object, key);
}

QString readText(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    return value ? jsonTextForm(*value) : QString();
}

std::optional<QString> readNullableText(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    if (!value) return std::nullopt;
    QString text = jsonTextForm(*value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QDateTime> readDate(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    if (!value) return std::nullopt;
    const std::optional<QDateTime> parsed = parseIsoDateTime(jsonTextForm(*value));
    if (!parsed) return std::nullopt;
    return parsed->toLocalTime();
}

bool flag(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    // The type test comes first, so get is called on a boolean only.
    return value && value->is_boolean() && value->get<bool>();
}

const Json &readMap(const Json &value)
{
    // Static, so the returned reference stays valid. In the other case the reference is the
    // caller's own value, which must outlive its use.
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

const Json &readMap(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    // The temporary null is not an object, so the static empty one is returned and no reference to
    // the temporary escapes.
    return value ? readMap(*value) : readMap(Json());
}

} // namespace tavik::safetyread
