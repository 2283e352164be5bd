/*
 * Checks how Chinese interface texts are shown in Chinese, English and French: catalog lookup,
 * filled templates, joined lists, plural forms, counts with units, and the log of texts without a
 * translation. Most checks come in pairs, where a slot ending in _data fills a table and Qt Test
 * runs the slot of the same name once for each row. TranslationCatalog gets its overrides as an
 * argument, while TranslationRuntime keeps overrides, log and active locale as state shared by the
 * whole process, so that state is reset before each run. A filled template travels as a plain
 * QString that still knows its template and values, which lets one string be read in several
 * languages.
 */
#include "l10n/count_text.h"
#include "l10n/list_text.h"
#include "l10n/plural_rule.h"
#include "l10n/template_text.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"
#include "support/sample_assets.h"

#include <QSet>
#include <QTest>

#include <algorithm>

using namespace tavik;

namespace {

using Overrides = QList<std::pair<QString, QString>>;

// Table rows keep overrides as a list of pairs, which can be written inline in a cell; this turns
// them into the container the catalog and the runtime take. Keys and values go in untouched, so
// the rows with blank or untrimmed strings test the lookup itself and not this helper.
TranslationOverrides toOverrides(const Overrides &list)
{
    TranslationOverrides out;
    for (const auto &[source, translation] : list) out.insert(source, translation);
    return out;
}

// Takes its locale from the catalog, not from a QLocale built here, so the tests compare against
// the same locale that the catalog gives for the code. The codes are ASCII, so Latin-1 is enough.
QLocale localeOf(const char *code)
{
    return TranslationCatalog::localeFor(QString::fromLatin1(code));
}

} // namespace

class TestTranslationRuntime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function and, for a table, before each row. Without
    // the reset, an override stored by one row would answer for the next, the checks for an empty
    // log would depend on run order, and activeLocale() could not count on starting in English.
    void init() { TranslationRuntime::reset(); }

    // Region, letter case and surrounding white space do not matter, and a longer word such as
    // "French" still gives "fr". A language outside the three, or an empty code, falls back to
    // "en", so callers get a usable code for these inputs too.
    void normalizeLanguageCode_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh tag") << "zh-CN" << "zh";
        QTest::newRow("ZH_tw") << "ZH_tw" << "zh";
        QTest::newRow("fr-CA with spaces") << "  fr-CA \t" << "fr";
        QTest::newRow("en_US") << "en_US" << "en";
        QTest::newRow("de") << "de" << "en";
        QTest::newRow("ja") << "ja" << "en";
        QTest::newRow("empty") << "" << "en";
        QTest::newRow("french word") << "French" << "fr";
    }
    void normalizeLanguageCode()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(TranslationCatalog::normalizeLanguageCode(input), expected);
        // The way back from the locale must give the same code: "ZH_tw" becomes the Chinese
        // locale, and that locale reads as "zh" again. Overrides and log are kept per language
        // code, so a mismatch here would separate a text from its overrides.
        QCOMPARE(TranslationCatalog::languageCodeOf(TranslationCatalog::localeFor(input)), expected);
    }

    // A list given to a template is joined with the language's separator; its items are data,
    // or interface texts when marked, and an item that is itself a filled template (or a value
    // holding one) is filled in the language too.
    void listsInTemplates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("fr");
        // A filled template whose value is marked as an interface text, so it reads "Yes" in
        // English. It is used below as an item of a list, to check that filling goes down into
        // nested templates.
        const QString yes = TemplateText::fill(QStringLiteral("%1"), TemplateText::ui(QStringLiteral("是")));
        // The place names are data: they stay in Chinese in all three languages, while the
        // template around them is translated and the separator changes from "、" to ", ".
        QTest::newRow("data") << TemplateText::fill(QStringLiteral("禁止进入：%1"),
                                                    TemplateText::list({QStringLiteral("北山"), QStringLiteral("南坡")}))
                              << "禁止进入：北山、南坡"
                              << "No entry: 北山, 南坡"
                              << "Accès interdit\u00A0: 北山, 南坡";
        // The second argument, true, marks the items as interface texts, so 是 and 否 are looked up.
        // Without it they would stay as they are, like the names in the row above.
        QTest::newRow("interface texts")
            << TemplateText::fill(QStringLiteral("%1"), TemplateText::list({QStringLiteral("是"), QStringLiteral("否")}, true))
            << "是、否"
            << "Yes, No"
            << "Oui, Non";
        // The list is not marked as interface texts, yet its first item is translated because it
        // is a filled template of its own. The plain "a" beside it stays data.
        QTest::newRow("filled items") << TemplateText::fill(QStringLiteral("%1"), TemplateText::list({yes, QStringLiteral("a")}))
                                      << "是、a"
                                      << "Yes, a"
                                      << "Oui, a";
        QTest::newRow("one item") << TemplateText::fill(QStringLiteral("%1"), TemplateText::list({QStringLiteral("北山")}))
                                  << "北山"
                                  << "北山"
                                  << "北山";
        // An empty list fills the place with an empty string and leaves the rest of the template
        // alone, including the space after the colon.
        QTest::newRow("none") << TemplateText::fill(QStringLiteral("禁止进入：%1"), TemplateText::list({}))
                              << "禁止进入："
                              << "No entry: "
                              << "Accès interdit\u00A0: ";
        // The inner template is translated by itself, plural included, before it goes into the
        // outer one: "%1 人" with 3 gives "3 people", then "No entry: 3 people".
        QTest::newRow("template in a value")
            << TemplateText::fill(QStringLiteral("禁止进入：%1"), TemplateText::fill(QStringLiteral("%1 人"), 3))
            << "禁止进入：3 人"
            << "No entry: 3 people"
            << "Accès interdit\u00A0: 3 personnes";
    }
    void listsInTemplates()
    {
        QFETCH(QString, text);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        QFETCH(QString, fr);
        // plain() takes no locale and gives the Chinese reading, so it has to agree with a
        // translation into Chinese.
        QCOMPARE(TemplateText::plain(text), zh);
        QCOMPARE(TranslationRuntime::translate(text, localeOf("zh")), zh);
        QCOMPARE(TranslationRuntime::translate(text, localeOf("en")), en);
        QCOMPARE(TranslationRuntime::translate(text, localeOf("fr")), fr);
        // A raw label shows it the same way; the marks never show.
        QCOMPARE(TranslationRuntime::dataText(text, localeOf("en")), en);
        // Names such as 北山 reach the English text untranslated, but as data they must not be
        // logged as texts that lack a translation.
        QVERIFY(TranslationRuntime::untranslatedSourcesFor("en").isEmpty());
    }

    void listSeparators()
    {
        const QStringList items{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QCOMPARE(ListText::join(items, localeOf("zh")), QStringLiteral("A、B、C"));
        QCOMPARE(ListText::join(items, localeOf("en")), QStringLiteral("A, B, C"));
        QCOMPARE(ListText::join(items, localeOf("fr")), QStringLiteral("A, B, C"));
        // An empty list gives an empty string and no stray separator. QString compares a null and
        // an empty string as equal, so either result passes.
        QCOMPARE(ListText::join({}, localeOf("en")), QString());
        // Data is never looked up.
        QCOMPARE(TranslationRuntime::dataText(QStringLiteral("是"), localeOf("en")), QStringLiteral("是"));
    }

    // A template is looked up before its values are filled in: its catalog entry, its override and
    // the log of untranslated texts all go by the template.
    void templatesAreLookedUpBeforeTheyAreFilled()
    {
        const QLocale en = localeOf("en");
        // One filled string serves all the checks below: it keeps the template and the value 4
        // apart until it is read, so the language and the overrides can still change after
        // filling.
        const QString filled = TemplateText::fill(QStringLiteral("%1 个进行中"), 4);
        QCOMPARE(TranslationRuntime::translate(filled, en), QStringLiteral("4 in progress"));
        QCOMPARE(TranslationRuntime::translate(filled, localeOf("zh")), QStringLiteral("4 个进行中"));
        QCOMPARE(TemplateText::plain(filled), QStringLiteral("4 个进行中"));

        // The key is the template with its "%1", not "4 个进行中". One override therefore covers every
        // number, and its translation must carry the "%1" too if the value is to appear.
        TranslationRuntime::replaceOverrides("en", toOverrides({{"%1 个进行中", "%1 under way"}}));
        QCOMPARE(TranslationRuntime::translate(filled, en), QStringLiteral("4 under way"));

        // Unknown: the template is logged, not the text with its number; the value (a name) never.
        const QString unknown = TemplateText::fill(QStringLiteral("%1 走了未知的路"), QStringLiteral("张三"));
        QCOMPARE(TranslationRuntime::translate(unknown, en), QStringLiteral("张三 走了未知的路"));
        QCOMPARE(TranslationRuntime::untranslatedSourcesFor("en"), QStringList{"%1 走了未知的路"});
        // The same name in a known template adds nothing to the log, so the list checked next
        // still holds the single unknown template from before.
        QCOMPARE(TranslationRuntime::translate(
                     TemplateText::fill(QStringLiteral("禁止进入：%1"), QStringLiteral("张三")), en),
                 QStringLiteral("No entry: 张三"));
        QCOMPARE(TranslationRuntime::untranslatedSourcesFor("en"), QStringList{"%1 走了未知的路"});

        // A quantity reads its unit of measure in the language where the catalog knows it.
        const QString asked = TemplateText::fill(QStringLiteral("（申请 %1）"), TemplateText::quantity("3", QStringLiteral("块")));
        // The number and its unit are passed together, so the unit can agree with the number: 3
        // with 块 gives "3 pièces". The full-width brackets become ordinary ones with a space in
        // front, which is why the expected text starts with a space.
        QCOMPARE(TranslationRuntime::translate(asked, localeOf("fr")), QStringLiteral(" (demandé 3 pièces)"));
        QCOMPARE(TranslationRuntime::translate(asked, localeOf("en")), QStringLiteral(" (requested 3 pieces)"));
        QCOMPARE(TranslationRuntime::translate(asked, localeOf("zh")), QStringLiteral("（申请 3 块）"));
        // The same template with the number 1 takes the singular of another unit, "1 box".
        const QString one = TemplateText::fill(QStringLiteral("（申请 %1）"), TemplateText::quantity("1", QStringLiteral("箱")));
        QCOMPARE(TranslationRuntime::translate(one, localeOf("en")), QStringLiteral(" (requested 1 box)"));
    }

    // Each row holds an already translated template, the values to fill in, the language whose
    // plural rule applies and the final text. No catalog lookup takes part, so the rows test the
    // template syntax alone.
    void templateValues_data()
    {
        QTest::addColumn<QString>("translated");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // The first value is itself the text "%2". It must stay as written: a second pass over the
        // result would find it and give "x and x".
        QTest::newRow("one pass") << "%1 and %2" << QStringList{"%2", "x"} << "en"
                                  << "%2 and x";
        // A place with no value for its number keeps its mark, so "%3" stays visible instead of
        // turning into an empty gap.
        QTest::newRow("missing value stays") << "%1 of %3" << QStringList{"a"} << "en"
                                             << "a of %3";
        QTest::newRow("en one") << "%1 {1:order|orders}" << QStringList{"1"} << "en"
                                << "1 order";
        // Zero separates the languages: English takes the second form, "0 orders", while French
        // takes the first, "0 ordre".
        QTest::newRow("en zero") << "%1 {1:order|orders}" << QStringList{"0"} << "en"
                                 << "0 orders";
        QTest::newRow("fr zero") << "%1 {1:ordre|ordres}" << QStringList{"0"} << "fr"
                                 << "0 ordre";
        QTest::newRow("fr two") << "%1 {1:ordre|ordres}" << QStringList{"2"} << "fr"
                                << "2 ordres";
        // The number before the colon in the braces says which value decides. Here it is the
        // second value, 1, so the word is "item"; going by the first value, 2026, would give
        // "items".
        QTest::newRow("by the second value") << "%1: %2 {2:item|items}" << QStringList{"2026", "1"} << "en"
                                             << "2026: 1 item";
        // A value that cannot be read as a number takes the second form, so a placeholder such as
        // "--" still gives a complete text.
        QTest::newRow("not a number") << "%1 {1:order|orders}" << QStringList{"--"} << "en"
                                      << "-- orders";
        // A form may be empty. With 3, the second form adds the "s"; with 1, the first form would
        // add nothing and leave "1 commentaire".
        QTest::newRow("empty form") << "%1 commentaire{1:|s}" << QStringList{"3"} << "fr"
                                    << "3 commentaires";
    }
    void templateValues()
    {
        QFETCH(QString, translated);
        QFETCH(QStringList, values);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QList<TemplateText::Arg> args;
        for (const QString &v : values)
            args.append(TemplateText::data(v));
        // Plural forms are chosen first, from the values by position, and the result still holds
        // its "%1" places. Only then does substitute() put the values in, so braces or bars inside
        // a value are never taken for plural syntax.
        const QString chosen =
            TemplateText::choosePlurals(translated, args, TranslationCatalog::localeFor(language));
        QCOMPARE(TemplateText::substitute(chosen, values), expected);
    }

    // Words left whole by the fragments that are whole entries read as those entries, and a
    // full-width colon after a translated word is the language's.
    void composedWordsAndColons_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("fr");
        // The text as a whole has no translation expected of it; the two words around the slash
        // are each read as their own entry, and the slash with its spaces is kept.
        QTest::newRow("two status words") << "待指定 / 待接收"
                                          << "To Be Assigned / Awaiting Acceptance"
                                          << "À désigner / À accepter";
        // The word 工号 is translated, so the colon after it follows the language: ": " in English,
        // and in French a no-break space, a colon and a space. The value after it is left alone.
        QTest::newRow("label and value") << "工号：GH-1"
                                         << "Employee ID: GH-1"
                                         << "Matricule\u00A0: GH-1";
        // Since the word before it stays Chinese, the full-width colon stays as well, which avoids
        // mixing Chinese words with Western punctuation.
        QTest::newRow("colon after Chinese stays") << "未知的词：1"
                                                   << "未知的词：1"
                                                   << "未知的词：1";
    }
    void composedWordsAndColons()
    {
        QFETCH(QString, source);
        QFETCH(QString, en);
        QFETCH(QString, fr);
        QCOMPARE(TranslationCatalog::translate(source, localeOf("en"), {}), en);
        QCOMPARE(TranslationCatalog::translate(source, localeOf("fr"), {}), fr);
    }

    // The region in the code is dropped: "fr-BE" gives exactly the locale of "fr". Texts,
    // overrides and log therefore do not split by region. Chinese is tied to China as its
    // territory.
    void localesOfTheThreeLanguages()
    {
        QCOMPARE(TranslationCatalog::localeFor("zh").language(), QLocale::Chinese);
        QCOMPARE(TranslationCatalog::localeFor("zh").territory(), QLocale::China);
        QCOMPARE(TranslationCatalog::localeFor("en_GB").language(), QLocale::English);
        QCOMPARE(TranslationCatalog::localeFor("fr-BE").language(), QLocale::French);
        QCOMPARE(TranslationCatalog::localeFor("fr-BE"), TranslationCatalog::localeFor("fr"));
    }

    // The rows mark out the range U+3400 to U+9FFF, both ends included. Chinese punctuation and
    // full-width letters lie outside it: "。" is U+3002, below the start, and "：" is U+FF1A, above
    // the end.
    void containsChinese_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ideograph") << "abc中" << true;
        QTest::newRow("extension A start") << QString(QChar(0x3400)) << true;
        QTest::newRow("block end") << QString(QChar(0x9FFF)) << true;
        QTest::newRow("full-width colon") << "：" << false;
        QTest::newRow("ideographic full stop") << "。" << false;
        QTest::newRow("full-width letter") << "Ａ" << false;
        // U+20000 is stored in a QString as the two code units D840 and DC00. Neither falls in the
        // range, so a check that goes by single code units answers false here.
        QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U00020000") << false;
        QTest::newRow("latin") << "Équipement" << false;
    }
    void containsChinese()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(TranslationCatalog::containsChinese(text), expected);
    }

    // The lookup of one text, in every language, with the overrides of that language.
    void translate_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Overrides>("overrides");
        QTest::addColumn<QString>("expected");
        const Overrides none;

        QTest::newRow("exact en") << "en" << "首页" << none << "Home";
        QTest::newRow("exact fr") << "fr" << "首页" << none << "Accueil";
        QTest::newRow("exact zh unchanged") << "zh" << "首页" << none << "首页";
        // The entry for the whole text wins over its parts. Putting the parts together would not
        // be sure to give the "&" of this translation.
        QTest::newRow("exact before fragments") << "en" << "设备与维修" << none << "Equipment & Maintenance";
        QTest::newRow("exact sentence fr") << "fr" << "当前无网络，且本机还没有这部分缓存数据" << none
                                           << "Vous êtes hors ligne et ces données ne sont pas encore en cache sur cet appareil.";
        // A text without Chinese can still be a catalog key: the error code is found by exact
        // match in English and French, while Chinese shows the code as it is.
        QTest::newRow("error code en") << "en" << "UNSUPPORTED_LOCALE" << none << "This language is not supported.";
        QTest::newRow("error code fr") << "fr" << "UNSUPPORTED_LOCALE" << none << "Cette langue n’est pas prise en charge.";
        QTest::newRow("error code zh") << "zh" << "UNSUPPORTED_LOCALE" << none << "UNSUPPORTED_LOCALE";

        // The text with a number inside has no entry of its own. The pieces on either side are
        // replaced, and the number stays where it was.
        QTest::newRow("fragments around a number") << "en" << "任务大厅有 3 个待接工单" << none
                                                   << "Task Hall has 3 work orders awaiting acceptance";
        QTest::newRow("fragment with colon en") << "en" << "本机待同步数据：2" << none << "Local data awaiting sync: 2";
        QTest::newRow("fragment with colon fr") << "fr" << "本机待同步数据：2" << none
                                                << "Données locales en attente de synchronisation\u00A0: 2";
        QTest::newRow("longest key first") << "en" << "采购申请单" << none << "Purchase Request";
        // "单位（可选）" is longer than "采购申请单", which starts earlier and overlaps it.
        QTest::newRow("longest key, not the earliest") << "en" << "采购申请单位（可选）" << none
                                                       << "Purchase Requests Unit (optional)";
        // Chinese writes the two words without a gap, so a space has to be put between the
        // translations where they meet.
        QTest::newRow("translated words meet fr") << "fr" << "删除单位" << none << "Supprimer Unité";
        QTest::newRow("every occurrence") << "en" << "保存 / 保存" << none << "Save / Save";
        QTest::newRow("mixed-script key") << "fr" << "Excel 模式" << none << "Mode Excel";
        // A key is replaced only where it takes a Chinese word whole, never inside a longer one.
        QTest::newRow("unknown word stays whole") << "en" << "鑫已完成" << none << "鑫已完成";
        // In plain text the unit after a number is a catalog fragment with one fixed form, "pcs".
        // CountText, tested further down, gives "piece" or "pieces" for the same word.
        QTest::newRow("unit alone en") << "en" << "3 件" << none << "3 pcs";
        QTest::newRow("unit inside a word en") << "en" << "事件记录" << none << "事件记录";
        QTest::newRow("unit inside a word fr") << "fr" << "事件记录" << none << "事件记录";
        QTest::newRow("spare parts alone fr") << "fr" << "备件" << none << "Pièces de rechange";
        // Two whole entries side by side: each word reads as its entry.
        QTest::newRow("spare parts in a list en") << "en" << "设备、备件" << none << "Equipment、Spare Parts";
        QTest::newRow("spare parts in a word en") << "en" << "备件箱" << none << "备件箱";
        QTest::newRow("inbound alone en") << "en" << "入库、出库" << none << "Inbound、Outbound";
        QTest::newRow("inbound alone fr") << "fr" << "入库、出库" << none << "Entrée、Sortie";
        QTest::newRow("inbound inside a word en") << "en" << "出入库记录" << none << "出入库记录";
        QTest::newRow("inbound inside a word fr") << "fr" << "出入库记录" << none << "出入库记录";
        // A word the fragments would split has a whole entry of its own.
        QTest::newRow("whole word entry en") << "en" << "快捷出入库" << none << "Quick Stock In/Out";
        QTest::newRow("whole word entry fr") << "fr" << "事件类型" << none << "Type d’incident";
        // Two keys that together cover the whole word are both replaced. Compare 鑫已完成 above, where
        // one character is left over and the whole word therefore stays Chinese.
        QTest::newRow("keys side by side in one word") << "en" << "仓库管理采购申请" << none
                                                       << "Warehouse Management Purchase Requests";
        // Each run of Chinese is judged by itself, so a word that has to stay does not hold back
        // the next one after the dot.
        QTest::newRow("word held, the next one translated") << "en" << "事件记录 · 入库" << none << "事件记录 · Inbound";
        // The value of the first key ends in a space that the next key then matches.
        QTest::newRow("next key sees the result") << "en" << "任务大厅有 个待接工单" << none
                                                  << "Task Hall has work orders awaiting acceptance";
        QTest::newRow("figure labels around numbers fr") << "fr" << "趟数 " << none << "Trajets ";
        QTest::newRow("figure separator fr") << "fr" << " · 收入 GHS " << none << " · Revenu GHS ";
        QTest::newRow("figure separator en") << "en" << " · 收入 GHS " << none << " · Income GHS ";
        // Not an exact match; the word left whole reads as its entry.
        QTest::newRow("exact key plus space") << "en" << "首页 " << none << "Home ";
        QTest::newRow("exact key plus space, fragments") << "en" << "待审核 " << none << "Pending Review ";

        QTest::newRow("no Chinese unchanged") << "en" << "Excel" << none << "Excel";
        QTest::newRow("digits unchanged") << "fr" << "42" << none << "42";
        QTest::newRow("code unchanged") << "en" << "A-3" << none << "A-3";
        QTest::newRow("CJK punctuation only") << "en" << "：" << none << "：";

        // Both blank keys would match the texts of the next two rows if overrides were looked up
        // first. The texts must come back unchanged, so blank texts are settled before the
        // overrides are read.
        const Overrides blankKey{{"  ", "X"}, {"", "Y"}};
        QTest::newRow("empty ignores overrides") << "en" << "" << blankKey << "";
        QTest::newRow("white space ignores overrides") << "fr" << "  " << blankKey << "  ";
        QTest::newRow("override wins over exact") << "en" << "首页" << Overrides{{"首页", "Start"}} << "Start";
        QTest::newRow("override kept as stored") << "en" << "首页" << Overrides{{"首页", " Start "}} << " Start ";
        // A translation of nothing but spaces counts as no override, and the lookup goes on to the
        // catalog. Otherwise the label would look empty on screen.
        QTest::newRow("blank override ignored") << "en" << "首页" << Overrides{{"首页", "  "}} << "Home";
        // Keys are compared exactly, without trimming. The key with a space at its end does not
        // match 首页, and in the next row a text with a leading space is matched by a key with the
        // same space.
        QTest::newRow("override key untrimmed") << "en" << "首页" << Overrides{{"首页 ", "Start"}} << "Home";
        QTest::newRow("override of untrimmed text") << "en" << " 首页" << Overrides{{" 首页", "Start"}} << "Start";
        // Overrides apply to Chinese as well, though Chinese texts are otherwise shown as they
        // are.
        QTest::newRow("override in Chinese") << "zh" << "首页" << Overrides{{"首页", "主页"}} << "主页";
        // "OK" contains no Chinese and would normally pass through unchanged, so the overrides
        // have to be read before that shortcut is taken.
        QTest::newRow("override of text without Chinese") << "fr" << "OK" << Overrides{{"OK", "D’accord"}} << "D’accord";
    }
    void translate()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(Overrides, overrides);
        QFETCH(QString, expected);
        const QLocale locale = TranslationCatalog::localeFor(language);
        // First the catalog by itself, with the overrides handed in; then the runtime, which has
        // to find the same overrides in its own state. A row that fails only in the second step
        // points to the runtime.
        QCOMPARE(TranslationCatalog::translate(text, locale, toOverrides(overrides)), expected);

        // The runtime gives the same answer with the overrides stored for the language.
        TranslationRuntime::replaceOverrides(language, toOverrides(overrides));
        QCOMPARE(TranslationRuntime::translate(text, locale), expected);
    }

    void overridesArePerLanguage()
    {
        // Stored under "fr-FR" and found under "fr": the code is normalized when overrides are
        // stored, not just when a text is read.
        TranslationRuntime::replaceOverrides("fr-FR", {{"首页", "Départ"}});
        QCOMPARE(TranslationRuntime::translate("首页", localeOf("fr")), QStringLiteral("Départ"));
        QCOMPARE(TranslationRuntime::translate("首页", localeOf("en")), QStringLiteral("Home"));
        // Replaced whole, never merged.
        TranslationRuntime::replaceOverrides("fr", {{"取消", "Abandonner"}});
        QCOMPARE(TranslationRuntime::translate("首页", localeOf("fr")), QStringLiteral("Accueil"));
        QCOMPARE(TranslationRuntime::translate("取消", localeOf("fr")), QStringLiteral("Abandonner"));
    }

    void activeLocale()
    {
        // The reset in init() has put the active locale back to English, so this also fixes the
        // language that applies before one is set.
        QCOMPARE(TranslationRuntime::activeLocale().language(), QLocale::English);
        QCOMPARE(TranslationRuntime::translateActive("首页"), QStringLiteral("Home"));
        TranslationRuntime::setActiveLocale(localeOf("fr"));
        QCOMPARE(TranslationRuntime::translateActive("首页"), QStringLiteral("Accueil"));
    }

    void untranslatedLog()
    {
        const QLocale en = localeOf("en");
        TranslationRuntime::translate("鑫乙", en);
        // The word is held whole because of 鑫, although 已完成 alone has a translation, so the log
        // gets the full text and not just the unknown part.
        TranslationRuntime::translate("鑫甲已完成", en);
        TranslationRuntime::translate("鑫乙", en); // not twice
        TranslationRuntime::translate("已完成", en); // translated: not logged
        TranslationRuntime::translate("   ", en);
        TranslationRuntime::translate("：", en);
        // Texts shown in Chinese need no translation, so this one must not appear in any log. The
        // French text after it must appear in the French log alone.
        TranslationRuntime::translate("鑫丙", localeOf("zh"));
        TranslationRuntime::translate("鑫丁", localeOf("fr"));

        const QStringList before = TranslationRuntime::untranslatedSourcesFor("en-US");
        QCOMPARE(before, (QStringList{"鑫乙", "鑫甲已完成"})); // sorted by code unit: 乙 U+4E59 < 甲 U+7532
        QCOMPARE(TranslationRuntime::untranslatedSourcesFor("fr"), QStringList{"鑫丁"});
        QVERIFY(TranslationRuntime::untranslatedSourcesFor("zh").isEmpty());

        // A text leaves the log once it is shown translated, e.g. after an approved override.
        TranslationRuntime::replaceOverrides("en", {{"鑫乙", "Xin B"}});
        QCOMPARE(TranslationRuntime::translate("鑫乙", en), QStringLiteral("Xin B"));
        QCOMPARE(TranslationRuntime::untranslatedSourcesFor("en"), QStringList{"鑫甲已完成"});
        QCOMPARE(before.size(), 2); // a returned list is a snapshot
    }

    void untranslatedLogHoldsAtMost500()
    {
        const QLocale fr = localeOf("fr");
        // One text more than the limit: 鑫0 to 鑫499 fill the log, and 鑫500 comes when it is full.
        // It is turned away, and no older text is pushed out for it.
        for (int i = 0; i < TranslationRuntime::kUntranslatedLimit + 1; ++i)
            TranslationRuntime::translate(QStringLiteral("鑫%1").arg(i), fr);
        QStringList logged = TranslationRuntime::untranslatedSourcesFor("fr");
        // The number is written out here, while the loop uses the constant. Changing the limit
        // therefore makes this test fail and has to be done on purpose.
        QCOMPARE(logged.size(), 500);
        QVERIFY(!logged.contains("鑫500"));

        // Freeing a place lets the next untranslated text in.
        TranslationRuntime::replaceOverrides("fr", {{"鑫0", "Xin"}});
        // The order matters: reading 鑫0 with its override takes it off the log, and only with that
        // place free can 鑫500 be logged when it is asked for again.
        TranslationRuntime::translate("鑫0", fr);
        TranslationRuntime::translate("鑫500", fr);
        logged = TranslationRuntime::untranslatedSourcesFor("fr");
        QCOMPARE(logged.size(), 500);
        QVERIFY(logged.contains("鑫500"));
        QVERIFY(!logged.contains("鑫0"));
        QVERIFY(TranslationRuntime::untranslatedSourcesFor("en").isEmpty());
    }

    // A count with its counter word: Chinese keeps the word as written; English says one thing
    // in the singular and zero in the plural, French zero and one in the singular.
    void countWithItsUnit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QStringList>("english"); // one, other
        QTest::addColumn<QStringList>("french");
        // The unit is given as Chinese texts write it after a number, with or without a space in
        // front. Each of the two lists holds the singular first and the plural second, which is
        // the order the indexes in the test rely on.
        const auto row = [](const char *name, const char *unit, QStringList en, QStringList fr) {
            QTest::newRow(name) << QString::fromUtf8(unit) << en << fr;
        };
        row("个", " 个", {"item", "items"}, {"élément", "éléments"});
        row("项", " 项", {"item", "items"}, {"élément", "éléments"});
        row("台", " 台", {"unit", "units"}, {"unité", "unités"});
        row("条", " 条", {"entry", "entries"}, {"entrée", "entrées"});
        row("件", " 件", {"piece", "pieces"}, {"pièce", "pièces"});
        row("人 without a space", "人", {"person", "people"}, {"personne", "personnes"});
        row("次 without a space", "次", {"time", "times"}, {"fois", "fois"});
        row("份", " 份", {"serving", "servings"}, {"portion", "portions"});
        row("天", " 天", {"day", "days"}, {"jour", "jours"});
        row("趟", " 趟", {"trip", "trips"}, {"trajet", "trajets"});
        row("单", " 单", {"order", "orders"}, {"ordre", "ordres"});
        row("张", " 张", {"form", "forms"}, {"formulaire", "formulaires"});
        row("车", " 车", {"load", "loads"}, {"chargement", "chargements"});
    }
    void countWithItsUnit()
    {
        QFETCH(QString, unit);
        QFETCH(QStringList, english);
        QFETCH(QStringList, french);
        QVERIFY(CountText::knowsUnit(unit));
        // The four numbers cover the points where the languages part: 0 is singular in French
        // only, 1 in both, 2 and 56 in neither.
        for (const qint64 n : {0, 1, 2, 56}) {
            const QString number = QString::number(n);
            // Chinese joins number and unit as given, so "3" with "人" has no gap. English and
            // French put one space in, whether or not the unit brought its own.
            QCOMPARE(CountText::format(n, unit, localeOf("zh")), number + unit);
            QCOMPARE(CountText::format(n, unit, localeOf("en")), number + u' ' + english.at(n == 1 ? 0 : 1));
            QCOMPARE(CountText::format(n, unit, localeOf("fr")), number + u' ' + french.at(n <= 1 ? 0 : 1));
        }
        TranslationRuntime::setActiveLocale(localeOf("fr"));
        QCOMPARE(CountText::formatActive(56, unit), QStringLiteral("56 ") + french.at(1));
        // The unit words come from plural forms, so asking for them must not leave entries in the
        // log of untranslated texts.
        QVERIFY(TranslationRuntime::untranslatedSourcesFor("en").isEmpty());
    }

    // One plural rule for every composed text: a template's "{N:one|other}", a count's counter
    // word and a quantity's unit choose alike. English says one thing for a whole 1 only; French
    // for a whole part of 0 or 1, so 1.5 is singular in French and plural in English.
    void oneRuleForEveryPlural_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("one");
        QTest::addColumn<QString>("composed"); // "%1 项数据等待同步"
        QTest::addColumn<QString>("quantity"); // number with 台
        const auto row = [](const char *language, const char *number, bool one, const char *composed, const char *quantity) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(language), QLatin1String(number))))
                << QString::fromLatin1(language) << QString::fromLatin1(number) << one << QString::fromUtf8(composed)
                << QString::fromUtf8(quantity);
        };
        // Chinese has no singular form, so isOne() is false even for 1.
        row("zh", "0", false, "0 项数据等待同步", "0 台");
        row("zh", "1", false, "1 项数据等待同步", "1 台");
        row("zh", "2", false, "2 项数据等待同步", "2 台");
        row("zh", "1.5", false, "1.5 项数据等待同步", "1.5 台");
        row("en", "0", false, "0 items waiting to sync", "0 units");
        row("en", "1", true, "1 item waiting to sync", "1 unit");
        row("en", "2", false, "2 items waiting to sync", "2 units");
        row("en", "1.5", false, "1.5 items waiting to sync", "1.5 units");
        // English goes by how the number is written: "1" and "-1" are singular, but "1.0" has a
        // decimal part and takes the plural.
        row("en", "1.0", false, "1.0 items waiting to sync", "1.0 units");
        row("en", "-1", true, "-1 item waiting to sync", "-1 unit");
        row("fr", "0", true, "0 élément en attente de synchronisation", "0 unité");
        row("fr", "1", true, "1 élément en attente de synchronisation", "1 unité");
        row("fr", "2", false, "2 éléments en attente de synchronisation", "2 unités");
        row("fr", "1.5", true, "1.5 élément en attente de synchronisation", "1.5 unité");
        // French looks at the whole part only, so 1.99 still counts as 1 and stays singular. The
        // number is shown as it was passed in, with its decimal point.
        row("fr", "1.99", true, "1.99 élément en attente de synchronisation", "1.99 unité");
    }
    void oneRuleForEveryPlural()
    {
        QFETCH(QString, language);
        QFETCH(QString, number);
        QFETCH(bool, one);
        QFETCH(QString, composed);
        QFETCH(QString, quantity);
        const QLocale locale = localeOf(qPrintable(language));
        // The rule is checked directly first, then through a template and through a quantity. If
        // only one of the later checks fails, that path has stopped using the shared rule.
        QCOMPARE(PluralRule::isOne(number, locale), one);
        QCOMPARE(TranslationRuntime::translate(TemplateText::fill(QStringLiteral("%1 项数据等待同步"), number), locale), composed);
        QCOMPARE(CountText::quantity(number, QStringLiteral("台"), locale), quantity);
        QCOMPARE(TranslationRuntime::translate(TemplateText::fill(QStringLiteral("%1"), TemplateText::quantity(number, QStringLiteral("台"))), locale),
                 quantity);
        // format() takes a whole number. toLongLong() sets the flag to false for "1.5" and "1.0",
        // so those rows skip this last check.
        bool whole = false;
        const qint64 count = number.toLongLong(&whole);
        if (whole) QCOMPARE(CountText::format(count, QStringLiteral(" 台"), locale), language == u"zh" ? number + QStringLiteral(" 台") : quantity);
    }

    // Every unit of measure of the sample materials reads in English and French, for one and
    // for several ("2 顶" read "2 顶" on French warehouse cards).
    void sampleUnitsReadInTheLanguage()
    {
        const testing::SampleAssets assets;
        QSet<QString> units;
        // Materials without a unit, or with a unit that is not a string, are passed over; asking
        // the JSON value for a string of another type would throw. The set keeps each unit once,
        // however many materials share it.
        for (const Json &material : assets.materials(std::nullopt))
            if (material.contains("unit") && material["unit"].is_string())
                units.insert(QString::fromStdString(material["unit"].get<std::string>()));
        // Guards against an empty success: if no units were read, the loops below would have
        // nothing to check and the test would pass without testing anything.
        QVERIFY(units.size() > 10);
        QStringList chinese;
        for (const QString &unit : std::as_const(units))
            for (const char *language : {"en", "fr"})
                for (const char *number : {"1", "2", ""}) {
                    // "1" and "2" ask for the singular and the plural, and the empty number asks
                    // for the unit by itself.
                    const QString shown = CountText::quantity(QString::fromLatin1(number), unit, localeOf(language));
                    // The same range as in containsChinese(). Failures are collected instead of
                    // stopping at the first, so one run lists all units that still show Chinese,
                    // each with its language.
                    if (std::any_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF; }))
                        chinese << QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(language), unit, shown);
                }
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(QStringLiteral("; "))));
    }

    // A unit without a number is its name for one thing, as after "per".
    void unitAlone()
    {
        QCOMPARE(CountText::quantity(QString(), QStringLiteral("台"), localeOf("zh")), QStringLiteral("台"));
        // With no number there is also no space in front: the result is "unit", not " unit", so it
        // can stand directly after a bracket or a slash.
        QCOMPARE(CountText::quantity(QString(), QStringLiteral("台"), localeOf("en")), QStringLiteral("unit"));
        QCOMPARE(CountText::quantity(QString(), QStringLiteral("台"), localeOf("fr")), QStringLiteral("unité"));
        // A unit without Chinese, such as "kg", comes back as it is.
        QCOMPARE(CountText::quantity(QString(), QStringLiteral("kg"), localeOf("fr")), QStringLiteral("kg"));
        QCOMPARE(TranslationRuntime::translate(TemplateText::fill(QStringLiteral("实际采购数量（%1）"), TemplateText::quantity(QString(), QStringLiteral("升"))),
                                               localeOf("fr")),
                 QStringLiteral("Quantité réellement achetée (L)"));
    }

    // French keeps a colon on its word's line: the space before it does not break.
    void frenchColonKeepsToItsWord()
    {
        QCOMPARE(TranslationCatalog::translate(QStringLiteral("工号：GH-1"), localeOf("fr"), {}), QStringLiteral("Matricule\u00A0: GH-1"));
        // The colon here belongs to the template, not to a composed text as in the line above;
        // both ways have to give the same no-break space.
        QCOMPARE(TranslationRuntime::translate(TemplateText::fill(QStringLiteral("补助月份：%1"), QStringLiteral("2026-12")), localeOf("fr")),
                 QStringLiteral("Mois de l’indemnité\u00A0: 2026-12"));
        QCOMPARE(TranslationRuntime::translate(TemplateText::fill(QStringLiteral("补助月份：%1"), QStringLiteral("2026-12")), localeOf("en")),
                 QStringLiteral("Allowance month: 2026-12"));
    }

    // A counter word the catalog has no plural for reads as the catalog translates it; no word,
    // the number alone.
    void countWithAnotherUnit()
    {
        // knowsUnit() tells whether the unit has singular and plural forms. For 吨 it says no, and
        // format() still gives "3 t" from the catalog's single translation.
        QVERIFY(!CountText::knowsUnit(QStringLiteral(" 吨")));
        QCOMPARE(CountText::format(3, QStringLiteral(" 吨"), localeOf("zh")), QStringLiteral("3 吨"));
        QCOMPARE(CountText::format(3, QStringLiteral(" 吨"), localeOf("en")), QStringLiteral("3 t"));
        // Without a unit there must be no space left behind the number.
        QCOMPARE(CountText::format(3, QString(), localeOf("en")), QStringLiteral("3"));
        QCOMPARE(CountText::format(3, QString(), localeOf("zh")), QStringLiteral("3"));
    }
};

// Builds a main() with a QCoreApplication and no GUI, which is enough because only strings and
// locales are tested. The class with Q_OBJECT is defined in a source file and not in a header, so
// its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestTranslationRuntime)
#include "tst_translation_runtime.moc"
