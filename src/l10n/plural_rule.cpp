/*
 * Decides between the word for one and the word for several by parsing the number text; whole
 * counts are turned into text first, so both overloads share one rule.
 */
#include "l10n/plural_rule.h"

#include <cmath>

namespace tavik {

bool PluralRule::isOne(const QString &number, const QLocale &locale)
{
    const QString text = number.trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return false;
    const double magnitude = std::abs(value);
    switch (locale.language()) {
    case QLocale::French:
        return magnitude < 2;
    case QLocale::Chinese:
        return false;
    default:
        // Written without a fraction: "1" but not "1.0" or "1.5".
        return magnitude == 1 && !text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E');
    }
}

bool PluralRule::isOne(qint64 count, const QLocale &locale)
{
    return isOne(QString::number(count), locale);
}

} // namespace tavik
