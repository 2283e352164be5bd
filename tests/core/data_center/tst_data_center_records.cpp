/*
 * Checks how loosely typed JSON becomes typed data center records and how those records are copied
 * and written back. The table-driven tests feed single values to the reading functions, through
 * applyRule or directly, and compare the results as text. The other tests parse small JSON
 * documents with fromJson and look at the getters, copyWith and toJson. The tests share no state,
 * so they do not depend on their order.
 */
#include "core/data_center/data_center_reading.h"
#include "core/data_center/data_center_records.h"
#include "core/json/json.h"

#include <QDate>
#include <QTest>

using namespace tavik;
namespace dr = tavik::datacenterread;

namespace {

Json parse(const char *text) { return parseJson(std::string_view(text)); }

// Applies one reading rule to the member "v" of `o`.
QString applyRule(const QString &rule, const Json &o)
{
    // The fallback 7 is a value that no readable "int" row yields, so a 7 in the result shows that
    // the fallback was taken.
    if (rule == "int") return QString::number(dr::readInt(o, "v", 7));
    if (rule == "nullableInt") {
        // An empty optional is printed as "null", which keeps it apart from the 0 that unreadable
        // text gives.
        const auto v = dr::readNullableInt(o, "v");
        return v ? QString::number(*v) : QStringLiteral("null");
    }
    if (rule == "text") return dr::readText(o, "v", QStringLiteral("fallback"));
    if (rule == "flag") return dr::flag(o, "v") ? "true" : "false";
    // The separator keeps item borders and untrimmed blanks visible in the joined text; an empty
    // list gives an empty text.
    if (rule == "texts") return dr::texts(o, "v").join('|');
    // Just the number of kept items is compared, not their content.
    if (rule == "maps") return QString::number(dr::maps(o, "v").size());
    // Ends the process, so a misspelt rule name in a data row cannot pass for a reading result.
    qFatal("unknown rule");
}

} // namespace

class TestDataCenterRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // value "-" means the key is absent; expected "FAIL" means the read raises JsonParseError.
    void readingRules_data()
    {
        // Column names and types must match the QFETCH calls in readingRules. The value column
        // holds JSON source, so 12 is a number while "12" with its inner quotes is a JSON text.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("int absent") << "int" << "-" << "7";
        QTest::newRow("int null") << "int" << "null" << "7";
        QTest::newRow("int number") << "int" << "12" << "12";
        QTest::newRow("int real truncates") << "int" << "12.5" << "12";
        // Truncation goes toward zero: -12.7 gives -12, where rounding down would give -13.
        QTest::newRow("int negative real truncates") << "int" << "-12.7" << "-12";
        QTest::newRow("int text") << "int" << "\"12\"" << "12";
        QTest::newRow("int signed text") << "int" << "\"-12\"" << "-12";
        // A real number is truncated, but a text must be a whole integer: 12.5 gives 12 and "12.5"
        // gives the fallback.
        QTest::newRow("int decimal text falls back") << "int" << "\"12.5\"" << "7";
        QTest::newRow("int word falls back") << "int" << "\"twelve\"" << "7";
        QTest::newRow("int bool falls back") << "int" << "true" << "7";
        // Converting a double outside the integer's range is undefined in C++, so the range has to
        // be tested before the conversion, not after it.
        QTest::newRow("int real beyond 64 bits falls back") << "int" << "1e30" << "7";
        QTest::newRow("int negative real beyond 64 bits") << "int" << "-1e19" << "7";
        // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one; taking
        // over its bits would give -1 instead of the fallback.
        QTest::newRow("int unsigned beyond 64 bits") << "int" << "18446744073709551615" << "7";
        QTest::newRow("int text beyond 64 bits") << "int" << "\"9223372036854775808\"" << "7";
        // The signed range ends at -2^63, which is still read, while 2^63 in the row above is one
        // past the maximum and falls back.
        QTest::newRow("int text at the 64-bit minimum") << "int" << "\"-9223372036854775808\"" << "-9223372036854775808";
        QTest::newRow("int hexadecimal text falls back") << "int" << "\"0x10\"" << "7";
        QTest::newRow("nullableInt absent") << "nullableInt" << "-" << "null";
        QTest::newRow("nullableInt null") << "nullableInt" << "null" << "null";
        // Absent and null mean "no value", but a value that is present and unreadable becomes 0,
        // so callers cannot tell it from a real 0.
        QTest::newRow("nullableInt unreadable is 0") << "nullableInt" << "\"x\"" << "0";
        QTest::newRow("nullableInt text") << "nullableInt" << "\"-5\"" << "-5";
        QTest::newRow("text trimmed") << "text" << "\"  a b \"" << "a b";
        // The text is trimmed before it is tested for emptiness, so blanks alone count as no text.
        QTest::newRow("text blank falls back") << "text" << "\"   \"" << "fallback";
        QTest::newRow("text null falls back") << "text" << "null" << "fallback";
        QTest::newRow("text of a number") << "text" << "12" << "12";
        // The real keeps its JSON form; formatting it with QString::number would give "3".
        QTest::newRow("text of a real") << "text" << "3.0" << "3.0";
        QTest::newRow("flag true") << "flag" << "true" << "true";
        // Nothing is converted to a flag: the text "true" and the number 1 both read as false,
        // without an error.
        QTest::newRow("flag text true is false") << "flag" << "\"true\"" << "false";
        QTest::newRow("flag 1 is false") << "flag" << "1" << "false";
        // A null item is kept as the text "null" rather than dropped, so four items stay four.
        QTest::newRow("texts items' text forms, untrimmed") << "texts" << "[\" a \", 1, 2.5, null]" << " a |1|2.5|null";
        QTest::newRow("texts absent") << "texts" << "-" << "";
        // An absent list is empty, but a value of another type raises an error.
        QTest::newRow("texts object fails") << "texts" << "{}" << "FAIL";
        // The empty object and {"a": 1} are counted; the nested array is not an object, which
        // leaves 2.
        QTest::newRow("maps keep only objects") << "maps" << "[{}, 1, \"x\", {\"a\": 1}, null, []]" << "2";
        QTest::newRow("maps null") << "maps" << "null" << "0";
        QTest::newRow("maps text fails") << "maps" << "\"[]\"" << "FAIL";
    }

    void readingRules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        Json o = Json::object();
        // Parsed outside the try block, so malformed JSON in a data row is not mistaken for an
        // expected "FAIL". For "-" the object stays empty, which differs from a member that is
        // null.
        if (value != "-") o["v"] = parseJson(value.toUtf8());
        try {
            // When "FAIL" is expected but nothing is thrown, the value read is compared with
            // "FAIL" and the row fails.
            QCOMPARE(applyRule(rule, o), expected);
        } catch (const JsonParseError &) {
            QCOMPARE(QStringLiteral("FAIL"), expected);
        }
    }

    // The one decimal reader of aggregates: C locale, finite only.
    void decimalReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "none" when unreadable

        QTest::newRow("integer") << "12" << "12";
        QTest::newRow("signs") << "-1.5" << "-1.5";
        QTest::newRow("plus") << "+3" << "3";
        QTest::newRow("exponent") << "1e3" << "1000";
        QTest::newRow("negative exponent") << "25E-2" << "0.25";
        QTest::newRow("leading dot") << ".5" << "0.5";
        QTest::newRow("trailing dot") << "5." << "5";
        // One digit on either side of the dot is enough, as in ".5" and "5.", but a dot without
        // digits is no number.
        QTest::newRow("lone dot") << "." << "none";
        QTest::newRow("empty") << "" << "none";
        QTest::newRow("two dots") << "1.2.3" << "none";
        QTest::newRow("comma") << "1,5" << "none";
        // Unlike readText, the decimal reader does not trim.
        QTest::newRow("white space") << " 1" << "none";
        QTest::newRow("bare exponent") << "1e" << "none";
        QTest::newRow("infinity word") << "Infinity" << "none";
        QTest::newRow("nan word") << "NaN" << "none";
        QTest::newRow("hexadecimal") << "0x10" << "none";
        // The largest double is about 1.8e308, so the result would be infinite and counts as
        // unreadable.
        QTest::newRow("overflow") << "1e400" << "none";
        QTest::newRow("long overflow") << QString(330, '9') << "none";
        // The smallest positive double is about 4.9e-324. A smaller value becomes 0 and remains
        // readable, unlike an overflow.
        QTest::newRow("underflow reads as zero") << "1e-400" << "0";
        QTest::newRow("long fraction with negative exponent") << QString("0.") + QString(20, '0') + "1e-400" << "0";
        // The 330 nines alone would overflow, but with the exponent the value is about 1e330 *
        // 1e-300 = 1e30. Digits and exponent must therefore be judged together.
        QTest::newRow("large mantissa, small exponent") << QString(330, '9') + "e-300" << "1e+30";
        // Digits of other scripts are refused, although Unicode classes them as decimal digits.
        QTest::newRow("other digits") << QString::fromUtf8("١٢") << "none";
    }

    void decimalReader()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto v = dr::parseDecimal(text);
        // Twelve significant digits hide binary rounding, and the 'g' format drops trailing zeros,
        // so 1e3 prints as 1000 and 25E-2 as 0.25.
        QCOMPARE(v ? QString::number(*v, 'g', 12) : QStringLiteral("none"), expected);
    }

    // Commas are removed wherever they stand, without a check of the grouping: ",,3," leaves "3".
    // A lone comma leaves an empty text, which is unreadable. The -1 stands in for "unreadable"
    // and differs from the expected numbers.
    void groupedDecimalDropsCommas()
    {
        QCOMPARE(dr::parseGroupedDecimal(u"1,200").value_or(-1), 1200.0);
        QCOMPARE(dr::parseGroupedDecimal(u",,3,").value_or(-1), 3.0);
        QVERIFY(!dr::parseGroupedDecimal(u","));
    }

    void businessDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day") << "2024-02-29" << "2024-02-29";
        QTest::newRow("not a day") << "2023-02-29" << "none";
        QTest::newRow("short month") << "2024-1-05" << "none";
        QTest::newRow("with a time") << "2024-01-05T23:30:00" << "2024-01-05";
        // The zone does not move the day: this moment is already 00:30 on 6 January at +09:00, yet
        // the 5th as written is kept.
        QTest::newRow("with a zone, day as written") << "2024-01-05 23:30:00+08:00" << "2024-01-05";
        // Text after the day is not simply cut off; a time is accepted there, a stray letter makes
        // the whole text unreadable.
        QTest::newRow("trailing junk") << "2024-01-05x" << "none";
        QTest::newRow("empty") << "" << "none";
    }

    void businessDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto d = dr::parseBusinessDate(text);
        QCOMPARE(d ? d->toString(Qt::ISODate) : QStringLiteral("none"), expected);
    }

    void workspaceWithoutObjects()
    {
        // An array or a number where an object belongs counts as absent and raises nothing, while
        // the text "3" is still read as an id.
        const auto w = DataCenterWorkspace::fromJson(parse(R"({"siteId": "3", "masterSheet": [], "periodTable": 1})"));
        QCOMPARE(w.siteId(), 3);
        QVERIFY(!w.table());
        QVERIFY(!w.masterSheet());
        QVERIFY(!w.periodTable());
        QVERIFY(w.collectionForms().isEmpty());
        QVERIFY(w.visualPreferences().isEmpty());
        QCOMPARE(w.domain(), QStringLiteral("PLANT"));
        QCOMPARE(w.shift(), QStringLiteral("DAY"));
        QCOMPARE(w.period(), QStringLiteral("SHIFT"));
        QCOMPARE(w.excelZoomPercent(), 100);
        QVERIFY(w.linkedBusiness().is_object() && w.linkedBusiness().empty());
        // Not an object at all: every fallback.
        QCOMPARE(DataCenterWorkspace::fromJson(Json::array()).excelZoomPercent(), 100);
    }

    // In contrast to a misplaced object, a list member of another type raises an error instead of
    // reading as empty.
    void listsThatAreNotListsFailTheRead()
    {
        QVERIFY_THROWS_EXCEPTION(JsonParseError,
                                 DataCenterWorkspace::fromJson(parse(R"({"masterSheet": {"rows": {"id": 1}}})")));
        // The wrong type sits inside a single period row, but the error is not confined to that
        // row: the whole workspace fails to read.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, DataCenterWorkspace::fromJson(parse(
                                                     R"({"periodTable": {"rows": [{"missingFields": "a"}]}})")));
        // Inside a proper list, items that are not objects are skipped. Of five items the objects
        // with ids 5 and 6 remain, in their order, so index 1 holds id 6.
        const auto w = DataCenterWorkspace::fromJson(
            parse(R"({"masterSheet": {"rows": [1, "x", {"id": 5}, null, {"id": "6"}]}})"));
        QVERIFY(w.masterSheet());
        QCOMPARE(w.masterSheet()->rows().size(), 2);
        QCOMPARE(w.masterSheet()->rows()[1].id(), 6);
    }

    // The default aggregation follows the type: SUM for NUMBER, LATEST for text or a missing type.
    // The label is the name, followed by the unit in full-width brackets when there is one.
    void fieldFallbacks_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("aggregation");
        QTest::addColumn<QString>("label");

        QTest::newRow("blank name") << R"({"name": "   ", "type": "TEXT"})" << "未命名字段" << "LATEST" << "未命名字段";
        QTest::newRow("number sums") << R"({"name": "产量", "type": "NUMBER", "unit": "t"})" << "产量" << "SUM" << "产量（t）";
        QTest::newRow("empty aggregation counts as absent")
            << R"({"name": "a", "type": "NUMBER", "aggregationType": " "})" << "a" << "SUM" << "a";
        QTest::newRow("text takes the latest") << R"({"name": "b"})" << "b" << "LATEST" << "b";
        QTest::newRow("given aggregation") << R"({"name": "c", "type": "NUMBER", "aggregationType": "MAX"})" << "c" << "MAX" << "c";
    }

    void fieldFallbacks()
    {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(QString, aggregation);
        QFETCH(QString, label);
        const auto f = DataCenterField::fromJson(parseJson(json.toUtf8()));
        QCOMPARE(f.name(), name);
        QCOMPARE(f.aggregationType(), aggregation);
        QCOMPARE(f.label(), label);
        // None of the data rows sets the members checked from here on, so these are the defaults
        // for number and text fields alike.
        QCOMPARE(f.decimalScale(), 2);
        QCOMPARE(f.width(), 150);
        QCOMPARE(f.targetMode(), QStringLiteral("ACHIEVEMENT"));
        QVERIFY(!f.aggregationWeightFieldId());
    }

    // The "workspace" member may hold the table under "table" or be the table itself; both forms
    // must give equal records.
    void tableNestedOrDirect()
    {
        const auto nested = DataCenterWorkspace::fromJson(parse(R"({"workspace": {"table": {"id": 4, "name": "总表"}}})"));
        const auto direct = DataCenterWorkspace::fromJson(parse(R"({"workspace": {"id": 4, "name": "总表"}})"));
        QVERIFY(nested.table() && direct.table());
        QCOMPARE(*nested.table(), *direct.table());
        QCOMPARE(nested.table()->id(), 4);
        QCOMPARE(nested.table()->productionScopeName(), QStringLiteral("当前车间"));
    }

    void annualTargets()
    {
        // The periods come as a flat list linked by parentId. One parentId is the text "10", which
        // must match the numeric id 10.
        const auto list = DataCenterAnnualTargetPlanList::fromJson(parse(R"({"plans": [{"id": 1, "periods": [
            {"id": 10, "periodType": "MONTH"}, {"id": 11, "parentId": 10, "periodType": "WEEK"},
            {"id": 12, "parentId": "10"}, {"id": 13}]}], "canFill": true, "canManage": true})"));
        // A missing year falls back to the current one, so the expected value comes from the
        // clock.
        QCOMPARE(list.targetYear(), QDate::currentDate().year());
        QVERIFY(list.canFill());
        QVERIFY(!list.canReview());
        QCOMPARE(list.plans().size(), 1);
        const auto &plan = list.plans().first();
        QCOMPARE(plan.undistributedValue(), QStringLiteral("0"));
        QCOMPARE(plan.version(), 1);
        QList<qint64> top, underTen;
        // An empty parent id selects the top-level periods, those without a parentId; an id
        // selects its direct children. Both keep the order of the list.
        for (const auto &p : plan.childrenOf(std::nullopt)) top << p.id();
        for (const auto &p : plan.childrenOf(10)) underTen << p.id();
        QCOMPARE(top, (QList<qint64>{10, 13}));
        QCOMPARE(underTen, (QList<qint64>{11, 12}));
        QCOMPARE(DataCenterAnnualTargetPlanList::fromJson(parse(R"({"targetYear": 2031})")).targetYear(), 2031);
    }

    void visualPreferenceChoices()
    {
        const auto p = DataCenterVisualPreference::fromJson(parse(R"({"smartFieldId": 3, "visualizationSize": "LARGE"})"));
        // The first argument sets visibility. Setting it also marks the copy as a personal
        // override and carries the size in effect, LARGE, over as the personal size.
        const auto hidden = p.copyWith(false);
        QVERIFY(hidden.personalOverride());
        QVERIFY(!hidden.visible());
        QCOMPARE(hidden.personalVisualizationSize(), QStringLiteral("LARGE"));
        const auto small = hidden.copyWith(std::nullopt, QStringLiteral("SMALL"));
        QCOMPARE(small.personalVisualizationSize(), QStringLiteral("SMALL"));
        // Changing visibility again must not bring LARGE back: a personal size already chosen
        // stays.
        QCOMPARE(small.copyWith(true).personalVisualizationSize(), QStringLiteral("SMALL"));
        QVERIFY(small.copyWith(true).visible());
    }

    void gettersAndSharing()
    {
        // Two cells name field 1 so that the lookup has a duplicate to resolve: cellFor returns
        // the first, "a", and null for a field without a cell.
        const auto sheet = DataCenterSheet::fromJson(parse(R"({"sheet": {"id": 2}, "fields": [{"id": 1, "type": "FORMULA"}],
            "rows": [{"id": 1, "cells": [{"fieldId": 1, "value": "a"}, {"fieldId": 1, "value": "b"}]}, {"id": 2}]})"));
        QCOMPARE(sheet.name(), QStringLiteral("智能总表"));
        QVERIFY(sheet.fields().first().isFormula());
        QVERIFY(sheet.rows().first().cellFor(1));
        QCOMPARE(sheet.rows().first().cellFor(1)->value(), QStringLiteral("a"));
        QVERIFY(!sheet.rows().first().cellFor(2));
        // copyWith shares the untouched lists instead of copying them.
        const auto edited = sheet.copyWith(sheet.rows());
        // Compares addresses, not content: they are equal only while both lists share one buffer
        // through Qt's implicit sharing.
        QCOMPARE(edited.rows().constData(), sheet.rows().constData());
        QCOMPARE(edited.fields().constData(), sheet.fields().constData());
        const auto summary = DataCenterPeriodRow::fromJson(parse(R"({"rowType": "YEAR"})"));
        QVERIFY(summary.isSummary());
        // The row types that count as summaries are period names such as YEAR; the word SUMMARY is
        // not one of them.
        QVERIFY(!DataCenterPeriodRow::fromJson(parse(R"({"rowType": "SUMMARY"})")).isSummary());
    }

    // fromJson(toJson(x)) == x, with null ids, empty and present target texts and every list.
    void roundTrip()
    {
        // The input mixes forms that reading normalizes, such as the padded table name and the
        // text "3" for decimalScale. So the records are compared after reading, not with this
        // source.
        const auto w = DataCenterWorkspace::fromJson(parse(R"({
          "siteId": 7, "domain": "MINE", "productionScopeId": null, "businessDate": "2024-03-01", "shift": "NIGHT",
          "period": "DAY", "workspace": {"table": {"id": 3, "name": " 表 ", "editable": true}},
          "masterSheet": {"sheet": {"id": 9, "name": "总表"}, "editable": true, "fields": [
              {"id": 1, "key": "OUTPUT", "name": "产量", "type": "NUMBER", "options": ["a", " b"], "required": true,
               "aggregationWeightFieldId": 2},
              {"id": 2, "key": "ore_t", "type": "FORMULA", "formula": "OUTPUT * 2", "decimalScale": "3"}],
            "rows": [{"id": -4, "key": "k", "sourceFormId": null, "businessDate": "2024-03-01", "orgUnitId": 5,
                      "cells": [{"id": 1, "fieldId": 1, "value": "12", "version": 3}]}, {"id": 8}]},
          "periodTable": {"anchorDate": "2024-03-01", "rangeStart": "2024-03-01", "rangeEnd": "2024-03-31",
            "orgUnitId": null, "defaultExpandedKeys": ["DAY:2024-03-01"], "rows": [
              {"key": "DAY:2024-03-01", "rowType": "DAY", "targetDate": "2024-03-01", "targetShift": null,
               "targetOrgUnitId": null, "missingFields": ["产量"], "parentKey": "", "expandable": true,
               "cells": [{"fieldId": 1, "value": "12", "targetValue": "10", "targetCompletionPercent": 120,
                          "targetStatus": "AHEAD"}, {"fieldId": 2, "value": "", "targetValue": null}]},
              {"key": "SHIFT:2024-03-01:DAY", "parentKey": "DAY:2024-03-01", "depth": 1}]},
          "collectionForms": [{"id": 1, "fields": [{"mappingId": 2, "required": true}]}],
          "visualPreferences": [{"smartFieldId": 1, "personalOverride": true}],
          "linkedBusiness": {"z": 1, "a": [1, {"b": null}]}, "excelZoomPercent": 80, "aggregateScope": true})"));
        QVERIFY(w.masterSheet() && w.periodTable() && w.table());
        const auto back = DataCenterWorkspace::fromJson(w.toJson());
        QCOMPARE(back, w);
        // Comparing the written JSON as well catches a difference that record equality might not
        // cover.
        QVERIFY(back.toJson() == w.toJson());
        // What toJson writes for the absent texts and ids.
        const Json j = w.toJson();
        QVERIFY(j["productionScopeId"].is_null());
        QVERIFY(j["periodTable"]["rows"][0]["targetShift"].is_null());
        // The input had an empty text here; it is written as null, like an absent key.
        QVERIFY(j["periodTable"]["rows"][0]["parentKey"].is_null());
        QVERIFY(j["periodTable"]["rows"][0]["cells"][1]["targetValue"].is_null());
        QVERIFY(j["periodTable"]["rows"][0]["cells"][0]["targetStatus"] == Json("AHEAD"));
        QVERIFY(j["masterSheet"]["rows"][0]["sourceFormId"].is_null());
        // The sheet list is not in the input. toJson derives it from the master sheet, whose two
        // rows (ids -4 and 8) give the count 2.
        QVERIFY(j["workspace"]["sheets"][0]["rowCount"] == Json(2));
        QVERIFY(j["workspace"]["sheets"][0]["displayOrder"] == Json(1));
        // Compared as text because member order matters here: "z" must stay before "a", as
        // received.
        QCOMPARE(QString::fromStdString(dumpJson(j["linkedBusiness"])), QStringLiteral(R"({"z":1,"a":[1,{"b":null}]})"));

        // Without table, sheet and period table.
        const auto bare = DataCenterWorkspace::fromJson(Json::object());
        // A missing table is written as null rather than as an empty object, and reading it back
        // must again give no table.
        QVERIFY(bare.toJson()["workspace"].is_null());
        QCOMPARE(DataCenterWorkspace::fromJson(bare.toJson()), bare);
        // A patched copy keeps the rest.
        const auto patched = w.copyWith(std::nullopt, std::nullopt, 120);
        QCOMPARE(patched.excelZoomPercent(), 120);
        QCOMPARE(patched.masterSheet(), w.masterSheet());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDataCenterRecords)
#include "tst_data_center_records.moc"
