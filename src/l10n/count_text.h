#pragma once

#include <QLocale>
#include <QString>

namespace tavik {

// A number of things with its counter word, as read in a language. Chinese keeps the counter
// word exactly as written after the number ("56 个", "5人"); English and French say the catalog's
// word for it, singular or plural by the language's rule ("1 item", "2 items"; "0 élément",
// "2 éléments"). A counter word the catalog does not list is translated like any other text.
//
//   CountText::format(lowStock, QStringLiteral(" 项"), locale)
class CountText {
public:
    static QString format(qint64 count, const QString &unit, const QLocale &locale);
    // format() in the active locale.
    static QString formatActive(qint64 count, const QString &unit);

    // A quantity as written (a number text such as "2.5") with its unit of measure, which comes
    // with the record: a counter word the catalog lists reads in the language ("3 pièces" for
    // 3 块), any other unit stays as given ("3 kg"). Chinese keeps the text as written. Without a
    // number it is the unit's name for one thing ("pièce" for 块).
    static QString quantity(const QString &number, const QString &unit, const QLocale &locale);
    static QString quantityActive(const QString &number, const QString &unit);

    // True when the catalog has singular and plural words for the counter word (spaces ignored).
    static bool knowsUnit(const QString &unit);
};

} // namespace tavik
