#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <concepts>
#include <functional>

namespace tavik {

// An interface text with values in it ("%1 个进行中"), handed to any translating component as
// its source. The template is looked up whole, in the catalog and the overrides, and only then
// filled in, so a number never keeps the template from matching:
//
//   header->setSubtitle(TemplateText::fill(QStringLiteral("%1 个进行中"), mine.size()));
//   TranslatedProperty::bind(button, "text", TemplateText::fill(QStringLiteral("照片 %1/9"), photos));
//
// Values are business data and stay as given; a value made with ui() is an interface text and
// is translated too ("向右滑动 · %1" around an action's label), one made with quantity() reads its
// unit in the language and one made with list() joins its items with the language's separator. A translation chooses between a
// word for one thing and for several with "{N:one|other}", by the value of %N ("%1 {1:order|
// orders}"): PluralRule decides (English: 1; French: 0 to 1.5).
//
// The source made by fill() is meant for the translating components (Text, TranslatedProperty,
// MixedText, the snack bar ...); plain() gives the Chinese text where a source is needed as read.
class TemplateText {
public:
    enum class Kind { Data, Ui, Quantity, List };
    struct Arg {
        QString text;
        Kind kind = Kind::Data;
        // A quantity's unit of measure.
        QString unit;
        // A list's items, and whether they are interface texts.
        QStringList items;
        bool itemsTranslated = false;
    };

    static Arg ui(const QString &source) { return {source, Kind::Ui, {}, {}, false}; }
    static Arg data(const QString &value) { return {value, Kind::Data, {}, {}, false}; }
    // A quantity as written ("2.5") with the unit of its record: read as CountText::quantity
    // reads it in the display language ("3 pièces" for 3 块).
    static Arg quantity(const QString &number, const QString &unit) { return {number, Kind::Quantity, unit, {}, false}; }
    // Items joined with the language's separator (ListText): "A、B" in Chinese, "A, B" in English.
    // Items are data unless `translated` (interface texts such as role names).
    static Arg list(const QStringList &items, bool translated = false)
    {
        return {items.join(QStringLiteral("、")), Kind::List, {}, items, translated};
    }

    static QString fill(const QString &pattern, const QList<Arg> &args);
    template <typename... Values> static QString fill(const QString &pattern, const Values &...values)
    {
        return fill(pattern, QList<Arg>{toArg(values)...});
    }

    // True when the text holds a filled template.
    static bool holdsTemplate(const QString &text);

    // The text to show: every template of `text` looked up with `lookup` and filled in, the
    // plain stretches around them looked up as they stand. `locale` picks the plural rule.
    static QString resolve(const QString &text, const QLocale &locale,
                           const std::function<QString(const QString &)> &lookup);
    // The text as written in Chinese (templates filled, nothing translated).
    static QString plain(const QString &text);

    // The "{N:one|other}" choices of a translated template made for the values.
    static QString choosePlurals(const QString &translated, const QList<Arg> &args, const QLocale &locale);
    // %1..%9 replaced by the values in one pass (a value holding "%2" stays as it is).
    static QString substitute(const QString &pattern, const QStringList &values);

private:
    static Arg toArg(const Arg &arg) { return arg; }
    static Arg toArg(const QString &value) { return data(value); }
    static Arg toArg(const char16_t *value) { return data(QString::fromUtf16(value)); }
    static Arg toArg(std::integral auto value) { return data(QString::number(value)); }
    static Arg toArg(std::floating_point auto value) { return data(QString::number(value)); }
};

} // namespace tavik
