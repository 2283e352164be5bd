// Numbers typed key by key into the number, quantity and time fields of the pages and dialogs:
// each field keeps the text as typed, and either sends exactly the number typed or says under
// the field why it refuses it, sending nothing.
#include "core/async/async.h"
#include "core/data_center/data_center_controller.h"
#include "features/data_center/annual_target_tasks_page.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "features/data_center/desktop_data_center_workspace.h"
#include "features/data_center/excel_workspace.h"
#include "features/data_collection/collection_fixture.h"
#include "features/data_center/data_center_collection_entry_page.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/equipment/equipment_test_fixture.h"
#include "features/equipment/operating_hours_dialog.h"
#include "features/fleet/fleet_form_pages.h"
#include "features/fleet/logistics_form_pages.h"
#include "features/fleet/logistics_terminal_page.h"
#include "features/fleet/terminal_test_fixture.h"
#include "features/procurement/procurement_application_page.h"
#include "features/procurement/procurement_hall_page.h"
#include "features/procurement/procurement_test_fixture.h"
#include "features/procurement/purchase_info_form_page.h"
#include "features/warehouse/side_request_kit.h"
#include "features/workforce/hr_flows_fixture.h"
#include "features/workforce/human_resources_page.h"
#include "features/warehouse/snack_allowance_page.h"
#include "features/warehouse/warehouse_approval_fixture.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "features/warehouse/warehouse_test_fixture.h"
#include "l10n/ui/text.h"
#include "support/await_task.h"
#include "support/data_center_fixture.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_hr_requests.h"
#include "support/test_backend_procurement.h"
#include "support/test_backend_settings.h"
#include "support/test_backend_workforce.h"
#include "support/typing.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_card.h"
#include "widgets/labelled_button.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Upper limit for a single wait. The waits poll and end as soon as their condition holds, so a
// larger value costs time only in a row that fails. Running out while opening a form ends the
// program through qFatal; running out inside drive() does not, and leaves an Outcome that typed()
// then fails on.
constexpr int kWait = ::tavik::testing::kHangGuardMs;
// Compared word for word with what the form shows, so the fixtures of grouped fields have to run
// in Chinese. It says that a comma may only separate thousands and that a decimal takes a point.
const QString kComma = QStringLiteral("逗号只能用于千位分隔，小数请用小数点");

// What became of one typed text.
struct Outcome {
    // Read before the submit, because a successful submit may close the form and destroy the
    // field.
    QString shownText;           // the field's text after typing
    // No value means that no request arrived, while a Json null means that a request arrived
    // carrying null. The two must stay apart: an emptied expected price in the cart counts as sent
    // with null, whereas a refused text must leave this without a value.
    std::optional<Json> sent;    // the value at the backend, when sent
    // Empty when the line is hidden, absent or already destroyed together with its form.
    QString sentence;            // the sentence under the field, when shown
};

// One field of a page or dialog: opens it in its own fixture, types, submits, reads.
struct Field {
    // First half of the row's label in the test output, as in "purchase price: exponent".
    QString name;
    // Decides how strictly the comma rows are checked. A field that reads separators must refuse
    // "2,5" with exactly kComma; other fields must refuse it too, but with a sentence of their own
    // choosing.
    bool grouped = false;                      // reads "," between thousands
    // Depends on the fixture where the bound does: the purchase form has 4 approved pieces, so
    // 4.01 is over, while fields without such a figure take a number just above 100,000,000,000.
    QString overBound;                         // a text above the field's bound
    QString valid;                             // a text that is sent...
    // Compared with == and no tolerance, so a value rounded or cut on its way to the backend
    // fails. It may differ from the typed number in sign: the pay deduction types 50.25 and
    // expects -50.25.
    double validValue = 0;                     // ...as this number
    // Without a value here the empty field is expected to be refused. With one, the row expects no
    // sentence and a request carrying this: null, "" or 0, depending on the form.
    std::optional<Json> emptySends;            // what an empty field sends, when it sends
    bool emptyRow = true;                      // false where an empty field is another field's row
    // Builds its own fixture and backend on each call, so no request or draft of an earlier row
    // can be mistaken for this one's. This is what lets firstPost() simply take the first request.
    std::function<Outcome(const QString &)> run;
    bool negativeSends = false;                // "-3" is a value of the field
    // Switches the comparison from number to string: for "1,250.5" the backend must receive those
    // very characters, comma included.
    bool sendsText = false;                    // the value goes out as the text typed
};

// The sentence line under a field named after it + "Error".
Text *lineUnder(QLineEdit *edit)
{
    // Callers pass the result of findChild straight in, so a renamed field arrives here as null.
    // qFatal stops the whole program with a message instead of crashing on the next line.
    if (!edit) qFatal("the field is missing");
    // Searches from the window, so it does not matter in which layout or container the line sits.
    // For operatingHoursValue it looks for operatingHoursValueError. Forms that build the name in
    // another way, or give several lines the same name, have to find their line themselves and
    // pass it to drive().
    auto *line = edit->window()->findChild<Text *>(edit->objectName() + QStringLiteral("Error"));
    if (!line) qFatal("no sentence line under %s", qPrintable(edit->objectName()));
    return line;
}

// Types into `edit` key by key, submits, and waits until `sent` finds a value or `sentence` says
// a refusal. A check list that `confirm` finds on the way is confirmed, and the value awaited.
Outcome drive(QLineEdit *edit, const QString &typed, const std::function<void()> &submit,
              const std::function<QString()> &sentence, const std::function<std::optional<Json>()> &sent,
              const std::function<QAbstractButton *()> &confirm = {})
{
    if (!edit) qFatal("the field is missing");
    // Removes a default or prefilled figure, which would otherwise mix with the typed keys. In the
    // "empty" rows this clearing is the whole input, since nothing is typed after it.
    clearByKeys(edit);
    typeKeys(edit, typed);
    Outcome o;
    // Taken between the last key and the submit, so it shows what the field did with the keys,
    // unaffected by anything the form does when it is sent.
    o.shownText = edit->text();
    submit();
    (void)QTest::qWaitFor([&] { return sent().has_value() || !sentence().isEmpty() || (confirm && confirm()); }, kWait);
    // Stored before a check list is confirmed, since confirming may close the form and its line.
    o.sentence = sentence();
    // An empty std::function must not be called, hence the test of `confirm` before the call. With
    // a check list the course is submit, list, click, request, so a second wait is needed; after a
    // refusal no list is found and this block is skipped.
    if (QAbstractButton *button = confirm ? confirm() : nullptr) {
        button->click();
        (void)QTest::qWaitFor([&] { return sent().has_value(); }, kWait);
    }
    // Asked again at the very end, whatever ended the wait. If a form shows a sentence and has
    // also posted, the Outcome holds both, and typed() fails the row because a refused text was
    // sent.
    o.sent = sent();
    return o;
}

// The same with the sentence line `lineOf` under the field and the button `submit`.
Outcome drive(QLineEdit *edit, QLabel *lineOf, QWidget *submit, const QString &typed, const std::function<std::optional<Json>()> &sent)
{
    // All three come from lookups by object name, so a renamed widget ends the run here with a
    // message.
    if (!edit || !lineOf || !submit) qFatal("the field, its sentence line or its button is missing");
    // A sent form may close and take the line with it.
    const QPointer<QLabel> line(lineOf);
    // A destroyed or hidden line counts as no sentence, so a form may keep its label in place and
    // merely hide it. For a Text the source() is read, for a plain QLabel its text().
    const auto shown = [line]() -> QString {
        if (!line || !line->isVisible()) return {};
        auto *text = qobject_cast<Text *>(line.data());
        return text ? text->source() : line->text();
    };
    // Clicks with a real mouse event and hands over to the general overload without a `confirm`,
    // so this version suits forms that post straight from their button.
    return drive(edit, typed, [submit] { QTest::mouseClick(submit, Qt::LeftButton); }, shown, sent);
}

// Waits for the child of `root` named `name`; the test ends when it does not come.
template <typename T = QWidget>
T *waitChild(const QWidget *root, const QString &name, const char *what)
{
    // Stays null until a poll finds the child. The search is repeated on each poll because the
    // sheet or dialog is created by an event that is handled while waiting.
    T *found = nullptr;
    if (!QTest::qWaitFor([&] { return (found = root->findChild<T *>(name)) != nullptr; }, kWait)) qFatal("%s", what);
    return found;
}

std::optional<Json> firstPost(const TestBackend &backend, const QString &path, const char *key)
{
    // Looks at POST requests to this exact path, so the loads a page makes on opening do not count
    // as something sent.
    const QList<TestRequest> posts = backend.requests("POST", path);
    // No value yet is what keeps drive() polling; it is not the same as a request whose value is
    // null.
    if (posts.isEmpty()) return std::nullopt;
    // Gives one top-level entry of the request body. Forms that nest their figure ask for the
    // outer key, such as "lines" or "values", and step into it themselves once a value is there.
    return posts.first().json()[key];
}

// The equipment operating hours dialog of equipment 1009, one of its two fields typed, the other empty.
Outcome equipmentHours(const QString &fieldName, const char *key, const QString &typed)
{
    using namespace equipmenttest;
    EquipmentFixture f;
    f.signIn(QStringLiteral("eq-all"));
    auto *page = new EquipmentDetailPage(1009, f.session.get(), f.client.get());
    f.navigator.setFirstPage(page);
    f.navigator.show();
    // The button that opens the dialog is pressed only after the detail has loaded.
    if (!QTest::qWaitFor([page] { return !page->isLoading(); }, kWait)) qFatal("the detail did not load");
    f.find<QPushButton>(QStringLiteral("recordHoursButton"))->click();
    OperatingHoursDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = f.find<OperatingHoursDialog>(QStringLiteral("operatingHoursDialog"))) != nullptr; }, kWait))
        qFatal("the hours dialog did not open");
    // Both fields are emptied because drive() clears just the one it types into. A figure left in
    // the other field would be sent along and could hide a refusal. With both empty the sentence
    // appears under the hours, so the reading has no "empty" row: its own line would stay blank
    // until the wait ran out.
    for (const QString &other : {QStringLiteral("operatingHoursValue"), QStringLiteral("operatingHoursReading")})
        clearByKeys(dialog->findChild<QLineEdit *>(other));
    const QString path = QStringLiteral("/api/v1/equipment/1009/operating-records");
    auto *edit = dialog->findChild<QLineEdit *>(fieldName);
    // `key` is the name of the figure in the request, operatingHours or cumulativeHours, and
    // differs from the object name of the field.
    return drive(edit, lineUnder(edit), dialog->findChild<QPushButton *>(QStringLiteral("operatingHoursSave")), typed, [&] { return firstPost(f.backend, path, key); });
}

// The planner of the data center, who fills the crushing workshop's target plans.
struct TargetFixture : DataCenterFixture {
    TargetFixture()
    {
        // Must be set for the comma rows, whose expected sentence is the Chinese kComma.
        useChinese();
        addDataCenterAccount(80, QStringLiteral("dc05"), QStringLiteral("计划员"),
                             {QStringLiteral("plant.data.view"), QStringLiteral("plant.target.view")},
                             {{1, QStringLiteral("一号选厂")}, {3, QStringLiteral("北山矿区")}});
        signIn(QStringLiteral("dc05"));
        // The result is dropped; the call is made for what it does in the backend. It runs before
        // any page exists, so the first load already finds the plans of the current year.
        dataCenter.targetPlans().plansOf(TestBackendDataCenter::crushingScope, QStringLiteral("破碎车间"),
                                         QDate::currentDate().year());
    }
};

// The annual-target page of the planner with the sheet of `plan` open.
struct AnnualPage {
    explicit AnnualPage(qint64 plan)
    {
        page.resize(900, 1000);
        page.show();
        // The plan cards are looked up right after this without a further wait, so the load has to
        // be over first.
        if (!QTest::qWaitFor([&] { return !page.isLoading(); }, kWait)) qFatal("the target page did not load");
        QTest::mouseClick(page.findChild<OpsCard *>(QStringLiteral("annualPlanCard_%1").arg(plan)), Qt::LeftButton);
    }
    // Declared before the page on purpose: members are built in this order and destroyed in
    // reverse, so the client and session outlive the page that holds pointers to them.
    TargetFixture f;
    AnnualTargetTasksPage page{f.client.get(), f.session.get(), 1};
};

// The data center's navigation pane of the planner with the card of `plan` pressed.
struct PlanSection {
    explicit PlanSection(qint64 plan)
    {
        pane.resize(420, 900);
        pane.show();
        // Starts the load without waiting for it; the poll below runs the event loop that carries
        // it forward.
        startDetached(controller.initialize());
        // Both conditions are needed. `loading` on its own could be false before the load has
        // begun, and the targets on their own could be there while other parts are still loading.
        if (!QTest::qWaitFor([&] { return controller.annualTargets && !controller.loading; }, kWait))
            qFatal("the data center did not load");
        QTest::mouseClick(pane.findChild<OpsCard *>(QStringLiteral("targetPlanCard_%1").arg(plan)), Qt::LeftButton);
    }
    // The order of these three members matters: the controller uses the fixture's client and
    // session, and the pane uses all of them. Destruction runs backwards, so the pane goes first
    // and the fixture last.
    TargetFixture f;
    DataCenterController controller{f.client.get(), f.session.get()};
    DesktopDataCenterNavigation pane{f.client.get(), f.session.get(), &controller};
};

constexpr qint64 kGradePlan = 9003; // pending, so its yearly value may be filled
// Carries the plan number as text, so it has to change together with kGradePlan. Both yearly
// fields, the one on the target page and the one in the data center's dialog, save their draft
// here.
const QString kGradeDraft = QStringLiteral("/api/v1/data-center/target-tasks/plans/9003/draft");

// The yearly value on the annual-target page's plan sheet.
Outcome annualPageYearly(const QString &typed)
{
    AnnualPage a(kGradePlan);
    // Waits for the sheet as a whole, after which the field, its line and the button are looked up
    // once without polling.
    waitChild(&a.page, QStringLiteral("annualPlanSheet"), "the plan sheet did not open");
    auto *edit = a.page.findChild<QLineEdit *>(QStringLiteral("annualPlanValue"));
    // Declared as a local, the page lives until drive() has returned, so the widgets and the
    // backend stay valid for the lambdas that refer to them.
    return drive(edit, lineUnder(edit), a.page.findChild<QWidget *>(QStringLiteral("annualPlanSaveDraft")), typed,
                 [&] { return firstPost(a.f.backend, kGradeDraft, "annualTargetValue"); });
}

// The yearly value in the data center's target plan dialog.
Outcome planSectionYearly(const QString &typed)
{
    PlanSection s(kGradePlan);
    // The dialog edits the same plan as the target page but treats an empty field differently:
    // here it is sent as null, there it is refused. The table in fields() holds that difference.
    QWidget *dialog = waitChild(&s.pane, QStringLiteral("targetPlanDialog"), "the plan dialog did not open");
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("targetPlanValue"));
    return drive(edit, lineUnder(edit), dialog->findChild<QWidget *>(QStringLiteral("targetPlanSaveDraft")), typed,
                 [&] { return firstPost(s.f.backend, kGradeDraft, "annualTargetValue"); });
}

constexpr qint64 kOutputPlan = 9001;         // approved, with its periods
// 9001 * 100 + 3 = 900103, the number that also stands in the path of kMarchAdjust. If the plan
// changes, that path has to be changed by hand.
constexpr qint64 kMarch = kOutputPlan * 100 + 3; // its March
const QString kMarchAdjust = QStringLiteral("/api/v1/data-center/target-tasks/plans/9001/periods/900103/adjust");
const QString kMarchAdjustButton = QStringLiteral("targetPeriodAdjust_%1").arg(kMarch);

// The new value in the annual-target page's period adjust dialog.
Outcome annualPagePeriod(const QString &typed)
{
    AnnualPage a(kOutputPlan);
    // Waiting for March's adjust button also waits for the sheet around it, so no separate wait
    // for the sheet is needed.
    QTest::mouseClick(waitChild(&a.page, kMarchAdjustButton, "the plan sheet did not open"), Qt::LeftButton);
    auto *edit = waitChild<QLineEdit>(&a.page, QStringLiteral("adjustPeriodValue"), "the adjust dialog did not open");
    return drive(edit, lineUnder(edit), a.page.findChild<QWidget *>(QStringLiteral("adjustPeriodConfirm")), typed,
                 [&] { return firstPost(a.f.backend, kMarchAdjust, "targetValue"); });
}

// The new value in the data center's period adjust dialog.
Outcome planSectionPeriod(const QString &typed)
{
    PlanSection s(kOutputPlan);
    // The button has the same name here as on the target page, but the field and the confirm
    // button of the dialog it opens are named differently.
    QTest::mouseClick(waitChild(&s.pane, kMarchAdjustButton, "the plan dialog did not open"), Qt::LeftButton);
    auto *edit = waitChild<QLineEdit>(&s.pane, QStringLiteral("adjustTargetValue"), "the adjust dialog did not open");
    return drive(edit, lineUnder(edit), s.pane.findChild<QWidget *>(QStringLiteral("adjustTargetConfirm")), typed,
                 [&] { return firstPost(s.f.backend, kMarchAdjust, "targetValue"); });
}

// A number field of a smart-table collection form in the data center, not required.
Outcome dataCenterEntry(const QString &typed)
{
    TargetFixture f;
    // The planner that TargetFixture signs in has viewing permissions only. This second account
    // carries the permission to submit, and its sign-in replaces the planner's.
    f.addAccount(81, QStringLiteral("dc06"), {QStringLiteral("HOME"), QStringLiteral("REPORT")},
                 {QStringLiteral("plant.data.submit")});
    f.signIn(QStringLiteral("dc06"));
    // The key "value" ties three places together: the object name dataCenterEntryInput_value, the
    // entry read from the sent "values", and this definition. `required` is false, which is why an
    // empty text is expected to go out as "" instead of being refused.
    const Json form{{"id", 640}, {"name", "破碎班报"}, {"description", ""}, {"frequency", "SHIFT"}, {"version", 1},
                    {"expected", 2}, {"submitted", 0}, {"completionPercent", 0}, {"latestStatus", ""},
                    {"fields", Json::array({Json{{"mappingId", 1}, {"smartFieldId", 1}, {"key", "value"}, {"name", "处理量"},
                                                 {"type", "NUMBER"}, {"unit", ""}, {"required", false}, {"editable", true},
                                                 {"primarySource", true}, {"helpText", ""}, {"defaultValue", ""}}})}};
    // Registered under the same JSON that the page is built from below, so the backend and the
    // page agree on form 640.
    f.dataCenter.addCollectionForm(TestBackendDataCenter::crushingScope, form);
    QList<DataCenterField> sheet{DataCenterField::fromJson(
        Json{{"id", 1}, {"key", "OUTPUT"}, {"name", "处理量"}, {"type", "NUMBER"}, {"unit", "t"}})};
    Navigator navigator;
    navigator.setFirstPage(new QWidget);
    navigator.resize(600, 900);
    navigator.show();
    auto *page = new DataCenterCollectionEntryPage(f.client.get(), DataCenterCollectionForm::fromJson(form), sheet,
                                                   TestBackendDataCenter::crushingScope, QStringLiteral("DAY"));
    // The push is started, not awaited, and what start() returns is held in `shown` while the
    // field is driven.
    const auto shown = test::start(navigator.push(page));
    auto *edit = page->findChild<QLineEdit *>(QStringLiteral("dataCenterEntryInput_value"));
    // Kept in a variable, not returned at once, because the page still has to be taken off the
    // navigator.
    const Outcome o = drive(edit, lineUnder(edit), page->findChild<QWidget *>(QStringLiteral("dataCenterEntrySubmit")), typed,
                            [&]() -> std::optional<Json> {
                                // The figure sits one level down in "values". The missing request
                                // is passed on as no value, since stepping into an absent object
                                // would fail.
                                const std::optional<Json> values =
                                    firstPost(f.backend, QStringLiteral("/api/v1/field-operations/forms/640/submissions"), "values");
                                if (!values) return std::nullopt;
                                return (*values)["value"];
                            });
    // Replaces the page while `shown`, the navigator and the fixture all still exist. Without it,
    // `shown` would be destroyed first at the closing brace, with the page still on the navigator.
    navigator.setFirstPage(new QWidget);
    return o;
}

// A number field of a data collection form, not required.
Outcome collectionFill(const QString &typed)
{
    CollectionFixture f(0);
    f.addCollectionAccount(41, QStringLiteral("clerk"), {QStringLiteral("plant.data.submit")});
    f.signIn(QStringLiteral("clerk"));
    // Form 77 has the single field "output". That key returns in the object names
    // collectionInput_output and collectionError_output and in the sent values, and 77 in the
    // submission path.
    const Json form = TestBackendCollection::form(
        77, 1, QStringLiteral("PLANT"), QStringLiteral("测试表"), QStringLiteral("每班记录"), 111, QStringLiteral("破碎车间"),
        Json::array({TestBackendCollection::field(1, QStringLiteral("output"), QStringLiteral("处理量"), QStringLiteral("NUMBER"), false, {})}));
    f.collection.addForm(form);
    auto *page = new tavik::detail::CollectionFillPage(f.client.get(), CollectionFixture::formView(form));
    const auto shown = test::start(f.navigator->push(page));
    auto *edit = page->findChild<QLineEdit *>(QStringLiteral("collectionInput_output"));
    // lineUnder() cannot be used here: it would look for collectionInput_outputError, while this
    // form names the line collectionError_output.
    return drive(edit, page->findChild<Text *>(QStringLiteral("collectionError_output")),
                 page->findChild<QWidget *>(QStringLiteral("collectionFillSubmit")), typed, [&]() -> std::optional<Json> {
                     const std::optional<Json> values = firstPost(f.backend, CollectionFixture::submissionPath(77), "values");
                     if (!values) return std::nullopt;
                     return (*values)["output"];
                 });
}

// The purchase information form of an accepted order of 4 approved liners at 9.5 each.
Outcome purchaseInfo(const QString &fieldName, const char *key, const QString &typed)
{
    using namespace procurementtest;
    struct Env : PageEnv {
        Env()
        {
            // The account must exist before signInAndShow() uses it, and its permission decides
            // what the page lets it do.
            c.addAccount(42, QStringLiteral("buyer01"), {QStringLiteral("procurement")},
                         {QStringLiteral("procurement.task.execute")});
            signInAndShow(1100);
        }
    } e;
    // The approved quantity of 4 is the bound of the quantity field: 3.125 is sent and 4.01 is
    // refused. Changing it here means changing those two texts in fields().
    const Json item{{"id", 1},           {"materialId", 301},      {"materialCode", "M-301"},
                    {"materialName", "球磨机衬板"}, {"unit", "件"},  {"requestedQuantity", 4.0},
                    {"approvedQuantity", 4.0},      {"expectedUnitPrice", 9.5}, {"supplierName", "鞍山重工"},
                    {"priceHistory", Json::array()}};
    // The purchaser is 42, the account signed in above, so the accepted order is this buyer's own.
    const Json request{{"id", 601},           {"requestNo", "CG-T-601"}, {"status", "ACCEPTED"},
                       {"urgency", "NORMAL"}, {"requesterId", 7},        {"createdAt", "2026-03-01T08:00:00Z"},
                       {"purchaserId", 42},   {"items", Json::array({item})}};
    e.p.addOrder(request);
    auto *page = new PurchaseInfoFormPage(e.c.client.get(), summaryOf(request), e.navigator.pageParent());
    const auto shown = test::start(e.navigator.push(page));
    const QString path = QStringLiteral("/api/v1/procurement/requests/601/purchase-info");
    auto *edit = page->findChild<QLineEdit *>(fieldName);
    // The index stands at the end of these names, so the word goes in before it:
    // purchaseQuantity_0 gives purchaseQuantityError_0. lineUnder() would put it behind the index
    // and find nothing.
    auto *line = page->findChild<Text *>(QString(fieldName).replace(QStringLiteral("_"), QStringLiteral("Error_")));
    return drive(edit, line, page->findChild<QWidget *>(QStringLiteral("purchaseSaveButton")), typed,
                 [&]() -> std::optional<Json> {
                     const std::optional<Json> lines = firstPost(e.c.backend, path, "lines");
                     if (!lines) return std::nullopt;
                     return (*lines)[0][key];
                 });
}

// The first line's quantity in the warehouse partial approval of an order of 10 impellers and 4 plates.
Outcome warehousePartial(const QString &typed)
{
    using namespace warehousetest;
    WarehouseFixture f;
    // The line of 10 is the one typed into, so 7.125 passes and 10.5 is over. The second line
    // keeps its own quantity.
    f.orders.setOrders(Json::array({order(902, "OUTBOUND", "PENDING_APPROVAL", 2,
                                          Json::array({line(5, "SP-0001", "叶轮", 10), line(6, "SP-0002", "叶轮", 4)}))}));
    f.signInAs(QStringLiteral("store01"));
    auto *page = new WarehouseOrderListPage(f.client.get(), f.session.get(), std::nullopt, std::nullopt, std::nullopt);
    f.show(page);
    if (!QTest::qWaitFor([&] { return page->loadCount() > 0; }, kWait)) qFatal("the orders did not load");
    QPushButton *partial = nullptr;
    // The button may exist before it is shown, so being found is not enough; the wait also asks
    // for it to be visible.
    if (!QTest::qWaitFor([&] { return (partial = f.find<QPushButton>(QStringLiteral("warehouseOrderPartial"))) && partial->isVisible(); }, kWait))
        qFatal("no partial approval button");
    partial->click();
    QList<QLineEdit *> edits;
    // Waits for both quantities, so the dialog is complete before its sentence lines are counted.
    if (!QTest::qWaitFor([&] { return (edits = f.findAll<QLineEdit>(QStringLiteral("warehousePartialQuantity"))).size() == 2; }, kWait))
        qFatal("the partial approval did not open");
    // Both lines carry the same object name, so a line is matched to its quantity by position: the
    // first found belongs to the first field. This relies on both searches returning the order's
    // lines in the same sequence.
    const QList<Text *> lines = f.navigator.window()->findChildren<Text *>(QStringLiteral("warehousePartialError"));
    if (lines.size() != 2) qFatal("no sentence line under each quantity");
    return drive(edits.at(0), lines.at(0), f.find<QWidget>(QStringLiteral("warehousePartialConfirm")), typed,
                 [&]() -> std::optional<Json> {
                     const std::optional<Json> sent = firstPost(f.backend, QStringLiteral("/api/v1/warehouse/orders/902/approve"), "lines");
                     if (!sent) return std::nullopt;
                     return (*sent)[0]["approvedQuantity"];
                 });
}

// The first line's quantity in the procurement hall's partial approval of 4 and 2 liners.
Outcome hallPartial(const QString &typed)
{
    using namespace procurementtest;
    struct Env : PageEnv {
        Env()
        {
            c.addAccount(42, QStringLiteral("buyer01"), {QStringLiteral("procurement")},
                         {QStringLiteral("procurement.request.approve")});
            signInAndShow(1400);
        }
    } e;
    const auto item = [](qint64 id, double requested) {
        return Json{{"id", id}, {"materialId", 301}, {"materialCode", "M-301"}, {"materialName", "球磨机衬板"},
                    {"unit", "件"}, {"requestedQuantity", requested}, {"priceHistory", Json::array()}};
    };
    // The first line asks for 4, and the row types 4.0001. That text has four decimals, a number
    // of places the quantity may have, so it is refused for exceeding the request and not for its
    // length.
    e.p.addOrder(Json{{"id", 812},
                      {"requestNo", "CG-H-812"},
                      {"status", "PENDING_APPROVAL"},
                      {"urgency", "NORMAL"},
                      {"requesterId", 7},
                      {"requesterName", "张工"},
                      {"createdAt", "2026-03-01T08:00:00Z"},
                      {"items", Json::array({item(8121, 4.0), item(8122, 2.0)})},
                      {"events", Json::array()}});
    auto *page = new ProcurementHallPage(e.c.client.get(), e.c.session.get(), QStringLiteral("ALL"), std::nullopt,
                                         e.navigator.pageParent());
    const auto shown = test::start(e.navigator.push(page));
    if (!QTest::qWaitFor([&] { return !page->isLoading(); }, kWait)) qFatal("the hall did not load");
    // The cast is unchecked, so the view has to use the HallModel directly; a proxy model put in
    // between would make it invalid.
    auto *model = static_cast<detail::HallModel *>(page->listView()->model());
    const QModelIndex index = model->index(model->rowOf(812));
    // Must come before the rectangle is read, because visualRect() describes where the row stands
    // at the current scroll position, and a click outside the viewport would hit nothing.
    page->listView()->scrollTo(index, QAbstractItemView::PositionAtTop);
    // The row's actions are painted by the delegate and are not widgets, so there is no button to
    // find. The delegate gives the rectangle of its "partial" action, and the click goes to the
    // viewport at its centre.
    const QRect rect = page->delegate()->actionRect(page->listView()->visualRect(index), index, QStringLiteral("partial"));
    QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, rect.center());
    QLineEdit *edit = nullptr;
    if (!QTest::qWaitFor([&] { return (edit = e.navigator.window()->findChild<QLineEdit *>(QStringLiteral("approveQuantity_0"))); }, kWait))
        qFatal("the partial approval did not open");
    return drive(edit, e.navigator.window()->findChild<Text *>(QStringLiteral("approveQuantityError_0")),
                 e.navigator.window()->findChild<QWidget *>(QStringLiteral("approveLinesConfirm")), typed,
                 [&]() -> std::optional<Json> {
                     const std::optional<Json> sent = firstPost(e.c.backend, QStringLiteral("/api/v1/procurement/requests/812/approve"), "lines");
                     if (!sent) return std::nullopt;
                     return (*sent)[0]["approvedQuantity"];
                 });
}

// A field of the dispatcher's driver task form; the other figure keeps its default.
Outcome driverTask(const QString &fieldName, const char *key, const QString &typed)
{
    // The template is instantiated with a plain QWidget because the form is created directly
    // below, without going through a terminal page.
    struct Terminal : terminaltest::TerminalFixture<QWidget> {
        Terminal() : TerminalFixture(1100) {}
    } t;
    t.signIn(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9"));
    t.navigator.setFirstPage(new QWidget);
    t.navigator.show();
    // Built from the backend's overview for the signed-in user, turned into the client's type on
    // the spot, so there is no load to wait for.
    auto *form = new detail::DriverTaskFormPage(
        t.client.get(), FieldOperationsOverview::fromJson(t.fieldOps.overview(t.session->userId())), {}, 3);
    const auto shown = test::start(t.navigator.push(form));
    // Filled in so that the outcome depends on the typed figure and not on an empty description.
    form->findChild<QPlainTextEdit *>(QStringLiteral("taskWorkContent"))->setPlainText(QStringLiteral("运输"));
    auto *edit = form->findChild<QLineEdit *>(fieldName);
    return drive(edit, lineUnder(edit), form->findChild<QWidget *>(QStringLiteral("taskSaveButton")), typed,
                 [&] { return firstPost(t.backend, terminaltest::Prefix + QStringLiteral("/driver-tasks"), key); });
}

struct LogisticsTerminal : terminaltest::TerminalFixture<LogisticsTerminalPage> {
    // Opens the terminal page in the constructor, so the two functions below start from a page
    // that is already there.
    LogisticsTerminal() : TerminalFixture(1400) { open(QStringLiteral("dispatch01"), QStringLiteral("dev-password-9")); }
};

// The planned quantity of a new logistics order.
Outcome logisticsOrder(const QString &typed)
{
    LogisticsTerminal t;
    auto *create = t.find<QAbstractButton>(QStringLiteral("logisticsCreateButton"));
    if (!create) qFatal("no create button");
    create->click();
    detail::LogisticsOrderFormPage *form = nullptr;
    // The cast gives null while another page is on top, so the loop ends once the form itself is
    // the current page.
    if (!QTest::qWaitFor([&] { return (form = qobject_cast<detail::LogisticsOrderFormPage *>(t.navigator.currentPage())); }, kWait))
        qFatal("the order form did not open");
    auto *edit = form->findChild<QLineEdit *>(QStringLiteral("orderQuantity"));
    return drive(edit, lineUnder(edit), form->findChild<QWidget *>(QStringLiteral("orderSaveButton")), typed,
                 [&] { return firstPost(t.backend, terminaltest::Prefix + QStringLiteral("/logistics-orders"), "plannedQuantity"); });
}

// The quantity carried so far on the progress page of logistics order 801.
Outcome logisticsProgress(const QString &typed)
{
    LogisticsTerminal t;
    auto *card = t.find<OpsCard>(QStringLiteral("orderCard_801"));
    if (!card) qFatal("no order card");
    // Emits the signal directly in place of a click, so it does not matter where the card lies or
    // whether it is scrolled into view.
    Q_EMIT card->tapped();
    detail::LogisticsProgressPage *form = nullptr;
    if (!QTest::qWaitFor([&] { return (form = qobject_cast<detail::LogisticsProgressPage *>(t.navigator.currentPage())); }, kWait))
        qFatal("the progress page did not open");
    auto *edit = form->findChild<QLineEdit *>(QStringLiteral("progressQuantity"));
    return drive(edit, lineUnder(edit), form->findChild<QWidget *>(QStringLiteral("progressSaveButton")), typed,
                 [&] { return firstPost(t.backend, terminaltest::Prefix + QStringLiteral("/logistics-orders/801/action"), "actualQuantity"); });
}

// A figure of the snack allowance form: a month's amount of 5000, one item of 1 at 10.
Outcome snackField(const QString &fieldName, const std::function<Json(const Json &)> &pick, const QString &typed)
{
    struct Snack : WarehouseApproval {
        Snack() { signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3")); }
        QPointer<SnackAllowancePage> page;
    } f;
    // openLoaded() receives the page pointer to fill. It is a QPointer, so it turns null if the
    // page is destroyed and never dangles.
    f.openLoaded(new SnackAllowancePage(f.client.get(), f.session.get()), f.page);
    f.find<QLineEdit>(QStringLiteral("snackItemName"))->setText(QStringLiteral("饼干"));
    // The item needs a name and a price, whichever figure is tested, or the form would refuse for
    // another reason. When the price itself is under test, drive() clears this 10 before typing.
    f.find<QLineEdit>(QStringLiteral("snackItemUnitPrice"))->setText(QStringLiteral("10"));
    auto *edit = f.find<QLineEdit>(fieldName);
    const QString list = QStringLiteral("/api/v1/warehouse/snack-allowances");
    // Uses the general overload because a valid form does not post at once: the press opens a
    // check list, its confirm button is found by the last lambda, and the request follows that
    // click. A refused text shows its sentence and the list never opens.
    return drive(
        edit, typed, [&] { f.press(QStringLiteral("snackSubmit")); }, [&] { return sidereq::fieldError(edit); },
        [&]() -> std::optional<Json> {
            if (f.posts(list).isEmpty()) return std::nullopt;
            // `pick` gets the whole body because the figures lie at different depths: the amount
            // at the top, the quantity and price inside items[0].
            return pick(f.posts(list).first().json());
        },
        [&] { return f.find<QAbstractButton>(QStringLiteral("verificationConfirmButton")); });
}

// The HR page of the team lead, on its payroll tab.
struct HrPayroll : Flows {
    HrPayroll() { tab(QStringLiteral("3")); }
    // Opens the dialog behind the row `rowName` of the payroll card of `userId`.
    QWidget *openDialog(qint64 userId, const QString &rowName, const QString &dialogName)
    {
        // Like waitChild(), but with any finder, because the cards are found by worker and not by
        // object name alone.
        const auto waitFor = [](const std::function<QWidget *()> &found, const char *what) {
            QWidget *w = nullptr;
            if (!QTest::qWaitFor([&] { return (w = found()) != nullptr; }, kWait)) qFatal("%s", what);
            return w;
        };
        // Card, row and dialog appear one after another, each as the result of the click before
        // it, so each step waits for its own widget before the next click.
        QTest::mouseClick(waitFor([&] { return cardOf(QStringLiteral("hrPayrollCard"), "userId", userId); }, "no payroll card"),
                          Qt::LeftButton);
        QTest::mouseClick(waitFor([&] { return find(rowName); }, "no payroll row"), Qt::LeftButton);
        return waitFor([&] { return find(dialogName); }, "the dialog did not open");
    }
};

// A deduction from the pay of worker 45, with its reason.
Outcome wageAmount(const QString &typed)
{
    HrPayroll f;
    QWidget *dialog = f.openDialog(45, QStringLiteral("hrPayrollAdjustRow"), QStringLiteral("wageDialog"));
    // Gives the deduction its reason, so that an empty reason cannot cause the refusal.
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("wageReason"))->setPlainText(QStringLiteral("迟到"));
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("wageAmount"));
    // The amount is typed without a sign and the dialog turns it around: 50.25 typed is -50.25 at
    // the backend. A typed "-3" is refused.
    return drive(edit, dialog->findChild<QLabel *>(QStringLiteral("wageAmountError")),
                 dialog->findChild<QWidget *>(QStringLiteral("wageSubmit")), typed,
                 [&] { return firstPost(f.backend, QStringLiteral("/api/v1/field-operations/hr/payroll/adjustments"), "amount"); });
}

// The monthly fixed part of the salary plan of worker 49; the rates keep what is shown.
Outcome salaryFixed(const QString &typed)
{
    HrPayroll f;
    QWidget *dialog = f.openDialog(49, QStringLiteral("hrPayrollPlanRow"), QStringLiteral("salaryPlanDialog"));
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("salaryFixed"));
    // An emptied field is not refused here: the request must carry a fixed amount of 0, and no
    // sentence may appear.
    return drive(edit, dialog->findChild<QLabel *>(QStringLiteral("salaryFixedError")),
                 dialog->findChild<QWidget *>(QStringLiteral("salarySubmit")), typed,
                 [&] { return firstPost(f.backend, QStringLiteral("/api/v1/field-operations/hr/salary-plans"), "fixedAmount"); });
}

// A field of the first line of the buyer's cart, a draft of 1 liner 316, kept by the draft save.
Outcome cartLine(const char *fieldName, const char *key, const QString &typed)
{
    using namespace procurementtest;
    struct Env : PageEnv {
        Env()
        {
            c.addAccount(42, QStringLiteral("buyer01"), {QStringLiteral("procurement")},
                         {QStringLiteral("procurement.request.create")});
            signInAndShow(1000);
        }
    } e;
    // The draft is placed in the backend before the page is created, so the cart opens with one
    // line of quantity 1 and nothing has to be added by hand.
    e.p.setDraft(42, 2, QStringLiteral("NORMAL"), QString(), {Json{{"materialId", 316}, {"quantity", 1.0}}});
    auto *page = new ProcurementApplicationPage(e.c.client.get(), e.c.session.get(), std::nullopt, std::nullopt,
                                                e.navigator.pageParent());
    const auto shown = test::start(e.navigator.push(page));
    if (!QTest::qWaitFor([&] { return !page->isLoading(); }, kWait)) qFatal("the cart did not load");
    QWidget *card = page->lineCard(0);
    auto *edit = card->findChild<QLineEdit *>(QString::fromLatin1(fieldName));
    // lineQuantityField becomes lineQuantityError and linePriceField becomes linePriceError. Both
    // are searched inside the first card, because the names carry no index.
    const QString error = QString::fromLatin1(fieldName).replace(QStringLiteral("Field"), QStringLiteral("Error"));
    return drive(edit, card->findChild<QLabel *>(error), page->findChild<QWidget *>(QStringLiteral("procurementSaveButton")), typed,
                 [&]() -> std::optional<Json> {
                     const QList<TestRequest> saves = e.c.backend.requests("POST", QStringLiteral("/api/v1/procurement/draft/save"));
                     if (saves.isEmpty()) return std::nullopt;
                     const Json items = saves.first().json()["items"];
                     // A save without lines is reported as a string that equals no expected value,
                     // so the row fails with "no line" in its message and items[0] is not read
                     // from an empty array.
                     if (items.empty()) return Json("no line");
                     // A price left out of the line and a price sent as null both come back as
                     // null, so either form satisfies the "empty" row of the expected price.
                     return items[0].contains(key) ? items[0][key] : Json();
                 });
}

// The quantity of the one line of a new outbound order of a reagent of area 1.
Outcome warehouseOrderQuantity(const QString &typed)
{
    using namespace warehousetest;
    WarehouseFixture f;
    f.signInAs(QStringLiteral("store01"));
    auto *form = new WarehouseOrderFormPage(f.client.get(), QStringLiteral("OUTBOUND"), std::nullopt, {}, {}, std::nullopt);
    f.show(form);
    // Checks for the material box as well as for the end of loading, since the box is needed right
    // after.
    if (!QTest::qWaitFor([&] { return !form->isLoading() && !f.findAll<QComboBox>(QStringLiteral("warehouseLineMaterial")).isEmpty(); }, kWait))
        qFatal("the order form did not load");
    qint64 material = 0;
    // There is no break, so the last material of site 1 wins; any of them will do. If there is
    // none, the 0 stays and the search below has to find it or stop the run.
    for (const Json &m : f.assets.data().materials(1))
        if (m["siteId"] == 1) material = m["id"].get<qint64>();
    QComboBox *box = f.findAll<QComboBox>(QStringLiteral("warehouseLineMaterial")).first();
    const int index = box->findData(material);
    // findData() gives -1 when the box does not offer the material.
    if (index < 0) qFatal("no reagent to choose");
    box->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user. It is emitted by hand so that the form reacts as it would to a real choice; the
    // quantity field is awaited after it.
    Q_EMIT box->activated(index);
    QLineEdit *edit = nullptr;
    if (!QTest::qWaitFor([&] { return (edit = f.find<QLineEdit>(QStringLiteral("warehouseLineQuantity"))) != nullptr; }, kWait))
        qFatal("no quantity field");
    const QString path = QStringLiteral("/api/v1/warehouse/orders");
    return drive(
        edit, typed, [&] { f.click(QStringLiteral("warehouseFormSubmit")); },
        [&]() -> QString {
            // Looked up anew on each poll, so it may be missing at first, appear with the refusal
            // or vanish with the form.
            auto *line = f.find<Text>(QStringLiteral("warehouseLineQuantityError"));
            return line && line->isVisible() ? line->source() : QString();
        },
        [&]() -> std::optional<Json> {
            // Unlike most forms here, this one posts after its check list is confirmed, so no
            // value comes back until the last lambda's button has been clicked.
            const std::optional<Json> items = firstPost(f.backend, path, "items");
            if (!items) return std::nullopt;
            return (*items)[0]["quantity"];
        },
        [&] { return f.navigator.window()->findChild<QAbstractButton *>(QStringLiteral("verificationConfirmButton")); });
}

// The output cell of the first raw row of the crushing workshop's sheet, in the cell editor.
Outcome sheetCell(const QString &typed)
{
    struct Sheet : DataCenterFixture {
        Sheet()
        {
            useChinese();
            addDataCenterAccount(79, QStringLiteral("dc03"), QStringLiteral("统计员"), {QStringLiteral("plant.data.view")},
                                 {{1, QStringLiteral("一号选厂")}});
            signIn(QStringLiteral("dc03"));
            controller = std::make_unique<DataCenterController>(client.get(), session.get());
            // Set before the pane is created, so the pane shows the sheet body that is awaited
            // below.
            controller->setMode(DataCenterDisplayMode::excel);
        }
        // The pane holds a plain pointer to the controller, so it is destroyed here before any
        // member goes.
        ~Sheet() { pane.reset(); }
        std::unique_ptr<DataCenterController> controller;
        std::unique_ptr<DesktopDataCenterWorkspace> pane;
    } f;
    f.pane = std::make_unique<DesktopDataCenterWorkspace>(f.client.get(), f.session.get(), f.controller.get());
    f.pane->resize(1200, 800);
    f.pane->show();
    detail::ExcelWorkspace *excel = nullptr;
    // Waits for the data and for the widget that shows it, and keeps the widget found in `excel`.
    if (!QTest::qWaitFor([&] {
            return f.controller->workspace && !f.controller->loading &&
                   (excel = f.pane->findChild<detail::ExcelWorkspace *>(QStringLiteral("dataCenterExcelBody")));
        }, kWait))
        qFatal("the sheet did not load");
    // Open the tree down to a raw row.
    int row = -1;
    // Each pass scans the visible rows for a raw one. If there is none, it opens the deepest
    // closed row and scans again, so the search goes down a single branch, level by level. The
    // limit of 10 passes ends the loop if the tree never reaches a raw row, and the check further
    // down reports it.
    for (int guard = 0; guard < 10 && row < 0; ++guard) {
        const detail::DataCenterGridModel *m = excel->model();
        // Starts as null on each pass, so no row pointer from before a drill is used after the
        // model has changed. Among closed rows of equal depth the first one is kept, because a
        // later row must be strictly deeper to replace it.
        const DataCenterPeriodRow *closed = nullptr;
        for (int r = 0; r < m->rowCount() && row < 0; ++r) {
            const DataCenterPeriodRow *period = m->periodRow(r);
            if (!period) continue;
            if (period->rowType() == QLatin1String("RAW")) row = r;
            else if (period->expandable() && !m->isExpanded(period->key()) && (!closed || period->depth() > closed->depth()))
                closed = period;
        }
        // Awaited, so that the next pass already sees the rows that were opened.
        if (row < 0 && closed) test::awaitTask(f.controller->drillTo(*closed));
    }
    int column = -1;
    const QList<DataCenterField> sheetFields = f.controller->workspace->masterSheet()->fields();
    // The grid has one column ahead of the fields, so field 0 stands in column 1 and field i in
    // column i + 1.
    for (int i = 0; i < sheetFields.size(); ++i)
        if (sheetFields.at(i).id() == TestBackendDataCenter::output) column = i + 1;
    if (row < 0 || column < 0) qFatal("no output cell of a raw row");
    QTableView *grid = excel->grid();
    const QModelIndex index = grid->model()->index(row, column);
    // Needed before visualRect(), which gives a usable place to click only for a cell inside the
    // viewport.
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    QLineEdit *edit = nullptr;
    if (!QTest::qWaitFor([&] { return (edit = f.pane->findChild<QLineEdit *>(QStringLiteral("dataCenterCellEditor"))); }, kWait))
        qFatal("the cell editor did not open");
    // Table and sheet both belong to the crushing workshop's scope, so a save that went to another
    // sheet would not be found and the row would fail.
    const QString path = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/cells")
                             .arg(TestBackendDataCenter::tableIdOf(TestBackendDataCenter::crushingScope))
                             .arg(TestBackendDataCenter::sheetIdOf(TestBackendDataCenter::crushingScope));
    return drive(edit, f.pane->findChild<QLabel *>(QStringLiteral("dataCenterCellError")),
                 f.pane->findChild<QWidget *>(QStringLiteral("dataCenterCellSave")), typed,
                 [&] { return firstPost(f.backend, path, "value"); });
}

QList<Field> fields()
{
    // One above 100,000,000,000, for fields whose bound does not come from their fixture.
    const QString over = QStringLiteral("100000000001");
    // The entries are filled by position, in the order of Field's members, so a member added there
    // must go to the end or be added to each entry here. The order of the entries is free: typed()
    // finds a field by its index in this same list.
    return {
        {QStringLiteral("equipment hours"), false, over, QStringLiteral("7.25"), 7.25, std::nullopt, true,
         [](const QString &t) { return equipmentHours(QStringLiteral("operatingHoursValue"), "operatingHours", t); }},
        // Both hours fields empty is the hours row's case, said under the hours.
        {QStringLiteral("equipment hours reading"), false, over, QStringLiteral("1200.5"), 1200.5, std::nullopt, false,
         [](const QString &t) { return equipmentHours(QStringLiteral("operatingHoursReading"), "cumulativeHours", t); }},
        {QStringLiteral("annual target page, yearly"), true, QStringLiteral("100,000,000,001"), QStringLiteral("1,200,000.5"),
         1200000.5, std::nullopt, true, annualPageYearly},
        {QStringLiteral("target plan dialog, yearly"), true, QStringLiteral("100,000,000,001"), QStringLiteral("1,200,000.5"),
         1200000.5, Json(nullptr), true, planSectionYearly},
        {QStringLiteral("purchase quantity"), false, QStringLiteral("4.01"), QStringLiteral("3.125"), 3.125, std::nullopt, true,
         [](const QString &t) { return purchaseInfo(QStringLiteral("purchaseQuantity_0"), "actualQuantity", t); }},
        {QStringLiteral("purchase price"), false, over, QStringLiteral("12.3456"), 12.3456, std::nullopt, true,
         [](const QString &t) { return purchaseInfo(QStringLiteral("purchasePrice_0"), "actualUnitPrice", t); }},
        {QStringLiteral("annual target page, period"), true, QStringLiteral("100,000,000,001"), QStringLiteral("12,500.25"),
         12500.25, std::nullopt, true, annualPagePeriod},
        {QStringLiteral("target plan dialog, period"), true, QStringLiteral("100,000,000,001"), QStringLiteral("12,500.25"),
         12500.25, Json(nullptr), true, planSectionPeriod},
        // Collected figures may be below 0; an empty field that is not required sends "".
        {QStringLiteral("data center collection entry"), true, QStringLiteral("100000000000.5"), QStringLiteral("1,250.5"),
         1250.5, Json(""), true, dataCenterEntry, true},
        {QStringLiteral("collection fill"), true, QStringLiteral("100000000000.5"), QStringLiteral("1,250.5"), 1250.5,
         Json(""), true, collectionFill, true},
        {QStringLiteral("warehouse partial approval"), false, QStringLiteral("10.5"), QStringLiteral("7.125"), 7.125,
         std::nullopt, true, warehousePartial},
        {QStringLiteral("procurement partial approval"), false, QStringLiteral("4.0001"), QStringLiteral("2.5"), 2.5,
         std::nullopt, true, hallPartial},
        {QStringLiteral("driver task trips"), false, over, QStringLiteral("12"), 12, std::nullopt, true,
         [](const QString &t) { return driverTask(QStringLiteral("taskTrips"), "plannedTrips", t); }},
        {QStringLiteral("driver task price"), false, over, QStringLiteral("92.5"), 92.5, std::nullopt, true,
         [](const QString &t) { return driverTask(QStringLiteral("taskPrice"), "unitPrice", t); }},
        {QStringLiteral("logistics order quantity"), false, over, QStringLiteral("950.5"), 950.5, std::nullopt, true,
         logisticsOrder},
        {QStringLiteral("logistics progress quantity"), false, over, QStringLiteral("350.25"), 350.25, std::nullopt, true,
         logisticsProgress},
        {QStringLiteral("snack allowance amount"), false, over, QStringLiteral("300.5"), 300.5, std::nullopt, true,
         [](const QString &t) { return snackField(QStringLiteral("snackAmount"), [](const Json &b) { return b["allowanceAmount"]; }, t); }},
        {QStringLiteral("snack item quantity"), false, over, QStringLiteral("2.5"), 2.5, std::nullopt, true,
         [](const QString &t) { return snackField(QStringLiteral("snackItemQuantity"), [](const Json &b) { return b["items"][0]["quantity"]; }, t); }},
        {QStringLiteral("snack item price"), false, over, QStringLiteral("12.25"), 12.25, std::nullopt, true,
         [](const QString &t) { return snackField(QStringLiteral("snackItemUnitPrice"), [](const Json &b) { return b["items"][0]["unitPrice"]; }, t); }},
        // A deduction goes out below 0.
        {QStringLiteral("pay deduction"), false, over, QStringLiteral("50.25"), -50.25, std::nullopt, true, wageAmount},
        // An emptied part of a salary plan is 0.
        {QStringLiteral("salary plan fixed part"), false, over, QStringLiteral("800.5"), 800.5, Json(0.0), true, salaryFixed},
        // A sheet cell keeps the text typed; an empty one clears the cell.
        {QStringLiteral("data center sheet cell"), true, QStringLiteral("100000000000.5"), QStringLiteral("1,250.5"), 1250.5,
         Json(""), true, sheetCell, true, true},
        {QStringLiteral("warehouse order quantity"), false, over, QStringLiteral("2.75"), 2.75, std::nullopt, true,
         warehouseOrderQuantity},
        {QStringLiteral("cart quantity"), false, over, QStringLiteral("3.125"), 3.125, std::nullopt, true,
         [](const QString &t) { return cartLine("lineQuantityField", "quantity", t); }},
        // An empty expected price is no price.
        {QStringLiteral("cart expected price"), false, over, QStringLiteral("12.5"), 12.5, Json(nullptr), true,
         [](const QString &t) { return cartLine("linePriceField", "expectedUnitPrice", t); }},
    };
}

} // namespace

class TestTypedNumbers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row. Both values are static and shared by the whole
    // program, so they are set before any page is created.
    void init()
    {
        // Ten minutes, so a snack bar does not disappear on its own timer while a row is still
        // running.
        SnackBar::defaultDurationMs = 600000;
        // Without an animation, dialogs do not spend time fading while the row types and clicks.
        ModalBarrier::animationMs = 0;
    }

    void typed_data()
    {
        // The rows carry an index and not the Field itself, which holds a std::function and is not
        // a type that Qt Test can store in a column without registration.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sentence"); // the sentence expected, "any" for some sentence, "" when sent
        const QList<Field> all = fields();
        for (int i = 0; i < all.size(); ++i) {
            const Field &f = all[i];
            // Streams the values in the order of the columns above. The label joins field and
            // case, which makes it possible to run a single row by its name.
            const auto row = [&](const char *label, const QString &typed, const QString &sentence) {
                QTest::addRow("%s: %s", qPrintable(f.name), label) << i << typed << sentence;
            };
            // Used for the four comma rows. A field that reads thousands separators must explain
            // the comma precisely; for the others any sentence is accepted.
            const QString comma = f.grouped ? kComma : QStringLiteral("any");
            // Dropping the comma would send 25, and reading it as a decimal sign would send 2.5.
            // Neither guess is allowed.
            row("decimal comma", QStringLiteral("2,5"), comma);
            // The group has three digits, so a check of group length alone would let it pass as
            // 125, although the user may have meant 0.125.
            row("leading zero group", QStringLiteral("0,125"), comma);
            row("zero comma two", QStringLiteral("0,2"), comma);
            // A group of two digits: removing the comma would give 1234, a hundred times 12.34.
            row("two-digit group", QStringLiteral("12,34"), comma);
            // Common number parsers read this as 1000, so a field that merely asks whether the
            // text converts would send it.
            row("exponent", QStringLiteral("1e3"), QStringLiteral("any"));
            row("negative", QStringLiteral("-3"), f.negativeSends ? QString() : QStringLiteral("any"));
            // Some parsers read this as 16, others stop at the x and return 0.
            row("hexadecimal", QStringLiteral("0x10"), QStringLiteral("any"));
            // The character between the digits is U+066B, not a point or a comma. Dropping it
            // while typing would leave 55, which the check of the shown text also catches.
            row("Arabic decimal separator", QStringLiteral("5٫5"), QStringLiteral("any"));
            // Unicode counts these as decimal digits, so a test such as QChar::isDigit() accepts
            // them. The field must show them as typed and still refuse them.
            row("full-width digits", QStringLiteral("１２"), QStringLiteral("any"));
            // Five decimals. Four are allowed where a price is typed, as 12.3456 shows, and
            // rounding the fifth away would send a number that was not typed.
            row("too many decimals", QStringLiteral("1.23456"), QStringLiteral("any"));
            row("over the bound", f.overBound, QStringLiteral("any"));
            // An empty expected sentence marks a row that is sent, so a field with `emptySends`
            // set expects a request here and the others a refusal.
            if (f.emptyRow) row("empty", QString(), f.emptySends ? QString() : QStringLiteral("any"));
            row("valid", f.valid, QString());
        }
    }
    void typed()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, sentence);
        // Builds the list again and takes the entry by index, which matches typed_data() because
        // fields() returns the same order on each call.
        const Field f = fields().at(field);
        const Outcome o = f.run(typed);
        // Checked for refused and accepted texts alike, and first, since a field that swallowed a
        // key would make the rest of the row test some other text.
        QCOMPARE(o.shownText, typed); // no key dropped or replaced
        if (!sentence.isEmpty()) {
            // Showing a sentence is not enough: a form that complains and posts anyway fails here.
            QVERIFY2(!o.sent, "a refused text was sent");
            QVERIFY(!o.sentence.isEmpty());
            if (sentence != QLatin1String("any")) QCOMPARE(o.sentence, sentence);
            return;
        }
        // An accepted text must leave no sentence behind, so a warning shown beside a successful
        // request also fails.
        QCOMPARE(o.sentence, QString());
        QVERIFY2(o.sent.has_value(), "nothing was sent");
        // The branches go from special to general. Dereferencing `emptySends` holds because an
        // empty row gets here only if that is set. Text fields come before "-3", so the sheet cell
        // is compared with the string "-3" and not with the number. What remains must be a JSON
        // number, not a string, equal to `validValue`.
        if (typed.isEmpty()) QVERIFY2(*o.sent == *f.emptySends, o.sent->dump().c_str());
        else if (f.sendsText) QVERIFY2(*o.sent == Json(typed.toStdString()), o.sent->dump().c_str());
        else if (typed == QLatin1String("-3")) QVERIFY2(*o.sent == Json(-3), o.sent->dump().c_str());
        else QVERIFY2(o.sent->is_number() && o.sent->get<double>() == f.validValue, o.sent->dump().c_str()); // exactly
    }
};

// Supplies main() with a QApplication and runs the rows. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(TestTypedNumbers)
#include "tst_typed_numbers.moc"
