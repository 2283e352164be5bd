// The equipment edit form against the test backend: selections, the update body, closing by
// outcome and a category added from the form.
#include "equipment_test_fixture.h"

#include "features/equipment/equipment_detail_page.h"
#include "features/equipment/equipment_form_page.h"
#include "features/equipment/master_data_dialog.h"
#include "support/await_task.h"
#include "support/test_backend_locations.h"
#include "widgets/pickers/business_location_picker.h"
#include "widgets/labelled_button.h"
#include "widgets/segmented_button.h"
#include "l10n/ui/text.h"
#include "l10n/template_text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::equipmenttest;

namespace {

constexpr qint64 kPump = 1009;

// Lists the top-level keys in the order the body iterates them. The tests compare whole lists, so
// a missing, extra or moved key fails. This relies on Json keeping insertion order: a map sorted
// by key would put archiveRemark ahead of siteId.
QStringList keysOf(const Json &body)
{
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

// Imitates a user's choice. QComboBox emits activated() only when the user picks an entry, so
// setCurrentIndex() alone would not reach code connected to that signal. With a null box QVERIFY
// leaves only this helper, and the calling test runs on.
void choose(QComboBox *box, int index)
{
    QVERIFY(box);
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

} // namespace

// Tests that show the form build their own Form, so backend data, sign-in and injected faults do
// not carry over. The usual path is record() to read the pump, an optional change to that copy,
// open() to show it, edits to widgets found by object name, then save() and a wait for the message
// or the result.
class TestEquipmentForm : public QObject {
    Q_OBJECT

    struct Form {
        // Declared ahead of locations, which is constructed from f.backend and f.auth: members are
        // built in this order and destroyed in reverse.
        EquipmentFixture f;
        TestBackendLocations locations{f.backend, f.auth};
        EquipmentFormPage *page = nullptr;
        // The task returned by the push in open(). It becomes ready when the form closes, so
        // isReady() also tells whether the page is still open. Tests move it into awaitTask() and
        // must not read it again afterwards.
        QCoro::Task<QVariant> result;
        Form() { f.signIn(QStringLiteral("eq-all")); }
        // Blocks until the answer is there. Each call gives a separate copy, so a test can blank
        // fields in one and take the expected values from another.
        EquipmentDetail record(qint64 id)
        {
            return EquipmentDetail::fromJson(test::awaitTask(f.client->getJson(QStringLiteral("/api/v1/equipment/%1").arg(id))));
        }
        // Shows the form for the record exactly as passed in and returns once it is ready for
        // input. The nodes are set before the page exists, so the picker's first load finds them.
        // Failed waits use qFatal, which ends the whole run; QVERIFY would only leave this helper
        // and let the test go on with a half-loaded form.
        void open(const EquipmentDetail &equipment)
        {
            // The formal locations of the equipment's place, fixed and mobile.
            const qint64 place = equipment.currentLocation ? equipment.currentLocation->id : 111;
            // The number of nodes per capability matters. Two for equipment leave the picker no
            // single candidate, while the only one for mobileMachinery is taken without a click;
            // selectionsByNameAndClearing() depends on both. The first node has the id of the
            // record's own place, so that place is among those offered.
            locations.setNodes(Json::array({TestBackendLocations::node(place, 1, QStringLiteral("一号泵房"), QStringLiteral("一号选矿厂 / 一号泵房"), {QStringLiteral("equipment")}),
                                            TestBackendLocations::node(990, 1, QStringLiteral("尾矿库"), QStringLiteral("一号选矿厂 / 尾矿库"), {QStringLiteral("equipment")}),
                                            TestBackendLocations::node(991, 1, QStringLiteral("采场平台"), QStringLiteral("一号选矿厂 / 采场"), {QStringLiteral("mobileMachinery")})}));
            f.navigator.setFirstPage(new QWidget);
            page = new EquipmentFormPage(f.client.get(), f.session.get(), equipment);
            result = f.navigator.push(page);
            f.navigator.show();
            if (!QTest::qWaitFor([this] { return !page->isLoading(); }, Wait)) qFatal("the options did not load");
            auto *picker = f.find<BusinessLocationPicker>(QStringLiteral("formBusinessLocation"));
            if (!picker || !QTest::qWaitFor([picker] { return !picker->isLoading(); }, Wait)) qFatal("the locations did not load");
        }
        void save() { f.find<QPushButton>(QStringLiteral("formSave"))->click(); }
    };

private Q_SLOTS:
    // Runs before each test function. Ten minutes keep a message from expiring before the test
    // reads it.
    void init() { SnackBar::defaultDurationMs = 600000; }

    void findByName()
    {
        // Two options share a name and a third only begins with it. The match is on the full text
        // and the first hit wins: 泵 gives 1, and 泵 with a trailing blank gives nothing, so the
        // lookup does not trim.
        const QList<EquipmentMasterOption> options{{1, "A", QStringLiteral("泵"), false}, {2, "B", QStringLiteral("泵"), false},
                                                   {3, "C", QStringLiteral("泵类"), false}};
        QCOMPARE(findIdByName(options, QStringLiteral("泵")), std::optional<qint64>(1));
        QCOMPARE(findIdByName(options, QStringLiteral("泵 ")), std::nullopt);
        EquipmentLocationOption a;
        a.id = 7;
        a.name = QStringLiteral("一号泵房");
        a.workshopId = 11;
        EquipmentLocationOption b = a;
        b.id = 8;
        b.workshopId = 12;
        // Ids 7 and 8 share the name, so the workshop decides, and 12 leads to 8. Without a name
        // or a workshop the answer is empty, not the first match.
        QCOMPARE(findLocationIdByName({a, b}, QStringLiteral("一号泵房"), 12), std::optional<qint64>(8));
        QCOMPARE(findLocationIdByName({a, b}, std::nullopt, 12), std::nullopt);
        QCOMPARE(findLocationIdByName({a, b}, QStringLiteral("一号泵房"), std::nullopt), std::nullopt);
    }

    void masterDataDialogChecks()
    {
        MasterDataDialog dialog(MasterDataKind::Category);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("masterDataName"));
        auto *code = dialog.findChild<QLineEdit *>(QStringLiteral("masterDataCode"));
        auto *add = dialog.findChild<QPushButton *>(QStringLiteral("masterDataAdd"));
        QVERIFY(name && code && add);
        dialog.show();
        // A hyphen, thirteen characters and an empty code. The name stays empty through the loop,
        // so after the last click both error labels are due.
        for (const char *bad : {"AB-1", "ABCDEF1234567", ""}) {
            code->setText(QString::fromLatin1(bad));
            add->click();
            QVERIFY(dialog.isVisible());
        }
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("masterDataCodeError"))->isVisible(), true);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("masterDataNameError"))->isVisible(), true);
        name->setText(QStringLiteral(" 渣浆泵 "));
        code->setText(QStringLiteral("zjb01"));
        add->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.draft().code, QStringLiteral("ZJB01"));
        QCOMPARE(dialog.draft().name, QStringLiteral("渣浆泵"));
    }

    // Selections from the record's ids; the body in order with empty texts sent; the saved
    // record goes back to the opener.
    void saveSendsTheWholeBody()
    {
        Form form;
        const EquipmentDetail pump = form.record(kPump);
        // The record must bring its ids, or the selections below would not show the choice by id;
        // siteId is also dereferenced for the expected target.
        QVERIFY(pump.equipmentCategoryId && pump.workshopId && pump.usageLocationId && pump.siteId);
        form.open(pump);
        QCOMPARE(form.page->categoryId(), pump.equipmentCategoryId);
        QCOMPARE(form.page->workshopId(), pump.workshopId);
        QCOMPARE(form.page->usageLocationId(), pump.usageLocationId);
        QCOMPARE(form.f.backend.requests("GET", QStringLiteral("/api/v1/equipment/archive-options")).first().target,
                 QStringLiteral("/api/v1/equipment/archive-options?siteId=%1").arg(*pump.siteId));
        // A cleared field has to be sent as an empty text; left out of the body, it would look
        // like an untouched one.
        form.f.find<QLineEdit>(QStringLiteral("formModel"))->clear();
        form.f.find<QLineEdit>(QStringLiteral("formName"))->setText(QStringLiteral("  1号渣浆泵（新） "));
        form.save();
        QTRY_VERIFY_WITH_TIMEOUT(form.result.isReady(), Wait);
        const QVariant result = test::awaitTask(std::move(form.result));
        QVERIFY(result.canConvert<EquipmentDetail>());
        QCOMPARE(result.value<EquipmentDetail>().name, QStringLiteral("1号渣浆泵（新）"));
        QCOMPARE(form.f.snack(), QStringLiteral("档案已更新，档案编号保持不变"));
        const QList<TestRequest> posts = form.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/1009/update"));
        QCOMPARE(posts.size(), 1);
        const Json body = posts.first().json();
        QCOMPARE(keysOf(body), (QStringList{"siteId", "name", "equipmentCategoryId", "workshopId", "usageLocationId", "locationId",
                                            "mobilityType", "model", "manufacturer", "technicalParameters", "lubricantRequirements",
                                            "maintenanceCycle", "installationPosition", "manualUrl", "operationVideoUrl",
                                            "archiveRemark", "status", "archiveType"}));
        QCOMPARE(body["model"], Json(""));
        QCOMPARE(body["manualUrl"], Json(""));
        QCOMPARE(body["name"], Json("1号渣浆泵（新）"));
        QCOMPARE(body["locationId"], Json(pump.currentLocation->id));
        QVERIFY(!body.contains("code"));
    }

    void selectionsByNameAndClearing()
    {
        Form form;
        EquipmentDetail pump = form.record(kPump);
        // Without ids the form has only the record's names to go by. A second copy, read below,
        // still has the ids to compare with.
        pump.equipmentCategoryId.reset();
        pump.workshopId.reset();
        pump.usageLocationId.reset();
        form.open(pump);
        QVERIFY(form.page->categoryId());
        QVERIFY(form.page->workshopId());
        QVERIFY(form.page->usageLocationId());
        const EquipmentDetail original = form.record(kPump);
        QCOMPARE(form.page->categoryId(), original.equipmentCategoryId);
        QCOMPARE(form.page->workshopId(), original.workshopId);
        QCOMPARE(form.page->usageLocationId(), original.usageLocationId);

        // Another workshop empties the usage location.
        auto *workshop = form.f.find<QComboBox>(QStringLiteral("formWorkshop"));
        // A second entry is needed, since the next line takes index 1 when 0 is current and 0
        // otherwise.
        QVERIFY(workshop && workshop->count() > 1);
        const int other = workshop->currentIndex() == 0 ? 1 : 0;
        choose(workshop, other);
        QVERIFY(!form.page->usageLocationId());
        QCOMPARE(form.f.find<QComboBox>(QStringLiteral("formUsageLocation"))->currentIndex(), -1);

        // Another mobility empties the business location; the save is refused for it.
        choose(form.f.find<QComboBox>(QStringLiteral("formUsageLocation")), 0);
        // The usage location is filled again, so that it cannot be the reason for the refusal
        // below.
        QVERIFY(form.page->usageLocationId());
        QVERIFY(form.page->locationId());
        auto *mobility = form.f.find<SegmentedButton>(QStringLiteral("formMobility"));
        QVERIFY(mobility);
        mobility->segment(QStringLiteral("MOBILE"))->click();
        QCOMPARE(form.page->mobilityType(), QStringLiteral("MOBILE"));
        auto *picker = form.f.find<BusinessLocationPicker>(QStringLiteral("formBusinessLocation"));
        QVERIFY(picker);
        QCOMPARE(picker->capability(), QStringLiteral("mobileMachinery"));
        // The only mobile location is chosen by the picker itself.
        QTRY_COMPARE_WITH_TIMEOUT(form.page->locationId(), std::optional<qint64>(991), Wait);
        mobility->segment(QStringLiteral("FIXED"))->click();
        // Back on FIXED the picker loads again, now with two candidates, 990 and the pump's own
        // place. It chooses neither, and 991 must not linger from the mobile choice. Checking
        // before the load ends could miss a late automatic choice.
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isLoading(), Wait);
        QVERIFY(!form.page->locationId());
        form.save();
        QTRY_COMPARE_WITH_TIMEOUT(form.f.snack(), QStringLiteral("请选择设备所在的正式地点 / 区域"), Wait);
        QCOMPARE(form.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/1009/update")).size(), 0);
    }

    void nameRequiredAndSiteFallback()
    {
        Form form;
        EquipmentDetail part = form.record(kPump);
        part.archiveType = QStringLiteral("SPARE_PART");
        part.siteId.reset();
        form.open(part);
        // No site on the record: the first data area of the snapshot, else the user's site.
        QCOMPARE(form.page->siteId(), form.f.session->dataAreas().isEmpty() ? form.f.session->user()->siteId
                                                                            : form.f.session->dataAreas().first().siteId);
        form.f.find<QLineEdit>(QStringLiteral("formName"))->setText(QStringLiteral("   "));
        form.save();
        auto *error = form.f.find<QLabel>(QStringLiteral("formNameError"));
        QVERIFY(error);
        // isVisibleTo() asks whether the label would show within the page, whatever the state of
        // the window around it.
        QVERIFY(error->isVisibleTo(form.page));
        QCOMPARE(TemplateText::plain(static_cast<Text *>(error)->source()), QStringLiteral("请填写备件专业名称"));
        QCOMPARE(form.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/1009/update")).size(), 0);
    }

    void refusalKeepsInputAndOfflineClosesWithoutResult()
    {
        Form form;
        form.open(form.record(kPump));
        form.f.find<QLineEdit>(QStringLiteral("formModel"))->setText(QStringLiteral("ZJ-250"));
        form.f.backend.injectFault(QStringLiteral("/api/v1/equipment/1009/update"),
                                   TestFault::status(409, Json{{"message", "档案已被他人修改"}}));
        form.save();
        QTRY_COMPARE_WITH_TIMEOUT(form.f.snack(), QStringLiteral("档案已被他人修改"), Wait);
        // A refusal must leave the form ready for another try: saving has ended, the input stands,
        // the button works and the task is still pending.
        QVERIFY(!form.page->isSaving());
        QCOMPARE(form.f.find<QLineEdit>(QStringLiteral("formModel"))->text(), QStringLiteral("ZJ-250"));
        QVERIFY(form.f.find<QPushButton>(QStringLiteral("formSave"))->isEnabled());
        QVERIFY(!form.result.isReady());

        // The same form is saved again with no backend to reach. The write is queued and the page
        // closes, but there is no saved record to hand over, so the opener gets an invalid
        // QVariant.
        form.f.backend.stop();
        form.save();
        QTRY_VERIFY_WITH_TIMEOUT(form.result.isReady(), Wait);
        QVERIFY(!test::awaitTask(std::move(form.result)).isValid());
        QCOMPARE(form.f.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        QVERIFY(form.f.backend.resume());
    }

    void newCategoryIsChosen()
    {
        Form form;
        form.open(form.record(kPump));
        auto *add = form.f.find<QToolButton>(QStringLiteral("formAddCategory"));
        QVERIFY(add);
        add->click();
        MasterDataDialog *dialog = nullptr;
        // The dialog appears some time after the click, so the macro repeats the lookup. Assigning
        // inside the condition leaves the pointer from the successful try in dialog.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = form.f.find<MasterDataDialog>(QStringLiteral("masterDataDialog"))) != nullptr, Wait);
        dialog->findChild<QLineEdit *>(QStringLiteral("masterDataName"))->setText(QStringLiteral("隔膜泵"));
        dialog->findChild<QLineEdit *>(QStringLiteral("masterDataCode"))->setText(QStringLiteral("gmb"));
        dialog->findChild<QPushButton *>(QStringLiteral("masterDataAdd"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(form.f.snack(), QStringLiteral("设备类别已添加并自动选中"), Wait);
        const TestRequest post = form.f.backend.requests("POST", QStringLiteral("/api/v1/equipment/archive-options/categories")).first();
        QCOMPARE(keysOf(post.json()), (QStringList{"siteId", "code", "name"}));
        QCOMPARE(post.json()["code"], Json("GMB"));
        QVERIFY(form.page->categoryId());
        QCOMPARE(form.f.find<QComboBox>(QStringLiteral("formCategory"))->currentText(), QStringLiteral("隔膜泵（GMB）"));

        // Without the right there is no add button.
        Form viewer;
        // This account may edit archives but has no other right. Form has already signed in as
        // eq-all; the second sign-in replaces that before the page is built.
        viewer.f.addAccount(610, QStringLiteral("eq-editor"), {QStringLiteral("EQUIPMENT")}, {QStringLiteral("equipment.archive.edit")});
        viewer.f.signIn(QStringLiteral("eq-editor"));
        viewer.open(viewer.record(kPump));
        QVERIFY(!viewer.f.find<QToolButton>(QStringLiteral("formAddCategory")));
    }

    // The detail shows the saved record when the form closes with it.
    void detailTakesTheSavedRecord()
    {
        // Form only lends its fixture and locations here. open() is not called, so page and result
        // stay unset and the edit button opens the form.
        Form form;
        auto *detail = new EquipmentDetailPage(kPump, form.f.session.get(), form.f.client.get());
        form.f.navigator.setFirstPage(detail);
        form.f.navigator.show();
        QTRY_VERIFY_WITH_TIMEOUT(detail->detail().has_value() && !detail->isOverviewLoading(), Wait);
        // Set before the edit button is clicked, since the picker loads with the form. The node
        // has the id of the record's current place, so the form can be saved without choosing one.
        form.locations.setNodes(Json::array({TestBackendLocations::node(detail->detail()->currentLocation->id, 1, QStringLiteral("一号泵房"), QStringLiteral("一号泵房"), {QStringLiteral("equipment")})}));
        form.f.find<QToolButton>(QStringLiteral("equipmentEdit"))->click();
        EquipmentFormPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = qobject_cast<EquipmentFormPage *>(form.f.navigator.currentPage())) != nullptr, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        auto *picker = form.f.find<BusinessLocationPicker>(QStringLiteral("formBusinessLocation"));
        QTRY_VERIFY_WITH_TIMEOUT(picker && !picker->isLoading(), Wait);
        form.f.find<QLineEdit>(QStringLiteral("formManufacturer"))->setText(QStringLiteral("石家庄工业泵厂"));
        form.f.find<QPushButton>(QStringLiteral("formSave"))->click();
        // Depth 1 means that the form has left the stack. The detail may take the record slightly
        // later, hence a second wait.
        QTRY_COMPARE_WITH_TIMEOUT(form.f.navigator.depth(), 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(detail->detail()->manufacturer, std::optional<QString>(QStringLiteral("石家庄工业泵厂")), Wait);
    }
};

QTEST_MAIN(TestEquipmentForm)
#include "tst_equipment_form.moc"
