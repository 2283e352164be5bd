/*
 * Wraps the catalog lookup in process-wide state: a text is translated with the overrides of its
 * language, and the result decides whether its source enters or leaves that language's log. The
 * functions share the one RuntimeState behind state(). Changing the overrides or the active locale
 * translates nothing by itself and leaves the logs alone; they change at a later translate() or at
 * reset().
 */
#include "l10n/translation_runtime.h"

#include "l10n/template_text.h"
#include "l10n/translation_catalog.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tavik {

namespace {

// Insertion-ordered set of source texts, bounded by the caller.
struct UntranslatedLog {
    QStringList order;
    QSet<QString> members;

    void add(const QString &text)
    {
        // At the limit new texts are dropped, not swapped for old ones; a place comes free when
        // remove() takes a text out.
        if (members.contains(text) || order.size() >= TranslationRuntime::kUntranslatedLimit) return;
        members.insert(text);
        order.append(text);
    }
    void remove(const QString &text)
    {
        // The set answers first, so the list is searched only for a text that is really logged.
        if (members.remove(text)) order.removeOne(text);
    }
};

struct RuntimeState {
    QLocale activeLocale = TranslationCatalog::localeFor(QStringLiteral("en"));
    TranslationOverrides zh, en, fr;
    UntranslatedLog enLog, frLog;

    // Expects a normalized code: anything but "zh" and "fr" gives the English overrides.
    TranslationOverrides &overrides(const QString &code)
    {
        if (code == u"zh") return zh;
        return code == u"fr" ? fr : en;
    }
};

RuntimeState &state()
{
    static RuntimeState s;
    return s;
}

} // namespace

QString TranslationRuntime::translate(const QString &text, const QLocale &locale)
{
    // A filled template: the template and the interface texts in it are looked up (and logged)
    // on their own; the values are data.
    if (TemplateText::holdsTemplate(text))
        return TemplateText::resolve(text, locale,
                                     [&locale](const QString &part) { return translate(part, locale); });
    RuntimeState &s = state();
    const QLocale::Language language = locale.language();
    const TranslationOverrides &overrides = language == QLocale::Chinese ? s.zh
                                            : language == QLocale::French ? s.fr
                                                                          : s.en;
    QString result = TranslationCatalog::translate(text, locale, overrides);
    if (language == QLocale::Chinese) return result;

    UntranslatedLog &log = language == QLocale::French ? s.frLog : s.enLog;
    // One Chinese unit left in the result is enough to log the text, and it is the source that is
    // logged, not the half-translated result.
    if (TranslationCatalog::containsChinese(result))
        log.add(text);
    else
        log.remove(text);
    return result;
}

QString TranslationRuntime::dataText(const QString &text, const QLocale &locale)
{
    return TemplateText::holdsTemplate(text) ? translate(text, locale) : text;
}

QString TranslationRuntime::translateActive(const QString &text)
{
    return translate(text, state().activeLocale);
}

QLocale TranslationRuntime::activeLocale()
{
    return state().activeLocale;
}

void TranslationRuntime::setActiveLocale(const QLocale &locale)
{
    state().activeLocale = locale;
}

void TranslationRuntime::replaceOverrides(const QString &language, const TranslationOverrides &overrides)
{
    state().overrides(TranslationCatalog::normalizeLanguageCode(language)) = overrides;
}

TranslationOverrides TranslationRuntime::overridesFor(const QString &language)
{
    return state().overrides(TranslationCatalog::normalizeLanguageCode(language));
}

QStringList TranslationRuntime::untranslatedSourcesFor(const QString &language)
{
    const QString code = TranslationCatalog::normalizeLanguageCode(language);
    if (code == u"zh") return {};
    // A copy is sorted, so the log itself keeps its insertion order.
    QStringList out = (code == u"fr" ? state().frLog : state().enLog).order;
    std::sort(out.begin(), out.end()); // QString's operator< compares UTF-16 code units
    return out;
}

void TranslationRuntime::reset()
{
    state() = RuntimeState{};
}

} // namespace tavik
