// Business data shown as entered in every area: the development backend's names (every member
// named like one: people, sites, organisations, warehouses, suppliers, teams...), titles, reasons
// and notes are replaced by texts that hold words of the translation catalog, and each page shown
// in English and French must show them unchanged, and must not send them through the translator;
// so must a snack bar that names the record an action reached.
// The names the backend gives the signed-in user (role, company, site) likewise, on the home page,
// the rail and the account menu.
#include "features/auth/account_page.h"
#include "features/auth/admin/authorization_audit_page.h"
#include "features/auth/admin/module_admin_page.h"
#include "features/auth/admin/organization_admin_page.h"
#include "features/auth/admin/role_permission_admin_page.h"
#include "features/auth/admin/temporary_delegation_admin_page.h"
#include "features/auth/admin/user_authorization_admin_page.h"
#include "features/auth/admin/user_authorization_detail_page.h"
#include "features/auth/login_devices_page.h"
#include "features/auth/operation_history_page.h"
#include "features/auth/permission_application_approval_page.h"
#include "features/auth/permission_application_page.h"
#include "features/auth/registration_approval_page.h"
#include "features/communication/contacts_page.h"
#include "features/data_center/annual_target_tasks_page.h"
#include "features/data_center/data_center_collection_entry_page.h"
#include "features/data_collection/collection_fill_page.h"
#include "features/data_collection/data_collection_page.h"
#include "features/fleet/driver_terminal_page.h"
#include "features/fleet/logistics_terminal_page.h"
#include "features/home/dashboard_detail_page.h"
#include "features/maintenance/automatic_tasks_page.h"
#include "features/maintenance/new_order_page.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/reports/report_center_page.h"
#include "features/safety/hse_page.h"
#include "features/safety/support_services_page.h"
#include "features/shell/layout_sweep_fixture.h"
#include "features/warehouse/material_scan_page.h"
#include "features/warehouse/stock_list_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "features/work_feed/work_feed_page.h"
#include "features/workforce/attendance_qr_page.h"
#include "features/workforce/human_resources_page.h"
#include "features/workforce/team_member_detail_page.h"
#include "core/json/json.h"
#include "core/time/clock.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"
#include "support/test_backend_procurement.h"
#include "widgets/ops_card.h"
#include "widgets/pickers/business_location_picker.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Entered texts that hold catalog words ("数据中心", "维修", "日报", "提交", "备注") beside
// words the catalog does not know.
const QString kName = QStringLiteral("采场数据中心主管");
const QString kTitle = QStringLiteral("三号线维修日报复核");
const QString kReason = QStringLiteral("品位数据缺失，请补录后重新提交");
const QString kNote = QStringLiteral("露天采区日报备注");
// Objects of one source file are initialised in the order they are defined, so this list must stay
// below the four strings it copies. The checks look for its members in what a page shows; a new
// replacement text has to be added here too, or a translated form of it would go unnoticed.
const QStringList kEntered{kName, kTitle, kReason, kNote};

// The entered text that replaces the backend's value of a member, or null.
QString enteredFor(const std::string &key)
{
    // Matched exactly and with case, ahead of the suffix rule below. The order matters for
    // "templateName" and "formName": both end in "Name" and would become kName there, but have to
    // become kTitle. "name" itself needs its entry because the suffix rule wants a capital N.
    static const QHash<QString, QString> byKey{
        {"name", kName},          {"displayName", kName},   {"userName", kName},       {"applicantName", kName},
        {"creatorName", kName},   {"authorName", kName},    {"createdByName", kName},  {"submittedByName", kName},
        {"generatedByName", kName}, {"reviewedByName", kName}, {"approvedByName", kName}, {"requesterName", kName},
        {"siteName", kName},      {"orgUnitName", kName},   {"teamName", kName},       {"warehouseName", kName},
        {"supplierName", kName},  {"unitName", kName},      {"materialName", kName},   {"equipmentName", kName},
        {"locationName", kName},  {"actorName", kName},     {"driverName", kName},     {"assigneeName", kName},
        {"title", kTitle},        {"templateName", kTitle},  {"formName", kTitle},
        {"reason", kReason},      {"returnComment", kReason}, {"rejectReason", kReason}, {"comment", kReason},
        {"content", kReason},     {"note", kNote},          {"remark", kNote},         {"remarks", kNote},
        {"description", kNote},
    };
    const QString k = QString::fromStdString(key);
    if (byKey.contains(k)) return byKey.value(k);
    // Members that end in "Name" but keep the backend's value. Without this list the suffix rule
    // would put kName in them.
    static const QStringList notNames{"fileName", "versionName", "accessibleName", "fieldName", "latestVersionName"};
    // Catches name members the table does not list: a key such as "ownerName" becomes kName, while
    // "fileName" stays as sent and "nameplate" does not match at all.
    if (k.endsWith(QLatin1String("Name")) && !notNames.contains(k)) return kName;
    // A null string, not just an empty one: enter() tests isNull() to tell "leave this member
    // alone" from a replacement.
    return {};
}

// Rewrites a JSON value in place, going down through arrays and objects. It serves as the
// backend's reply filter and is also called directly on an order read from the backend's store.
// Only strings that are members of an object are replaced, because the choice depends on the key:
// {"title":"A","note":"","tags":["B"]} becomes kTitle for "title", while "note" stays empty and
// "B" stays as it is.
void enter(Json &value)
{
    if (value.is_array()) {
        // A string directly in an array has no key, so the call for it matches neither branch and
        // changes nothing. The reference matters: a copy of the item would lose the replacements.
        for (Json &item : value) enter(item);
    } else if (value.is_object()) {
        // Assigning to the member's value adds and removes no key, so the iterator stays valid
        // throughout the loop.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it->is_string()) {
                const QString entered = enteredFor(it.key());
                // An empty text stays empty, so a page still meets "nothing entered" wherever the
                // sample data has it, and does not show a note or a reason that the record lacks.
                if (!entered.isNull() && !it->get<std::string>().empty()) *it = entered.toStdString();
            } else {
                // Numbers, booleans and nulls come here too and pass through unchanged, so a
                // member that is null is not turned into a text.
                enter(*it);
            }
        }
    }
}

// Every text shown under `root`: visible labels, buttons, drop-down entries and window titles.
QStringList shownTexts(const QWidget *root)
{
    // Gathers from the descendants of `root` only, so the title of `root` itself is not in the
    // list. Text in line edits and text edits is not gathered either, nor are tool tips; a caller
    // that needs one adds it.
    QStringList out;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        // Qt calls a widget visible when it and its parents up to its window are shown, even if it
        // is scrolled out of view or covered. Long pages therefore need no scrolling, while the
        // contents of hidden tabs are left out.
        if (!w->isVisible()) continue;
        if (auto *label = qobject_cast<const QLabel *>(w)) out << label->text();
        else if (auto *button = qobject_cast<const QAbstractButton *>(w)) out << button->text();
        else if (auto *combo = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        // Separate from the chain above, since a dialog owned by the window is found as a
        // descendant and has a title of its own beside the labels inside it.
        if (w->isWindow() && !w->windowTitle().isEmpty()) out << w->windowTitle();
    }
    return out;
}

// The entered texts among `all` that are shown translated, or that went through the translator.
QStringList changedTexts(const QString &all, const QStringList &entered, const QString &language)
{
    // Looks for two signs of translation: the translated form of an entered text on screen, and an
    // entered text in the runtime's record of sources it could not translate. An empty result
    // means neither was found. It does not show that the entered texts are on screen, so the
    // callers check that themselves.
    const QLocale locale = TranslationCatalog::localeFor(language);
    QStringList changed;
    for (const QString &text : entered) {
        // The catalog itself: the runtime would log the lookup. A text the catalog gives back
        // as written is not told apart from the entered one: the runtime's log catches that.
        const QString translated = TranslationCatalog::translate(text, locale, TranslationRuntime::overridesFor(language));
        // A text the catalog leaves as it is would be found on screen in its correct form, so it
        // is compared first. The search is for a part of the joined texts, which also finds a
        // translated name inside a longer sentence or label.
        if (translated != text && all.contains(translated)) changed << text + QStringLiteral(" shown as ") + translated;
    }
    // Searched by part as well: a page that joins a name into a sentence and sends the whole
    // through the translator leaves a source that is longer than the name but still holds it. The
    // callers reset the runtime before they open what they check, so that the record belongs to
    // it.
    for (const QString &source : TranslationRuntime::untranslatedSourcesFor(language))
        for (const QString &text : entered)
            if (source.contains(text)) changed << QStringLiteral("translated: ") + source;
    // One source can be added more than once: a sentence holding both kName and kTitle matches in
    // two turns of the inner loop with the same message.
    changed.removeDuplicates();
    return changed;
}

// One row of the table in areas(). The rows fill it by position, so the order of the members
// matters. `open` returns null when the page could not be brought to the state to be checked,
// which fails the test row. `shown` keeps a page that is still empty from passing: the check waits
// until each of these texts is on screen.
struct Area {
    QString name;
    // Opens the area's page in the fixture's window; the page.
    std::function<QWidget *(LayoutSweepFixture &)> open;
    // The entered texts the page shows with the sample data.
    QStringList shown;
};

// Builds the table of pages. Nothing is opened here: each row holds a function that runs only when
// page() calls it, so the table can be built once for the row names and again for each row run.
// Names must differ, because page() finds its area by name. Rows run in this order against one
// backend, so a row that changes the sample data affects those after it.
QList<Area> areas()
{
    using F = LayoutSweepFixture;
    // Wraps a function that creates a page into one that also opens it over the shell. It takes
    // `make` by value because the wrapper is stored in the table and outlives this call.
    const auto detail = [](auto make) {
        return [make](F &f) -> QWidget * {
            QWidget *page = make(f);
            return f.openDetail(page) ? page : nullptr;
        };
    };
    // For an area that is a module of the shell rather than a page opened on top of it: it selects
    // the module and returns the page the shell then shows.
    const auto module = [](const QString &code) {
        return [code](F &f) -> QWidget * {
            f.shell->selectModule(code, f.shell->moduleCodes());
            return f.modulePage();
        };
    };
    return {
        {"equipment", module(QStringLiteral("EQUIPMENT")), {kName}},
        {"reports", detail([](F &f) { return new ReportCenterPage(f.client->api.get(), f.client->session.get()); }),
         {kName, kTitle}},
        {"maintenance", detail([](F &f) { return new TaskHallPage(f.client->session.get(), f.client->api.get()); }),
         {kTitle, kNote}},
        {"maintenance order",
         [](F &f) -> QWidget * {
             // Tries the ids 3000 to 3099 in the backend's own store and takes the first order
             // that has updates, since the page must show the texts entered in them. An order
             // without the "updates" member is skipped like one with an empty list.
             for (qint64 id = 3000; id < 3100; ++id) {
                 std::optional<Json> order = f.dev->maintenance().order(id);
                 if (!order || (*order)["updates"].empty()) continue;
                 // The order is read straight from the store and not through a reply, so the reply
                 // filter has not touched it. Without this call the page would start from the
                 // sample data's own texts.
                 enter(*order);
                 auto *page = new MaintenanceOrderDetailPage(MaintenanceOrderSummary::fromJson(*order),
                                                             f.client->session.get(), f.client->api.get());
                 return f.openDetail(page) ? page : nullptr;
             }
             // No order with updates among these ids: the null page fails the row instead of
             // letting it pass unchecked.
             return nullptr;
         },
         {kName, kTitle, kReason, kNote}},
        {"automatic tasks", detail([](F &f) { return new AutomaticTasksPage(f.client->session.get(), f.client->api.get()); }),
         {kName, kNote}},
        {"maintenance dashboard",
         detail([](F &f) {
             return new DashboardDetailPage(home::DashboardKind::maintenance, f.client->api.get(), f.client->session.get());
         }),
         {kTitle}},
        {"warehouse orders",
         detail([](F &f) { return new WarehouseOrderListPage(f.client->api.get(), f.client->session.get()); }),
         {kName, kNote}},
        // The stock page hands the warehouse's name to its ledger.
        {"stock ledger", detail([](F &f) { return new InventoryLedgerPage(f.client->api.get(), 1, kName); }), {kName}},
        {"procurement order",
         [](F &f) -> QWidget * {
             // Only the id is taken from the store. The page gets the order's texts through the
             // client, where the reply filter replaces them, so enter() is not needed here as it
             // is for the maintenance order.
             const QList<Json> &requests = f.dev->development->procurement().requests();
             if (requests.isEmpty()) return nullptr;
             auto *page = new ProcurementOrderDetailPage(f.client->api.get(), f.client->session.get(),
                                                         requests.first()["id"].get<qint64>());
             return f.openDetail(page) ? page : nullptr;
         },
         {kName, kTitle, kReason}},
        {"security", detail([](F &f) { return new SecurityPage(f.client->api.get(), f.client->session.get()); }),
         {kName, kTitle}},
        {"hse", detail([](F &f) { return new HsePage(f.client->api.get(), f.client->session.get()); }), {kName, kTitle}},
        {"support services",
         detail([](F &f) { return new SupportServicesPage(f.client->api.get(), f.client->session.get()); }), {kName}},
        {"workforce", detail([](F &f) { return new HumanResourcesPage(f.client->api.get(), f.client->session.get()); }),
         {kName}},
        {"team member",
         [](F &f) -> QWidget * {
             // The member page is given a member and no client, so the names it shows must already
             // be in that member. The workforce page is opened first to load the members through
             // the filtered replies, and its first one is passed on.
             auto *hr = new HumanResourcesPage(f.client->api.get(), f.client->session.get());
             if (!f.openDetail(hr) || !QTest::qWaitFor([hr] { return !hr->shownMembers().isEmpty(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
             auto *page = new detail::TeamMemberDetailPage(hr->shownMembers().first());
             return f.openDetail(page) ? page : nullptr;
         },
         {kName}},
        {"work feed", detail([](F &f) { return new WorkFeedPage(f.client->api.get(), f.client->session.get()); }),
         {kName, kTitle, kReason}},
        {"data collection",
         detail([](F &f) {
             return new DataCollectionPage(f.client->api.get(), f.client->session.get(), QStringLiteral("PLANT"));
         }),
         {kName, kTitle, kNote}},
        {"driver", detail([](F &f) { return new DriverTerminalPage(f.client->api.get(), f.client->session.get()); }),
         {kName}},
        {"logistics terminal",
         detail([](F &f) { return new LogisticsTerminalPage(f.client->api.get(), f.client->session.get()); }), {kName}},
        {"contacts", detail([](F &f) { return new ContactsPage(f.client->api.get(), f.client->session.get()); }), {kName}},
        {"account", detail([](F &f) { return new AccountPage(f.client->session.get(), f.client->api.get()); }), {kName}},
        {"operation history",
         detail([](F &f) { return new OperationHistoryPage(f.client->session.get(), f.client->api.get()); }), {kTitle}},
        {"permission applications", detail([](F &f) { return new PermissionApplicationPage(f.client->api.get()); }),
         {kName, kReason}},
        {"permission approvals", detail([](F &f) { return new PermissionApplicationApprovalPage(f.client->api.get()); }),
         {kName, kReason}},
        {"registration approvals", detail([](F &f) { return new RegistrationApprovalPage(f.client->api.get()); }),
         {kName, kReason}},
        {"delegations", detail([](F &f) { return new TemporaryDelegationAdminPage(f.client->api.get(), true); }), {kReason}},
        {"organization", detail([](F &f) { return new OrganizationAdminPage(f.client->api.get(), true, true); }), {kName}},
        {"roles", detail([](F &f) { return new RolePermissionAdminPage(f.client->api.get(), f.client->session.get()); }),
         {kName}},
        {"user rights",
         detail([](F &f) { return new UserAuthorizationAdminPage(f.client->api.get(), f.client->session.get()); }), {kName}},
        {"modules", detail([](F &f) { return new ModuleAdminPage(f.client->api.get(), true); }), {kName}},
        {"stock", detail([](F &f) { return new StockListPage(f.client->api.get(), f.client->session.get(), false); }),
         {kName}},
        {"annual targets", detail([](F &f) { return new AnnualTargetTasksPage(f.client->api.get(), f.client->session.get()); }),
         {kName}},
        {"authorization audit", detail([](F &f) { return new AuthorizationAuditPage(f.client->api.get()); }), {kName}},
        {"login devices", detail([](F &f) { return new LoginDevicesPage(f.client->api.get()); }), {kName}},
        {"user rights detail",
         detail([](F &f) { return new detail::UserAuthorizationDetailPage(f.client->api.get(), 2, f.client->session.get()); }),
         {kName, kReason}},
        {"production dashboard",
         detail([](F &f) {
             return new DashboardDetailPage(home::DashboardKind::production, f.client->api.get(), f.client->session.get());
         }),
         {kName}},
        // A submission's own page names its site in the bar.
        {"collection submission",
         [](F &f) -> QWidget * {
             // Opens the submission as a user would, from its card in the list, so that the page
             // gets its data from the list page and not from a record made here.
             auto *collection = new DataCollectionPage(f.client->api.get(), f.client->session.get(), QStringLiteral("PLANT"));
             if (!f.openDetail(collection)) return nullptr;
             // Set inside the wait below, which runs its condition again until a visible card
             // exists. With several cards the last one found is used; which one does not matter,
             // since the filter gives them the same site name.
             OpsCard *card = nullptr;
             if (!QTest::qWaitFor([&] {
                     for (OpsCard *c : collection->findChildren<OpsCard *>())
                         if (c->objectName().startsWith(QLatin1String("collectionSubmissionCard_")) && c->isVisible()) card = c;
                     return card != nullptr;
                 }, ::tavik::testing::kHangGuardMs))
                 return nullptr;
             QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
             QWidget *page = nullptr;
             // The condition stores the page as it looks for it. If the wait runs out, `page` may
             // point to a page that was created but not shown, so the result depends on `shown`
             // and not on the pointer.
             const bool shown = QTest::qWaitFor([&] { return (page = f.window->findChild<detail::CollectionSubmissionDetailPage *>()) && page->isVisible(); }, ::tavik::testing::kHangGuardMs);
             return shown ? page : nullptr;
         },
         {kName}},
        // An attendance code's page names the team and the place it was issued for.
        {"attendance code",
         detail([](F &) {
             // The record is made here and does not pass through the reply filter, so the names
             // are written into it by hand.
             Json record = parseJson(QByteArrayLiteral(
                 R"({"clientSessionId":"s","siteId":1,"shiftCode":"NIGHT","punchType":"CLOCK_IN","qrToken":"t","confirmationRequired":false})"));
             record["teamName"] = toStd(kName);
             record["locationName"] = toStd(kName);
             // 600 seconds from now, so the code is ten minutes from expiry whenever the test
             // runs. A fixed date would pass one day. The page is given the system clock, which
             // agrees with the time used here.
             record["expiresAt"] = toStd(QDateTime::currentDateTimeUtc().addSecs(600).toString(Qt::ISODateWithMs));
             return new detail::AttendanceQrDisplayPage(record, false, Clock::system());
         }),
         {kName}},
        // The scan page's status names the material just scanned.
        {"material scan",
         [](F &f) -> QWidget * {
             auto *page = new MaterialScanPage(f.client->api.get());
             // The page must have finished loading before resolve() is called, so that the code is
             // looked up with the page's data in place.
             if (!f.openDetail(page) || !QTest::qWaitFor([page] { return !page->isLoading(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
             // Asks for a material that exists in the sample data. The reply is filtered too, but
             // "code" is neither in the table nor ends in "Name", so it remains a code the page
             // can find, while the material's name has become kName.
             const Json materials = test::awaitTask(f.client->api->getJson(QStringLiteral("/api/v1/warehouse/materials")));
             if (!materials.is_array() || materials.empty()) return nullptr;
             page->resolve(QString::fromStdString(materials.front()["code"].get<std::string>()));
             return page;
         },
         {kName}},
        // A required field left blank is named in the snack bar.
        {"data center entry",
         [](F &f) -> QWidget * {
             // A required text field with an empty default: submitting the form untouched leaves
             // it blank, which is what makes the page name it. The name is the entered text
             // because this form is made here and not sent by the backend.
             const Json field{{"mappingId", 1}, {"smartFieldId", 1}, {"key", "must"}, {"name", toStd(kName)},
                              {"type", "TEXT"}, {"unit", ""}, {"required", true}, {"editable", true},
                              {"primarySource", true}, {"helpText", ""}, {"defaultValue", ""}};
             const Json form{{"id", 640}, {"name", toStd(kTitle)}, {"description", ""}, {"frequency", "SHIFT"},
                             {"version", 1}, {"expected", 1}, {"submitted", 0}, {"completionPercent", 0},
                             {"latestStatus", ""}, {"fields", Json::array({field})}};
             auto *page = new DataCenterCollectionEntryPage(f.client->api.get(), DataCenterCollectionForm::fromJson(form),
                                                            {}, 1, QStringLiteral("DAY"));
             if (!f.openDetail(page)) return nullptr;
             auto *submit = page->findChild<QPushButton *>(QStringLiteral("dataCenterEntrySubmit"));
             if (!submit) return nullptr;
             submit->click();
             // Waits for whichever snack bar is current, so a bar left by an earlier row would end
             // the wait too early; page() dismisses such a bar before it calls this function.
             return QTest::qWaitFor([&f] { return SnackBar::current(f.window.get()); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
         },
         {kName}},
        // The verification before a new order is published names the equipment chosen.
        {"order verification",
         [](F &f) -> QWidget * {
             // The list is used only for its ids; the location is read from each item's detail.
             // The first equipment that has a current location is used, and from there on each
             // path returns, so the loop goes on only past equipment without one.
             const Json list = test::awaitTask(f.client->api->getJson(QStringLiteral("/api/v1/equipment")));
             for (const Json &item : list) {
                 const Json json = test::awaitTask(f.client->api->getJson(
                     QStringLiteral("/api/v1/equipment/%1").arg(item.value("id", Json(0)).get<qint64>())));
                 const EquipmentDetail equipment = EquipmentDetail::fromJson(json);
                 if (!equipment.currentLocation) continue;
                 auto *page = new NewOrderPage(f.client->api.get(), equipment);
                 if (!f.openDetail(page)) {
                     qWarning("the new order page did not open");
                     return nullptr;
                 }
                 // Saving does nothing until the page's options have arrived.
                 if (!QTest::qWaitFor([page] { return !page->isLoading(); }, ::tavik::testing::kHangGuardMs)) {
                     qWarning("the new order page's options did not arrive");
                     return nullptr;
                 }
                 if (page->loadError()) {
                     qWarning("the new order page's options failed: %s", qPrintable(*page->loadError()));
                     return nullptr;
                 }
                 // The place field loads its own list and drops a place it does not offer; saving
                 // without a place only says so. Wait for it and choose a place, as a user would.
                 auto *place = page->findChild<BusinessLocationPicker *>(QStringLiteral("locationPicker"));
                 if (!place || !QTest::qWaitFor([place] { return !place->isLoading(); }, ::tavik::testing::kHangGuardMs)) {
                     qWarning("the new order page's places did not arrive");
                     return nullptr;
                 }
                 // The picker may already show the equipment's own place. One is chosen only if it
                 // does not.
                 if (!place->shownValue()) {
                     auto *places = place->findChild<QComboBox *>();
                     if (!places || place->options().isEmpty()) {
                         qWarning("the new order page offers no place");
                         return nullptr;
                     }
                     places->setCurrentIndex(0);
                     // QComboBox emits activated() only for a choice made by the user, not for
                     // setCurrentIndex(), so the signal is sent by hand to let the picker take the
                     // choice.
                     Q_EMIT places->activated(0);
                     if (!place->shownValue()) {
                         qWarning("the new order page did not take the place chosen");
                         return nullptr;
                     }
                 }
                 // The typed title and description differ from the entered texts, so they cannot
                 // stand in for the name the row waits for: kName has to come from the equipment.
                 page->findChild<QLineEdit *>(QStringLiteral("titleField"))->setText(QStringLiteral("漏油"));
                 page->findChild<QPlainTextEdit *>(QStringLiteral("descriptionField"))->setPlainText(QStringLiteral("漏油"));
                 page->findChild<QPushButton *>(QStringLiteral("saveOrderButton"))->click();
                 // The dialog is looked for from the window, but the page is returned: page()
                 // gathers the texts of the whole window, the dialog's among them, and uses the
                 // returned widget to see whether the page has settled.
                 if (QTest::qWaitFor([&f] { return f.window->findChild<QWidget *>(QStringLiteral("carefulVerificationDialog")); }, ::tavik::testing::kHangGuardMs))
                     return page;
                 // Name what kept the dialog away: a field error, a message or another window on top.
                 QStringList shown;
                 // Collects what is on screen for the warning below, each text with its widget's
                 // object name, since a null result alone would not tell which step stopped the
                 // save.
                 for (QLabel *label : page->findChildren<QLabel *>())
                     if (label->isVisible() && !label->text().isEmpty()) shown << label->objectName() + QLatin1Char('=') + label->text();
                 for (QWidget *top : QApplication::topLevelWidgets())
                     if (top->isVisible()) shown << QStringLiteral("window ") + top->metaObject()->className() + QLatin1Char(' ') + top->objectName();
                 if (SnackBar *bar = SnackBar::current(f.window.get())) shown << QStringLiteral("snack bar shown");
                 qWarning("no verification dialog; the page shows: %s", qPrintable(shown.join(QStringLiteral(" | "))));
                 return nullptr;
             }
             // Reached only if no equipment in the list has a current location.
             return nullptr;
         },
         {kName}},
        // The snack bar that names the order just claimed (a claim changes the sample data: last).
        {"claimed order",
         [](F &f) -> QWidget * {
             auto *hall = new TaskHallPage(f.client->session.get(), f.client->api.get());
             if (!f.openDetail(hall)) return nullptr;
             // There can be a button for each order in the hall. Hidden and disabled ones are
             // passed over, and the first that can be clicked is used. The row runs once for
             // English and once for French on the same backend, so the second run finds the hall
             // as the first claim left it.
             for (QPushButton *claim : hall->findChildren<QPushButton *>(QStringLiteral("claimButton"))) {
                 if (!claim->isVisible() || !claim->isEnabled()) continue;
                 claim->click();
                 return QTest::qWaitFor([&f] { return SnackBar::current(f.window.get()); }, ::tavik::testing::kHangGuardMs) ? hall : nullptr;
             }
             // No order could be claimed: the row fails, as there is no snack bar to check.
             return nullptr;
         },
         {kTitle}},
    };
}

} // namespace

// Runs the two checks on one shared fixture. page() goes through the table of areas with the reply
// filter on; namesOfTheSignedInUser() turns the filter off, signs in a second user and checks the
// shell around the pages. Changes to the backend carry over from row to row, and the runtime's
// state is global, so each row sets the language and resets the runtime before it opens what it
// checks.
class TestDataAsEntered : public QObject {
    Q_OBJECT

    std::unique_ptr<LayoutSweepFixture> f;

private Q_SLOTS:
    void initTestCase()
    {
        f = std::make_unique<LayoutSweepFixture>();
        // Installed once for the run. The one test that needs the backend's own names takes it out
        // and puts it back when it ends.
        f->dev->backend.setJsonReplyFilter(enter);
    }
    void cleanupTestCase() { f.reset(); }

    void page_data()
    {
        // A row carries just the area's name and the language; page() builds the table again to
        // find the function to run. Both languages of an area run before the next area, giving row
        // names such as "equipment en" and "equipment fr".
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("language");
        for (const Area &area : areas())
            for (const char *language : {"en", "fr"})
                QTest::newRow(qPrintable(area.name + QLatin1Char(' ') + QLatin1String(language))) << area.name
                                                                                              << QString::fromLatin1(language);
    }
    void page()
    {
        QFETCH(QString, area);
        QFETCH(QString, language);
        // Stays without an `open` function if no name matches, and calling it would then throw.
        // That cannot happen while the rows are made from the same areas().
        Area a;
        for (const Area &candidate : areas())
            if (candidate.name == area) a = candidate;
        f->showShell(QSize(1366, 760), language, QStringLiteral("HOME"));
        // A snack bar of the row before is not this page's.
        if (SnackBar *bar = SnackBar::current(f->window.get())) bar->dismiss();
        const QLocale locale = TranslationCatalog::localeFor(language);
        // Comes after the shell is shown, so that texts handled while the home page came up are
        // not counted against this area, and before the page is opened, so that the page's own
        // are. The locale is set after the reset, to be the one in force when the page builds its
        // texts.
        TranslationRuntime::reset();
        TranslationRuntime::setActiveLocale(locale);

        QWidget *page = a.open(*f);
        QVERIFY(page);
        QStringList changed;
        // One look at the window, repeated until it returns true. It ends early when a text was
        // changed, so that the check after the wait can fail at once and name the text instead of
        // running into the time limit. Otherwise it wants each expected text on screen and the
        // page settled; a text that does not appear keeps it false until the limit.
        const auto look = [&] {
            const QString all = shownTexts(f->window.get()).join(QLatin1Char('\n'));
            changed = changedTexts(all, kEntered, language);
            if (!changed.isEmpty()) return true;
            // Otherwise the page has shown its data.
            for (const QString &entered : a.shown)
                if (!all.contains(entered)) return false;
            return settled(page);
        };
        QTRY_VERIFY_WITH_TIMEOUT(look(), ::tavik::testing::kHangGuardMs);
        // `changed` holds the result of the last look, which is why it is declared outside the
        // lambda.
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QStringLiteral("\n  "))));
    }

    // A user whose role (the one of the report: "用户权限管理员", "用户" a catalog word), company
    // and site the backend names with catalog words: the home header, "Current role:", the area
    // chip, the rail's personal centre and the account menu show them as sent.
    void namesOfTheSignedInUser_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("fr") << QStringLiteral("fr");
    }
    void namesOfTheSignedInUser()
    {
        QFETCH(QString, language);
        const QString role = QStringLiteral("用户权限管理员");
        // The role is a text of this test alone; the company and the site reuse kTitle and kName.
        // changedTexts() is given this list in place of kEntered, which does not hold the role.
        const QStringList entered{role, kTitle, kName};
        const QList<TestAccount> &accounts = f->dev->auth.accounts();
        // The test runs once for each language on the same backend, so the account is added the
        // first time only.
        if (std::none_of(accounts.begin(), accounts.end(), [](const TestAccount &a) { return a.employeeNo == QLatin1String("names01"); })) {
            TestAccount a;
            a.id = 9801;
            a.employeeNo = QStringLiteral("names01");
            a.password = QStringLiteral("pw");
            a.displayName = QStringLiteral("赵敏");
            a.roleNames = {role};
            a.companyName = kTitle;
            a.dataAreas = {{1, kName}};
            // The two modules the loop below visits, with the permission to view warehouse orders
            // for the second.
            a.modules = {QStringLiteral("HOME"), QStringLiteral("WAREHOUSE")};
            a.permissions = {QStringLiteral("warehouse.order.view")};
            f->dev->auth.addAccount(a);
        }
        // The names as the account holds them, not replaced by the entered texts of the pages.
        f->dev->backend.setJsonReplyFilter({});
        // A failing QVERIFY returns from the function at once; the guard puts the filter back on
        // that path as well.
        const auto restore = qScopeGuard([this] { f->dev->backend.setJsonReplyFilter(enter); });
        // A second client on the same backend, so the fixture's own client and window keep their
        // signed-in user. The origin must be set before signing in, which already talks to the
        // backend.
        ScreenshotClient user;
        user.options.backendOrigin = f->dev->backend.origin();
        user.signIn(QStringLiteral("names01"), QStringLiteral("pw"));
        // The change of language is awaited before the reset, and the shell is created after both,
        // so the runtime's record starts with this user's shell and its texts are built in the
        // right language.
        test::awaitTask(f->client->locale->setLanguage(language));
        TranslationRuntime::reset();
        TranslationRuntime::setActiveLocale(TranslationCatalog::localeFor(language));

        Navigator window;
        auto *shell = new AppShell(user.session.get(), user.api.get());
        window.setFirstPage(shell);
        window.resize(1366, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto shown = [&] {
            QStringList texts = shownTexts(&window);
            // shownTexts() does not read tool tips, and the rail's button carries the names in its
            // tool tip, so that is added here.
            if (auto *centre = window.findChild<QWidget *>(QStringLiteral("personalCentreButton"))) texts << centre->toolTip();
            return texts.join(QLatin1Char('\n'));
        };
        for (const QString &module : {QStringLiteral("HOME"), QStringLiteral("WAREHOUSE")}) {
            shell->selectModule(module, shell->moduleCodes());
            QWidget *page = shell->desktopShell()->modulePage();
            QTRY_VERIFY_WITH_TIMEOUT(settled(page), ::tavik::testing::kHangGuardMs);
            // A page can settle before the role arrives, so this waits again. If the role does not
            // appear, the likely cause is that it is shown translated, and the message lists such
            // changes.
            QTRY_VERIFY2(shown().contains(role), qPrintable(module + QStringLiteral(": ") +
                                                           changedTexts(shown(), entered, language).join(QStringLiteral("\n  "))));
            // Taken afresh after the waits, when the names have arrived; an earlier look could
            // have missed a text not yet shown.
            const QStringList changed = changedTexts(shown(), entered, language);
            QVERIFY2(changed.isEmpty(), qPrintable(module + QStringLiteral(": ") + changed.join(QStringLiteral("\n  "))));
            // The home header names the company and the area chip the one site.
            if (module == QLatin1String("HOME")) QVERIFY(shown().contains(kTitle) && shown().contains(kName));
        }

        // The loop ended on the warehouse module; the account menu is opened from the home page.
        shell->selectModule(QStringLiteral("HOME"), shell->moduleCodes());
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("personalCentreButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("accountMenuRoleLine")), ::tavik::testing::kHangGuardMs);
        // The role alone is already on the home page, as the loop checked, so finding it would say
        // nothing about the menu. The separator after it is what ties the match to the menu's role
        // line.
        QVERIFY(shown().contains(role + QStringLiteral(" · ")));
        const QStringList changed = changedTexts(shown(), entered, language);
        QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("account menu: ") + changed.join(QStringLiteral("\n  "))));
        user.dispose();
    }
};

// Supplies main(), which creates the application and runs the private slots. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestDataAsEntered)
#include "tst_data_as_entered.moc"
