/*
 * Turns loosely typed JSON members and plain texts into integers, doubles, texts, flags and dates,
 * giving none or a fallback for content that does not fit. readInt and readNullableInt rest on
 * integerValue, which passes values that are not JSON numbers to parseDecimalInteger. parseDecimal
 * and parseBusinessDate check the shape of a text themselves before from_chars or QDate sees it,
 * so what those would accept beyond it does not matter. No function keeps state, so they can be
 * called in any order.
 */
#include "core/data_center/data_center_reading.h"

#include "core/time/iso_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tavik::datacenterread {

std::optional<qint64> parseDecimalInteger(QStringView text)
{
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    if (pos >= text.size()) return std::nullopt;
    // The negative side reaches one further, to 2^63, so that the smallest 64-bit integer can be
    // read too.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const quint64 d = c - u'0';
        // Tests before multiplying, so the magnitude cannot pass the limit. For a positive text at
        // 922337203685477580, a next digit 7 still fits, while 8 makes the right side
        // 922337203685477579 and the text is refused.
        if (magnitude > (limit - d) / 10) return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    // A magnitude of 2^63 does not fit in qint64, so it cannot be converted and negated like the
    // others.
    if (negative) return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

std::optional<qint64> integerValue(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    if (!value) return std::nullopt;
    // Must come before the is_number_integer test, which also holds for unsigned numbers: one
    // above the signed range would come out wrapped there.
    if (value->is_number_unsigned()) {
        const quint64 u = value->get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    if (value->is_number_integer()) return value->get<qint64>();
    if (value->is_number_float()) {
        // Both bounds are 2^63 in size. The upper one is refused because it is one past the
        // largest qint64; the lower one is itself a valid qint64 and passes.
        const double d = value->get<double>();
        // Truncating a value outside 64 bits is undefined; such a number gives the fallback.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return std::nullopt;
        return qint64(std::trunc(d));
    }
    // The text is not trimmed, so "12" reads as 12 while " 12" and "12.5" give none.
    return parseDecimalInteger(jsonTextForm(*value));
}

qint64 readInt(const Json &object, std::string_view key, qint64 fallback)
{
    return integerValue(object, key).value_or(fallback);
}

std::optional<qint64> readNullableInt(const Json &object, std::string_view key)
{
    if (!jsonread::member(object, key)) return std::nullopt;
    // A member that is present but unreadable, such as "abc", becomes 0 here; none is kept for a
    // member that is absent or null.
    return readInt(object, key, 0);
}

QString readText(const Json &object, std::string_view key, const QString &fallback)
{
    const Json *value = jsonread::member(object, key);
    if (!value) return fallback;
    QString text = jsonTextForm(*value).trimmed();
    return text.isEmpty() ? fallback : text;
}

bool flag(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// The result points at the items instead of copying them, so the JSON must outlive it unchanged.
// records() converts each item right away and so does not carry the pointers further.
QList<const Json *> maps(const Json &object, std::string_view key)
{
    QList<const Json *> out;
    const Json *value = jsonread::member(object, key);
    if (!value) return out;
    const Json &items = jsonread::list(*value, key);
    out.reserve(qsizetype(items.size()));
    for (const Json &item : items) {
        if (item.is_object()) out.push_back(&item);
    }
    return out;
}

QStringList texts(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    if (!value) return {};
    return jsonread::textFormList(*value, key);
}

const Json *nestedObject(const Json &object, std::string_view key)
{
    const Json *value = jsonread::member(object, key);
    return value && value->is_object() ? value : nullptr;
}

Json nullableInt(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json();
}

Json textOrNull(const QString &text)
{
    return text.isEmpty() ? Json() : Json(toStd(text));
}

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

} // namespace

std::optional<double> parseDecimal(QStringView text)
{
    // Check the shape first; from_chars then reads it in the C locale.
    qsizetype pos = 0;
    const qsizetype n = text.size();
    // The length limit keeps the copy below within its 402 characters.
    if (n == 0 || n > 400) return std::nullopt;
    if (text[pos] == u'+' || text[pos] == u'-') ++pos;
    const qsizetype mantissaStart = pos;
    int digits = 0;
    bool dot = false;
    for (; pos < n; ++pos) {
        const char16_t c = text[pos].unicode();
        if (isDigit(c)) ++digits;
        else if (c == u'.' && !dot) dot = true;
        else break;
    }
    // Lets "5." and ".5" through but refuses "." or a sign alone.
    if (digits == 0) return std::nullopt;
    if (pos < n && (text[pos] == u'e' || text[pos] == u'E')) {
        ++pos;
        if (pos < n && (text[pos] == u'+' || text[pos] == u'-')) ++pos;
        const qsizetype expStart = pos;
        while (pos < n && isDigit(text[pos].unicode())) ++pos;
        if (pos == expStart) return std::nullopt;
    }
    if (pos != n) return std::nullopt;
    char buffer[402];
    qsizetype len = 0;
    // from_chars does not accept a leading "+", so the copy starts after it; a "-" is kept. The
    // shape check has left only ASCII characters, so the narrowing loses nothing.
    for (qsizetype i = (text[0] == u'+' ? mantissaStart : 0); i < n; ++i) buffer[len++] = char(text[i].unicode());
    double value = 0;
    const auto [end, ec] = std::from_chars(buffer, buffer + len, value);
    // from_chars reports the same error for both directions and leaves `value` unchanged, so the
    // size has to be worked out from the text.
    if (ec == std::errc::result_out_of_range) {
        // Too small reads as zero of the sign; too large is not finite. The decimal place of the
        // first non-zero digit plus the exponent tells the two apart.
        const bool negative = buffer[0] == '-';
        qsizetype k = negative ? 1 : 0;
        qint64 intDigits = 0, leadingFractionZeros = 0;
        bool seenDot = false, intNonZero = false, fractionNonZero = false;
        for (; k < len && buffer[k] != 'e' && buffer[k] != 'E'; ++k) {
            if (buffer[k] == '.') {
                seenDot = true;
            } else if (!seenDot) {
                // Leading zeros do not count: "007" has one integer digit.
                if (intNonZero || buffer[k] != '0') { intNonZero = true; ++intDigits; }
            } else if (!intNonZero && !fractionNonZero) {
                if (buffer[k] == '0') ++leadingFractionZeros;
                else fractionNonZero = true;
            }
        }
        if (!intNonZero && !fractionNonZero) return negative ? -0.0 : 0.0;
        qint64 exponent = 0;
        if (k < len) {
            // Reading past the "e" is within the buffer because the shape check required at least
            // one exponent digit. The sign is taken apart from the digits since from_chars refuses
            // a "+" here as well.
            const bool negativeExponent = buffer[k + 1] == '-';
            const char *from = buffer + k + 1 + ((buffer[k + 1] == '+' || buffer[k + 1] == '-') ? 1 : 0);
            if (std::from_chars(from, buffer + len, exponent).ec != std::errc())
                exponent = 1000000; // more digits than any order of magnitude needs
            if (negativeExponent) exponent = -exponent;
        }
        // "1e-400" gives 1 - 400 = -399 and reads as zero; "1e400" gives 401 and reads as none;
        // "0.001e-400" gives -2 - 400 = -402. The sign alone decides, because a number out of a
        // double's range lies hundreds of places from 0.
        const qint64 place = (intNonZero ? intDigits : -leadingFractionZeros) + exponent;
        if (place < 0) return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (ec != std::errc() || end != buffer + len || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> parseGroupedDecimal(QStringView text)
{
    if (!text.contains(u',')) return parseDecimal(text);
    // Where the commas stand is not checked: "1,234.5" reads as 1234.5 and "12,34" as 1234.
    QString plain = text.toString();
    plain.remove(u',');
    return parseDecimal(plain);
}

std::optional<QDate> parseBusinessDate(QStringView text)
{
    if (text.size() < 10) return std::nullopt;
    // Answers -1 when a character is not a digit, which no run of digits can give; the length test
    // above keeps the indexes in range.
    auto digitsAt = [&](qsizetype from, qsizetype count) -> int {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (!isDigit(c)) return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    if (text[4] != u'-' || text[7] != u'-') return std::nullopt;
    const int y = digitsAt(0, 4), m = digitsAt(5, 2), d = digitsAt(8, 2);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    // QDate settles the length of months and leap years: "2023-02-30" has the right shape but
    // gives none.
    const QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    if (text.size() == 10) return date;
    if (text[10] != u'T' && text[10] != u' ') return std::nullopt;
    // The instant is only a check that the time part is valid; its value is dropped.
    // "2024-03-01T23:30:00-05:00" stays 1 March, although it is already 2 March in UTC.
    if (!parseIsoInstant(text)) return std::nullopt;
    return date;
}

} // namespace tavik::datacenterread
