/*
 * Checks the JSON layer by parsing small texts and turning the result back into text, so that
 * expectations can be written as plain strings. The table-driven tests come in pairs: a slot
 * ending in _data fills the rows, and Qt Test runs the slot without that ending once per row. The
 * readers in jsonread are first tried directly on a value, then passed as functions to the helpers
 * that look up a key in an object. Failures arrive as JsonParseError, whose kind separates
 * unreadable content from a value of the wrong type.
 */
#include "core/json/json.h"

#include <QTest>

using namespace tavik;
namespace jr = tavik::jsonread;

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForm_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // A string at the top level comes out bare, without its quotes, while the list row below
        // shows that a string inside a container keeps them.
        QTest::newRow("string") << R"("abc 中")" << QStringLiteral("abc 中");
        QTest::newRow("integer") << "12" << "12";
        QTest::newRow("negative") << "-7" << "-7";
        // A real stays recognisable as a real: 3.0 must not collapse to the integer form 3.
        QTest::newRow("real whole") << "3.0" << "3.0";
        QTest::newRow("real fraction") << "2.5" << "2.5";
        QTest::newRow("real tenth") << "0.1" << "0.1";
        QTest::newRow("true") << "true" << "true";
        QTest::newRow("false") << "false" << "false";
        QTest::newRow("null") << "null" << "null";
        // The keys are deliberately out of alphabetical order, so a sorting container would give
        // {"a":2,"b":1} and fail.
        QTest::newRow("object keeps order") << R"({"b":1,"a":2})" << R"({"b":1,"a":2})";
        QTest::newRow("list") << "[1,\"x\"]" << "[1,\"x\"]";
    }
    void textForm()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(jsonTextForm(parseJson(json.toUtf8())), expected);
    }

    void malformedTextIsAFormatError()
    {
        try {
            parseJson(QByteArray("{\"a\":"));
            // Reached only when parsing returned normally; without it, accepting the cut-off text
            // would let the test pass.
            QFAIL("no error");
        } catch (const JsonParseError &e) {
            QCOMPARE(e.kind(), JsonParseError::Kind::Format);
        }
    }

    // Each reader against each kind of value: ok (value as text) or the error kind.
    void readers_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "!" means a type error, "!fmt" a format error

        QTest::newRow("integer ok") << "integer" << "12" << "12";
        // The written form decides, not the value: 12.0 and 1e2 are both whole numbers, yet the
        // integer reader refuses them.
        QTest::newRow("integer real") << "integer" << "12.0" << "!";
        QTest::newRow("integer exponent") << "integer" << "1e2" << "!";
        QTest::newRow("integer string") << "integer" << "\"12\"" << "!";
        QTest::newRow("integer bool") << "integer" << "true" << "!";
        QTest::newRow("real int") << "real" << "3" << "3.0";
        QTest::newRow("real real") << "real" << "2.5" << "2.5";
        QTest::newRow("real string") << "real" << "\"2.5\"" << "!";
        QTest::newRow("whole trunc") << "whole" << "7.9" << "7";
        // Truncation goes toward zero, so -7.9 gives -7; rounding down would give -8.
        QTest::newRow("whole neg trunc") << "whole" << "-7.9" << "-7";
        QTest::newRow("whole int") << "whole" << "42" << "42";
        QTest::newRow("whole string") << "whole" << "\"7\"" << "!";
        QTest::newRow("text ok untrimmed") << "text" << "\" a \"" << " a ";
        QTest::newRow("text number") << "text" << "5" << "!";
        QTest::newRow("bool ok") << "bool" << "false" << "false";
        QTest::newRow("bool word") << "bool" << "\"true\"" << "!";
        QTest::newRow("bool number") << "bool" << "1" << "!";
        // A text without a zone gives a time that isn't UTC, so the expected form has no Z.
        QTest::newRow("date only") << "date" << "\"2024-05-01\"" << "2024-05-01T00:00:00.000";
        QTest::newRow("date utc") << "date" << "\"2024-05-01T08:30:00Z\"" << "2024-05-01T08:30:00.000Z";
        // Offsets are converted to UTC: 08:30 at +08:00 is 00:30Z on the same day.
        QTest::newRow("date offset") << "date" << "\"2024-05-01T08:30:00+08:00\"" << "2024-05-01T00:30:00.000Z";
        QTest::newRow("date space") << "date" << "\"2024-05-01 08:30:00\"" << "2024-05-01T08:30:00.000";
        // An empty or impossible date is still a string, hence a format error; the bare number
        // further down has the wrong type.
        QTest::newRow("date empty") << "date" << "\"\"" << "!fmt";
        QTest::newRow("date malformed") << "date" << "\"2024-13-01\"" << "!fmt";
        QTest::newRow("date number") << "date" << "20240501" << "!";
        QTest::newRow("object list") << "object" << "[]" << "!";
        QTest::newRow("list object") << "list" << "{}" << "!";
        // Elements of mixed kinds are accepted, each in its text form, so 2.0 keeps its fraction;
        // the bar is added by the test's own join.
        QTest::newRow("text list") << "textlist" << "[1, 2.0, \"a\", true]" << "1|2.0|a|true";
    }
    void readers()
    {
        QFETCH(QString, reader);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // Parsed outside the try block, so a broken row can't pass as a "!fmt" result from the
        // reader.
        const Json v = parseJson(json.toUtf8());
        // Stays empty if a row names a reader that the chain below doesn't know; no row expects
        // empty text, so the comparison then fails.
        QString got;
        try {
            if (reader == "integer") got = QString::number(jr::integer(v, "k"));
            else if (reader == "real") got = jsonTextForm(Json(jr::real(v, "k")));
            else if (reader == "whole") got = QString::number(jr::wholeNumber(v, "k"));
            else if (reader == "text") got = jr::text(v, "k");
            else if (reader == "bool") got = jr::boolean(v, "k") ? "true" : "false";
            else if (reader == "date") {
                const QDateTime dt = jr::dateTime(v, "k");
                got = dt.timeSpec() == Qt::UTC ? dt.toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z"
                                               : dt.toString("yyyy-MM-ddTHH:mm:ss.zzz");
            } else if (reader == "object") got = jsonTextForm(jr::object(v, "k"));
            else if (reader == "list") got = jsonTextForm(jr::list(v, "k"));
            else if (reader == "textlist") got = jr::textFormList(v, "k").join('|');
        } catch (const JsonParseError &e) {
            // The key handed to the reader must come back in the error, so that a caller can tell
            // which field was bad.
            QCOMPARE(e.key(), QStringLiteral("k"));
            QVERIFY(e.message().contains("k"));
            got = e.kind() == JsonParseError::Kind::Format ? "!fmt" : "!";
        }
        QCOMPARE(got, expected);
    }

    void presenceMissingNullAndWrongType()
    {
        // One key for each case: "n" is there but null, "i" has the right type, "s" has the wrong
        // one, and "zz" is absent.
        const Json obj = parseJson(QByteArray(R"({"n":null,"i":5,"s":"x"})"));
        QCOMPARE(jr::presence(obj, "n"), jr::Presence::Null);
        QCOMPARE(jr::presence(obj, "zz"), jr::Presence::Missing);
        QCOMPARE(jr::presence(obj, "i"), jr::Presence::Present);

        QCOMPARE(jr::optional(obj, "n", jr::integer), std::nullopt);
        QCOMPARE(jr::optional(obj, "zz", jr::integer), std::nullopt);
        QCOMPARE(jr::orDefault(obj, "zz", jr::text, QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(jr::required(obj, "i", jr::integer), 5);
        // Null doesn't satisfy a required key; it fails just as an absent key does.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, jr::required(obj, "n", jr::integer));
        QVERIFY_THROWS_EXCEPTION(JsonParseError, jr::required(obj, "zz", jr::integer));
        // A present value of the wrong kind fails even where the key is optional.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, jr::optional(obj, "s", jr::integer));
        QVERIFY_THROWS_EXCEPTION(JsonParseError, jr::orDefault(obj, "s", jr::integer, 0));
    }

    void recordListsFailAsAWhole()
    {
        // records builds its elements through the static fromJson, and an exception thrown there
        // must reach the caller.
        struct Item {
            qint64 id;
            static Item fromJson(const Json &j) { return {jr::required(j, "id", jr::integer)}; }
        };
        const Json ok = parseJson(QByteArray(R"({"items":[{"id":1},{"id":2}]})"));
        QCOMPARE(jr::records<Item>(ok, "items").size(), 2);
        // An absent list counts as an empty one, not as an error.
        QCOMPARE(jr::records<Item>(parseJson(QByteArray("{}")), "items").size(), 0);
        // The valid first element doesn't rescue the call: the bare 3 is no object, so no partial
        // list is returned.
        const Json badElement = parseJson(QByteArray(R"({"items":[{"id":1},3]})"));
        QVERIFY_THROWS_EXCEPTION(JsonParseError, jr::records<Item>(badElement, "items"));
        const Json badField = parseJson(QByteArray(R"({"items":[{"id":1},{"id":"2"}]})"));
        QVERIFY_THROWS_EXCEPTION(JsonParseError, jr::records<Item>(badField, "items"));
    }

    void orderedDumpKeepsInsertionOrder()
    {
        Json body = Json::object();
        body["zeta"] = 1;
        body["alpha"] = "中";
        QCOMPARE(dumpJsonBytes(body), QByteArray("{\"zeta\":1,\"alpha\":\"中\"}"));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
