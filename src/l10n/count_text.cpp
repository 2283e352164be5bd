/*
 * Puts a number and its counter word or unit together for a language. Whole counts go through
 * format() and number texts through quantity(); both look for the unit in the catalog's rows, and
 * PluralRule picks the singular or plural column of the row found. Where no row matches they part
 * ways: format() asks TranslationRuntime for the unit as written, while quantity() asks the
 * catalog directly and keeps the original word if Chinese remains in the answer. The Active forms
 * only supply the runtime's active locale.
 */
#include "l10n/count_text.h"

#include "l10n/plural_rule.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_catalog_data.h"
#include "l10n/translation_runtime.h"

namespace tavik {

namespace {

// Exact, linear match on the source word, so callers trim first. The result points into the table
// itself and must not be freed; null means the word is not listed.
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
        const bool one = PluralRule::isOne(count, locale);
        const char16_t *shown = french ? (one ? row->frenchOne : row->frenchOther) : (one ? row->englishOne : row->englishOther);
        return number + QLatin1Char(' ') + QString::fromUtf16(shown);
    }
    // Not listed: the catalog's words for the unit as written, apart from the number.
    QString shown = TranslationRuntime::translate(unit, locale);
    // A translation that already begins with a space is not given a second one.
    if (!shown.at(0).isSpace()) shown.prepend(QLatin1Char(' '));
    return number + shown;
}

QString CountText::quantity(const QString &number, const QString &unit, const QLocale &locale)
{
    const QString word = unit.trimmed();
    if (word.isEmpty()) return number;
    // No number: the unit's own name, as after "per" or in a field's caption ("Quantity (L)").
    if (number.isEmpty()) {
        if (locale.language() == QLocale::Chinese) return word;
        // The number 1 takes the singular in both English and French; mid(2) then cuts the "1" and
        // the space, so "1 pièce" becomes "pièce". The inner call has a number and cannot come
        // back here.
        return quantity(QStringLiteral("1"), word, locale).mid(2);
    }
    if (locale.language() == QLocale::Chinese) return number + QLatin1Char(' ') + word;
    const detail::CountUnitRow *row = rowOf(word);
    if (!row) {
        // A unit the catalog translates (吨: t) reads translated; any other stays as entered and
        // is not logged as a missing interface text.
        const QString shown = TranslationCatalog::translate(QLatin1Char(' ') + word, locale,
                                                            TranslationRuntime::overridesFor(TranslationCatalog::languageCodeOf(locale)))
                                  .trimmed();
        return number + QLatin1Char(' ') + (TranslationCatalog::containsChinese(shown) ? word : shown);
    }
    const bool french = locale.language() == QLocale::French;
    const bool one = PluralRule::isOne(number, locale);
    const char16_t *shown =
        french ? (one ? row->frenchOne : row->frenchOther) : (one ? row->englishOne : row->englishOther);
    return number + QLatin1Char(' ') + QString::fromUtf16(shown);
}

QString CountText::quantityActive(const QString &number, const QString &unit)
{
    return quantity(number, unit, TranslationRuntime::activeLocale());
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
