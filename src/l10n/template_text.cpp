/*
 * Packs a pattern and its values into one marked string and later unpacks it for a chosen
 * language. fill() writes the marks and resolveText() reads them back: it splits the text into
 * plain stretches and templates, rebuilds each value from its kind letter, resolves nested
 * templates by calling itself, looks the pattern up whole, picks plurals and only then puts the
 * values in. Writer and reader share the mark characters and kind letters, so a change to one
 * needs the same change in the other. withoutMarks() keeps incoming text from upsetting that
 * structure.
 */
#include "l10n/template_text.h"

#include "l10n/count_text.h"
#include "l10n/list_text.h"
#include "l10n/plural_rule.h"

#include <QRegularExpression>

#include <utility>

namespace tavik {

namespace {

// Private-use marks around a filled template: open, value separator, close. A value's first unit
// says whether it is data ('d'), an interface text ('u'), a quantity ('q': number, mark, unit) or a
// list of data ('l') or of interface texts ('L'), its items apart by the item mark.
constexpr char16_t kOpen = 0xE000;
constexpr char16_t kSeparator = 0xE001;
constexpr char16_t kClose = 0xE002;
constexpr char16_t kUnit = 0xE003;
constexpr char16_t kItem = 0xE004;

QString withoutMarks(const QString &text)
{
    // Templates inside a value stay whole (they are filled in their turn); marks outside them
    // and stray closes go, and an open left unclosed is closed.
    int depth = 0;
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == kOpen) ++depth;
        if (u == kClose) {
            if (depth == 0) continue;
            --depth;
        }
        // At depth 0 these marks would be taken for the enclosing template's own and split a value
        // in two; deeper ones belong to a nested template and stay.
        if (depth == 0 && (u == kSeparator || u == kUnit || u == kItem)) continue;
        out += c;
    }
    for (; depth > 0; --depth)
        out += QChar(kClose);
    return out;
}

struct Segment {
    bool isTemplate = false;
    QString text; // a plain stretch, or a template's inside
};

// Splits at the outermost templates only: depth counts nested opens, whose marks stay inside the
// segment's text for a later pass. "A", open, "P", close, "B" gives plain "A", template "P" and
// plain "B".
QList<Segment> segmentsOf(const QString &text)
{
    QList<Segment> out;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == kOpen) {
            if (depth == 0 && i > start) out.append({false, text.mid(start, i - start)});
            if (depth == 0) start = i + 1;
            ++depth;
        } else if (u == kClose && depth > 0) {
            --depth;
            if (depth == 0) {
                out.append({true, text.mid(start, i - start)});
                start = i + 1;
            }
        }
    }
    // Also takes what follows an open that was never closed, as a plain stretch without that mark.
    if (start < text.size()) out.append({false, text.mid(start)});
    return out;
}

// A template's pattern and values (or a list's items), split at the marks outside nested templates.
QStringList partsOf(const QString &inside, char16_t mark = kSeparator)
{
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const char16_t u = inside.at(i).unicode();
        if (u == kOpen)
            ++depth;
        else if (u == kClose)
            --depth;
        else if (u == mark && depth == 0) {
            parts.append(inside.mid(start, i - start));
            start = i + 1;
        }
    }
    // Added even when empty, so the result has at least one part and resolveText() can take the
    // first as the pattern.
    parts.append(inside.mid(start));
    return parts;
}

} // namespace

// fill("%1/%2", 2, 9) gives open, "%1/%2", separator, "d2", separator, "d9", close. Even an empty
// value carries its kind letter and its separator, so positions still match the numbers in the
// pattern.
QString TemplateText::fill(const QString &pattern, const QList<Arg> &args)
{
    QString out;
    out += QChar(kOpen);
    out += withoutMarks(pattern);
    for (const Arg &arg : args) {
        out += QChar(kSeparator);
        if (arg.kind == Kind::List) {
            out += arg.itemsTranslated ? u'L' : u'l';
            for (qsizetype i = 0; i < arg.items.size(); ++i) {
                if (i > 0) out += QChar(kItem);
                out += withoutMarks(arg.items.at(i));
            }
            continue;
        }
        out += arg.kind == Kind::Ui ? u'u' : arg.kind == Kind::Quantity ? u'q' : u'd';
        out += withoutMarks(arg.text);
        if (arg.kind == Kind::Quantity) out += QChar(kUnit) + withoutMarks(arg.unit);
    }
    out += QChar(kClose);
    return out;
}

bool TemplateText::holdsTemplate(const QString &text)
{
    return text.contains(QChar(kOpen));
}

QString TemplateText::substitute(const QString &pattern, const QStringList &values)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'%' && i + 1 < pattern.size()) {
            const char16_t d = pattern.at(i + 1).unicode();
            // A number without a value stays in the text as written, as "%3" does with two values.
            // One digit is read, so "%12" is value 1 followed by "2".
            if (d >= u'1' && d <= u'9' && qsizetype(d - u'1') < values.size()) {
                out += values.at(d - u'1');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString TemplateText::choosePlurals(const QString &translated, const QList<Arg> &args, const QLocale &locale)
{
    if (!translated.contains(u'{')) return translated;
    // The two words may not hold braces or a bar, but may hold "%1", since values are put in
    // afterwards. With 5 as the first value, "%1 {1:order|orders}" becomes "%1 orders".
    static const QRegularExpression choice(QStringLiteral("\\{([1-9]):([^{}|]*)\\|([^{}|]*)\\}"));
    QString out;
    qsizetype from = 0;
    for (auto it = choice.globalMatch(translated); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(translated).mid(from, m.capturedStart() - from);
        const qsizetype index = m.captured(1).toInt() - 1;
        const bool one = index < args.size() && PluralRule::isOne(args.at(index).text, locale);
        out += one ? m.captured(2) : m.captured(3);
        from = m.capturedEnd();
    }
    out += QStringView(translated).mid(from);
    return out;
}

namespace {

// Plain stretches are looked up only when `plainTranslated` (an interface text); templates always.
QString resolveText(const QString &text, const QLocale &locale,
                    const std::function<QString(const QString &)> &lookup, bool plainTranslated)
{
    QString out;
    for (const Segment &segment : segmentsOf(text)) {
        if (!segment.isTemplate) {
            out += plainTranslated ? lookup(segment.text) : segment.text;
            continue;
        }
        const QStringList parts = partsOf(segment.text);
        QList<TemplateText::Arg> args;
        QStringList values;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString &part = parts.at(i);
            const QChar kind = part.isEmpty() ? QChar(u'd') : part.front();
            if (kind == u'q') {
                const qsizetype mark = part.indexOf(QChar(kUnit));
                // For "q3", unit mark, "块" the mark is at 2, so mid(1, 1) gives "3" and what
                // follows the mark is the unit.
                const QString number = mark < 0 ? part.mid(1) : part.mid(1, mark - 1);
                const QString unit = mark < 0 ? QString() : part.mid(mark + 1);
                args.append(TemplateText::quantity(number, unit));
                values.append(CountText::quantity(number, unit, locale));
                continue;
            }
            if (kind == u'l' || kind == u'L') {
                const bool translatedItems = kind == u'L';
                // A list without items is its letter alone; splitting the empty rest would give
                // one empty item instead of none.
                const QStringList items = part.size() > 1 ? partsOf(part.mid(1), kItem) : QStringList();
                QStringList shown;
                for (const QString &item : items) shown.append(resolveText(item, locale, lookup, translatedItems));
                args.append(TemplateText::list(items, translatedItems));
                values.append(ListText::join(shown, locale));
                continue;
            }
            const bool translated = kind == u'u';
            const QString value = part.mid(1);
            args.append(translated ? TemplateText::ui(value) : TemplateText::data(value));
            // Data stays as given; a template inside it is still filled in the display language.
            values.append(resolveText(value, locale, lookup, translated));
        }
        // Choices are made from args, which hold the values before translation, and ahead of the
        // substitution, so that braces inside a value are not read as a choice.
        const QString pattern = TemplateText::choosePlurals(lookup(parts.constFirst()), args, locale);
        out += TemplateText::substitute(pattern, values);
    }
    return out;
}

} // namespace

QString TemplateText::resolve(const QString &text, const QLocale &locale,
                              const std::function<QString(const QString &)> &lookup)
{
    return resolveText(text, locale, lookup, true);
}

QString TemplateText::plain(const QString &text)
{
    // The lookup hands each text back unchanged, and the Chinese locale keeps unit words as
    // written and joins lists with "、"; a plural choice would take its second word.
    return resolve(text, QLocale(QLocale::Chinese, QLocale::China), [](const QString &t) { return t; });
}

} // namespace tavik
