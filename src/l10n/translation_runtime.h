#pragma once

#include "l10n/translation_overrides.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace tavik {

// The process-wide translation state: the active locale, the approved overrides per language
// and the log of texts still shown untranslated. Used on the UI thread only.
class TranslationRuntime {
public:
    // The most texts logged as untranslated per language.
    static constexpr qsizetype kUntranslatedLimit = 500;

    // The text to display in `locale`; logs `text` when the result still holds Chinese
    // (English and French only) and forgets it once it is shown translated.
    static QString translate(const QString &text, const QLocale &locale);
    // translate() with the active locale.
    static QString translateActive(const QString &text);
    // Data as a plain sink (a model's data, a painted cell, a raw label) shows it: a filled
    // template (an interface text around values) translated into `locale`, any other text as
    // given and never looked up.
    static QString dataText(const QString &text, const QLocale &locale);

    // The locale of components that have no locale of their own. Starts as English.
    static QLocale activeLocale();
    static void setActiveLocale(const QLocale &locale);

    // Replaces the overrides of a language (any language text; normalized) with a copy.
    static void replaceOverrides(const QString &language, const TranslationOverrides &overrides);
    static TranslationOverrides overridesFor(const QString &language);

    // The logged source texts of a language, sorted by UTF-16 code units; a snapshot.
    static QStringList untranslatedSourcesFor(const QString &language);

    // Back to the initial state (English, no overrides, empty logs). For tests.
    static void reset();
};

} // namespace tavik
