/*
 * Checks the lenient JSON readers of safetyread against a table of values and the text each should
 * give. A row names a rule, a JSON text for the member "v" and the expected answer; rules() builds
 * an object from it, applyRule() picks the matching reader, and its result is compared as text.
 * Turning results into text is what lets one table cover numbers, dates, flags, maps and lists. A
 * last test hands some of the readers an array in place of an object.
 */
#include "core/json/json.h"
#include "core/safety/safety_reading.h"
#include "core/time/iso_time.h"

#include <QTest>

using namespace tavik;
namespace sr = tavik::safetyread;

namespace {

// Smallest element type that readList can build: the list reader needs only a static fromJson
// taking the element.
struct Named {
    QString name;
    static Named fromJson(const Json &json) { return {sr::readText(json, "name")}; }
};

// Applies one lenient rule to the member "v" of `o`; every rule answers, none throws.
QString applyRule(const QString &rule, const Json &o)
{
    if (rule == "int") return QString::number(sr::readInt(o, "v"));
    if (rule == "nullableInt") {
        const auto v = sr::readNullableInt(o, "v");
        // "none" keeps a missing value apart from a real 0, which the plain int rule cannot do.
        return v ? QString::number(*v) : QStringLiteral("none");
    }
    if (rule == "text") return sr::readText(o, "v");
    if (rule == "nullableText") return sr::readNullableText(o, "v").value_or(QStringLiteral("none"));
    if (rule == "date") {
        const auto v = sr::readDate(o, "v");
        if (!v) return QStringLiteral("none");
        // Shown as an instant, and marked when it is not in local time.
        return formatIsoUtc(*v) + (v->timeSpec() == Qt::LocalTime ? "" : " (not local)");
    }
    if (rule == "flag") return sr::flag(o, "v") ? "true" : "false";
    if (rule == "map") return jsonTextForm(sr::readMap(o, "v"));
    if (rule == "list") {
        QStringList names;
        for (const Named &n : sr::readList<Named>(o, "v")) names << n.name;
        // The count comes first so that an empty list ("0:") differs from a list holding one empty
        // name ("1:").
        return QString::number(names.size()) + ":" + names.join('|');
    }
    // qFatal ends the process, so a misspelt rule name in a row stops the run and no return value
    // is needed here.
    qFatal("unknown rule");
}

} // namespace

class TestSafetyReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // value "-" means the key is absent.
    void rules_data()
    {
        // Qt Test pairs this slot with rules() by the _data suffix and runs rules() once for each
        // row.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("int absent") << "int" << "-" << "0";
        QTest::newRow("int null") << "int" << "null" << "0";
        QTest::newRow("int number") << "int" << "12" << "12";
        QTest::newRow("int real truncates") << "int" << "12.7" << "12";
        // Cuts toward zero: rounding down would give -13.
        QTest::newRow("int negative real truncates") << "int" << "-12.7" << "-12";
        QTest::newRow("int text digits") << "int" << "\"12\"" << "12";
        QTest::newRow("int text signed") << "int" << "\"-12\"" << "-12";
        QTest::newRow("int text plus") << "int" << "\"+7\"" << "7";
        QTest::newRow("int text word") << "int" << "\"twelve\"" << "0";
        // A real number is cut to 12 when it is a JSON number, but as text it is not a whole
        // number and gives 0.
        QTest::newRow("int text real") << "int" << "\"12.7\"" << "0";
        // Number text is not trimmed first, so one leading space makes it unreadable.
        QTest::newRow("int text spaced") << "int" << "\" 12\"" << "0";
        QTest::newRow("int text empty") << "int" << "\"\"" << "0";
        QTest::newRow("int hex") << "int" << "\"0x1F\"" << "31";
        QTest::newRow("int hex upper") << "int" << "\"0XfF\"" << "255";
        QTest::newRow("int hex negative") << "int" << "\"-0x10\"" << "-16";
        QTest::newRow("int hex without digits") << "int" << "\"0x\"" << "0";
        QTest::newRow("int hex digits without prefix") << "int" << "\"1F\"" << "0";
        QTest::newRow("int hex bad digit") << "int" << "\"0x1G\"" << "0";
        // The inner quotes make this the JSON text "-"; a bare - would leave the key out.
        QTest::newRow("int sign only") << "int" << "\"-\"" << "0";
        QTest::newRow("int largest") << "int" << "\"9223372036854775807\"" << "9223372036854775807";
        QTest::newRow("int smallest") << "int" << "\"-9223372036854775808\"" << "-9223372036854775808";
        // One above the largest 64-bit value: the result is 0, neither clamped nor wrapped to a
        // negative number.
        QTest::newRow("int text overflow") << "int" << "\"9223372036854775808\"" << "0";
        QTest::newRow("int hex overflow") << "int" << "\"0x10000000000000000\"" << "0";
        // Out-of-range JSON numbers follow the same rule as out-of-range text and give 0.
        QTest::newRow("int real overflow") << "int" << "1e300" << "0";
        QTest::newRow("int unsigned overflow") << "int" << "18446744073709551615" << "0";
        QTest::newRow("int bool") << "int" << "true" << "0";
        QTest::newRow("int list") << "int" << "[1]" << "0";

        QTest::newRow("nullableInt absent") << "nullableInt" << "-" << "none";
        QTest::newRow("nullableInt null") << "nullableInt" << "null" << "none";
        // Only an absent or null value is "none"; a value that is there but unreadable still
        // counts as 0.
        QTest::newRow("nullableInt unreadable is 0") << "nullableInt" << "\"x\"" << "0";
        QTest::newRow("nullableInt hex") << "nullableInt" << "\"0x2a\"" << "42";

        QTest::newRow("text absent") << "text" << "-" << "";
        QTest::newRow("text null") << "text" << "null" << "";
        QTest::newRow("text untrimmed") << "text" << "\"  a \"" << "  a ";
        QTest::newRow("text number") << "text" << "12" << "12";
        // The real keeps its decimal part as text, so 3.0 does not become "3".
        QTest::newRow("text real") << "text" << "3.0" << "3.0";

        QTest::newRow("nullableText absent") << "nullableText" << "-" << "none";
        // Nullable text is trimmed before the emptiness test, so spaces alone mean no value, while
        // the plain text rule keeps them.
        QTest::newRow("nullableText spaces") << "nullableText" << "\"   \"" << "none";
        QTest::newRow("nullableText empty") << "nullableText" << "\"\"" << "none";
        QTest::newRow("nullableText trimmed") << "nullableText" << "\" a b \"" << "a b";
        QTest::newRow("nullableText number") << "nullableText" << "7" << "7";

        QTest::newRow("date absent is unknown") << "date" << "-" << "none";
        QTest::newRow("date null is unknown") << "date" << "null" << "none";
        QTest::newRow("date malformed is unknown") << "date" << "\"soon\"" << "none";
        QTest::newRow("date empty is unknown") << "date" << "\"\"" << "none";
        QTest::newRow("date bool is unknown") << "date" << "true" << "none";
        // The expected text has no " (not local)" mark, so this row checks the instant and the
        // local time spec together.
        QTest::newRow("date zone shown local") << "date" << "\"2024-05-01T08:30:00Z\""
                                               << "2024-05-01T08:30:00.000Z";
        // 08:30 at +08:00 is 00:30 UTC on the same day.
        QTest::newRow("date offset shown local") << "date" << "\"2024-05-01T08:30:00+08:00\""
                                                 << "2024-05-01T00:30:00.000Z";

        QTest::newRow("flag true") << "flag" << "true" << "true";
        QTest::newRow("flag false") << "flag" << "false" << "false";
        QTest::newRow("flag absent") << "flag" << "-" << "false";
        // Only the JSON value true sets a flag; the text "true" and the number 1 do not.
        QTest::newRow("flag text true") << "flag" << "\"true\"" << "false";
        QTest::newRow("flag one") << "flag" << "1" << "false";

        QTest::newRow("map object") << "map" << "{\"a\":1}" << "{\"a\":1}";
        QTest::newRow("map list") << "map" << "[1]" << "{}";
        QTest::newRow("map absent") << "map" << "-" << "{}";

        // Of five elements the null, the 1 and the "x" are dropped, and the two objects keep their
        // order.
        QTest::newRow("list skips non-objects") << "list" << R"([null,1,{"name":"a"},"x",{"name":"b"}])" << "2:a|b";
        // A single object is not taken as a list of one.
        QTest::newRow("list object is empty") << "list" << R"({"name":"a"})" << "0:";
        QTest::newRow("list absent") << "list" << "-" << "0:";
    }
    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        Json o = Json::object();
        // The row's value is itself JSON, so texts carry their own quotes; for "-" the object
        // stays empty.
        if (value != "-") o["v"] = parseJson(value.toUtf8());
        QCOMPARE(applyRule(rule, o), expected);
    }

    // A reply that is not an object reads every key as absent.
    void nonObjectReadsAsEmpty()
    {
        const Json list = parseJson(QByteArray("[1,2]"));
        QCOMPARE(sr::readInt(list, "v"), 0);
        QCOMPARE(sr::readText(list, "v"), QString());
        QVERIFY(!sr::readDate(list, "v"));
        // Without a key readList reads the value itself; both elements are numbers, so nothing is
        // left.
        QCOMPARE(sr::readList<Named>(list).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSafetyReading)
#include "tst_safety_reading.moc"
