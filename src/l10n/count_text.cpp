#include "l10n/count_text.h"

#include "l10n/translation_catalog_data.h"
#include "l10n/translation_runtime.h"

namespace tavik {

namespace {

const detail::CountUnitRow *rowOf(const QString &word)
{
    for (std::size_t i = 0; i < detail::kCountUnitSize; ++i) {
        const detail::CountUnitRow &row = detail::kCountUnitRows[i];
        if (word == QStringView(row.source)) return &row;
    }
    return nullptr;
}

} // namespace

QString CountText::format(qint64 count, const QString &unit, const QLocale &locale)
{
    const QString number = QString::number(count);
    if (locale.language() == QLocale::Chinese) return number + unit;
    const QString word = unit.trimmed();
    if (word.isEmpty()) return number;
    const bool french = locale.language() == QLocale::French;
    if (const detail::CountUnitRow *row = rowOf(word)) {
        // English: one thing is singular, zero is plural. French: zero and one are singular.
        const bool one = french ? (count >= -1 && count <= 1) : (count == 1 || count == -1);
        const char16_t *shown = french ? (one ? row->frenchOne : row->frenchOther) : (one ? row->englishOne : row->englishOther);
        return number + QLatin1Char(' ') + QString::fromUtf16(shown);
    }
    // Not listed: the catalog's words for the unit as written, apart from the number.
    QString shown = TranslationRuntime::translate(unit, locale);
    if (!shown.at(0).isSpace()) shown.prepend(QLatin1Char(' '));
    return number + shown;
}

QString CountText::formatActive(qint64 count, const QString &unit)
{
    return format(count, unit, TranslationRuntime::activeLocale());
}

bool CountText::knowsUnit(const QString &unit)
{
    return rowOf(unit.trimmed()) != nullptr;
}

} // namespace tavik
