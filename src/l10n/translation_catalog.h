#pragma once

#include "l10n/translation_overrides.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <utility>

namespace tavik {

// The built-in catalogs and the lookup of one interface text. Stateless.
//
// Interface texts are written in Chinese; they are shown in "zh", "en" or "fr". A text is looked
// up as: override, whole-text (exact) catalog, then a pass that replaces known words and phrases
// (fragments), longest first, where they take a Chinese word (a stretch of ideographs) whole:
// never inside a longer word. A word that the fragments do not take whole stays as written.
class TranslationCatalog {
public:
    enum class Kind { Exact, Fragment };
    using Entry = std::pair<QString, QString>;

    // "zh", "en" or "fr" for a code or a locale tag ("zh-CN", "en_US"); anything else is "en".
    static QString normalizeLanguageCode(const QString &language);
    // The display locale of a language: zh-CN, en or fr.
    static QLocale localeFor(const QString &language);
    // The normalized code of a locale's language.
    static QString languageCodeOf(const QLocale &locale);

    // The text to display for `text` in `locale`, given the approved overrides of that language.
    static QString translate(const QString &text, const QLocale &locale, const TranslationOverrides &overrides);

    // True when the text holds a UTF-16 unit in U+3400..U+9FFF (CJK ideographs); CJK punctuation
    // and full-width forms do not count.
    static bool containsChinese(const QString &text);

    // One built-in catalog in catalog order: "fr" gives the French one, any other language the
    // English one. There is no Chinese catalog.
    static const QList<Entry> &catalog(Kind kind, const QString &language);
};

} // namespace tavik
