// The data-center collection entry page against the test backend: inputs and their defaults,
// linked fields, labels, the required check, the body, the endings (sent, queued, refused), the
// shared smart field, and the submission becoming one raw row of the workshop's smart table.
#include "core/data_center/data_center_records.h"
#include "core/time/iso_time.h"
#include "features/data_center/data_center_collection_entry_page.h"
#include "l10n/ui/text.h"
#include "support/typing.h"
#include "support/data_center_fixture.h"
#include "widgets/app_bar_title.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_button.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace tavik;
using namespace tavik::testing;

namespace {

// The workshop under which open() registers forms, and the scope id expected in the request body.
constexpr qint64 kScope = TestBackendDataCenter::crushingScope;
// Appears in the form JSON, the submission path and the client request id, so the three agree when
// built from this constant.
constexpr qint64 kFormId = 640;

// Gives an empty string for null or a non-string value, where get<std::string>() would throw. A
// wrong type then shows up as a failed comparison instead of an exception.
QString str(const Json &value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : QString();
}

// Keeps the order in which the JSON object iterates. The expected lists in the tests follow
// insertion order, not the alphabet, so they also pin the order in which the page writes its keys.
QStringList keysOf(const Json &body)
{
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
    return keys;
}

// The sheet fields the forms below map onto: a number, a drop-down with two options, a text.
QList<DataCenterField> sheetFields()
{
    // formField's smartFieldId refers to these ids. The tests use 0 for a field without a mapping
    // and 99 for one whose definition is absent here.
    const Json fields = Json::parse(R"json([
      {"id": 1, "key": "OUTPUT", "name": "处理量", "type": "NUMBER", "unit": "t"},
      {"id": 6, "key": "TEAM", "name": "班组", "type": "SELECT", "options": ["甲班", "乙班"]},
      {"id": 7, "key": "NOTE", "name": "备注", "type": "TEXT"}
    ])json");
    QList<DataCenterField> out;
    for (const Json &f : fields) out.append(DataCenterField::fromJson(f));
    return out;
}

// One number serves as both mappingId and smartFieldId, and primarySource follows editable. The
// default is passed as text for all types, so a number field starts from "1250" and not from 1250.
// Passing editable as false makes a linked field.
Json formField(const char *key, const char *name, const char *type, qint64 smartFieldId, const char *defaultValue = "",
               bool required = false, bool editable = true)
{
    return Json{{"mappingId", smartFieldId}, {"smartFieldId", smartFieldId}, {"key", key}, {"name", name},
                {"type", type}, {"unit", ""}, {"required", required}, {"editable", editable},
                {"primarySource", editable}, {"helpText", ""}, {"defaultValue", defaultValue}};
}

// Takes the fields as a JSON array and wraps them in a form with no submissions yet;
// submissionBecomesOneRow later expects that count to be 1.
Json formJson(const Json &fields, const char *description = "")
{
    return Json{{"id", kFormId}, {"name", "破碎班报"}, {"description", description}, {"frequency", "SHIFT"},
                {"version", 1}, {"expected", 2}, {"submitted", 0}, {"completionPercent", 0},
                {"latestStatus", ""}, {"fields", fields}};
}

// Fixture for one test: a signed-in client, a navigator with a home page, and the entry page
// pushed on top by open(). The outcome of that push is kept in closed, which is how the tests tell
// whether the page has ended and with what value.
struct Entry : DataCenterFixture {
    Entry()
    {
        // Without animation time, opening and closing pages does not add delays to the waits.
        ModalBarrier::animationMs = 0;
        // Ten minutes, far longer than a test takes, so a message is still on screen when snack()
        // reads it.
        SnackBar::defaultDurationMs = 600000;
        // The expected labels and messages are Chinese literals, so the language has to be set
        // before a page is built.
        useChinese();
        // The account has to exist before signIn below can use it.
        addAccount(81, QStringLiteral("dc05"), {QStringLiteral("HOME"), QStringLiteral("REPORT")},
                   {QStringLiteral("plant.data.submit")});
        signIn(QStringLiteral("dc05"));
        // Lies under the entry page, so there is something to return to when that page closes.
        auto *home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        navigator.setFirstPage(home);
        navigator.resize(600, 900);
        navigator.show();
    }
    // A destructor body runs before members and base are destroyed, so the pages are swapped while
    // the client, the backend and the members of Entry still exist.
    ~Entry()
    {
        navigator.setFirstPage(new QWidget);
    }

    // Opens the page on a form of the crushing workshop's smart table.
    DataCenterCollectionEntryPage *open(const Json &form, const QString &shift = QStringLiteral("DAY"))
    {
        // The backend must know the form before a submission arrives; one it does not know is
        // answered with 404, as submissionBecomesOneRow shows at its end.
        dataCenter.addCollectionForm(kScope, form);
        page = new DataCenterCollectionEntryPage(client.get(), DataCenterCollectionForm::fromJson(form), sheetFields(),
                                                 kScope, shift);
        // The push is started but not awaited, since it finishes when the page closes. Until then
        // closed->done stays false.
        closed = test::start(navigator.push(page));
        return page;
    }
    // Searches the whole navigator by object name and gives null when the name is missing or the
    // widget is not a T.
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return navigator.findChild<T *>(name);
    }
    // Asking for the wrong widget type gives null, which the tests use to find out what kind of
    // input the page built for a field.
    template <typename T = QWidget>
    T *input(const char *key) const
    {
        return find<T>(QStringLiteral("dataCenterEntryInput_") + QString::fromLatin1(key));
    }
    // The click handler runs at once, but the request and its answer need the event loop, so
    // callers wait for the effect themselves. A failed check returns from this helper alone and
    // not from the test.
    void submit() const
    {
        auto *button = find<QPushButton>(QStringLiteral("dataCenterEntrySubmit"));
        QVERIFY(button && button->isEnabled());
        button->click();
    }
    // Empty when no snack bar is showing, so it can be polled in a QTRY comparison before the
    // message appears.
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    // Read from the backend's own record of requests, so an empty list means that nothing reached
    // it, whatever the page shows.
    QList<TestRequest> posts() const
    {
        return backend.requests("POST", QStringLiteral("/api/v1/field-operations/forms/%1/submissions").arg(kFormId));
    }
    // Submits and returns the body that reached the backend.
    Json submitted()
    {
        // Counted before the click, so that a POST from an earlier attempt is not taken for the
        // new one. On a timeout the result is JSON null, which is why callers check is_object().
        // The body is returned as soon as the request is recorded, so the page may still be
        // waiting for its answer.
        const qsizetype before = posts().size();
        submit();
        if (!QTest::qWaitFor([&] { return posts().size() > before; }, Wait)) return nullptr;
        return posts().last().json();
    }
    // The type is checked as well, because QVariant::toBool() would also accept a non-zero number
    // or a non-empty text.
    bool closedWithTrue() const { return closed && closed->done && closed->value.typeId() == QMetaType::Bool && closed->value.toBool(); }

    Navigator navigator;
    // A QPointer turns null by itself once the page is deleted, for example after it has closed.
    QPointer<DataCenterCollectionEntryPage> page;
    // Null until open() has run, then holds the state and the return value of the pushed page.
    std::shared_ptr<test::Outcome<QVariant>> closed;
};

} // namespace

class TestDataCenterCollectionEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Shown and sent are separate columns because a control can hold a value that it does not
    // display. The sent column is JSON text, so 0 and "0" count as different results.
    void defaults_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<qint64>("smartFieldId");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sent"); // JSON text of the value sent

        // The comparison with "true" is case-sensitive: "TRUE" leaves the switch off and sends
        // false.
        QTest::newRow("CHECKBOX with TRUE in capitals starts off") << QByteArray("CHECKBOX") << qint64(0) << "TRUE" << "off" << "false";
        QTest::newRow("BOOLEAN with true starts on") << QByteArray("BOOLEAN") << qint64(0) << "true" << "on" << "true";
        // The sheet offers 甲班 and 乙班 only. 丙班 therefore leaves the box blank, yet it is kept and
        // sent, so opening and submitting a form does not silently replace a stored default.
        QTest::newRow("SELECT default outside the options") << QByteArray("SELECT") << qint64(6) << "丙班" << "" << "\"丙班\"";
        QTest::newRow("SELECT without default takes the first option") << QByteArray("SELECT") << qint64(6) << "" << "甲班" << "\"甲班\"";
        // Without options there is no first one to fall back on, so the value goes out as null and
        // not as an empty text.
        QTest::newRow("SELECT without definition, no default") << QByteArray("SELECT") << qint64(99) << "" << "" << "null";
        QTest::newRow("SELECT without definition keeps its default") << QByteArray("SELECT") << qint64(99) << "夜班" << "" << "\"夜班\"";
        QTest::newRow("NUMBER 0 is the integer 0") << QByteArray("NUMBER") << qint64(1) << "0" << "0" << "0";
        // The input keeps the text as given, 12.50, while the number sent loses its trailing zero.
        QTest::newRow("NUMBER 12.50 is a real") << QByteArray("NUMBER") << qint64(1) << "12.50" << "12.50" << "12.5";
        // An optional number left blank is neither 0 nor null in the body.
        QTest::newRow("NUMBER empty is the empty text") << QByteArray("NUMBER") << qint64(1) << "" << "" << "\"\"";
        QTest::newRow("TEXT") << QByteArray("TEXT") << qint64(7) << "正常" << "正常" << "\"正常\"";
        QTest::newRow("another type is text") << QByteArray("PHONE") << qint64(0) << "138" << "138" << "\"138\"";
        QTest::newRow("DATE is sent as typed") << QByteArray("DATE") << qint64(0) << "2026-12-14 08:00" << "2026-12-14 08:00" << "\"2026-12-14 08:00\"";
    }
    void defaults()
    {
        QFETCH(QByteArray, type);
        QFETCH(qint64, smartFieldId);
        QFETCH(QString, defaultValue);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        Entry e;
        // Holds the bytes that c_str() points to below; it must live until formField has copied
        // them into the JSON.
        const std::string dv = toStd(defaultValue);
        e.open(formJson(Json::array({formField("value", "数值", type.constData(), smartFieldId, dv.c_str())})));

        QString display;
        // The field type does not say which widget to expect, so the input is tried as one type
        // after the other; a cast that does not fit gives null and falls through to the next.
        if (auto *toggle = e.input<SwitchButton>("value")) display = toggle->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else if (auto *combo = e.input<QComboBox>("value")) display = combo->currentText();
        else if (auto *line = e.input<QLineEdit>("value")) display = line->text();
        else if (auto *text = e.input<QPlainTextEdit>("value")) display = text->toPlainText();
        else QFAIL("no input for the field");
        QCOMPARE(display, shown);
        if (auto *combo = e.input<QComboBox>("value"))
            QCOMPARE(combo->count(), smartFieldId == 6 ? 2 : 0); // the options of the sheet's definition

        const Json body = e.submitted();
        QVERIFY(body.is_object() && body.contains("values"));
        // The inner key "value" is the form field's key from open() above. dump() keeps the quotes
        // of a text, so 12.5 and "12.5" cannot be confused.
        QCOMPARE(QString::fromStdString(body["values"]["value"].dump()), sent);
        QTRY_VERIFY_WITH_TIMEOUT(e.closedWithTrue(), Wait);
    }

    // A number input goes out as a number under the shared rule of typed numbers, or refuses under
    // the field and sends nothing: "2,5" is never sent as a text that the sheet reads as 25.
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // JSON text of the value sent, or the refusal under the field
        QTest::addColumn<bool>("refused");
        // A comma is accepted when three digits follow it and the first group is not zero: 1,250
        // becomes 1250.
        QTest::newRow("grouping") << "1,250" << "1250" << false;
        // The sign is dropped: the body carries 0, not -0.
        QTest::newRow("negative zero") << "-0" << "0" << false;
        // The bound itself is allowed; the row with 100000000000.5 goes just past it and is
        // refused.
        QTest::newRow("at the bound") << "100000000000" << "100000000000" << false;
        QTest::newRow("decimal comma") << "2,5" << "逗号只能用于千位分隔，小数请用小数点" << true;
        // Three digits follow the comma, so the grouping looks right. The leading zero marks it as
        // a likely 0.125, and it is refused instead of being read as 125.
        QTest::newRow("first group zero") << "0,125" << "逗号只能用于千位分隔，小数请用小数点" << true;
        QTest::newRow("first group double zero") << "00,001" << "逗号只能用于千位分隔，小数请用小数点" << true;
        QTest::newRow("short last group") << "1,00" << "逗号只能用于千位分隔，小数请用小数点" << true;
        // These are Unicode digits, but ASCII ones are required, so a general digit test would
        // wrongly let them through.
        QTest::newRow("full-width digits") << "\uFF11\uFF12" << "请输入数字" << true;
        QTest::newRow("hexadecimal") << "0x10" << "请输入数字" << true;
        QTest::newRow("exponent") << "1e5" << "请输入数字" << true;
        QTest::newRow("unit typed along") << "12吨" << "请输入数字" << true;
        QTest::newRow("over the bound") << "100000000000.5" << "数值不能超过 100000000000" << true;
        // Five decimals, one more than the four allowed. The number is refused, not rounded.
        QTest::newRow("too many decimals") << "0.00001" << "最多保留 4 位小数" << true;
    }
    void typedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(bool, refused);
        Entry e;
        e.open(formJson(Json::array({formField("value", "数值", "NUMBER", 1, "")})));
        auto *field = e.input<QLineEdit>("value");
        // Keys are used instead of setText so that the text passes through whatever the field does
        // while someone types.
        clearByKeys(field);
        typeKeys(field, typed);
        // Shows that the field took the text unchanged, so a refusal below comes from submitting
        // and not from characters lost while typing.
        QCOMPARE(field->text(), typed);
        if (!refused) {
            const Json body = e.submitted();
            QCOMPARE(QString::fromStdString(body["values"]["value"].dump()), sent);
            return;
        }
        e.submit();
        auto *error = e.find<Text>(QStringLiteral("dataCenterEntryInput_valueError"));
        // isVisibleTo asks whether the error would show whenever the navigator does, so the check
        // does not depend on the window really being on screen.
        QVERIFY(error && error->isVisibleTo(&e.navigator));
        QCOMPARE(error->source(), sent);
        // The refusal comes from the page itself: no request was made, and the page stays open for
        // a correction.
        QVERIFY(e.posts().isEmpty());
        QVERIFY(!e.closed->done);
    }

    void choosingAndSwitching()
    {
        Entry e;
        e.open(formJson(Json::array({formField("team", "班组", "SELECT", 6, "丙班"),
                                     formField("checked", "已点检", "CHECKBOX", 0)})));
        auto *combo = e.input<QComboBox>("team");
        auto *toggle = e.input<SwitchButton>("checked");
        QVERIFY(combo && toggle);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so
        // the signal is sent by hand on the next line. Index 1 is 乙班 and must replace the hidden
        // default 丙班.
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        toggle->click();
        const Json body = e.submitted();
        QVERIFY(body.is_object());
        // The whole object is compared, so the switch has to go out as a JSON true and not as a
        // text.
        QCOMPARE(QString::fromStdString(body["values"].dump()), QStringLiteral(R"({"team":"乙班","checked":true})"));
    }

    void screenAndBody()
    {
        Entry e;
        Json output = formField("throughput", "处理量", "NUMBER", 1, "", true);
        output["unit"] = "吨";
        output["helpText"] = "按皮带秤读数";
        // Required but not editable. The value comes from elsewhere, so it must neither block the
        // submission nor appear in the body.
        Json linked = formField("grade", "原矿品位", "NUMBER", 4, "1.2", true, false);
        e.open(formJson(Json::array({output, linked, formField("note", "备注", "TEXT", 7)})), QStringLiteral("NIGHT"));

        auto *bar = e.find<OpsAppBar>(QStringLiteral("dataCenterEntryAppBar"));
        QVERIFY(bar);
        QCOMPARE(shownAppBarTitle(bar), QStringLiteral("破碎班报"));
        QCOMPARE(bar->subtitleLabel()->text(), QStringLiteral("当前车间现场收集表"));
        auto *label = e.find<QLabel>(QStringLiteral("dataCenterEntryLabel_throughput"));
        QVERIFY(label);
        // Put together from the name, the unit in full-width brackets and a star for a required
        // field.
        QCOMPARE(label->text(), QStringLiteral("处理量（吨） *"));
        auto *help = e.find<QLabel>(QStringLiteral("dataCenterEntryHelp_throughput"));
        QVERIFY(help);
        QCOMPARE(help->text(), QStringLiteral("按皮带秤读数"));
        // The field fed by another form is a card, not an input, and is not sent.
        QVERIFY(e.find(QStringLiteral("dataCenterEntryLinked_grade")));
        QVERIFY(!e.input("grade"));
        QVERIFY(e.input<QPlainTextEdit>("note"));

        // Blanks around the number are dropped before it is read, so " 1250 " is sent as 1250. The
        // note below likewise loses its leading spaces and its line break.
        e.input<QLineEdit>("throughput")->setText(QStringLiteral(" 1250 "));
        e.input<QPlainTextEdit>("note")->setPlainText(QStringLiteral("  更换筛网\n"));
        // Read before submitting, since collectedAt and the request id are both compared with this
        // one moment. That works as long as the fixture's clock does not move in between.
        const qint64 micros = e.clock->nowMicros();
        const Json body = e.submitted();
        QVERIFY(body.is_object());
        QCOMPARE(keysOf(body), (QStringList{"values", "collectedAt", "productionScopeId", "shift", "clientRequestId"}));
        QCOMPARE(QString::fromStdString(body["values"].dump()), QStringLiteral(R"({"throughput":1250,"note":"更换筛网"})"));
        QCOMPARE(str(body["collectedAt"]), formatIsoMicros(micros, true));
        // The time must go out in UTC, marked with Z, not as a local time.
        QVERIFY(str(body["collectedAt"]).endsWith(QLatin1Char('Z')));
        QCOMPARE(body["productionScopeId"].get<qint64>(), kScope);
        QCOMPARE(str(body["shift"]), QStringLiteral("NIGHT")); // the opener's text, unchanged
        // Made from the form id and the clock in microseconds, so two submissions at the same
        // clock value would get the same id.
        QCOMPARE(str(body["clientRequestId"]), QStringLiteral("dc-form-%1-%2").arg(kFormId).arg(micros));
        QTRY_VERIFY_WITH_TIMEOUT(e.closedWithTrue(), Wait);
    }

    void onlyLinkedFields()
    {
        Entry e;
        // Required, not editable and without a default: with nothing to fill in, the form can
        // still be sent, and values is an empty object, not null or absent.
        e.open(formJson(Json::array({formField("grade", "原矿品位", "NUMBER", 4, "", true, false)})));
        const Json body = e.submitted();
        QVERIFY(body.is_object());
        QCOMPARE(QString::fromStdString(body["values"].dump()), QStringLiteral("{}"));
    }

    void requiredCheck_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<qint64>("smartFieldId");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("missing"); // the snack bar, or empty when the submission goes out

        // Three spaces count as blank, just like an empty field.
        QTest::newRow("blank number") << QByteArray("NUMBER") << qint64(1) << "   " << "请填写“必填项”";
        QTest::newRow("blank text") << QByteArray("TEXT") << qint64(7) << "" << "请填写“必填项”";
        QTest::newRow("drop-down without any value") << QByteArray("SELECT") << qint64(99) << "" << "请填写“必填项”";
        // The box looks empty, but the check goes by the held value 丙班, so the submission passes.
        QTest::newRow("drop-down holding a value it does not show") << QByteArray("SELECT") << qint64(6) << "丙班" << "";
        // Off is a valid answer, so a required switch cannot be missing.
        QTest::newRow("switch left off") << QByteArray("BOOLEAN") << qint64(0) << "" << "";
    }
    void requiredCheck()
    {
        QFETCH(QByteArray, type);
        QFETCH(qint64, smartFieldId);
        QFETCH(QString, defaultValue);
        QFETCH(QString, missing);
        Entry e;
        const std::string dv = toStd(defaultValue);
        // The first missing field in the form's order is named; the later one is not checked.
        e.open(formJson(Json::array({formField("optional", "选填项", "TEXT", 7),
                                     formField("must", "必填项", type.constData(), smartFieldId, dv.c_str(), true),
                                     formField("later", "后续项", "NUMBER", 1, "", true)})));
        // With this one filled, the field under test is the only required one that can be missing.
        // The optional field stays blank and must not be reported.
        if (auto *later = e.input<QLineEdit>("later")) later->setText(QStringLiteral("5"));
        if (missing.isEmpty()) {
            QVERIFY(e.submitted().is_object());
            return;
        }
        e.submit();
        QTRY_COMPARE_WITH_TIMEOUT(e.snack(), missing, Wait);
        QVERIFY(e.posts().isEmpty());
        // A failed check must not leave the page marked as submitting, or the user could not try
        // again.
        QVERIFY(!e.page->isSubmitting());
        QVERIFY(!e.closed->done);
    }

    // Two form fields on one smart field, and two unmapped ones, each keep their own input.
    void sharedSmartField()
    {
        Entry e;
        e.open(formJson(Json::array({formField("output_day", "白班处理量", "NUMBER", 1),
                                     formField("output_check", "复核处理量", "NUMBER", 1),
                                     formField("remark_a", "说明一", "TEXT", 0),
                                     formField("remark_b", "说明二", "TEXT", 0)})));
        auto *day = e.input<QLineEdit>("output_day");
        auto *check = e.input<QLineEdit>("output_check");
        auto *a = e.input<QPlainTextEdit>("remark_a");
        auto *b = e.input<QPlainTextEdit>("remark_b");
        // Inputs are told apart by the form field's key. Keyed by smart field id, the first two
        // would share id 1 and the last two id 0, and one value would overwrite the other.
        QVERIFY(day && check && a && b && day != check && a != b);
        day->setText(QStringLiteral("1200"));
        check->setText(QStringLiteral("1180.5"));
        a->setPlainText(QStringLiteral("甲"));
        b->setPlainText(QStringLiteral("乙"));
        const Json body = e.submitted();
        QVERIFY(body.is_object());
        QCOMPARE(QString::fromStdString(body["values"].dump()),
                 QStringLiteral(R"({"output_day":1200,"output_check":1180.5,"remark_a":"甲","remark_b":"乙"})"));
    }

    void queuedOffline()
    {
        Entry e;
        e.open(formJson(Json::array({formField("throughput", "处理量", "NUMBER", 1, "1250", true)})));
        // Stopped after the page is open, so the submission alone meets the lost connection.
        e.backend.stop();
        // submitted() would wait in vain here, because no POST reaches a stopped backend.
        e.submit();
        // A queued submission ends the page just like a sent one, with true.
        QTRY_VERIFY_WITH_TIMEOUT(e.closedWithTrue(), Wait);
        QCOMPARE(e.snack(), DataCenterCollectionEntryPage::queuedMessage());
        // The line above ties the message to the page's own function; this one pins its exact
        // wording.
        QCOMPARE(e.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，联网后会按原顺序自动同步"));
        const QList<SyncQueueEntry> rows = e.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().path, QStringLiteral("/api/v1/field-operations/forms/%1/submissions").arg(kFormId));
        QVERIFY(rows.first().body);
        // The queued body already carries its request id, so a later sync sends the same id and
        // the backend can recognise a repeat.
        QVERIFY(str((*rows.first().body)["clientRequestId"]).startsWith(QStringLiteral("dc-form-%1-").arg(kFormId)));
        QVERIFY(e.backend.resume());
    }

    void refusedStaysOpen()
    {
        Entry e;
        e.open(formJson(Json::array({formField("throughput", "处理量", "NUMBER", 1, "1250", true)})));
        const QString path = QStringLiteral("/api/v1/field-operations/forms/%1/submissions").arg(kFormId);
        // A 409 is an answer from the server, not a lost connection, so the page must show its
        // message and stay open instead of queuing the operation.
        e.backend.injectFault(path, TestFault::status(409, Json{{"message", "本班次已提交"}}));
        // The refused request is recorded as well, so its body is available for comparing ids
        // below.
        const Json first = e.submitted();
        QTRY_COMPARE_WITH_TIMEOUT(e.snack(), QStringLiteral("本班次已提交"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!e.page->isSubmitting(), Wait);
        QVERIFY(e.find<QPushButton>(QStringLiteral("dataCenterEntrySubmit"))->isEnabled());
        QCOMPARE(SnackBar::current(&e.navigator)->backgroundColour(), QColor(Theme::Error));
        QVERIFY(!e.closed->done);
        // What was entered survives the refusal and can be sent again without retyping.
        QCOMPARE(e.input<QLineEdit>("throughput")->text(), QStringLiteral("1250"));

        // One second on. The request id contains the clock's microseconds, so without this step
        // both attempts would carry the same id.
        e.clock->setMicros(e.clock->nowMicros() + 1'000'000);
        const Json second = e.submitted();
        QVERIFY(first.is_object() && second.is_object());
        QVERIFY(str(first["clientRequestId"]) != str(second["clientRequestId"]));
        QTRY_VERIFY_WITH_TIMEOUT(e.closedWithTrue(), Wait);
    }

    // A submission of a data-center form becomes one raw row of the workshop's smart table,
    // however often it is sent or reported.
    void submissionBecomesOneRow()
    {
        Entry e;
        // No default is given, so the drop-down takes its first option; that is where 6=甲班 among
        // the cells below comes from.
        Json team = formField("team", "班组", "SELECT", 6);
        Json form = formJson(Json::array({formField("throughput", "处理量", "NUMBER", 1, "", true), team,
                                          formField("note", "备注", "TEXT", 7), formField("extra", "未映射", "TEXT", 0)}));
        e.open(form);
        // Taken as a baseline because the table may already hold rows; the checks below count
        // relative to it.
        const int rowsBefore = e.dataCenter.rowCount(kScope);
        e.input<QLineEdit>("throughput")->setText(QStringLiteral("1250.5"));
        e.input<QPlainTextEdit>("note")->setPlainText(QStringLiteral("皮带跑偏"));
        // This field has smart field id 0. Its value travels in the body but has no column to go
        // to.
        e.input<QPlainTextEdit>("extra")->setPlainText(QStringLiteral("不进总表"));
        const Json body = e.submitted();
        QVERIFY(body.is_object());
        QTRY_VERIFY_WITH_TIMEOUT(e.closedWithTrue(), Wait);
        QCOMPARE(e.dataCenter.rowCount(kScope), rowsBefore + 1);
        const QList<TestRequest> sent = e.posts();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last().json().is_object(), true);

        // The row as the workspace lists it.
        const QString workspacePath =
            QStringLiteral("/api/v1/data-center/workspace?siteId=1&domain=PLANT&productionScopeId=%1&businessDate=%2&shift=DAY")
                .arg(kScope)
                .arg(QDate::currentDate().toString(Qt::ISODate));
        const Json workspace = test::awaitTask(e.client->getJson(workspacePath));
        const DataCenterWorkspace parsed = DataCenterWorkspace::fromJson(workspace);
        QVERIFY(parsed.masterSheet());
        std::optional<DataCenterRow> row;
        // The row is found by the form it came from, since the table can also hold rows from
        // elsewhere.
        for (const DataCenterRow &r : parsed.masterSheet()->rows())
            if (r.sourceFormId() == kFormId) row = r;
        QVERIFY(row);
        QCOMPARE(row->shift(), QStringLiteral("DAY"));
        QStringList cells;
        for (const DataCenterCell &c : row->cells()) cells << QStringLiteral("%1=%2").arg(c.fieldId()).arg(c.value());
        // Cells are listed by smart field id, not by form key: throughput is 1, team 6 and note 7.
        // The unmapped field leaves no cell.
        QCOMPARE(cells, (QStringList{"1=1250.5", "6=甲班", "7=皮带跑偏"}));
        for (const DataCenterCollectionForm &f : parsed.collectionForms())
            if (f.id() == kFormId) QCOMPARE(f.submitted(), 1);

        // The same submission again, by the route and by the collection module's report.
        const Json again = test::awaitTask(e.client->postJson(
            QStringLiteral("/api/v1/field-operations/forms/%1/submissions").arg(kFormId), body));
        // The repeat is acknowledged as submitted and not refused, so a client that missed the
        // first answer can safely send again.
        QCOMPARE(again["status"].get<std::string>(), std::string("SUBMITTED"));
        QCOMPARE(again["formId"].get<qint64>(), kFormId);
        e.dataCenter.recordFormSubmission(kFormId, body);
        // Neither repeat added a row, because both carried the clientRequestId of the first
        // submission.
        QCOMPARE(e.dataCenter.rowCount(kScope), rowsBefore + 1);

        // A new one counts; a form of no smart table leaves the tables alone.
        Json other = body;
        // The id is all that changes, so the extra row below shows that repeats are recognised by
        // id and not by equal content.
        other["clientRequestId"] = "dc-form-640-2";
        e.dataCenter.recordFormSubmission(kFormId, other);
        QCOMPARE(e.dataCenter.rowCount(kScope), rowsBefore + 2);
        // No form with this id was registered, so the report is ignored without an error. The
        // route below answers the same case with 404.
        e.dataCenter.recordFormSubmission(99'999, other);
        QCOMPARE(e.dataCenter.rowCount(kScope), rowsBefore + 2);
        try {
            test::awaitTask(e.client->postJson(QStringLiteral("/api/v1/field-operations/forms/99999/submissions"), other));
            QFAIL("a form of no smart table was accepted");
        } catch (const ApiException &error) {
            QCOMPARE(error.statusCode(), 404);
        }
    }
};

// Generates main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in this .cpp and not in a header.
QTEST_MAIN(TestDataCenterCollectionEntry)
#include "tst_data_center_collection_entry.moc"
