// The maintenance order form against the test backend: modes, initial values, clearing rules,
// the queued edit and its hold, the payload and what the backend finally receives.
#include "l10n/template_text.h"
#include "features/maintenance/new_order_page.h"
#include "maintenance_fixture.h"
#include "widgets/ops_app_bar.h"
#include "core/storage/secure_storage.h"
#include "support/widget_fixture_helpers.h"
#include "widgets/network_image_view.h"
#include "widgets/pickers/searchable_equipment_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Path of a new order. The tests append "/<id>/edit" or "/<id>/start" to it for an existing one.
const QString kOrders = QStringLiteral("/api/v1/maintenance-orders");

// The fixture with helpers to open the form, fill it, save it and read the dialogs that follow.
// Most helpers work on the page opened last, so open() comes first. The default account is a
// maintenance worker.
struct Form : MaintenanceFixture {
    explicit Form(const QString &employeeNo = QStringLiteral("maint01"),
                  const QString &password = QStringLiteral("dev-password-2"))
        : MaintenanceFixture(employeeNo, password)
    {
    }
    // Opens the form in one of its modes: nothing given means a new order, while the arguments
    // preset an equipment, edit a queued row or edit a published order. By default it returns
    // after the lists have loaded, because the choices are empty before.
    NewOrderPage *open(std::optional<EquipmentDetail> equipment = std::nullopt,
                       std::optional<SyncQueueEntry> queued = std::nullopt,
                       std::optional<MaintenanceOrderSummary> order = std::nullopt, bool waitForLoad = true)
    {
        page = push(new NewOrderPage(client.get(), std::move(equipment), std::move(queued), std::move(order)));
        page->setImagePicker(&picker);
        // The page is tested for null on every turn, since it may be closed while the wait runs
        // the event loop.
        if (waitForLoad && !QTest::qWaitFor([this] { return page && !page->isLoading(); }, Wait))
            qFatal("the form did not load");
        return page;
    }
    // Read from the backend's own data and not over the network, so it adds no request and works
    // while the backend is stopped.
    EquipmentDetail detail(qint64 id)
    {
        const std::optional<Json> json = assets.data().equipmentDetail(id, std::nullopt);
        if (!json) qFatal("no sample equipment %lld", id);
        return EquipmentDetail::fromJson(*json);
    }
    // An equipment option of a site with and without a current location.
    std::optional<EquipmentSummary> option(qint64 siteId, bool withLocation) const
    {
        // Answers the first match among the choices that the open form offers. There may be none,
        // so callers check the result before they use its location.
        for (const EquipmentSummary &e : page->equipmentChoices())
            if (e.siteId == siteId && e.currentLocation.has_value() == withLocation) return e;
        return std::nullopt;
    }
    // Sets the fields directly and replaces what they held.
    void fill(const QString &title, const QString &description)
    {
        find<QLineEdit>(QStringLiteral("titleField"))->setText(title);
        find<QPlainTextEdit>(QStringLiteral("descriptionField"))->setPlainText(description);
    }
    // Saves through the verification; answers the checks shown.
    QStringList save(bool confirm = true)
    {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("saveOrderButton")), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return shownOne<QDialog>(QStringLiteral("carefulVerificationDialog")); }, Wait))
            return {};
        auto *dialog = shownOne<QDialog>(QStringLiteral("carefulVerificationDialog"));
        QStringList checks;
        // The texts are copied before the click, since the dialog may be gone after it.
        for (QLabel *l : dialog->findChildren<QLabel *>(QStringLiteral("verificationCheck"))) checks.append(l->text());
        QTest::mouseClick(dialog->findChild<QPushButton *>(confirm ? QStringLiteral("verificationConfirmButton")
                                                                   : QStringLiteral("verificationBackButton")),
                          Qt::LeftButton);
        return checks;
    }
    // The result dialog's texts joined by "|", after which it is closed.
    QString result()
    {
        if (!QTest::qWaitFor([this] { return shownOne<QDialog>(QStringLiteral("orderResultDialog")); }, Wait)) return {};
        auto *dialog = shownOne<QDialog>(QStringLiteral("orderResultDialog"));
        QStringList texts;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (!l->text().isEmpty()) texts.append(l->text());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("orderResultDone")), Qt::LeftButton);
        return texts.join(QLatin1Char('|'));
    }
    // Produces a real queue row by posting while the backend is down, so the row has the form that
    // the client itself writes. The path decides the kind: kOrders for a new order, "/<id>/edit"
    // below it for a change. The backend serves again on return.
    SyncQueueEntry queuedOrder(const Json &payload, const QStringList &files = {}, const QString &path = kOrders)
    {
        backend.stop();
        try {
            // A failure is just logged, because it doesn't matter how the call ends as long as a
            // row was stored; that is checked below.
            test::awaitTask(client->postMaintenanceOrder(payload, files, {}, path));
        } catch (const std::exception &e) {
            qWarning("queuing failed: %s", e.what());
        }
        if (!backend.resume()) qFatal("the backend did not serve again");
        const QList<SyncQueueEntry> all = rows();
        if (all.isEmpty()) qFatal("nothing queued");
        // The row just written is the last one, so earlier rows in the queue don't disturb the
        // result.
        return all.last();
    }

    FakePicker picker;
    // Becomes null when the page is deleted, so the helpers can tell a closed form from an open
    // one.
    QPointer<NewOrderPage> page;
};

// Title and subtitle as one string, so that a single column of the table covers both.
QString barTitle(Form &f)
{
    auto *bar = f.page->findChild<OpsAppBar *>();
    return bar ? bar->titleLabel()->text() + QLatin1Char('|') + bar->subtitleLabel()->text() : QString();
}

} // namespace

// Drives the form through its widgets and checks three ends of it: the state the page reports, the
// rows in the client's queue and the requests that the backend records. Each test builds its own
// Form, so queue and backend start fresh; the tests with several cases pop the page before they
// open the next one.
class TestNewOrderPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Ten minutes, far longer than a test runs, so a message can't disappear before snack() reads
    // it.
    void init() { SnackBar::defaultDurationMs = 600000; }

    // The last two rows show the same bar and save button, as both change a queued entry. They
    // differ in the verification button, which tells whether the entry will create an order or
    // change a published one.
    void modes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("saveLabel");
        QTest::addColumn<QString>("subject");
        QTest::newRow("new") << "new" << "新建任务单|任何员工均可发布 · 仅维修工可以接单" << "确认发布" << "确认无误并发布";
        QTest::newRow("published") << "published" << "修改维修工单|发布人、当前接单人和管理人员可纠错 · 完结后锁定"
                                   << "保存修改" << "确认无误并保存修改";
        QTest::newRow("queued new") << "queued" << "编辑离线工单|未同步前可反复修改 · 保存后仍保留原排队顺序"
                                    << "保存离线修改" << "确认无误并发布";
        QTest::newRow("queued edit") << "queuedEdit" << "编辑离线工单|未同步前可反复修改 · 保存后仍保留原排队顺序"
                                     << "保存离线修改" << "确认无误并保存修改";
    }
    void modes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, bar);
        QFETCH(QString, saveLabel);
        QFETCH(QString, subject);
        Form f;
        // Used by the two queued modes. The same payload serves both, so the differences between
        // them come from the path alone.
        const Json payload{{"siteId", 1}, {"equipmentId", nullptr}, {"locationId", 7001}, {"title", "皮带跑偏"},
                           {"description", "尾部跑偏"}, {"priority", "HIGH"}, {"assignmentMode", "TASK_HALL"}};
        // Maps each mode to one argument of open(). The last case differs from "queued" by the
        // edit path of order 3002.
        if (mode == "new") f.open();
        else if (mode == "published") f.open(std::nullopt, std::nullopt, f.order(3002));
        else if (mode == "queued") f.open(std::nullopt, f.queuedOrder(payload));
        else f.open(std::nullopt, f.queuedOrder(payload, {}, kOrders + QStringLiteral("/3002/edit")));
        QCOMPARE(barTitle(f), bar);
        QCOMPARE(f.find<QPushButton>(QStringLiteral("saveOrderButton"))->text(), saveLabel);
        // A queued edit counts as editing a published order, even though the form was opened from
        // a queue row. In both cases the area is locked.
        QCOMPARE(f.page->editingPublished(), mode == "published" || mode == "queuedEdit");
        QCOMPARE(f.find<QComboBox>(QStringLiteral("areaField"))->isEnabled(), !f.page->editingPublished());
        // The other modes bring their texts along; a new order would stop at the field checks
        // instead of reaching the dialog.
        if (mode == "new") f.fill(QStringLiteral("标题"), QStringLiteral("描述"));
        // A save needs a location. If the opened order brought none, an equipment that has one
        // supplies it.
        if (!f.page->locationId()) f.page->chooseEquipment(f.option(1, true));
        f.save(false); // back to the form: nothing stored
        QTRY_VERIFY(!f.shownOne<QDialog>(QStringLiteral("carefulVerificationDialog")));
        // Going back must leave the queue as it was: the one row of a queued mode, or nothing.
        QCOMPARE(f.rows().size(), mode.startsWith("queued") ? 1 : 0);
        // The form must still be usable after going back, so the dialog is opened a second time,
        // now to read its confirm button.
        QTest::mouseClick(f.find<QPushButton>(QStringLiteral("saveOrderButton")), Qt::LeftButton);
        QTRY_VERIFY(f.shownOne<QDialog>(QStringLiteral("carefulVerificationDialog")));
        QCOMPARE(f.shownOne<QDialog>(QStringLiteral("carefulVerificationDialog"))
                     ->findChild<QPushButton *>(QStringLiteral("verificationConfirmButton"))
                     ->text(),
                 subject);
    }

    // Queued payload, then the published order, then the preset equipment.
    void initialValuesByPrecedence()
    {
        Form f;
        const EquipmentDetail preset = f.detail(1024);
        // A preset equipment brings its site and its current location with it, while the priority
        // stays at the default.
        f.open(preset);
        QCOMPARE(f.page->equipmentId(), std::optional<qint64>(1024));
        QCOMPARE(f.page->area(), preset.siteId);
        QVERIFY(preset.currentLocation);
        QCOMPARE(f.page->locationId(), std::optional<qint64>(preset.currentLocation->id));
        QCOMPARE(f.page->priority(), QStringLiteral("NORMAL"));
        // Closes this form so that the next one opens from the same depth.
        f.navigator.pop();

        MaintenanceOrderSummary order = f.order(3004);
        f.open(std::nullopt, std::nullopt, order);
        // Everything here comes from the order, including the place of the fault, which is the
        // order's own and not the equipment's current one.
        QCOMPARE(f.page->equipmentId(), order.equipmentId);
        QCOMPARE(f.page->assigneeId(), order.assigneeId);
        QCOMPARE(f.page->locationId(), order.occurrenceLocationId);
        QCOMPARE(f.page->assignmentMode(), QStringLiteral("DIRECT"));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("titleField"))->text(), order.title);
        f.navigator.pop();

        const QString photo = f.supportDir.filePath(QStringLiteral("site.jpg"));
        // A real image file is needed, because the queued row below refers to it and the form
        // shows it again.
        QImage(4, 4, QImage::Format_RGB32).save(photo);
        // The ids 777777 and 888 match no sample equipment or worker. The form must still keep
        // them, or saving would silently drop what the user had chosen.
        const SyncQueueEntry row = f.queuedOrder(
            Json{{"siteId", 3}, {"equipmentId", 777777}, {"locationId", 7001}, {"title", "链板断裂"}, {"description", "卡料"},
                 {"priority", "URGENT"}, {"assignmentMode", "DIRECT"}, {"assigneeId", 888}},
            {photo});
        f.open(std::nullopt, row);
        QCOMPARE(f.page->area(), std::optional<qint64>(3));
        QCOMPARE(f.page->equipmentId(), std::optional<qint64>(777777));
        QCOMPARE(f.page->assigneeId(), std::optional<qint64>(888));
        QCOMPARE(f.page->priority(), QStringLiteral("URGENT"));
        QCOMPARE(f.page->photos().size(), 1);
        // Choices keep an unknown choice as a placeholder first.
        QVERIFY(!f.page->equipmentChoices().isEmpty());
        // The placeholder carries the stored id in its name, so the user can see that a choice
        // exists. It stands first in the list.
        QCOMPARE(TemplateText::plain(f.page->equipmentChoices().first().name), QStringLiteral("已关联设备 #777777"));
        QCOMPARE(TemplateText::plain(f.page->equipmentChoices().first().code), QStringLiteral("离线记录"));
        QCOMPARE(TemplateText::plain(f.page->workerChoices().first().displayName), QStringLiteral("已指定维修工 #888"));
    }

    void clearingRules()
    {
        Form f(QStringLiteral("admin"), QStringLiteral("dev-password-1")); // sees both sites
        f.open();
        const QList<QPair<qint64, QString>> areas = f.page->areas();
        // The test moves between areas 1 and 3, so an account that sees one site wouldn't do.
        QVERIFY(areas.size() >= 2);
        QCOMPARE(f.page->area(), std::optional<qint64>(areas.first().first)); // the first site found
        const std::optional<EquipmentSummary> located = f.option(1, true);
        QVERIFY(located);
        f.page->chooseEquipment(located);
        // Choosing an equipment also sets the location, here to where the equipment stands.
        QCOMPARE(f.page->locationId(), std::optional<qint64>(located->currentLocation->id));
        f.page->chooseAssignmentMode(QStringLiteral("DIRECT"));
        QVERIFY(!f.page->workerChoices().isEmpty());
        // The direct mode comes first, as the payload leaves the worker out in the task hall mode.
        f.page->chooseWorker(f.page->workerChoices().first().id);
        QVERIFY(f.page->payload().contains("assigneeId"));

        // Another area without them clears equipment, location and worker.
        f.page->chooseArea(3);
        QVERIFY(!f.page->equipmentId());
        QVERIFY(!f.page->locationId());
        QVERIFY(!f.page->assigneeId());

        // An equipment without a location clears it; the save then asks for one.
        f.page->chooseArea(1);
        // Sets a location again, so that the next choice has something to clear.
        f.page->chooseEquipment(located);
        QVERIFY(f.page->locationId());
        const std::optional<EquipmentSummary> bare = f.option(1, false);
        // The sample data may hold no equipment without a location in area 1; this part is then
        // skipped.
        if (bare) {
            f.page->chooseEquipment(bare);
            QVERIFY(!f.page->locationId());
            f.fill(QStringLiteral("标题"), QStringLiteral("描述"));
            // The change of area cleared the worker. In direct mode the missing worker would be
            // reported as well, so the task hall mode leaves the location as the one thing
            // missing.
            f.page->chooseAssignmentMode(QStringLiteral("TASK_HALL"));
            QTest::mouseClick(f.find<QPushButton>(QStringLiteral("saveOrderButton")), Qt::LeftButton);
            QTRY_COMPARE(f.snack(), QStringLiteral("请选择故障发生的正式地点 / 区域"));
        }

        // Choosing the task hall drops the worker from the payload.
        f.page->chooseEquipment(located);
        f.page->chooseAssignmentMode(QStringLiteral("DIRECT"));
        f.page->chooseWorker(f.page->workerChoices().first().id);
        f.page->chooseAssignmentMode(QStringLiteral("TASK_HALL"));
        QVERIFY(!f.page->payload().contains("assigneeId"));
        const Json p = f.page->payload();
        // The comparison covers the order of the keys as well. It isn't alphabetical, so it holds
        // because Json keeps the order of insertion.
        QStringList keys;
        for (auto it = p.begin(); it != p.end(); ++it) keys.append(QString::fromStdString(it.key()));
        QCOMPARE(keys, (QStringList{"siteId", "equipmentId", "locationId", "title", "description", "priority",
                                    "assignmentMode"}));
    }

    void fieldChecks()
    {
        Form f;
        f.open();
        // Text made of spaces counts as empty, so both fields report an error.
        f.fill(QStringLiteral("   "), QStringLiteral("  "));
        f.page->chooseAssignmentMode(QStringLiteral("DIRECT"));
        QTest::mouseClick(f.find<QPushButton>(QStringLiteral("saveOrderButton")), Qt::LeftButton);
        QTRY_VERIFY(f.shownOne(QStringLiteral("titleError")));
        QCOMPARE(f.shownOne<QLabel>(QStringLiteral("titleError"))->text(), QStringLiteral("请填写故障标题"));
        QCOMPARE(f.shownOne<QLabel>(QStringLiteral("descriptionError"))->text(), QStringLiteral("请填写详细描述"));
        QCOMPARE(f.shownOne<QLabel>(QStringLiteral("workerError"))->text(), QStringLiteral("请选择人员"));
        // The checks come before the verification, so no dialog may be open while an error is
        // shown.
        QVERIFY(!f.shownOne<QDialog>(QStringLiteral("carefulVerificationDialog")));
        // 200 characters go in and 180 stay, because the field cuts text that is set from code
        // too.
        f.find<QLineEdit>(QStringLiteral("titleField"))->setText(QString(200, QLatin1Char('x')));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("titleField"))->text().size(), 180);
    }

    // Offline, without cached lists: the queued row opens with placeholders and is sent unchanged.
    void queuedEditOfflineWithoutCachedLists()
    {
        Form f;
        // queuedOrder() starts the backend again before it returns, so the backend is stopped once
        // more below, before the form opens.
        const SyncQueueEntry row = f.queuedOrder(Json{{"siteId", 3}, {"equipmentId", 1024}, {"locationId", 7001},
                                                      {"title", "链板断裂"}, {"description", "卡料"}, {"priority", "HIGH"},
                                                      {"assignmentMode", "DIRECT"}, {"assigneeId", 202}});
        f.backend.stop();
        f.open(std::nullopt, row);
        // Missing lists aren't an error here: the queued row holds all that the form needs. The
        // area card is hidden because there are no areas to choose from.
        QVERIFY(!f.page->loadError());
        QVERIFY(f.page->areas().isEmpty());
        QVERIFY(!f.shownOne(QStringLiteral("areaCard")));
        // The list holds nothing but the placeholder for equipment 1024, since no equipment could
        // be loaded.
        QCOMPARE(f.page->equipmentChoices().size(), 1);
        QCOMPARE(TemplateText::plain(f.page->equipmentChoices().first().name), QStringLiteral("已关联设备 #1024"));
        QCOMPARE(TemplateText::plain(f.page->workerChoices().first().displayName), QStringLiteral("已指定维修工 #202"));
        // While the form is open the row is held, so a replay can't send the old content during
        // the edit.
        QVERIFY(f.client->isQueueEntryHeld(row.id));
        f.find<QLineEdit>(QStringLiteral("titleField"))->setText(QStringLiteral("链板断裂（补充）"));
        const QStringList checks = f.save();
        // Without the lists the checks name the records by their ids. value() gives an empty
        // string for a missing entry, so a shorter list fails the comparison instead of crashing.
        QCOMPARE(checks.value(0), QStringLiteral("设备：设备 #1024"));
        QCOMPARE(checks.value(1), QStringLiteral("故障地点：已选择地点 #7001"));
        QCOMPARE(checks.value(3), QStringLiteral("紧急程度与派单方式正确，指定维修工无误"));
        QVERIFY(f.result().startsWith(QStringLiteral("离线工单已更新")));
        QTRY_VERIFY(f.pushed->done);
        // The page answers true when something was saved, which tells the page below to refresh.
        QCOMPARE(f.pushed->value.toBool(), true);
        QVERIFY(!f.client->isQueueEntryHeld(row.id)); // released on close

        // Sent later: the queued site again, the new title, a request id for the new order.
        QVERIFY(f.backend.resume());
        test::awaitTask(f.client->syncPending(true));
        const QList<TestRequest> sent = f.backend.requests("POST", kOrders);
        // One request shows that the edit replaced the queued row and didn't add a second one.
        QCOMPARE(sent.size(), 1);
        const Json body = sent.first().json();
        // The form had no areas to show, so site 3 can come from nowhere but the stored payload.
        QVERIFY(body["siteId"] == 3);
        QVERIFY(body["title"] == "链板断裂（补充）");
        QVERIFY(body["assigneeId"] == 202);
        QVERIFY(body.contains("clientRequestId"));
    }

    // What the backend receives after the replay; the dialog follows this order's own row.
    // Each picked photo and its remove button are named for screen readers by the photo's place
    // among the picked ones, in the display language, and renamed when one is removed.
    void photoThumbnailNames_data()
    {
        // "left" is the name of the remaining photo after one of two is removed: "1/2" and "2/2"
        // become "1/1". The expected texts differ in word order between the languages, so number
        // and total must be placeholders in the translation.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("photos");
        QTest::addColumn<QStringList>("removes");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("left");
        QTest::newRow("zh") << "zh" << QStringList{"照片 1/2", "照片 2/2"} << QStringList{"删除照片 1/2", "删除照片 2/2"}
                            << "删除照片" << "照片 1/1";
        QTest::newRow("en") << "en" << QStringList{"Photo 1 of 2", "Photo 2 of 2"}
                            << QStringList{"Delete photo 1 of 2", "Delete photo 2 of 2"} << "Delete Photo" << "Photo 1 of 1";
        QTest::newRow("fr") << "fr" << QStringList{"Photo 1 sur 2", "Photo 2 sur 2"}
                            << QStringList{"Supprimer la photo 1 sur 2", "Supprimer la photo 2 sur 2"} << "Supprimer la photo"
                            << "Photo 1 sur 1";
    }
    void photoThumbnailNames()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, photos);
        QFETCH(QStringList, removes);
        QFETCH(QString, tip);
        QFETCH(QString, left);
        // The active locale is shared by the whole process, so it is kept here and put back at the
        // end for the tests that follow.
        const QLocale before = TranslationRuntime::activeLocale();
        auto locale = installChineseLocale(std::make_shared<InMemorySecureStorage>());
        {
            // The inner block ends the form before the locale scope is cleared, so no page is left
            // that could still ask for a text.
            Form f;
            f.open();
            // The language changes after the form is open, so the names must follow the language
            // at run time.
            test::awaitTask(locale->setLanguage(language));
            // The photos are added one by one, and each time the count must rise before the next
            // click, as adding a photo doesn't finish within the click.
            for (const char *name : {"a.jpg", "b.jpg"}) {
                const QString path = f.supportDir.filePath(QString::fromLatin1(name));
                QImage(4, 4, QImage::Format_RGB32).save(path);
                f.picker.one = path;
                const qsizetype held = f.page->photos().size();
                QTest::mouseClick(f.find<QPushButton>(QStringLiteral("takePhotoButton")), Qt::LeftButton);
                QTRY_COMPARE(f.page->photos().size(), held + 1);
            }
            const auto names = [&f](const char *object) {
                QStringList out;
                for (QWidget *w : f.page->findChildren<QWidget *>(QString::fromLatin1(object)))
                    if (w->isVisibleTo(f.page)) out << w->accessibleName();
                return out;
            };
            QTRY_COMPARE(names("orderPhoto"), photos);
            QCOMPARE(names("removeOrderPhoto"), removes);
            // The first remove button belongs to photo 1, so the photo that stays was number 2 and
            // must be renamed to 1 of 1.
            auto *remove = f.page->findChild<QToolButton *>(QStringLiteral("removeOrderPhoto"));
            QVERIFY(remove);
            QCOMPARE(remove->toolTip(), tip);
            remove->click();
            QTRY_COMPARE(names("orderPhoto"), QStringList{left});
        }
        // Clears the scope before the locale object of this test goes away.
        LocaleScope::install(nullptr);
        TranslationRuntime::setActiveLocale(before);
    }

    void journalAfterReplayAndResult()
    {
        Form f;
        const QString a = f.supportDir.filePath(QStringLiteral("a.jpg"));
        QImage(4, 4, QImage::Format_RGB32).save(a);

        // Edit of a published order: existing images first, then the uploaded one; no request id.
        Json published = *f.maintenance.order(3003);
        // The order gets an image of its own, so the test can tell a kept image from a new one.
        published["issueImageUrls"] = Json::array({"/files/orders/3003-1.jpg"});
        f.maintenance.putOrder(published);
        f.open(std::nullopt, std::nullopt, f.order(3003));
        f.picker.one = a;
        QTest::mouseClick(f.find<QPushButton>(QStringLiteral("takePhotoButton")), Qt::LeftButton);
        QTRY_COMPARE(f.page->photos().size(), 1);
        f.save();
        // The result dialog is awaited first: when it appears, the replay has run and the request
        // can be counted.
        QVERIFY(f.result().startsWith(QStringLiteral("工单修改成功")));
        QTRY_VERIFY(f.pushed->done && f.pushed->value.toBool());
        const QList<TestRequest> edits = f.backend.requests("POST", kOrders + QStringLiteral("/3003/edit"));
        QCOMPARE(edits.size(), 1);
        const Json edit = edits.first().json();
        QVERIFY(!edit.contains("clientRequestId"));
        // Two images: the one the order already had and the one just picked. The second is a URL
        // of the backend, so the file was uploaded and its local path wasn't sent.
        QVERIFY(edit["issueImageUrls"].size() == 2);
        QVERIFY(edit["issueImageUrls"][0] == "/files/orders/3003-1.jpg");
        QVERIFY(QString::fromStdString(edit["issueImageUrls"][1].get<std::string>())
                    .startsWith(f.backend.origin() + QStringLiteral("/files/")));

        // A new order sent while another row of the user has failed: its own row went out.
        f.backend.injectFault(QStringLiteral("/api/v1/maintenance-orders/3001/start"),
                              TestFault::status(409, Json{{"message", "状态不对"}}));
        f.queueOffline(QStringLiteral("/api/v1/maintenance-orders/3001/start"), Json());
        test::awaitTask(f.client->syncPending(true));
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.rows().first().status, QStringLiteral("FAILED"));
        f.open();
        // The spaces around the title must be gone in the result text below.
        f.fill(QStringLiteral("  新的故障  "), QStringLiteral("描述"));
        f.page->chooseEquipment(f.option(1, true));
        f.save();
        // The dialog reports success although the queue still holds a failed row, since it looks
        // at the row of this order and not at the whole queue.
        QCOMPARE(f.result(), QStringLiteral("工单发布成功|新的故障"));
        QTRY_COMPARE(f.navigator.depth(), 1);
        const QList<TestRequest> created = f.backend.requests("POST", kOrders);
        QCOMPARE(created.size(), 1);
        QVERIFY(created.first().json().contains("clientRequestId"));
        // An order without photos sends an empty array and doesn't leave the key out.
        QVERIFY(created.first().json()["issueImageUrls"] == Json::array());

        // Refused by the backend: the dialog says so and the row waits in the sync centre.
        f.open();
        f.fill(QStringLiteral("会被拒绝"), QStringLiteral("描述"));
        f.page->chooseEquipment(f.option(1, true));
        f.backend.injectFault(kOrders, TestFault::status(400, Json{{"message", "设备已报废"}}));
        f.save();
        const QString refused = f.result();
        QVERIFY2(refused.startsWith(QStringLiteral("同步失败 · 设备已报废")), qPrintable(refused));
        QTRY_COMPARE(f.navigator.depth(), 1);
        // The refused order is the last row; the failed start from above is still before it.
        QCOMPARE(f.rows().last().status, QStringLiteral("FAILED"));

        // Offline: stored.
        f.open();
        f.fill(QStringLiteral("离线故障"), QStringLiteral("描述"));
        f.page->chooseEquipment(f.option(1, true));
        // Stopped after the choice of equipment, because the choices were loaded from the backend.
        f.backend.stop();
        f.save();
        QVERIFY(f.result().startsWith(QStringLiteral("已离线保存")));
        // The form closes after an offline save too, since the order is stored and nothing is left
        // to do in it.
        QTRY_COMPARE(f.navigator.depth(), 1);
    }
};

QTEST_MAIN(TestNewOrderPage)
#include "tst_new_order_page.moc"
