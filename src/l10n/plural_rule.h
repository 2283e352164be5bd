#pragma once

#include <QLocale>
#include <QString>

namespace tavik {

// The one rule that picks a word for one thing or for several, used by every composed text
// (TemplateText's "{N:one|other}", CountText's counter words and units).
//
// Chinese has no plural. English says one thing only for a whole 1 written without decimals
// ("1 item", "0 items", "1.5 items", "1.0 items"). French says one thing when the whole part is 0
// or 1 ("0 élément", "1 élément", "1,5 litre", "2 éléments"). The sign does not count. A value
// that is not a number takes the word for several.
class PluralRule {
public:
    // `number` as written ("2", "1.5", "-1"), read in the C locale.
    static bool isOne(const QString &number, const QLocale &locale);
    static bool isOne(qint64 count, const QLocale &locale);
};

} // namespace tavik
