// The fill page and the submission detail against the test backend: the number encoding and the
// shift as they arrive in the journal, the required-field check, the body, a queued submission,
// and the detail's rows and display texts.
#include "collection_fixture.h"

#include "l10n/template_text.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"
#include "support/typing.h"
#include "widgets/switch_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using tavik::detail::CollectionFillPage;
using tavik::detail::CollectionSubmissionDetailPage;

namespace {

// The literals "form-77-%1" and "form-77-" further down spell this id out, so a new value here has
// to be carried into them.
constexpr qint64 FormId = 77;

// Each field gets the same first argument, so the fields of a form are told apart by key alone;
// the tests find the input, switch or drop-down by that key too, as in collectionInput_tons. Key
// and label are read as UTF-8 because labels are Chinese, while the type names are plain ASCII.
Json fieldJson(const char *key, const char *label, const char *type, bool required, const QStringList &options = {})
{
    return TestBackendCollection::field(1, QString::fromUtf8(key), QString::fromUtf8(label), QString::fromLatin1(type),
                                        required, options);
}

// The 111 passed here is what bodyOrderAndRequestId expects back as productionScopeId, so the two
// have to change together.
Json formJson(const Json &fields, const QString &description = QStringLiteral("每班记录"))
{
    return TestBackendCollection::form(FormId, 1, QStringLiteral("PLANT"), QStringLiteral("测试表"), description, 111,
                                       QStringLiteral("破碎车间"), fields);
}

} // namespace

// Most tests run the same way: open() registers a form and pushes its fill page, type() enters
// values key by key, and submitAndRead() presses the button and returns what the test backend
// recorded. Checks on the sent JSON therefore cover the whole way from input to request, not a
// helper's return value. The last two groups need no fill page: they post straight to the backend
// or read the submission detail.
class TestCollectionFill : public QObject {
    Q_OBJECT

    std::unique_ptr<CollectionFixture> f;

    // Backend and page are built from the same JSON, so form id and fields agree on both sides.
    // The returned pointer is valid only while the page is open: an accepted or queued submission
    // closes and destroys it, which is why tests that wait for this hold a QPointer instead.
    CollectionFillPage *open(const Json &form)
    {
        f->collection.addForm(form); // so the backend takes the submission
        auto *page = new CollectionFillPage(f->client.get(), CollectionFixture::formView(form));
        test::start(f->navigator->push(page));
        return page;
    }
    // Goes through key events because setText() would not emit textEdited and so would not act
    // like a user. The closing comparison shows that the input took every character as typed,
    // blanks and letters included, so a refusal seen later comes from submitting and not from an
    // input that dropped characters.
    void type(const QString &key, const QString &text)
    {
        auto *edit = f->find<QLineEdit>(QStringLiteral("collectionInput_") + key);
        QVERIFY2(edit, qPrintable(key));
        clearByKeys(edit);
        typeKeys(edit, text);
        QCOMPARE(edit->text(), text);
    }
    // Submits and returns the body the backend received.
    Json submitAndRead()
    {
        // Counting from the present number instead of zero lets the helper be used after earlier
        // submissions in the same test.
        const int before = f->backend.count("POST", CollectionFixture::submissionPath(FormId));
        f->click(QStringLiteral("collectionFillSubmit"));
        // The QTRY macros contain a bare return, which does not compile in a function that returns
        // Json, so the wait sits in a lambda. On a timeout only the lambda is left; the function
        // goes on and returns a null Json if nothing was ever received, which is why callers check
        // is_object() first.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(f->backend.count("POST", CollectionFixture::submissionPath(FormId)), before + 1,
                                        CollectionFixture::Wait); }();
        const QList<TestRequest> sent = f->backend.requests("POST", CollectionFixture::submissionPath(FormId));
        return sent.isEmpty() ? Json() : sent.last().json();
    }

private Q_SLOTS:
    void init()
    {
        // Qt calls init and cleanup around every data row, not just around every function, so each
        // row starts with a new backend and post counts of 0.
        f = std::make_unique<CollectionFixture>(0);
        f->addCollectionAccount(41, QStringLiteral("clerk"), {QStringLiteral("plant.data.submit")});
        f->signIn(QStringLiteral("clerk"));
    }
    // Also runs after a failed check, so a row that stopped halfway leaves no fixture behind for
    // the next one.
    void cleanup() { f.reset(); }

    // A number input sends a number under the shared rule of typed numbers, or refuses under the
    // field with a sentence and sends nothing: never a text the sheets would read as another number.
    void numberEncoding_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // the value's JSON text as the backend received it, or the refusal
        QTest::addColumn<QString>("kind");
        QTest::newRow("integer") << "12" << "12" << "integer";
        // The trailing zero is gone because the value travels as a number: 12.50 and 12.5 are the
        // same JSON real.
        QTest::newRow("real with zeros") << "12.50" << "12.5" << "real";
        // Has to arrive as the integer 0; a negative zero kept as a real would be written as -0.0
        // and fail both the text and the kind check.
        QTest::newRow("negative zero") << "-0" << "0" << "integer";
        QTest::newRow("grouping") << "1,250.5" << "1250.5" << "real";
        // The bound itself is still accepted, and at 10^11 it no longer fits 32 bits, so the row
        // also covers the integer width.
        QTest::newRow("at the bound") << "100000000000" << "100000000000" << "integer";
        // Half a unit above the bound is refused, so the limit is applied to the value with its
        // fraction and not to the whole part alone.
        QTest::newRow("over the bound") << "100000000000.5" << "数值不能超过 100000000000" << "refused";
        // This is 2^63, one more than a qint64 can hold. It must get the message about the bound,
        // not the one for text that is no number, so an overflow while reading must not be
        // mistaken for bad input.
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << "数值不能超过 100000000000" << "refused";
        // Five decimals against the four allowed; the value is refused and not rounded to 0.
        QTest::newRow("too many decimals") << "0.00001" << "最多保留 4 位小数" << "refused";
        QTest::newRow("exponent") << "1e3" << "请输入数字" << "refused";
        QTest::newRow("hexadecimal") << "0x1F" << "请输入数字" << "refused";
        // Could be meant as 2.5 or as a badly grouped 25, so the sentence explains the comma
        // instead of just asking for a number.
        QTest::newRow("decimal comma") << "2,5" << "逗号只能用于千位分隔，小数请用小数点" << "refused";
        // The last group has the right three digits, yet a leading group of 0 makes no sense as
        // grouping and looks like 0.125 written with a decimal comma. Checking group lengths alone
        // would let it through as 125.
        QTest::newRow("first group zero") << "0,125" << "逗号只能用于千位分隔，小数请用小数点" << "refused";
        QTest::newRow("first group double zero") << "00,001" << "逗号只能用于千位分隔，小数请用小数点" << "refused";
        // A group after a comma needs exactly three digits; dropping the comma without that check
        // would send 100.
        QTest::newRow("short last group") << "1,00" << "逗号只能用于千位分隔，小数请用小数点" << "refused";
        // The full-width forms of 1 and 2 are digits to Unicode, so a check by character class
        // would accept them; just the ASCII digits count here.
        QTest::newRow("full-width digits") << "\uFF11\uFF12" << "请输入数字" << "refused";
        QTest::newRow("arabic decimal separator") << "5\u066B5" << "请输入数字" << "refused";
        QTest::newRow("unit typed") << "12吨" << "请输入数字" << "refused";
        QTest::newRow("empty") << "" << "\"\"" << "text";
    }
    void numberEncoding()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, kind);
        // The field is optional so that the required-field check cannot step in ahead of the
        // number rule.
        open(formJson(Json::array({fieldJson("output", "处理量", "NUMBER", false)})));
        type(QStringLiteral("output"), typed);
        if (kind == QLatin1String("refused")) {
            f->click(QStringLiteral("collectionFillSubmit"));
            auto *error = f->find<QLabel>(QStringLiteral("collectionError_output"));
            QVERIFY(error && error->isVisible());
            QCOMPARE(qobject_cast<Text *>(error)->source(), sent);
            // A count of 0 shows that the page itself refused, before any request was made.
            QCOMPARE(f->backend.count("POST", CollectionFixture::submissionPath(FormId)), 0);
            // Typing again clears the message; a number then goes out.
            QTest::keyClick(f->find<QLineEdit>(QStringLiteral("collectionInput_output")), Qt::Key_Backspace);
            // Checked without waiting: the message has to be gone once the key press has been
            // handled.
            QVERIFY(!error->isVisible());
            type(QStringLiteral("output"), QStringLiteral("2.5"));
            // The same page is used again, so this also shows that a refusal does not block the
            // next press.
            QCOMPARE(QString::fromStdString(submitAndRead()["values"]["output"].dump()), QStringLiteral("2.5"));
            return;
        }
        const Json body = submitAndRead();
        QVERIFY(body.is_object() && body.contains("values"));
        const Json &value = body["values"]["output"];
        QCOMPARE(QString::fromStdString(value.dump()), sent);
        // The text alone does not fix the JSON type that the receiver sees, so the kind is checked
        // as well.
        if (kind == QLatin1String("integer")) QVERIFY(value.is_number_integer());
        else if (kind == QLatin1String("real")) QVERIFY(value.is_number_float());
        else QVERIFY(value.is_string());
    }

    // The kind chooses the form: "select" adds the drop-down crew, "key" adds a text field named
    // night_shift_output, and "none" leaves only the note.
    void shiftTable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shift");
        QTest::newRow("晚班 chosen") << "select" << "晚班" << "NIGHT";
        QTest::newRow("白班 chosen") << "select" << "白班" << "DAY";
        QTest::newRow("夜班 chosen") << "select" << "夜班" << "NIGHT";
        // This row and the next use the same field and differ only in the value: "night" gives
        // NIGHT and "12" gives DAY. A key that contains night_shift is therefore not enough to
        // make it a night shift.
        QTest::newRow("night_shift_output NIGHT") << "key" << "night" << "NIGHT";
        QTest::newRow("night_shift_output 12") << "key" << "12" << "DAY";
        // The text names the night shift, but it stands in an ordinary note, so the shift stays at
        // DAY.
        QTest::newRow("no shift field") << "none" << "夜班" << "DAY";
    }
    void shiftTable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, shift);
        // The note is present in every row, which gives the "none" case something to type into.
        Json fields = Json::array({fieldJson("note", "备注", "TEXT", false)});
        if (kind == QLatin1String("select"))
            fields.push_back(fieldJson("crew", "班次", "SELECT", true,
                                       {QStringLiteral("白班"), QStringLiteral("晚班"), QStringLiteral("夜班")}));
        else if (kind == QLatin1String("key"))
            fields.push_back(fieldJson("night_shift_output", "产量", "TEXT", false));
        open(formJson(fields));
        if (kind == QLatin1String("select")) {
            auto *combo = f->find<QComboBox>(QStringLiteral("collectionSelect_crew"));
            QVERIFY(combo);
            // findText() returns -1 for an option that is not in the list, and that index would
            // clear the drop-down, so the row texts must match the options above exactly.
            combo->setCurrentIndex(combo->findText(input));
        } else if (kind == QLatin1String("key")) {
            type(QStringLiteral("night_shift_output"), input);
        } else {
            type(QStringLiteral("note"), input); // a value that is not a shift's
        }
        const Json body = submitAndRead();
        QVERIFY(body.is_object());
        // The empty default turns a missing shift into a failed comparison instead of an
        // exception; value() itself throws on anything but an object, hence the check before it.
        QCOMPARE(QString::fromStdString(body.value("shift", std::string())), shift);
    }

    // Walks the fields in form order: the empty note is optional, the switch counts as answered,
    // and tons is the first required field without a value. Hours is empty too, which shows that
    // the first one is named and not the last.
    void firstMissingRequiredFieldStops()
    {
        CollectionFillPage *page = open(formJson(Json::array({fieldJson("a", "备注", "TEXT", false),
                                                              fieldJson("ok", "运行正常", "BOOLEAN", true),
                                                              fieldJson("tons", "处理量", "NUMBER", true),
                                                              fieldJson("hours", "运行时间", "NUMBER", true)})));
        // submitFinished is emitted for an attempt stopped on the page as well, so the test can
        // wait for the end of each press by its count.
        QSignalSpy finished(page, &CollectionFillPage::submitFinished);
        f->click(QStringLiteral("collectionFillSubmit"));
        QTRY_COMPARE(finished.count(), 1);
        // The switch left off passes; the first empty number is named.
        QCOMPARE(f->snackText(), QStringLiteral("请填写处理量"));
        // Two blanks stay in the input, as type() confirms, but count as no value. Hours is filled
        // now, so tons is the only field left to name.
        type(QStringLiteral("tons"), QStringLiteral("  "));
        type(QStringLiteral("hours"), QStringLiteral("8"));
        f->click(QStringLiteral("collectionFillSubmit"));
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(f->snackText(), QStringLiteral("请填写处理量"));
        QCOMPARE(f->backend.count("POST", CollectionFixture::submissionPath(FormId)), 0);
        // The submitting state has to be left after a stopped attempt, or later presses would be
        // ignored.
        QVERIFY(!page->isSubmitting());
    }

    void bodyOrderAndRequestId()
    {
        const qint64 micros = 1'765'000'000'123'456;
        // One clock value feeds both the collection time and the request id. 1765000000123456
        // microseconds are 1765000000 seconds, which is 2025-12-06 05:46:40 UTC, plus 123456
        // microseconds; the checks below expect all six decimals.
        f->clock->setMicros(micros);
        CollectionFillPage *page = open(formJson(Json::array({fieldJson("tons", "处理量", "NUMBER", true),
                                                              fieldJson("crew", "班次", "SELECT", true, {QStringLiteral("白班")}),
                                                              fieldJson("empty", "空选项", "SELECT", false),
                                                              fieldJson("ok", "运行正常", "BOOLEAN", true),
                                                              fieldJson("note", "备注", "TEXT", false)})));
        QPointer<CollectionFillPage> guard(page);
        auto *toggle = f->find<SwitchButton>(QStringLiteral("collectionSwitch_ok"));
        QVERIFY(toggle);
        toggle->click();
        // The blanks around the number are dropped before it is read, so 830 arrives as an
        // integer.
        type(QStringLiteral("tons"), QStringLiteral(" 830 "));
        const Json body = submitAndRead();
        // The order can be compared because Json keeps keys as they were inserted; displayTable's
        // object row relies on the same thing with b before a.
        QCOMPARE(CollectionFixture::keysOf(body), (QStringList{"values", "collectedAt", "productionScopeId", "shift",
                                                                "clientRequestId"}));
        // Drop-downs and switches first (as the page opened), then the texts in field order.
        QCOMPARE(CollectionFixture::keysOf(body["values"]), (QStringList{"crew", "empty", "ok", "tons", "note"}));
        // Nothing was chosen in crew, so its first option is what the page starts with. The
        // drop-down without options sends null, and the untouched note still sends its key. Only
        // ok and tons were changed by the test.
        QCOMPARE(QString::fromStdString(body["values"].dump()),
                 QStringLiteral(R"({"crew":"白班","empty":null,"ok":true,"tons":830,"note":""})"));
        QCOMPARE(QString::fromStdString(body["collectedAt"].get<std::string>()), QStringLiteral("2025-12-06T05:46:40.123456Z"));
        QCOMPARE(body["productionScopeId"].get<qint64>(), qint64(111));
        // The id is made of the form id and the clock's microseconds, so it differs between two
        // submissions only if the clock has moved on.
        QCOMPARE(QString::fromStdString(body["clientRequestId"].get<std::string>()),
                 QStringLiteral("form-77-%1").arg(micros));
        // Accepted: the page closes with true.
        QTRY_VERIFY(!guard);
        // Only the page below the form is left on the navigator.
        QCOMPARE(f->navigator->depth(), 1);
    }

    // A second press while the first submission is still on its way sends nothing more.
    void secondPressWhileSendingPostsOnce()
    {
        CollectionFillPage *page = open(formJson(Json::array({fieldJson("tons", "处理量", "NUMBER", true)})));
        QPointer<CollectionFillPage> guard(page);
        type(QStringLiteral("tons"), QStringLiteral("12"));
        const QString path = CollectionFixture::submissionPath(FormId);
        // Holding the reply keeps the first submission under way for as long as the test needs, so
        // the second press does not depend on timing.
        f->backend.injectFault(path, TestFault::holdHead());
        auto *submit = f->find<QPushButton>(QStringLiteral("collectionFillSubmit"));
        QVERIFY(submit);
        QTest::mouseClick(submit, Qt::LeftButton);
        // The second press must wait until the backend has the first request; earlier, it would
        // not test the state in question.
        QTRY_COMPARE_WITH_TIMEOUT(f->backend.heldReplies(), 1, CollectionFixture::Wait);
        QTest::mouseClick(submit, Qt::LeftButton);
        // Space reaches the button by another way than the mouse, so both are tried; the key needs
        // the focus set first.
        submit->setFocus();
        QTest::keyClick(submit, Qt::Key_Space);
        QVERIFY(page->isSubmitting());
        QCOMPARE(f->backend.releaseHeldReplies(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!guard, CollectionFixture::Wait);
        // Counted after the page has closed, so a second request sent at any time up to then would
        // show.
        QCOMPARE(f->backend.count("POST", path), 1);
        QCOMPARE(f->collection.acceptedSubmissions(), 1);
    }

    void queuedSubmissionClosesWithOfflineText()
    {
        CollectionFillPage *page = open(formJson(Json::array({fieldJson("tons", "处理量", "NUMBER", true)})));
        QPointer<CollectionFillPage> guard(page);
        type(QStringLiteral("tons"), QStringLiteral("12"));
        // The fault applies to every request, so a retry cannot get through and the submission has
        // to end up in the queue. Compare refusalKeepsThePageOpen, where a 409 leaves the page
        // open.
        f->backend.injectFault(CollectionFixture::submissionPath(FormId), TestFault::status(503, Json{{"message", "维护中"}}),
                               FaultScope::Always);
        f->click(QStringLiteral("collectionFillSubmit"));
        QTRY_VERIFY_WITH_TIMEOUT(!guard, CollectionFixture::Wait);
        QCOMPARE(f->snackText(), CollectionFillPage::QueuedText);
        const QList<SyncQueueEntry> rows = f->rows();
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().body);
        // Only the prefix is checked, as the clock is not set in this test. The id is stored with
        // the queued body, so a later send can carry the same one and be recognised as a repeat.
        QVERIFY(rows.first().body->value("clientRequestId", std::string()).starts_with("form-77-"));
    }

    // Checks the test backend itself, without a page: the repeat gets the same reply as the first
    // post, is not counted again and does not reach the listener.
    void submissionTakenOncePerRequestId()
    {
        QList<qint64> heard;
        f->collection.setSubmissionListener([&heard](qint64 formId, const Json &) { heard.append(formId); });
        const Json body{{"values", Json{{"tons", 12}}}, {"collectedAt", "2026-12-14T01:02:03.000004Z"},
                        {"productionScopeId", 111}, {"shift", "DAY"}, {"clientRequestId", "form-401-5"}};
        const QString path = CollectionFixture::submissionPath(TestBackendCollection::CrushingFormId);
        const Json first = test::awaitTask(f->client->postJson(path, body));
        const Json again = test::awaitTask(f->client->postJson(path, body));
        QCOMPARE(first, again);
        QCOMPARE(f->collection.acceptedSubmissions(), 1);
        QCOMPARE(heard, QList<qint64>{TestBackendCollection::CrushingFormId});
        // A data-center form the module does not hold goes to the listener only.
        test::awaitTask(f->client->postJson(CollectionFixture::submissionPath(705),
                                          Json{{"values", Json::object()}, {"clientRequestId", "dc-form-705-1"}}));
        QCOMPARE(heard, (QList<qint64>{TestBackendCollection::CrushingFormId, 705}));
    }

    void dataCenterFormBecomesARawRow()
    {
        // Joins the two test backends: submissions accepted by the collection side are recorded as
        // rows on the data center side.
        f->collection.setSubmissionListener(
            [this](qint64 formId, const Json &body) { f->dataCenter.recordFormSubmission(formId, body); });
        Json body{{"values", Json{{"OUTPUT", 880}, {"HOURS", 8}}}, {"collectedAt", "2026-12-14T01:02:03.000004Z"},
                        {"productionScopeId", TestBackendDataCenter::crushingScope}, {"shift", "DAY"},
                        {"clientRequestId", "dc-form-501-9"}};
        test::awaitTask(f->client->postJson(CollectionFixture::submissionPath(501), body));
        const int before = f->dataCenter.rowCount(TestBackendDataCenter::crushingScope);
        QVERIFY(before > 0);
        // Only the request id changes while the values stay the same, so one more row shows that
        // equal values are not merged into one.
        body["clientRequestId"] = "dc-form-501-10";
        test::awaitTask(f->client->postJson(CollectionFixture::submissionPath(501), body));
        QCOMPARE(f->dataCenter.rowCount(TestBackendDataCenter::crushingScope), before + 1);
    }

    // A 409 is an answer and not an outage: the backend's own message is shown, the page stays on
    // top with its values, and the button can be pressed again.
    void refusalKeepsThePageOpen()
    {
        CollectionFillPage *page = open(formJson(Json::array({fieldJson("tons", "处理量", "NUMBER", true)})));
        type(QStringLiteral("tons"), QStringLiteral("12"));
        f->backend.injectFault(CollectionFixture::submissionPath(FormId),
                               TestFault::status(409, Json{{"message", "本班已填报"}}));
        QSignalSpy finished(page, &CollectionFillPage::submitFinished);
        f->click(QStringLiteral("collectionFillSubmit"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, CollectionFixture::Wait);
        QCOMPARE(f->snackText(), QStringLiteral("本班已填报"));
        QCOMPARE(f->navigator->currentPage(), page);
        QVERIFY(f->find<QPushButton>(QStringLiteral("collectionFillSubmit"))->isEnabled());
    }

    void detailRowsLabelledThenRaw()
    {
        const Json form = formJson(Json::array({fieldJson("tons", "处理量", "NUMBER", true),
                                                fieldJson("crew", "班次", "SELECT", true),
                                                fieldJson("gone", "已删字段", "TEXT", false)}));
        // The stored order is extra, crew, tons, old_key, on purpose different from the form's
        // tons, crew, gone. With the form, its fields come first in form order under their labels,
        // gone is skipped because it has no value, and the keys unknown to the form follow in
        // stored order.
        const Json submission = TestBackendCollection::submission(
            9, form, Json::parse(R"({"extra":"x","crew":"夜班","tons":830,"old_key":true})"),
            QDateTime(QDate(2024, 5, 6), QTime(8, 5, 9)), QStringLiteral("李强"), QStringLiteral("ARCHIVED"));
        const CollectionSubmissionView view = CollectionSubmissionView::fromJson(submission);
        QList<QPair<QString, QString>> rows;
        for (const auto &r : CollectionSubmissionDetailPage::orderedValues(view, CollectionFixture::formView(form)))
            rows.append({r.label, TemplateText::plain(r.displayText)});
        QCOMPARE(rows, (QList<QPair<QString, QString>>{{"处理量", "830"}, {"班次", "夜班"}, {"extra", "x"}, {"old_key", "是"}}));
        // Without the form: raw keys in stored order.
        rows.clear();
        for (const auto &r : CollectionSubmissionDetailPage::orderedValues(view, std::nullopt)) rows.append({r.label, r.displayText});
        QCOMPARE(rows.first().first, QStringLiteral("extra"));
        QCOMPARE(rows.size(), 4);

        auto *page = new CollectionSubmissionDetailPage(view, CollectionFixture::formView(form));
        test::start(f->navigator->push(page));
        QCOMPARE(CollectionFixture::textsIn(f->find(QStringLiteral("detailTime"))).contains(QStringLiteral("2024-05-06 08:05:09")), true);
        // An unknown status is shown as it came.
        QVERIFY(CollectionFixture::textsIn(f->find(QStringLiteral("detailStatus"))).contains(QStringLiteral("ARCHIVED")));
        QVERIFY(f->find(QStringLiteral("detailVersion")));
        auto *withoutForm = new CollectionSubmissionDetailPage(view, std::nullopt);
        test::start(f->navigator->push(withoutForm));
        // Searched in the new page only, because the first detail page is still below it on the
        // navigator and does have this row.
        QVERIFY(!withoutForm->findChild<QWidget *>(QStringLiteral("detailVersion")));
    }

    // As written and as read in English and French: yes/no and the list separator are the
    // language's, the values are data.
    void displayTable_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("fr");
        QTest::newRow("true") << "true" << "是" << "Yes" << "Oui";
        QTest::newRow("false") << "false" << "否" << "No" << "Non";
        QTest::newRow("empty list") << "[]" << "—" << "—" << "—";
        // Null inside a list becomes a dash in its place, so the positions of the other entries
        // stay visible. Only the separator changes with the language.
        QTest::newRow("list") << R"(["a",null,2])" << "a、—、2" << "a, —, 2" << "a, —, 2";
        QTest::newRow("list of yes/no") << R"([true,false])" << "是、否" << "Yes, No" << "Oui, Non";
        QTest::newRow("list of names") << R"(["北山","南坡"])" << "北山、南坡" << "北山, 南坡" << "北山, 南坡";
        // An object is shown as compact JSON with its keys in stored order; the true inside it is
        // not turned into a yes.
        QTest::newRow("object") << R"({"b":1,"a":[true]})" << R"({"b":1,"a":[true]})" << R"({"b":1,"a":[true]})"
                                << R"({"b":1,"a":[true]})";
        QTest::newRow("null") << "null" << "—" << "—" << "—";
        QTest::newRow("blank text") << R"("  ")" << "—" << "—" << "—";
        QTest::newRow("real") << "12.5" << "12.5" << "12.5" << "12.5";
    }
    void displayTable()
    {
        QFETCH(QString, json);
        QFETCH(QString, shown);
        QFETCH(QString, en);
        QFETCH(QString, fr);
        // The value is made once and then read three times, so the language is applied on reading
        // and displayValue() must not settle it. plain() gives the Chinese form.
        const QString value = CollectionSubmissionDetailPage::displayValue(Json::parse(json.toStdString()));
        QCOMPARE(TemplateText::plain(value), shown);
        QCOMPARE(TranslationRuntime::translate(value, TranslationCatalog::localeFor(QStringLiteral("en"))), en);
        QCOMPARE(TranslationRuntime::translate(value, TranslationCatalog::localeFor(QStringLiteral("fr"))), fr);
    }
};

// The Q_OBJECT class is declared in a .cpp, so the .moc include has to follow it here, or the
// program does not link.
QTEST_MAIN(TestCollectionFill)
#include "tst_collection_fill.moc"
