/*
 * Each parser trims its text and hands it to one strict C locale, so a failed conversion comes
 * back as nullopt rather than zero. The grouped form first checks where the commas stand, then
 * strips them and reuses the plain parser.
 */
#include "core/text/user_number.h"

#include <QLocale>

#include <cmath>

namespace tavik {

namespace {

QLocale strictC()
{
    QLocale c = QLocale::c();
    // Without RejectGroupSeparator the C locale would accept "1,200" as 1200.
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return c;
}

} // namespace

std::optional<double> parseUserNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = strictC().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> parseGroupedUserNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.contains(u',')) return parseUserNumber(trimmed);
    // Sign, then digits up to the first "." or exponent: the only place commas may stand.
    qsizetype start = (trimmed.startsWith(u'-') || trimmed.startsWith(u'+')) ? 1 : 0;
    qsizetype end = start;
    while (end < trimmed.size() && (trimmed[end].isDigit() || trimmed[end] == u',')) ++end;
    // A comma past the whole part, as in "1.200,5", must be refused before the commas are
    // stripped.
    if (trimmed.indexOf(u',', end) >= 0) return std::nullopt;
    const QStringList groups = trimmed.mid(start, end - start).split(u',');
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const qsizetype length = groups[i].size();
        if (i == 0 ? (length < 1 || length > 3) : length != 3) return std::nullopt;
    }
    QString plain = trimmed;
    plain.remove(u',');
    // The plain parser still judges everything else, so "1,200x" passes the comma check and fails
    // here.
    return parseUserNumber(plain);
}

std::optional<qint64> parseUserInteger(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 value = strictC().toLongLong(trimmed, &ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace tavik
