/*
 * Joins two ready-made values around the translated separator; only the separator is looked up,
 * the values are untouched.
 */
#include "l10n/range_text.h"

#include "l10n/translation_runtime.h"

namespace tavik {

QString RangeText::separator()
{
    return QStringLiteral(" 至 ");
}

QString RangeText::format(const QString &from, const QString &to, const QLocale &locale)
{
    return from + TranslationRuntime::translate(separator(), locale) + to;
}

} // namespace tavik
