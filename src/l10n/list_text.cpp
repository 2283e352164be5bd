/*
 * Picks the separator for a locale and joins ready-made items with it; the items are neither
 * translated nor escaped, and an empty list gives an empty text.
 */
#include "l10n/list_text.h"

#include "l10n/translation_runtime.h"

namespace tavik {

QString ListText::separator()
{
    return QStringLiteral("、");
}

QString ListText::separator(const QLocale &locale)
{
    return locale.language() == QLocale::Chinese ? separator() : QStringLiteral(", ");
}

QString ListText::join(const QStringList &items, const QLocale &locale)
{
    return items.join(separator(locale));
}

QString ListText::joinActive(const QStringList &items)
{
    return join(items, TranslationRuntime::activeLocale());
}

} // namespace tavik
