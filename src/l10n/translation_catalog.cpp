#include "l10n/translation_catalog.h"

#include "l10n/template_text.h"
#include "l10n/translation_catalog_data.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <numeric>
#include <string>

namespace tavik {

namespace {

bool isChineseUnit(char16_t unit)
{
    return unit >= 0x3400 && unit <= 0x9FFF;
}

// Empty after trimming (the white space QString::trimmed removes).
bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// The lookup tables of one language, built once.
struct LanguageTables {
    QList<TranslationCatalog::Entry> exactList;
    QList<TranslationCatalog::Entry> fragmentList;
    QHash<QString, QString> exact;
    // Fragments ordered longest first (equal lengths keep catalog order).
    QList<TranslationCatalog::Entry> fragmentsByLength;
    // Indices into fragmentsByLength, by the first Chinese unit of each key. Catalog values hold
    // no Chinese, so a key whose first Chinese unit is not in the source text can never match.
    QHash<char16_t, QList<qsizetype>> fragmentsByUnit;
    // Keys without any Chinese unit (none in the built-in catalogs); always tried.
    QList<qsizetype> fragmentsWithoutChinese;
};

LanguageTables buildTables(bool french)
{
    LanguageTables t;
    // The texts stay in the catalog's static storage: no copy is made of them.
    auto text = [](const char16_t *units) {
        return QString::fromRawData(reinterpret_cast<const QChar *>(units),
                                    qsizetype(std::char_traits<char16_t>::length(units)));
    };
    auto read = [french, &text](const detail::CatalogRow *rows, std::size_t count) {
        QList<TranslationCatalog::Entry> out;
        out.reserve(qsizetype(count));
        for (std::size_t i = 0; i < count; ++i)
            out.append({text(rows[i].source), text(french ? rows[i].french : rows[i].english)});
        return out;
    };
    t.exactList = read(detail::kExactCatalogRows, detail::kExactCatalogSize);
    t.fragmentList = read(detail::kFragmentCatalogRows, detail::kFragmentCatalogSize);
    t.exact.reserve(t.exactList.size());
    for (const auto &e : t.exactList) t.exact.insert(e.first, e.second);

    // Sorted by index, then copied once: cheaper than moving the entries about.
    QList<qsizetype> order(t.fragmentList.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&t](qsizetype a, qsizetype b) {
        return t.fragmentList.at(a).first.size() > t.fragmentList.at(b).first.size();
    });
    t.fragmentsByLength.reserve(order.size());
    for (qsizetype i : order) t.fragmentsByLength.append(t.fragmentList.at(i));
    t.fragmentsByUnit.reserve(t.fragmentsByLength.size());
    for (qsizetype i = 0; i < t.fragmentsByLength.size(); ++i) {
        const QString &key = t.fragmentsByLength.at(i).first;
        const auto first = std::find_if(key.cbegin(), key.cend(), [](QChar c) { return isChineseUnit(c.unicode()); });
        if (first == key.cend())
            t.fragmentsWithoutChinese.append(i);
        else
            t.fragmentsByUnit[first->unicode()].append(i);
    }
    return t;
}

// Each language's tables are built on first use only.
const LanguageTables &tablesFor(bool french)
{
    if (french) {
        static const LanguageTables frenchTables = buildTables(true);
        return frenchTables;
    }
    static const LanguageTables english = buildTables(false);
    return english;
}

// A maximal stretch of Chinese units: the pass treats it as one word of the text, since Chinese
// writes no spaces between words.
struct ChineseRun {
    qsizetype start;
    qsizetype end;
};

QList<ChineseRun> chineseRuns(const QString &text)
{
    QList<ChineseRun> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!isChineseUnit(text.at(i).unicode())) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && isChineseUnit(text.at(j).unicode())) ++j;
        runs.append({i, j});
        i = j;
    }
    return runs;
}

// One replacement pass over the text, the keys longest first. Units of a held run are never
// replaced; `replaced` marks the source units that a key took.
QString replaceFragments(const QString &text, const LanguageTables &t, const QVarLengthArray<qsizetype, 128> &candidates,
                         const QList<bool> &held, QList<bool> &replaced)
{
    QString out = text;
    QList<qsizetype> origin(text.size());
    std::iota(origin.begin(), origin.end(), qsizetype(0));
    replaced.fill(false, text.size());
    for (qsizetype index : candidates) {
        const auto &[key, value] = t.fragmentsByLength.at(index);
        if (out.size() < key.size()) continue;
        // Occurrences are found left to right without overlap in the text as it stands before
        // this key; inserted values are not searched again for the same key.
        QString next;
        QList<qsizetype> nextOrigin;
        qsizetype from = 0;
        qsizetype at = out.indexOf(key);
        while (at >= 0) {
            const bool free = std::none_of(origin.cbegin() + at, origin.cbegin() + at + key.size(),
                                           [&held](qsizetype o) { return o >= 0 && held.at(o); });
            if (!free) {
                at = out.indexOf(key, at + 1);
                continue;
            }
            next += QStringView(out).mid(from, at - from);
            nextOrigin.append(origin.mid(from, at - from));
            for (qsizetype k = at; k < at + key.size(); ++k)
                if (origin.at(k) >= 0) replaced[origin.at(k)] = true;
            // Two translated words that meet inside one Chinese word are kept apart by a space.
            const qsizetype end = at + key.size();
            const bool gapBefore = !next.isEmpty() && nextOrigin.constLast() < 0 && next.back().isLetterOrNumber()
                && !value.isEmpty() && value.front().isLetterOrNumber();
            const bool gapAfter = end < out.size() && origin.at(end) < 0 && out.at(end).isLetterOrNumber()
                && !value.isEmpty() && value.back().isLetterOrNumber();
            if (gapBefore) {
                next += u' ';
                nextOrigin.append(-1);
            }
            next += value;
            nextOrigin.append(QList<qsizetype>(value.size(), qsizetype(-1)));
            if (gapAfter) {
                next += u' ';
                nextOrigin.append(-1);
            }
            from = end;
            at = out.indexOf(key, from);
        }
        if (from == 0) continue;
        next += QStringView(out).mid(from);
        nextOrigin.append(origin.mid(from));
        out = std::move(next);
        origin = std::move(nextOrigin);
    }
    return out;
}

// A Chinese word left whole by the fragments that is a whole text of the exact catalog (a status
// word, an action's label composed into a longer text: "待指定 / 待接收") reads as that entry.
QString exactRuns(const QString &text, const LanguageTables &t)
{
    const QList<ChineseRun> runs = chineseRuns(text);
    if (runs.isEmpty()) return text;
    QString out;
    qsizetype from = 0;
    for (const ChineseRun &run : runs) {
        const auto it = t.exact.constFind(text.mid(run.start, run.end - run.start));
        if (it == t.exact.constEnd()) continue;
        out += QStringView(text).mid(from, run.start - from);
        const QString &value = *it;
        if (!out.isEmpty() && out.back().isLetterOrNumber() && !value.isEmpty() &&
            value.front().isLetterOrNumber())
            out += u' ';
        out += value;
        if (run.end < text.size() && text.at(run.end).isLetterOrNumber() && !value.isEmpty() &&
            value.back().isLetterOrNumber())
            out += u' ';
        from = run.end;
    }
    out += QStringView(text).mid(from);
    return out;
}

QString fragmentPass(const QString &text, const LanguageTables &t)
{
    // Candidate keys, in the order they must be applied.
    QVarLengthArray<char16_t, 64> seen;
    QVarLengthArray<qsizetype, 128> candidates;
    for (qsizetype i : t.fragmentsWithoutChinese) candidates.append(i);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!isChineseUnit(u) || std::find(seen.cbegin(), seen.cend(), u) != seen.cend()) continue;
        seen.append(u);
        const auto it = t.fragmentsByUnit.constFind(u);
        if (it != t.fragmentsByUnit.constEnd()) candidates.append(it->constData(), it->size());
    }
    std::sort(candidates.begin(), candidates.end());

    // A key is a whole term only where it takes a Chinese word whole, alone or beside other
    // keys: a word that the keys would take only in part (件 of 事件, 入库 of 出入库) is held
    // and the pass runs again without touching it, until no word is left in part.
    const QList<ChineseRun> runs = chineseRuns(text);
    QList<bool> held(text.size(), false);
    QList<bool> replaced;
    QString out;
    for (;;) {
        out = replaceFragments(text, t, candidates, held, replaced);
        bool heldMore = false;
        for (const ChineseRun &run : runs) {
            const auto first = replaced.cbegin() + run.start;
            const auto last = replaced.cbegin() + run.end;
            if (std::all_of(first, last, [](bool r) { return r; }) || std::none_of(first, last, [](bool r) { return r; }))
                continue;
            for (qsizetype i = run.start; i < run.end; ++i) held[i] = true;
            heldMore = true;
        }
        if (!heldMore) break;
    }
    return exactRuns(out, t);
}

// A full-width colon left after a translated word (工号： became "Employee ID：") is written
// the way the language writes it: "ID: 12" in English, "ID : 12" in French. A colon after a
// Chinese word still untranslated stays as it is.
QString punctuate(const QString &text, bool french)
{
    qsizetype at = text.indexOf(u'：');
    if (at < 0) return text;
    QString out;
    out.reserve(text.size() + 4);
    qsizetype from = 0;
    for (; at >= 0; at = text.indexOf(u'：', at + 1)) {
        const QChar before = at > 0 ? text.at(at - 1) : QChar();
        if (at == 0 || isChineseUnit(before.unicode()) || before.unicode() >= 0x3000) continue;
        out += QStringView(text).mid(from, at - from);
        if (french && !out.isEmpty() && !out.back().isSpace()) out += QChar(0x00A0);
        out += u':';
        if (at + 1 < text.size() && !text.at(at + 1).isSpace()) out += u' ';
        from = at + 1;
    }
    out += QStringView(text).mid(from);
    return out;
}

// French keeps a colon on the line of its word: the space before it does not break.
QString frenchSpacing(QString text)
{
    for (qsizetype at = text.indexOf(QStringLiteral(" :")); at >= 0; at = text.indexOf(QStringLiteral(" :"), at + 1))
        text[at] = QChar(0x00A0);
    return text;
}

} // namespace

QString TranslationCatalog::normalizeLanguageCode(const QString &language)
{
    const QString t = language.trimmed().toLower().replace(u'_', u'-');
    if (t.startsWith(u"zh")) return QStringLiteral("zh");
    if (t.startsWith(u"fr")) return QStringLiteral("fr");
    return QStringLiteral("en");
}

QLocale TranslationCatalog::localeFor(const QString &language)
{
    const QString code = normalizeLanguageCode(language);
    if (code == u"zh") return QLocale(QLocale::Chinese, QLocale::China);
    if (code == u"fr") return QLocale(QLocale::French);
    return QLocale(QLocale::English);
}

QString TranslationCatalog::languageCodeOf(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Chinese:
        return QStringLiteral("zh");
    case QLocale::French:
        return QStringLiteral("fr");
    default:
        return QStringLiteral("en");
    }
}

bool TranslationCatalog::containsChinese(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isChineseUnit(c.unicode()); });
}

QString TranslationCatalog::translate(const QString &text, const QLocale &locale, const TranslationOverrides &overrides)
{
    if (TemplateText::holdsTemplate(text))
        return TemplateText::resolve(text, locale,
                                     [&](const QString &part) { return translate(part, locale, overrides); });
    const QLocale::Language language = locale.language();
    if (isBlank(text)) return text;
    if (const QString *value = overrides.find(text); value && !isBlank(*value)) return *value;
    if (language == QLocale::Chinese) return text;

    const bool french = language == QLocale::French;
    const LanguageTables &t = tablesFor(french);
    if (const auto it = t.exact.constFind(text); it != t.exact.constEnd()) return french ? frenchSpacing(*it) : *it;
    if (!containsChinese(text)) return text;
    const QString out = punctuate(fragmentPass(text, t), french);
    return french ? frenchSpacing(out) : out;
}

const QList<TranslationCatalog::Entry> &TranslationCatalog::catalog(Kind kind, const QString &language)
{
    const LanguageTables &t = tablesFor(normalizeLanguageCode(language) == u"fr");
    return kind == Kind::Exact ? t.exactList : t.fragmentList;
}

} // namespace tavik
