// The new archive request page and its category dialog, against the test backend.
#include "core/api/api_exception.h"
#include "features/procurement/new_material_request_page.h"
#include "procurement_test_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_backend_procurement.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::procurementtest;

namespace {

// Drives the archive request page through its public calls and its named child widgets, then
// checks the form, the snack bar and the requests the backend received. Each page test builds its
// own Env, which signs in and shows a navigator, and open() returns only once the page has loaded.
// Changes to the backend's data therefore go between the two, while the offline tests stop the
// backend after open(). The alias, search and category code rules are also tested directly,
// without a page.
const QString Requests = QStringLiteral("/api/v1/procurement/material-requests");

// The client, backend and navigator are base members, so they exist before this constructor's body
// adds the account.
struct Env : PageEnv {
    // By default the account has no permissions and no data areas; tests pass in just the rights
    // or areas they are about.
    explicit Env(const QStringList &permissions = {}, QList<QPair<qint64, QString>> areas = {})
    {
        TestAccount a;
        a.id = 42;
        // Must match the name signInAndShow signs in with.
        a.employeeNo = QStringLiteral("buyer01");
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("测试采购");
        a.modules = {QStringLiteral("procurement")};
        a.permissions = permissions;
        a.dataScopes = {QStringLiteral("SITE")};
        a.dataAreas = std::move(areas);
        // The account has to be known to the backend before signInAndShow logs in with it.
        c.auth.addAccount(a);
        signInAndShow(1000);
    }

    // Pushes a new page and waits for its load. Returns null when the load does not end within the
    // guard time or the page is destroyed meanwhile, so callers check the result before using it.
    NewMaterialRequestPage *open(const QString &type = QStringLiteral("MATERIAL"),
                                 std::optional<EquipmentDetail> equipment = std::nullopt)
    {
        auto *page = new NewMaterialRequestPage(c.client.get(), c.session.get(), std::move(equipment), type,
                                                navigator.pageParent());
        // The push task is not awaited; the page's own loading state tells when it can be used.
        startDetached(navigator.push(page));
        // The event loop runs during the wait and could delete the page; the guard then turns null
        // and the wait times out instead of reading a dangling pointer.
        QPointer<NewMaterialRequestPage> guard(page);
        if (!QTest::qWaitFor([&] { return guard && !guard->isLoading(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
        return page;
    }
    // A null parent gives null, so lookups can be nested, as in a label within a card, without a
    // check in between.
    template <typename W>
    W *child(QWidget *in, const QString &name) const
    {
        return in ? in->findChild<W *>(name) : nullptr;
    }
    // Sets the two text fields that submit() requires of every type; the category has to be chosen
    // separately.
    void fill(NewMaterialRequestPage *page, const QString &name, const QString &reason)
    {
        child<QLineEdit>(page, QStringLiteral("archiveNameField"))->setText(name);
        child<QPlainTextEdit>(page, QStringLiteral("archiveReasonField"))->setPlainText(reason);
    }
    // Empty when nothing is chosen, when no options are loaded, or when the chosen id is not in
    // the loaded list.
    QString selectedCategoryName(NewMaterialRequestPage *page) const
    {
        if (!page->categoryId() || !page->options()) return {};
        for (const EquipmentMasterOption &o : page->options()->categories)
            if (o.id == *page->categoryId()) return o.name;
        return {};
    }
    // Needs loaded options, which open() has waited for. Returns 0 when no category has the name.
    qint64 categoryNamed(NewMaterialRequestPage *page, const QString &name) const
    {
        for (const EquipmentMasterOption &o : page->options()->categories)
            if (o.name == name) return o.id;
        return 0;
    }
    // Reads the backend's log of received requests, so a request that was refused by the form or
    // queued offline does not appear here.
    QList<Json> posts(const QString &path) const
    {
        QList<Json> out;
        for (const TestRequest &r : c.backend.requests("POST", path)) out.append(r.json());
        return out;
    }
    // Searches from the top-level window, because dialogs are not children of the page that opened
    // them.
    QWidget *waitFor(const QString &name)
    {
        QWidget *w = nullptr;
        // Callers check for null, so a page that never shows fails the test there.
        (void)QTest::qWaitFor([&] { return (w = navigator.window()->findChild<QWidget *>(name)) != nullptr; }, ::tavik::testing::kHangGuardMs);
        return w;
    }

};

// Fills only the fields a search test needs; the id and the rest keep their defaults.
MaterialSummary archive(const QString &name, const QString &code, std::optional<QString> spec, const QString &category,
                        const QString &type, QStringList aliases)
{
    MaterialSummary m;
    m.name = name;
    m.code = code;
    m.specification = spec;
    m.category = category;
    m.archiveType = type;
    m.aliases = aliases;
    return m;
}

} // namespace

class TestNewMaterialRequestPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before every test function and data row, so each one starts from these
    // static settings.
    void init()
    {
        // 600,000 ms is ten minutes, so a message is still up when a test reads it.
        SnackBar::defaultDurationMs = 600000;
        ModalBarrier::animationMs = 0;
    }

    // Pairs on both sides of each limit: with 19 aliases a 20th is accepted and with 20 the next
    // is refused; 120 characters pass and 121 do not.
    void aliasRules_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("20 present") << 20 << "新泵" << "最多添加 20 个模糊名称";
        QTest::newRow("19 present") << 19 << "新泵" << "";
        QTest::newRow("120 characters") << 0 << QString(120, QLatin1Char('a')) << "";
        QTest::newRow("121 characters") << 0 << QString(121, QLatin1Char('a')) << "单个模糊名称不能超过 120 个字符";
        // One alias present means "pump-0", so "PUMP-0" differs from it in case alone and still
        // counts as a duplicate.
        QTest::newRow("case only") << 1 << "PUMP-0" << "这个模糊名称已经添加";
    }
    void aliasRules()
    {
        QFETCH(int, present);
        QFETCH(QString, alias);
        QFETCH(QString, refusal);
        QStringList aliases;
        for (int i = 0; i < present; ++i) aliases.append(QStringLiteral("pump-%1").arg(i));
        // An accepted alias yields no value, which value_or turns into the empty string used in
        // the rows.
        QCOMPARE(detail::aliasRefusal(aliases, alias).value_or(QString()), refusal);
    }

    void aliasesThroughTheField()
    {
        Env e;
        NewMaterialRequestPage *page = e.open();
        QVERIFY(page);
        auto *input = e.child<QLineEdit>(page, QStringLiteral("archiveAliasField"));
        // The blanks at both ends must be trimmed, as the stored alias is compared without them.
        input->setText(QStringLiteral("  老泵 "));
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(page->aliases(), QStringList{QStringLiteral("老泵")});
        QVERIFY(input->text().isEmpty());
        input->setText(QStringLiteral("Pump"));
        // Calls the page directly instead of pressing Return; the text is still taken from the
        // field.
        page->addAlias();
        input->setText(QStringLiteral("pump"));
        page->addAlias();
        QCOMPARE(e.snack(), QStringLiteral("这个模糊名称已经添加"));
        // "老泵" and "Pump" are in the list; "pump" was refused as a duplicate of the latter.
        QCOMPARE(page->aliases().size(), 2);
        QCOMPARE(input->text(), QStringLiteral("pump")); // kept for correction
    }

    // For each target type: the category text, the unit and the category that should be selected
    // after the switch.
    void typeSwitch_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("categoryText");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("selected");
        // This row switches to the type the page was opened with, so changeType has to apply its
        // defaults even when the type stays the same.
        QTest::newRow("material") << "MATERIAL" << "通用物料" << "件" << "通用件";
        QTest::newRow("equipment") << "EQUIPMENT" << "设备" << "台" << "泵类备件";
        QTest::newRow("spare part") << "SPARE_PART" << "设备备件" << "件" << "泵类备件";
        QTest::newRow("consumable") << "CONSUMABLE" << "耗材" << "件" << "耗材";
    }
    void typeSwitch()
    {
        QFETCH(QString, type);
        QFETCH(QString, categoryText);
        QFETCH(QString, unit);
        QFETCH(QString, selected);
        Env e;
        NewMaterialRequestPage *page = e.open();
        QVERIFY(page);
        // A category is chosen first so the rows can tell keeping it (equipment and spare part)
        // from replacing it (material and consumable).
        page->chooseCategory(e.categoryNamed(page, QStringLiteral("泵类备件")));
        page->changeType(type);
        QCOMPARE(page->categoryText(), categoryText);
        QCOMPARE(e.child<QLineEdit>(page, QStringLiteral("archiveUnitField"))->text(), unit);
        QCOMPARE(e.selectedCategoryName(page), selected);
        // The body carries the category text, not the selected category's name: for EQUIPMENT it
        // is "设备" while "泵类备件" stays selected.
        QCOMPARE(page->submissionBody()["category"].get<std::string>(), toStd(categoryText));
        // Physical assets ask for the workshop instead of the unit.
        const bool physical = type == QLatin1String("EQUIPMENT") || type == QLatin1String("SPARE_PART");
        // The workshop field exists only for physical types, whereas the unit field always exists
        // and is merely hidden, hence the two different checks.
        QCOMPARE(e.child<QComboBox>(page, QStringLiteral("archiveWorkshopField")) != nullptr, physical);
        QCOMPARE(e.child<QLineEdit>(page, QStringLiteral("archiveUnitField"))->isVisibleTo(page), !physical);
    }

    void switchWithoutANamedCategoryClearsIt()
    {
        Env e;
        // Edits the backend's own options for area 1, so it has to come before open() loads them.
        e.p.archiveOptions(1)["categories"].erase(0); // no "通用件"
        NewMaterialRequestPage *page = e.open(QStringLiteral("CONSUMABLE"));
        QVERIFY(page);
        QCOMPARE(e.selectedCategoryName(page), QStringLiteral("耗材")); // chosen by the load
        page->changeType(QStringLiteral("MATERIAL"));
        // With no category of the expected name the selection is emptied; keeping "耗材" would file
        // a material under the consumables.
        QVERIFY(!page->categoryId());
        e.fill(page, QStringLiteral("新泵"), QStringLiteral("需要"));
        test::awaitTask(page->submit());
        QCOMPARE(e.snack(), QStringLiteral("请选择档案类别"));
        // The refusal comes from the form itself, so nothing reaches the backend.
        QVERIFY(e.posts(Requests).isEmpty());
    }

    // The expected body keys in sending order. Equipment has the 12 keys of a material plus
    // workshopId and usageLocationId.
    void bodyPerType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("keys");
        QTest::newRow("equipment, never switched")
            << "EQUIPMENT"
            << "siteId equipmentId archiveType name specification category unit manufacturer aliases reason relatedArchiveIds equipmentCategoryId workshopId usageLocationId";
        QTest::newRow("material") << "MATERIAL"
                                  << "siteId equipmentId archiveType name specification category unit manufacturer aliases reason relatedArchiveIds equipmentCategoryId";
    }
    void bodyPerType()
    {
        QFETCH(QString, type);
        QFETCH(QString, keys);
        Env e;
        EquipmentDetail equipment;
        equipment.id = 105;
        equipment.name = QStringLiteral("1号渣浆泵");
        equipment.siteId = std::nullopt; // the first data area is taken
        // Opened directly with the type under test, so changeType never runs and its defaults are
        // not applied.
        NewMaterialRequestPage *page = e.open(type, equipment);
        QVERIFY(page);
        QCOMPARE(page->siteId(), std::optional<qint64>(1));
        QVERIFY(e.child<QWidget>(page, QStringLiteral("archiveLinkedEquipment")));
        e.fill(page, QStringLiteral("  护板 "), QStringLiteral(" 新泵配套 "));
        page->chooseCategory(e.categoryNamed(page, QStringLiteral("泵类备件")));
        if (type == QLatin1String("EQUIPMENT")) {
            // value(0) gives a default option when the list is empty, so missing sample data fails
            // a later check instead of crashing.
            page->chooseWorkshop(page->options()->workshops.value(0).id);
            page->chooseLocation(page->options()->locations.value(0).id);
        }
        test::awaitTask(page->submit());
        QTRY_COMPARE(e.posts(Requests).size(), 1);
        const Json body = e.posts(Requests).value(0);
        QStringList sent;
        // Joining the keys checks their order too. The expected order is not alphabetical, so this
        // relies on Json keeping insertion order.
        for (auto it = body.begin(); it != body.end(); ++it) sent.append(QString::fromStdString(it.key()));
        QCOMPARE(sent.join(QLatin1Char(' ')), keys);
        // typeSwitch expects "台" for equipment, but that unit is set by the switch, and this page
        // never made one.
        QVERIFY(body["unit"] == "件"); // the starting unit, also when the form hides it
        QVERIFY(body["name"] == "护板");
        QVERIFY(body["reason"] == "新泵配套");
        // A field left untouched is sent as an empty string, not left out.
        QVERIFY(body["specification"] == "");
        QVERIFY(body["equipmentId"] == 105);
        QVERIFY(body["category"] == "泵类备件"); // the chosen category names the text
        QTRY_COMPARE(e.snack(), QStringLiteral("档案申请已提交；审核中也可加入采购申请，采购审批会等待档案通过"));
        // After an accepted request the page loads again; the text fields are checked once that
        // has ended.
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(e.child<QLineEdit>(page, QStringLiteral("archiveNameField"))->text().isEmpty());
        QVERIFY(page->categoryId()); // kept
    }

    // Queued offline, the request counts as accepted: the form empties, and a second press
    // queues nothing.
    void queuedRequestIsQueuedOnce()
    {
        Env e;
        NewMaterialRequestPage *page = e.open();
        QVERIFY(page);
        e.fill(page, QStringLiteral("护板"), QStringLiteral("新泵配套"));
        page->chooseCategory(e.categoryNamed(page, QStringLiteral("泵类备件")));
        // Stopped only after open() has loaded the options, since a category is needed to get past
        // the form's checks.
        e.c.backend.stop();
        // Counts the queue rows for this path anew at each call, so it can be compared before and
        // after the second press.
        const auto queued = [&e] {
            int n = 0;
            for (const SyncQueueEntry &r : e.c.rows())
                if (r.path == Requests) ++n;
            return n;
        };
        test::awaitTask(page->submit());
        QCOMPARE(queued(), 1);
        QCOMPARE(e.snack(), OfflineQueuedException::text());
        QVERIFY(e.child<QLineEdit>(page, QStringLiteral("archiveNameField"))->text().isEmpty());
        auto *send = e.child<QPushButton>(page, QStringLiteral("archiveSubmitButton"));
        QVERIFY(send);
        // Tries both ways to send again, the button and a direct call, while the form is empty.
        QTest::mouseClick(send, Qt::LeftButton);
        test::awaitTask(page->submit());
        QCOMPARE(queued(), 1);
    }

    // Three submits walk through the checks in turn: required text fields, then the category, then
    // what a physical type needs in addition.
    void validationOrder()
    {
        Env e;
        NewMaterialRequestPage *page = e.open(QStringLiteral("SPARE_PART"));
        QVERIFY(page);
        test::awaitTask(page->submit());
        QVERIFY(e.child<QLabel>(page, QStringLiteral("archiveNameError"))->isVisibleTo(page));
        QVERIFY(e.child<QLabel>(page, QStringLiteral("archiveReasonError"))->isVisibleTo(page));
        QVERIFY(e.snack().isEmpty()); // fields first
        e.fill(page, QStringLiteral("护板"), QStringLiteral("配套"));
        test::awaitTask(page->submit());
        QCOMPARE(e.snack(), QStringLiteral("请选择档案类别"));
        page->chooseCategory(e.categoryNamed(page, QStringLiteral("泵类备件")));
        // The location is left out on purpose, so category and workshop alone must still be
        // refused.
        page->chooseWorkshop(page->options()->workshops.value(0).id);
        test::awaitTask(page->submit());
        QCOMPARE(e.snack(), QStringLiteral("新建设备或备件必须选择类别、车间和使用位置"));
        QVERIFY(e.posts(Requests).isEmpty());
    }

    void relationSearch()
    {
        const MaterialSummary pump = archive(QStringLiteral("渣浆泵叶轮"), QStringLiteral("M-301"), QStringLiteral("200ZJ"),
                                             QStringLiteral("泵类备件"), QStringLiteral("SPARE_PART"), {QStringLiteral("老泵")});
        // The text is split at blanks, and every term must occur in some field, whatever its case:
        // "叶轮" is in the name and "200zj" matches the specification "200ZJ".
        QVERIFY(detail::relationMatches(pump, QStringLiteral("  叶轮   200zj ")));
        // Terms may match different fields, here an alias and part of the category "泵类备件".
        QVERIFY(detail::relationMatches(pump, QStringLiteral("老泵 备件")));
        // "叶轮" matches but "轴机" style partial hits do not help: "轴承" is in no field, and one
        // missing term is enough to refuse.
        QVERIFY(!detail::relationMatches(pump, QStringLiteral("叶轮 轴承")));
        // Blanks alone hold no term, so an empty search shows every archive.
        QVERIFY(detail::relationMatches(pump, QStringLiteral("   ")));

        Env e;
        NewMaterialRequestPage *page = e.open();
        QVERIFY(page);
        // Runs detached because the choice ends only when the dialog is closed, which this test
        // does itself further down.
        startDetached(page->chooseRelations());
        auto *list = qobject_cast<QListWidget *>(e.waitFor(QStringLiteral("relationList")));
        QVERIFY(list);
        QCOMPARE(list->count(), 15); // the area's archives
        auto *search = e.child<QLineEdit>(e.navigator.window(), QStringLiteral("relationSearchField"));
        search->setText(QStringLiteral("输送 B1200"));
        // Compared without waiting, so the list has to be filtered by the time setText returns.
        QCOMPARE(list->count(), 1);
        // The confirm button's label counts the ticked rows, which shows that the tick has been
        // noticed.
        list->item(0)->setCheckState(Qt::Checked);
        auto *confirm = e.child<QPushButton>(e.navigator.window(), QStringLiteral("relationConfirmButton"));
        QTRY_COMPARE(confirm->text(), QStringLiteral("确认关联 1 项"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(page->relatedArchiveIds(), QList<qint64>{302});
        // Confirming with nothing ticked clears them.
        startDetached(page->chooseRelations());
        // The list and the button belonged to the first dialog, so both are looked up again in the
        // new one.
        list = qobject_cast<QListWidget *>(e.waitFor(QStringLiteral("relationList")));
        QVERIFY(list);
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
        confirm = e.child<QPushButton>(e.navigator.window(), QStringLiteral("relationConfirmButton"));
        // Zero ticked rows must leave the button usable, as this is the way to remove all
        // relations.
        QTRY_COMPARE(confirm->text(), QStringLiteral("确认关联 0 项"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY(page->relatedArchiveIds().isEmpty());
    }

    // Category, workshop and location ids belong to one area's options and are dropped with it;
    // typed text and aliases do not depend on the area and stay.
    void areaChangeClearsChoices()
    {
        Env e({}, {{1, QStringLiteral("一号选矿厂")}, {2, QStringLiteral("北山矿区")}});
        NewMaterialRequestPage *page = e.open(QStringLiteral("EQUIPMENT"));
        QVERIFY(page);
        // With two data areas on the account the page offers the area choice.
        QVERIFY(e.child<QComboBox>(page, QStringLiteral("archiveAreaField")));
        e.fill(page, QStringLiteral("球磨机"), QStringLiteral("扩产"));
        e.child<QLineEdit>(page, QStringLiteral("archiveAliasField"))->setText(QStringLiteral("磨机"));
        page->addAlias();
        page->chooseCategory(e.categoryNamed(page, QStringLiteral("生产设备")));
        page->chooseWorkshop(page->options()->workshops.value(0).id);
        page->chooseLocation(page->options()->locations.value(0).id);
        page->chooseArea(2);
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(!page->categoryId());
        QVERIFY(!page->workshopId());
        QVERIFY(!page->usageLocationId());
        QCOMPARE(page->categoryText(), QStringLiteral("生产设备")); // the text stays
        QCOMPARE(page->aliases(), QStringList{QStringLiteral("磨机")});
        QCOMPARE(e.child<QLineEdit>(page, QStringLiteral("archiveNameField"))->text(), QStringLiteral("球磨机"));
        // One load comes from opening the page and at least one from the change of area; the last
        // must ask for area 2.
        QVERIFY(e.c.backend.count("GET", QStringLiteral("/api/v1/equipment/archive-options")) >= 2);
        QCOMPARE(e.c.backend.requests("GET", QStringLiteral("/api/v1/equipment/archive-options")).last().queryValue(QStringLiteral("siteId")),
                 QStringLiteral("2"));
        QVERIFY(page->visibleRequests().isEmpty());
        QVERIFY(e.child<QWidget>(page, QStringLiteral("archiveRequestsEmpty")));
    }

    // Request 902 is already decided and shows no approve button; 901 is pending and is rejected
    // through its card.
    void approveAndReject()
    {
        Env e({QStringLiteral("material.master.approve")});
        NewMaterialRequestPage *page = e.open();
        QVERIFY(page);
        QWidget *approved = e.child<QWidget>(page, QStringLiteral("archiveRequestCard_902"));
        QVERIFY(approved);
        QCOMPARE(e.child<QLabel>(approved, QStringLiteral("requestStatus"))->text(), QStringLiteral("已建档"));
        QVERIFY(!e.child<QPushButton>(approved, QStringLiteral("requestApproveButton")));
        QWidget *pending = e.child<QWidget>(page, QStringLiteral("archiveRequestCard_901"));
        QVERIFY(pending);
        // The press alone sends the rejection, with no dialog in between and a fixed reason, which
        // the body check below pins down.
        QTest::mouseClick(e.child<QPushButton>(pending, QStringLiteral("requestRejectButton")), Qt::LeftButton);
        QTRY_COMPARE(e.snack(), QStringLiteral("档案申请已驳回"));
        const QString reject = Requests + QStringLiteral("/901/reject");
        QCOMPARE(e.posts(reject).size(), 1);
        QCOMPARE(QString::fromStdString(e.posts(reject).value(0).dump()),
                 QStringLiteral(R"({"reason":"档案资料不完整，请补充后重新申请"})"));
        // The card is looked up at each poll because the list is rebuilt after the decision; the
        // first operand covers the moments when there is none.
        QTRY_VERIFY(e.child<QWidget>(page, QStringLiteral("archiveRequestCard_901")) &&
                    e.child<QLabel>(e.child<QWidget>(page, QStringLiteral("archiveRequestCard_901")), QStringLiteral("requestStatus"))->text() ==
                        QStringLiteral("已驳回"));
        // Without the right there are no buttons.
        Env other;
        NewMaterialRequestPage *plain = other.open();
        QVERIFY(plain);
        QVERIFY(!other.child<QPushButton>(plain, QStringLiteral("requestApproveButton")));
        // Managing categories goes with a different right, equipment.master.manage, which the
        // category dialog tests grant.
        QVERIFY(!other.child<QToolButton>(plain, QStringLiteral("archiveCategoryManageButton")));
    }

    // A decision queued offline shows as waiting without buttons, also on a page opened later;
    // a second press queues nothing; once sent, the list is read again.
    void queuedDecisionStandsUntilSent()
    {
        Env e({QStringLiteral("material.master.approve")});
        NewMaterialRequestPage *page = e.open();
        QVERIFY(page);
        // Looks the card up anew at each use, as cards are replaced when the list is rebuilt.
        const auto card = [&e](NewMaterialRequestPage *in) { return e.child<QWidget>(in, QStringLiteral("archiveRequestCard_901")); };
        // The pending request has to be on screen before the backend goes away, so the stop
        // follows open().
        e.c.backend.stop();
        QTest::mouseClick(e.child<QPushButton>(card(page), QStringLiteral("requestApproveButton")), Qt::LeftButton);
        // The press only starts the work, so the queued decision is polled for.
        QTRY_COMPARE(page->queuedDecision(901), QStringLiteral("approve"));
        QTRY_VERIFY(card(page) && e.child<QLabel>(card(page), QStringLiteral("requestQueuedDecision")));
        QVERIFY(!e.child<QPushButton>(card(page), QStringLiteral("requestApproveButton")));
        QVERIFY(!e.child<QPushButton>(card(page), QStringLiteral("requestRejectButton")));
        test::awaitTask(page->operate(901, false));
        // The whole queue is counted, so a second entry for any path would fail as well.
        QCOMPARE(test::awaitTask(e.c.client->queueEntries()).size(), 1);

        // Opened while the backend is still stopped, so the decision can only come from the
        // client's own queue and not from a reply.
        NewMaterialRequestPage *later = e.open();
        QVERIFY(later);
        QCOMPARE(later->queuedDecision(901), QStringLiteral("approve"));
        QVERIFY(!e.child<QPushButton>(card(later), QStringLiteral("requestRejectButton")));

        QVERIFY(e.c.backend.resume());
        // Sending the queue takes the decision off the page, and the list read afterwards shows
        // the backend's result.
        test::awaitTask(e.c.client->syncPending(true));
        QTRY_VERIFY(later->queuedDecision(901).isEmpty());
        QTRY_VERIFY(card(later) && e.child<QLabel>(card(later), QStringLiteral("requestStatus")) &&
                    e.child<QLabel>(card(later), QStringLiteral("requestStatus"))->text() == QStringLiteral("已建档"));
    }

    // A code is 1 to 12 letters or digits, counted after trimming; the rows stand on both sides of
    // the upper limit.
    void categoryCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        // Lower case is accepted here because it is turned into upper case before sending, as the
        // dialog test shows.
        QTest::newRow("lower case with blanks") << " ab12 " << true;
        QTest::newRow("12 characters") << "ABCDEF123456" << true;
        QTest::newRow("13 characters") << "ABCDEF1234567" << false;
        QTest::newRow("hyphen") << "AB-12" << false;
        // Unicode counts this character as a letter, so the row fails if the rule tests for
        // letters in general instead of ASCII ones.
        QTest::newRow("non-ASCII letter") << "ÄB12" << false;
        QTest::newRow("empty") << "  " << false;
    }
    void categoryCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        QCOMPARE(!detail::categoryCodeError(code).has_value(), accepted);
        if (!accepted) QCOMPARE(*detail::categoryCodeError(code), QStringLiteral("请填写 1-12 位字母或数字"));
    }

    // Needs the right to manage categories; the new category must end up both in the page's
    // options and selected.
    void categoryDialogCreatesAndSelects()
    {
        Env e({QStringLiteral("equipment.master.manage")});
        NewMaterialRequestPage *page = e.open();
        QVERIFY(page);
        QVERIFY(e.child<QToolButton>(page, QStringLiteral("archiveCategoryManageButton")));
        // Passing no category asks for a new one. The task ends with the dialog, so it is not
        // awaited here.
        startDetached(page->editCategory(std::nullopt));
        QWidget *dialog = e.waitFor(QStringLiteral("archiveCategoryDialog"));
        QVERIFY(dialog);
        // A name of blanks counts as empty, while the code is valid despite its blanks, so only
        // the name error may show.
        e.child<QLineEdit>(dialog, QStringLiteral("categoryNameField"))->setText(QStringLiteral("   "));
        e.child<QLineEdit>(dialog, QStringLiteral("categoryCodeField"))->setText(QStringLiteral(" ab12 "));
        QTest::mouseClick(e.child<QPushButton>(dialog, QStringLiteral("categorySaveButton")), Qt::LeftButton);
        QCOMPARE(e.child<QLabel>(dialog, QStringLiteral("categoryNameError"))->text(), QStringLiteral("请填写类别名称"));
        QVERIFY(!e.child<QLabel>(dialog, QStringLiteral("categoryCodeError"))->isVisibleTo(dialog));
        // The refused save left the dialog open, so the same widgets are used for the correction.
        e.child<QLineEdit>(dialog, QStringLiteral("categoryNameField"))->setText(QStringLiteral(" 阀门 "));
        QTest::mouseClick(e.child<QPushButton>(dialog, QStringLiteral("categorySaveButton")), Qt::LeftButton);
        QTRY_COMPARE(e.snack(), QStringLiteral("档案类别已新增并选中"));
        const QList<Json> sent = e.posts(QStringLiteral("/api/v1/equipment/archive-options/categories"));
        QCOMPARE(sent.size(), 1);
        // The name is sent trimmed and the code trimmed and in upper case, " ab12 " becoming
        // "AB12". The text comparison also fixes the key order.
        QCOMPARE(QString::fromStdString(sent.value(0).dump()), QStringLiteral(R"({"name":"阀门","code":"AB12"})"));
        QCOMPARE(e.selectedCategoryName(page), QStringLiteral("阀门"));
        QCOMPARE(page->categoryText(), QStringLiteral("阀门"));
    }

    // The page starts on "耗材" while the edit is of "泵类备件", so the selection has to move to the
    // edited category.
    void editingAnotherCategorySelectsIt()
    {
        Env e({QStringLiteral("equipment.master.manage")});
        NewMaterialRequestPage *page = e.open(QStringLiteral("CONSUMABLE"));
        QVERIFY(page);
        QCOMPARE(e.selectedCategoryName(page), QStringLiteral("耗材"));
        // Holds a copy, not a pointer into the options, which may be replaced after the save while
        // the id is still needed.
        std::optional<EquipmentMasterOption> pumps;
        for (const EquipmentMasterOption &o : page->options()->categories)
            if (o.name == QStringLiteral("泵类备件")) pumps = o;
        QVERIFY(pumps);
        startDetached(page->editCategory(pumps));
        QWidget *dialog = e.waitFor(QStringLiteral("archiveCategoryDialog"));
        QVERIFY(dialog);
        // The dialog starts with the stored values of the category it was given.
        QCOMPARE(e.child<QLineEdit>(dialog, QStringLiteral("categoryCodeField"))->text(), QStringLiteral("BJ"));
        e.child<QLineEdit>(dialog, QStringLiteral("categoryNameField"))->setText(QStringLiteral("泵类配件"));
        // The hyphen is refused by the same rule as in categoryCodes, and the dialog stays open
        // for the next try.
        e.child<QLineEdit>(dialog, QStringLiteral("categoryCodeField"))->setText(QStringLiteral("BJ-1"));
        QTest::mouseClick(e.child<QPushButton>(dialog, QStringLiteral("categorySaveButton")), Qt::LeftButton);
        QCOMPARE(e.child<QLabel>(dialog, QStringLiteral("categoryCodeError"))->text(), QStringLiteral("请填写 1-12 位字母或数字"));
        e.child<QLineEdit>(dialog, QStringLiteral("categoryCodeField"))->setText(QStringLiteral("bj2"));
        QTest::mouseClick(e.child<QPushButton>(dialog, QStringLiteral("categorySaveButton")), Qt::LeftButton);
        QTRY_COMPARE(e.snack(), QStringLiteral("档案类别已修改"));
        // An edit goes to the category's own update path, built from its id.
        QCOMPARE(e.posts(QStringLiteral("/api/v1/equipment/archive-options/categories/%1/update").arg(pumps->id)).size(), 1);
        // The id is unchanged by the renaming, while the category text follows the new name.
        QCOMPARE(*page->categoryId(), pumps->id);
        QCOMPARE(page->categoryText(), QStringLiteral("泵类配件"));
        // Cancelling sends nothing.
        startDetached(page->editCategory(std::nullopt));
        dialog = e.waitFor(QStringLiteral("archiveCategoryDialog"));
        QVERIFY(dialog);
        QTest::mouseClick(e.child<QPushButton>(dialog, QStringLiteral("categoryCancelButton")), Qt::LeftButton);
        QTRY_VERIFY(!e.navigator.window()->findChild<QWidget *>(QStringLiteral("archiveCategoryDialog")));
        // The edit above was posted to the longer update path and is not counted here, so an empty
        // list means that no creation was sent.
        QVERIFY(e.posts(QStringLiteral("/api/v1/equipment/archive-options/categories")).isEmpty());
    }
};

// The page tests need the application object and event loop this macro sets up; the moc include
// belongs to the class defined in this .cpp.
QTEST_MAIN(TestNewMaterialRequestPage)
#include "tst_new_material_request_page.moc"
