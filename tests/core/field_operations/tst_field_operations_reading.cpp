/*
 * Pins how the field operations readers treat absent, null, well-typed and ill-typed JSON members.
 * Each table row names a rule and a value; rules() stores the value under "v", applyRule() calls
 * the matching reader, and the result comes back as text. A JsonParseError becomes "!type" or
 * "!format", so successes and failures share one expected column. Probe stands in for a nested
 * record, to show how object and list readers pass on failures from inside an element.
 */
#include "core/json/json.h"
#include "core/field_operations/field_operations_reading.h"
#include "core/time/iso_time.h"

#include <QTest>

using namespace tavik;
namespace fo = tavik::fieldops;

namespace {

// A nested record for the object and list rules: needs a text "name".
struct Probe {
    QString name;
    // expectObject() comes first, so a list, null or number in place of the record raises
    // JsonParseError before "name" is looked up.
    static Probe fromJson(const Json &json) { return {fo::requiredText(fo::expectObject(json), "name")}; }
};

// The overloads show an empty optional as "none", which keeps it apart from an empty text, 0 or
// false.
QString shown(const std::optional<QString> &v) { return v ? *v : QStringLiteral("none"); }
QString shown(const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("none"); }
QString shown(const std::optional<QDateTime> &v) { return v ? formatIso(*v) : QStringLiteral("none"); }
QString shown(const std::optional<bool> &v)
{
    return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none");
}

// Applies one rule to the member "v" of `object` and shows the outcome as text.
QString applyRule(const QString &rule, const Json &o)
{
    // The comparisons run in order and the first match returns. A new rule needs a branch here
    // before a row can use it.
    if (rule == "int") return QString::number(fo::readInt(o, "v"));
    if (rule == "nullableInt") return shown(fo::readNullableInt(o, "v"));
    if (rule == "double") return QString::number(fo::readDouble(o, "v"));
    if (rule == "date") return shown(fo::readDate(o, "v"));
    if (rule == "requiredDate") return formatIso(fo::requiredDate(o, "v"));
    if (rule == "requiredText") return fo::requiredText(o, "v");
    if (rule == "optionalText") return shown(fo::optionalText(o, "v"));
    // "D" and, for boolOr, true are the fallbacks that the rows with absent or null values expect
    // to see.
    if (rule == "textOr") return fo::textOr(o, "v", QStringLiteral("D"));
    if (rule == "textForm") return fo::textForm(o, "v", QStringLiteral("D"));
    if (rule == "optionalBool") return shown(fo::optionalBool(o, "v"));
    if (rule == "boolOr") return fo::boolOr(o, "v", true) ? "true" : "false";
    if (rule == "object") return fo::requiredObject<Probe>(o, "v").name;
    if (rule == "optionalObject") {
        const auto p = fo::optionalObject<Probe>(o, "v");
        return p ? p->name : QStringLiteral("none");
    }
    if (rule == "list") {
        QStringList names;
        for (const Probe &p : fo::readList<Probe>(o, "v")) names << p.name;
        // An empty list joins to an empty text, which is what the absent and null rows expect.
        return names.join('|');
    }
    if (rule == "textList") return fo::textList(o, "v").join('|');
    // qFatal() ends the program, so a misspelled rule name in a row cannot pass as a result.
    qFatal("unknown rule");
}

} // namespace

class TestFieldOperationsReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // value "-" means the key is absent; expected "!type" / "!format" name the error kind.
    void rules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("int absent") << "int" << "-" << "0";
        QTest::newRow("int null") << "int" << "null" << "0";
        QTest::newRow("int integer") << "int" << "42" << "42";
        QTest::newRow("int real truncates") << "int" << "5.9" << "5";
        // Truncation goes toward zero; rounding down would give -6.
        QTest::newRow("int negative real truncates") << "int" << "-5.9" << "-5";
        QTest::newRow("int text fails") << "int" << "\"5\"" << "!type";
        QTest::newRow("int bool fails") << "int" << "true" << "!type";
        // 1e300 does not fit in 64 bits, and converting it anyway would be undefined in C++, so
        // the reader must refuse it first.
        QTest::newRow("int beyond 64 bits fails") << "int" << "1e300" << "!type";

        // Unlike "int", this rule keeps a missing number apart from a real 0.
        QTest::newRow("nullableInt absent") << "nullableInt" << "-" << "none";
        QTest::newRow("nullableInt null") << "nullableInt" << "null" << "none";
        QTest::newRow("nullableInt zero") << "nullableInt" << "0" << "0";
        QTest::newRow("nullableInt real") << "nullableInt" << "7.2" << "7";
        QTest::newRow("nullableInt text fails") << "nullableInt" << "\"7\"" << "!type";

        QTest::newRow("double absent") << "double" << "-" << "0";
        QTest::newRow("double integer") << "double" << "3" << "3";
        QTest::newRow("double real") << "double" << "2.75" << "2.75";
        QTest::newRow("double text fails") << "double" << "\"2.5\"" << "!type";

        QTest::newRow("date absent") << "date" << "-" << "none";
        QTest::newRow("date null") << "date" << "null" << "none";
        // Without a zone the date is taken as local midnight, so the output carries no "Z".
        QTest::newRow("date only is local") << "date" << "\"2024-05-01\"" << "2024-05-01T00:00:00.000";
        // 08:30 at +08:00 is 00:30 UTC; the offset is applied, not kept.
        QTest::newRow("date zone is utc") << "date" << "\"2024-05-01T08:30:00+08:00\""
                                          << "2024-05-01T00:30:00.000Z";
        // A text that is not a date is a format error, while a value that is not a text, such as
        // the number two rows down, is a type error.
        QTest::newRow("date malformed fails") << "date" << "\"yesterday\"" << "!format";
        QTest::newRow("date empty fails") << "date" << "\"\"" << "!format";
        QTest::newRow("date number fails") << "date" << "20240501" << "!type";

        // Absent and null both count as a wrong type here, though the optional "date" rule turns
        // them into "none".
        QTest::newRow("requiredDate absent fails") << "requiredDate" << "-" << "!type";
        QTest::newRow("requiredDate null fails") << "requiredDate" << "null" << "!type";
        QTest::newRow("requiredDate utc") << "requiredDate" << "\"2024-05-01T08:30:00Z\""
                                          << "2024-05-01T08:30:00.000Z";

        // Surrounding blanks are kept, and the next row shows that an empty text still counts as
        // present.
        QTest::newRow("requiredText ok untrimmed") << "requiredText" << "\" a \"" << " a ";
        QTest::newRow("requiredText empty ok") << "requiredText" << "\"\"" << "";
        QTest::newRow("requiredText absent fails") << "requiredText" << "-" << "!type";
        QTest::newRow("requiredText number fails") << "requiredText" << "5" << "!type";

        QTest::newRow("optionalText absent") << "optionalText" << "-" << "none";
        QTest::newRow("optionalText null") << "optionalText" << "null" << "none";
        QTest::newRow("optionalText ok") << "optionalText" << "\"x\"" << "x";
        QTest::newRow("optionalText number fails") << "optionalText" << "5" << "!type";
        QTest::newRow("textOr absent gives default") << "textOr" << "-" << "D";
        // The default replaces only a missing value, never one of the wrong type.
        QTest::newRow("textOr list fails") << "textOr" << "[]" << "!type";

        QTest::newRow("textForm absent") << "textForm" << "-" << "D";
        QTest::newRow("textForm null") << "textForm" << "null" << "D";
        QTest::newRow("textForm integer") << "textForm" << "1024" << "1024";
        // A real keeps its decimal point, so 3.0 does not collapse into "3".
        QTest::newRow("textForm real") << "textForm" << "3.0" << "3.0";
        QTest::newRow("textForm bool") << "textForm" << "false" << "false";
        // Any JSON value has a text form under this rule; an object is written as compact JSON.
        QTest::newRow("textForm object") << "textForm" << "{\"a\":1}" << "{\"a\":1}";

        QTest::newRow("optionalBool absent") << "optionalBool" << "-" << "none";
        QTest::newRow("optionalBool false") << "optionalBool" << "false" << "false";
        // Neither the word "true" nor the number 1 is converted to a bool.
        QTest::newRow("optionalBool word fails") << "optionalBool" << "\"true\"" << "!type";
        QTest::newRow("optionalBool number fails") << "optionalBool" << "1" << "!type";
        QTest::newRow("boolOr null gives default") << "boolOr" << "null" << "true";
        QTest::newRow("boolOr false") << "boolOr" << "false" << "false";

        QTest::newRow("object ok") << "object" << "{\"name\":\"n\"}" << "n";
        QTest::newRow("object absent fails") << "object" << "-" << "!type";
        QTest::newRow("object null fails") << "object" << "null" << "!type";
        QTest::newRow("object list fails") << "object" << "[]" << "!type";
        // The value is an object, but Probe finds no "name" in it, and that inner error reaches
        // the caller.
        QTest::newRow("object inner failure") << "object" << "{}" << "!type";
        QTest::newRow("optionalObject null") << "optionalObject" << "null" << "none";
        QTest::newRow("optionalObject ok") << "optionalObject" << "{\"name\":\"n\"}" << "n";
        QTest::newRow("optionalObject list fails") << "optionalObject" << "[]" << "!type";

        QTest::newRow("list absent") << "list" << "-" << "";
        QTest::newRow("list null") << "list" << "null" << "";
        QTest::newRow("list keeps order") << "list" << R"([{"name":"b"},{"name":"a"}])" << "b|a";
        // A null element is not skipped: one bad element fails the whole list.
        QTest::newRow("list null element fails") << "list" << R"([{"name":"b"},null])" << "!type";
        QTest::newRow("list number element fails") << "list" << "[1]" << "!type";
        QTest::newRow("list bad element fails") << "list" << R"([{"name":"b"},{}])" << "!type";
        // A single object is not taken as a list of one.
        QTest::newRow("list object fails") << "list" << R"({"name":"b"})" << "!type";

        QTest::newRow("textList absent") << "textList" << "-" << "";
        // Elements may be of mixed types and each is turned into its text form, but the value
        // itself must be a list, as the next row shows.
        QTest::newRow("textList mixed") << "textList" << R"([1,"A",2.5,true])" << "1|A|2.5|true";
        QTest::newRow("textList text fails") << "textList" << "\"A\"" << "!type";
    }
    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        Json o = Json::object();
        // "-" leaves the key out, while "null" stores a JSON null, so the two cases stay distinct.
        if (value != "-") o["v"] = parseJson(value.toUtf8());
        try {
            const QString got = applyRule(rule, o);
            // If a reader accepts a value that should fail, its text is compared with "!type" or
            // "!format" and the row fails here.
            QCOMPARE(got, expected);
        } catch (const JsonParseError &e) {
            // Any kind other than Format is shown as "!type".
            const QString kind = e.kind() == JsonParseError::Kind::Format ? "!format" : "!type";
            QCOMPARE(kind, expected);
        }
    }

    void recordMustBeAnObject()
    {
        // These calls bypass the table, because in rules() the outer value is an object in each
        // row.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, fo::expectObject(parseJson(QByteArray("[]"))));
        QVERIFY_THROWS_EXCEPTION(JsonParseError, Probe::fromJson(parseJson(QByteArray("\"name\""))));
    }
};

QTEST_GUILESS_MAIN(TestFieldOperationsReading)
#include "tst_field_operations_reading.moc"
