// The home page's decisions: to-do tiles, banner, dashboards, production site, dashboard
// figures, operations grid and the search's merging and matching.
#include "features/fleet/fleet_rules.h"
#include "features/home/home_rules.h"
#include "features/home/search_rules.h"
#include "features/safety/support_services_page.h"
#include "features/workforce/hr_approval.h"
#include "l10n/template_text.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_fleet.h"
#include "support/test_backend_home.h"
#include "support/test_backend_hr_requests.h"

#include <QSet>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Builds the rights a rule is asked about. The defaults are an employee with a valid snapshot, so
// the keys decide unless a test passes another role or false. Data areas and superAdmin are left
// as HomeAccess sets them; tests that need them fill them in afterwards.
HomeAccess access(const QStringList &keys, AppRole role = AppRole::employee, bool validSnapshot = true)
{
    HomeAccess a;
    const QSet<QString> set(keys.begin(), keys.end());
    // The set is captured by value because the lambda outlives this function; a reference to the
    // local set would dangle as soon as the access is returned.
    a.hasPermission = [set](const QString &key) { return set.contains(key); };
    a.role = role;
    a.validSnapshot = validSnapshot;
    // User 2 is the one the HR rows marked "by" and "about" point to. Site 9 is what
    // productionPath falls back to when the user has no data areas.
    a.userId = 2;
    a.userSiteId = 9;
    return a;
}

// Figures within one module differ, so the count on a tile tells which figure was picked:
// warehouse has 5, 8 and 1, procurement 4, 7 and 0. The 0 is deliberate input too: it must come
// out as a count, not as a missing one.
HomeFigures sampleFigures()
{
    HomeFigures f;
    f.taskHallCount = 3;
    f.warehouseApprovals = 5;
    f.warehouseExecutions = 8;
    f.myOpenWarehouseOrders = 1;
    f.procurementApprovals = 4;
    f.procurementExecutions = 7;
    f.myOpenProcurementRequests = 0;
    f.pendingDriverTasks = 4;
    f.activeDriverTasks = 6;
    f.activeLogisticsOrders = 3;
    f.pendingHrRequests = 2;
    f.tonightMealOrders = 37;
    f.pendingComplaints = 1;
    return f;
}

// Texts with their values filled in, as written in Chinese.
QStringList plainAll(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts)
        out << TemplateText::plain(text);
    return out;
}

// Writes tiles as "title=count" joined by "|", in the order given, so one string comparison checks
// choice, count and order. The count is tested for presence, not for value: 0 gives "=0" and an
// absent count gives "=-". An empty list gives an empty string.
QString describe(const QList<TodoData> &tiles)
{
    QStringList parts;
    for (const TodoData &t : tiles)
        parts << t.title + QLatin1Char('=') + (t.count ? QString::number(*t.count) : QStringLiteral("-"));
    return parts.join(QLatin1Char('|'));
}

// Goes through fromJson, so the banner cases also cover how the end time is read: a readable time,
// no value at all, or text that is not a time.
ActiveRestrictionModel restriction(const QStringList &names, const std::optional<QString> &end)
{
    return ActiveRestrictionModel::fromJson(TestBackendHome::restriction(1, names, end));
}

} // namespace

// QtTest runs a slot once for each row of the slot with the same name and "_data". The tests share
// no members; each builds its own access and figures, so their order does not matter.
class TestHomeRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the permission keys held and the tiles expected, in the form describe()
    // writes. Where one module has several rights, a single tile is expected for it, chosen by the
    // strongest of them.
    void todoTiles_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("tiles");
        // With no rights the list is not empty: it holds one placeholder tile without a count.
        QTest::newRow("nothing") << QStringList{} << "当前没有待办=-";
        QTest::newRow("claim") << QStringList{"maintenance.order.view", "maintenance.order.claim"} << "维修接单任务=3";
        QTest::newRow("view only") << QStringList{"maintenance.order.view"} << "维修工单=3";
        // Holding both rights gives the approval tile with 5, not the execution tile with 8, and
        // not both.
        QTest::newRow("approval over execution")
            << QStringList{"warehouse.order.view", "warehouse.order.approve", "warehouse.order.execute"} << "仓库审批工单=5";
        QTest::newRow("execution") << QStringList{"warehouse.order.view", "warehouse.order.execute"} << "待执行仓库工单=8";
        QTest::newRow("my warehouse") << QStringList{"warehouse.order.view"} << "我的仓库申请=1";
        QTest::newRow("procurement approve")
            << QStringList{"procurement.request.view", "procurement.request.approve", "procurement.task.hall"} << "采购审批工单=4";
        QTest::newRow("procurement hall") << QStringList{"procurement.request.view", "procurement.task.hall"} << "采购执行工单=7";
        // A count of 0 stays a count here, unlike the "-" of tiles that carry none.
        QTest::newRow("my procurement, count 0") << QStringList{"procurement.request.view"} << "我的采购申请=0";
        // The driver tile adds both driver figures: 4 pending and 6 active make 10. The dispatcher
        // and the driver differ in the title, not in the number.
        QTest::newRow("dispatcher") << QStringList{"driver.task.view", "driver.task.create"} << "司机调度任务=10";
        QTest::newRow("driver") << QStringList{"driver.task.view"} << "司机作业任务=10";
        QTest::newRow("logistics") << QStringList{"logistics.terminal.view"} << "物流监测任务=3";
        QTest::newRow("hr approver") << QStringList{"hr.self.view", "hr.request.approve"} << "人事审批待办=2";
        QTest::newRow("hr self: no badge") << QStringList{"hr.self.view"} << "我的人事与考勤=-";
        // With both support rights the complaints win: the count is the 1 pending complaint and
        // not the 37 meal orders, which the next row shows for the meal right alone.
        QTest::newRow("support manager") << QStringList{"support.view", "support.complaint.manage", "support.meal.plan.manage"}
                                         << "后勤管理待办=1";
        QTest::newRow("meal planner") << QStringList{"support.view", "support.meal.plan.manage"} << "餐食清单待办=37";
        QTest::newRow("support: no badge") << QStringList{"support.view"} << "晚班后勤=-";
        // The keys are listed in another order than the tiles, so the order must come from the
        // rule. Four keys give three tiles, since hse.view has no to-do tile.
        QTest::newRow("order of tiles")
            << QStringList{"support.view", "hse.view", "maintenance.order.view", "warehouse.order.view"}
            << "维修工单=3|我的仓库申请=1|晚班后勤=-";
        // The approval right counts only together with the module's view right; alone it leads to
        // the placeholder tile.
        QTest::newRow("a second key alone gives nothing") << QStringList{"warehouse.order.approve"} << "当前没有待办=-";
    }

    // access() is called with its defaults here, a valid snapshot and the employee role, so the
    // rows test the permission path. legacyTiles() covers the path by role.
    void todoTiles()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, tiles);
        QCOMPARE(describe(home::todoItems(sampleFigures(), access(keys))), tiles);
    }

    void todoSubtitlesAndTargets()
    {
        // An unset task hall count means the number is not known. The tile must then show "--" in
        // its subtitle and no count, rather than 0, which would say that nothing is waiting.
        HomeFigures f = sampleFigures();
        f.taskHallCount.reset();
        // These keys touch three modules, so the tiles below are expected at fixed places:
        // maintenance first, then driver, then support.
        const auto tiles = home::todoItems(f, access({"maintenance.order.view", "maintenance.order.claim", "driver.task.view",
                                                      "driver.task.create", "support.view", "support.complaint.manage"}));
        QCOMPARE(tiles.size(), 3);
        QCOMPARE(TemplateText::plain(tiles[0].subtitle), QStringLiteral("任务大厅有 -- 个待接工单"));
        QVERIFY(!tiles[0].count);
        QCOMPARE(tiles[0].target, HomeTarget::TaskHall);
        QCOMPARE(TemplateText::plain(tiles[1].subtitle),
                 QStringLiteral("待指定 / 待接收：4 · 已接收 / 干活中：6"));
        QCOMPARE(tiles[1].target, HomeTarget::DriverTerminal);
        QCOMPARE(TemplateText::plain(tiles[2].subtitle), QStringLiteral("今晚订餐：37 · 待处理投诉：1"));
        // The placeholder tile leads nowhere, so its target must be None; a tap on it has no page
        // to open.
        const auto none = home::todoItems(f, access({}));
        QCOMPARE(none[0].target, HomeTarget::None);
        QCOMPARE(TemplateText::plain(none[0].subtitle), QStringLiteral("新任务到达后会在这里提醒"));
    }

    // Roles travel through the table as int and are cast back to AppRole in legacyTiles(). The
    // rows show the tile that each listed role gets from the same sample figures.
    void legacyTiles_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("tiles");
        QTest::newRow("employee") << int(AppRole::employee) << "维修工单=3|我的仓库申请=1|我的采购申请=0";
        QTest::newRow("maintenance worker") << int(AppRole::maintenanceWorker) << "维修工单=3|我的仓库申请=1|我的采购申请=0";
        // The keeper's role changes the warehouse tile alone: it shows the 8 executions where an
        // employee sees the 1 own request. The purchaser's row does the same for procurement.
        QTest::newRow("keeper") << int(AppRole::warehouseKeeper) << "维修工单=3|待执行仓库工单=8|我的采购申请=0";
        QTest::newRow("purchaser") << int(AppRole::purchaser) << "维修工单=3|我的仓库申请=1|采购执行工单=7";
        QTest::newRow("logistics") << int(AppRole::logisticsWorker) << "维修工单=3|物流任务=7";
        // The role path has no placeholder: a role without tiles gives an empty list, where the
        // permission path gives one tile saying there is nothing to do.
        QTest::newRow("data clerk: nothing") << int(AppRole::dataClerk) << "";
        QTest::newRow("manager") << int(AppRole::manager) << "维修工单=3|仓库审批工单=5|采购审批工单=4";
        QTest::newRow("admin") << int(AppRole::admin) << "维修工单=3|仓库审批工单=5|采购审批工单=4";
    }

    void legacyTiles()
    {
        QFETCH(int, role);
        QFETCH(QString, tiles);
        // Without a valid snapshot the role decides, whatever the keys.
        const HomeAccess a = access({"warehouse.order.view", "warehouse.order.approve"}, AppRole(role), false);
        // The keys hold the warehouse approval right, yet the employee row expects the user's own
        // requests with 1. A rule that still read the keys would show the approval tile with 5.
        QCOMPARE(describe(home::todoItems(sampleFigures(), a)), tiles);
    }

    void legacyMaintenanceTileShowsTheFailure()
    {
        // Both checks run with the count missing. First there is no failure text, so the subtitle
        // shows "--"; once a failure text is set it replaces the whole subtitle, so the user reads
        // why the number is absent.
        HomeFigures f = sampleFigures();
        f.taskHallCount.reset();
        const HomeAccess a = access({}, AppRole::employee, false);
        QCOMPARE(TemplateText::plain(home::legacyTodoItems(f, a).first().subtitle),
                 QStringLiteral("任务大厅有 -- 个待接工单"));
        f.failureText = QStringLiteral("当前无网络，且本机还没有这部分缓存数据");
        // Compared without TemplateText::plain, because the failure text must come through exactly
        // as it was given.
        QCOMPARE(home::legacyTodoItems(f, a).first().subtitle, *f.failureText);
    }

    void banner_data()
    {
        // Times are taken from the current clock, so the ends lie ahead whenever the test runs.
        // Started at 10:00, early is 11:00 and late is 12:30.
        const QDateTime early = QDateTime::currentDateTime().addSecs(3600);
        const QDateTime late = early.addSecs(5400);
        // The expected text is in local time, while the rows hand the end over in UTC. A banner
        // that printed the UTC time unchanged would fail wherever the local offset is not zero.
        const QString lateText = late.toString(QStringLiteral("HH:mm"));
        QTest::addColumn<QList<ActiveRestrictionModel>>("restrictions");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << QList<ActiveRestrictionModel>{} << QStringList{};
        // The restriction with the later end comes first, so taking the end of the last one would
        // fail. The four names hold one twice and shrink to three, in the order they first appear,
        // while the headline still counts 2 restrictions.
        QTest::newRow("shared name once, latest end")
            << QList<ActiveRestrictionModel>{restriction({"北山采场", "东侧运输道路"}, late.toUTC().toString(Qt::ISODate)),
                                             restriction({"东侧运输道路", "炸药库"}, early.toUTC().toString(Qt::ISODate))}
            << QStringList{"爆破警戒生效中 · 2 条", "禁止进入：北山采场、东侧运输道路、炸药库",
                           "预计解除 " + lateText + "；以安环正式解除通知为准。"};
        // One known end does not help if another restriction has none: the time shown would
        // suggest that the whole area is free by then. Both restrictions name the same place,
        // which is listed once.
        QTest::newRow("unknown end is never a time")
            << QList<ActiveRestrictionModel>{restriction({"北山采场"}, early.toUTC().toString(Qt::ISODate)),
                                             restriction({"北山采场"}, std::nullopt)}
            << QStringList{"爆破警戒生效中 · 2 条", "禁止进入：北山采场", "解除时间未知；以安环正式解除通知为准。"};
        // An end that cannot be read is treated like a missing one; it neither throws nor shows
        // the raw text.
        QTest::newRow("unreadable end")
            << QList<ActiveRestrictionModel>{restriction({"炸药库"}, QStringLiteral("not a time"))}
            << QStringList{"爆破警戒生效中 · 1 条", "禁止进入：炸药库", "解除时间未知；以安环正式解除通知为准。"};
    }

    void banner()
    {
        QFETCH(QList<ActiveRestrictionModel>, restrictions);
        QFETCH(QStringList, lines);
        QCOMPARE(plainAll(home::restrictionBannerLines(restrictions)), lines);
    }

    // The chip has three forms, by the number of areas: none gives the text for no authorised
    // area, one gives its name, and more give the number instead of a list of names.
    void areaChip()
    {
        QCOMPARE(home::areaChipText({}), QStringLiteral("未授权区域"));
        QCOMPARE(home::areaChipText({{1, QStringLiteral("一号选矿厂")}}), QStringLiteral("一号选矿厂"));
        QCOMPARE(TemplateText::plain(home::areaChipText(
                     {{1, QStringLiteral("一号选矿厂")}, {3, QStringLiteral("北山矿区")}})),
                 QStringLiteral("区域数量：2"));
    }

    // Rows set keys and role together because both matter: the title follows the production
    // rights, while the entries follow the keys where one of them matches and the role otherwise.
    void dashboards_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("entries");
        // The user also holds the driver right, yet gets the four general boards and no driver
        // board. Holding both the plant and the mine right gives the title that covers the two.
        QTest::newRow("view all wins over driver")
            << QStringList{"home.dashboard.view_all", "driver.task.view", "plant.data.view", "mine.data.view"} << int(AppRole::admin)
            << "生产数据看板" << QStringList{"机修看板", "仓库看板", "生产数据中心", "采购看板"};
        // The driver and the logistics right are both held, and the driver's board alone is
        // expected, so the driver right is looked at first.
        QTest::newRow("driver") << QStringList{"driver.task.view", "logistics.terminal.view", "mine.data.view"}
                                << int(AppRole::employee) << "矿山数据看板" << QStringList{"司机作业看板"};
        QTest::newRow("logistics") << QStringList{"logistics.terminal.view"} << int(AppRole::employee) << "选厂数据看板"
                                   << QStringList{"物流监测看板"};
        QTest::newRow("hr") << QStringList{"hr.request.approve"} << int(AppRole::employee) << "选厂数据看板"
                            << QStringList{"人事考勤看板"};
        QTest::newRow("support") << QStringList{"support.complaint.manage"} << int(AppRole::employee) << "选厂数据看板"
                                 << QStringList{"后勤服务看板"};
        // From here to the data clerk the rows hold no keys, so the role picks the board. Without
        // keys and without sites the title is the plant's.
        QTest::newRow("maintenance worker") << QStringList{} << int(AppRole::maintenanceWorker) << "选厂数据看板"
                                            << QStringList{"机修看板"};
        QTest::newRow("keeper") << QStringList{} << int(AppRole::warehouseKeeper) << "选厂数据看板" << QStringList{"仓库看板"};
        QTest::newRow("purchaser") << QStringList{} << int(AppRole::purchaser) << "选厂数据看板" << QStringList{"采购看板"};
        QTest::newRow("logistics worker") << QStringList{} << int(AppRole::logisticsWorker) << "选厂数据看板"
                                          << QStringList{"物流看板"};
        QTest::newRow("data clerk") << QStringList{} << int(AppRole::dataClerk) << "选厂数据看板" << QStringList{"生产数据中心"};
        QTest::newRow("manager with reports") << QStringList{"report.center.view"} << int(AppRole::manager) << "选厂数据看板"
                                              << QStringList{"生产数据中心"};
        // A manager without the report right has no board; the list is then empty and holds no
        // substitute entry.
        QTest::newRow("manager without: empty") << QStringList{} << int(AppRole::manager) << "选厂数据看板" << QStringList{};
    }

    void dashboards()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, role);
        QFETCH(QString, title);
        QFETCH(QStringList, entries);
        // No data areas are set here, so a title without a production right is the one for a user
        // without sites. dashboardsTitleBySites() covers the sites.
        const HomeAccess a = access(keys, AppRole(role));
        QCOMPARE(home::dashboardsTitle(a), title);
        QCOMPARE(home::dashboardEntries(a), entries);
    }

    // Without a production right the card is named after the user's sites: a mine's staff do not
    // get the plant's card. A right names it whatever the sites.
    void dashboardsTitleBySites_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<QString>("title");
        QTest::newRow("mine site") << QStringList{} << QStringList{"北山矿区"} << "矿山数据看板";
        QTest::newRow("mine sites, latin") << QStringList{} << QStringList{"North Mine", "矿山二队"} << "矿山数据看板";
        QTest::newRow("plant and mine") << QStringList{} << QStringList{"一号选矿厂", "北山矿区"} << "生产数据看板";
        // The plant's name contains 矿 as well, so looking for that character alone would make it a
        // mine. The name has to be recognised as a plant first.
        QTest::newRow("plant named with 矿") << QStringList{} << QStringList{"一号选矿厂"} << "选厂数据看板";
        QTest::newRow("no site") << QStringList{} << QStringList{} << "选厂数据看板";
        // This row and the next put a right against a site of the other kind; the right must win
        // in both directions.
        QTest::newRow("plant right at a mine") << QStringList{"plant.data.view"} << QStringList{"北山矿区"} << "选厂数据看板";
        QTest::newRow("mine right at a plant") << QStringList{"mine.data.view"} << QStringList{"一号选矿厂"} << "矿山数据看板";
    }
    void dashboardsTitleBySites()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, sites);
        QFETCH(QString, title);
        HomeAccess a = access(keys, AppRole::maintenanceWorker);
        // The ids are just the position plus one. 北山矿区 and 一号选矿厂 both get id 1 in different rows
        // and lead to different titles, so the name decides and not the id.
        for (int i = 0; i < sites.size(); ++i) a.dataAreas.append({i + 1, sites[i]});
        QCOMPARE(home::dashboardsTitle(a), title);
    }

    // Three boards have figures of their own; the others named here are expected to share the
    // production kind.
    void dashboardKinds()
    {
        QCOMPARE(home::dashboardKindOf(QStringLiteral("机修看板")), home::DashboardKind::maintenance);
        QCOMPARE(home::dashboardKindOf(QStringLiteral("仓库看板")), home::DashboardKind::warehouse);
        QCOMPARE(home::dashboardKindOf(QStringLiteral("采购看板")), home::DashboardKind::procurement);
        for (const char *name : {"司机作业看板", "物流监测看板", "人事考勤看板", "后勤服务看板", "物流看板"})
            QCOMPARE(home::dashboardKindOf(QString::fromUtf8(name)), home::DashboardKind::production);
    }

    void productionSite_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<SessionDataArea>>("areas");
        QTest::addColumn<QString>("path");
        // The same two areas in both orders. Each is used with the user whose fitting area comes
        // second, so simply taking the first area gives the wrong site.
        const QList<SessionDataArea> plantFirst{{1, QStringLiteral("一号选矿厂")}, {3, QStringLiteral("北山矿区")}};
        const QList<SessionDataArea> mineFirst{{3, QStringLiteral("北山矿区")}, {1, QStringLiteral("一号选矿厂")}};
        const QString base = QStringLiteral("/api/v1/reports/production-worker-dashboard?siteId=");
        QTest::newRow("plant user, plant named with 矿") << QStringList{"plant.data.view"} << mineFirst << base + "1&domain=PLANT";
        // 一号选矿厂 comes first and contains 矿, but it is a plant. A mine user must get past it to
        // site 3.
        QTest::newRow("mine user skips the ore-dressing plant") << QStringList{"mine.data.view"} << plantFirst
                                                                << base + "3&domain=MINE";
        QTest::newRow("plain names") << QStringList{"mine.data.view"}
                                     << QList<SessionDataArea>{{5, QStringLiteral("中心仓库")}, {6, QStringLiteral("Lode Mine")}}
                                     << base + "6&domain=MINE";
        // "Mine Plant 2" carries both words and has to count as a plant, so site 7 is chosen over
        // "Lode Mine" with site 6.
        QTest::newRow("english plant") << QStringList{"plant.data.view"}
                                       << QList<SessionDataArea>{{6, QStringLiteral("Lode Mine")}, {7, QStringLiteral("Mine Plant 2")}}
                                       << base + "7&domain=PLANT";
        // If no area fits, the first one is used for the site, but the domain still follows the
        // right: the plant's id 1 goes together with MINE.
        QTest::newRow("no fitting area: the first") << QStringList{"mine.data.view"}
                                                    << QList<SessionDataArea>{{1, QStringLiteral("一号选矿厂")}}
                                                    << base + "1&domain=MINE";
        // Without areas the site is the 9 that access() sets as the user's own, and without a
        // production right the domain is MINE.
        QTest::newRow("no area: the user's site") << QStringList{} << QList<SessionDataArea>{} << base + "9&domain=MINE";
    }

    void productionSite()
    {
        QFETCH(QStringList, keys);
        QFETCH(QList<SessionDataArea>, areas);
        QFETCH(QString, path);
        HomeAccess a = access(keys);
        a.dataAreas = areas;
        QCOMPARE(home::productionPath(a), path);
    }

    void maintenanceFigures()
    {
        // Ten orders by index: 0 and 1 are completed, 2 waits for confirmation, 3 is cancelled and
        // 4 to 9 are in progress. The figures below all follow from this split.
        Json mine = Json::array();
        for (int i = 0; i < 10; ++i)
            mine.push_back(TestBackendHome::maintenanceOrder(i, QStringLiteral("WO-%1").arg(i), QStringLiteral("工单%1").arg(i),
                                                             i < 2   ? QStringLiteral("COMPLETED")
                                                             : i < 3 ? QStringLiteral("WAITING_CONFIRMATION")
                                                             : i < 4 ? QStringLiteral("CANCELLED")
                                                                     : QStringLiteral("IN_PROGRESS")));
        // The task hall is two empty objects: its figure is the length of the array, so the
        // content of its orders is not needed.
        const home::DashboardData d = home::maintenanceDashboard(Json::array({Json::object(), Json::object()}), mine);
        QCOMPARE(d.metrics.size(), 4);
        QCOMPARE(d.metrics[0], (home::Metric{QStringLiteral("任务大厅"), QStringLiteral("2"), home::Orange}));
        // 10 orders less 2 completed and 1 cancelled leave 7. The one waiting for confirmation is
        // still among them and is counted again in the next figure.
        QCOMPARE(d.metrics[1].value, QStringLiteral("7")); // neither completed nor cancelled
        QCOMPARE(d.metrics[2].value, QStringLiteral("1"));
        QCOMPARE(d.metrics[3].value, QStringLiteral("2"));
        // Ten orders are more than the dashboard lists, so the lines must stop at the limit; the
        // metrics above still count the full ten.
        QCOMPARE(d.lines.size(), home::MaxDashboardLines);
        QVERIFY(d.lines[0].startsWith(QStringLiteral("WO-0  工单0  ·  ")));
        // An object where the task hall's array belongs must throw, so a malformed answer is not
        // shown as a hall with 0 orders.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, home::maintenanceDashboard(Json::object(), mine));
    }

    void warehouseAndProcurementFigures()
    {
        WarehouseDashboard w;
        w.warehouseCount = 3;
        w.pendingApprovalCount = 5;
        // The second decimal is there to be rounded away: 12650.24 must be shown as 12650.2.
        w.dieselQuantity = 12650.24;
        const home::DashboardData wd = home::warehouseDashboard(w);
        QCOMPARE(wd.metrics[0].value, QStringLiteral("5"));
        QCOMPARE(plainAll(wd.lines), (QStringList{"仓库数量：3 个", "柴油库存：12650.2 L"}));
        ProcurementDashboard p;
        p.inboundPendingCount = 2;
        p.draftItemCount = 4;
        const home::DashboardData pd = home::procurementDashboard(p);
        QCOMPARE(pd.metrics.size(), 6);
        // Checks label, value and colour together at a fixed place, because the order of the
        // metrics is part of what the page shows.
        QCOMPARE(pd.metrics[4], (home::Metric{QStringLiteral("待转入库"), QStringLiteral("2"), home::DarkOrange}));
        QCOMPARE(TemplateText::plain(pd.lines.first()), QStringLiteral("申请单草稿物料：4 项"));
    }

    void productionFigures()
    {
        const home::DashboardData d = home::productionDashboard(TestBackendHome::productionDashboard(3, QStringLiteral("MINE")));
        // Five metrics are fixed and the rest come from the site's own list: 5 plus 3 make 8 here,
        // so the site's metrics start at index 5.
        QCOMPARE(d.metrics.size(), 8);
        QCOMPARE(d.metrics[0], (home::Metric{QStringLiteral("人员到岗"), QStringLiteral("57/60"), home::Green}));
        QCOMPARE(d.metrics[4].value, QStringLiteral("6/12"));
        QCOMPARE(d.metrics[5], (home::Metric{QStringLiteral("采剥量"), QStringLiteral("12400 t"), home::Blue}));
        QCOMPARE(d.metrics[6], (home::Metric{QStringLiteral("运输趟数"), QStringLiteral("316"), home::Blue}));
        // A metric shown as "--" keeps its unit, so the row still says what is being measured.
        QCOMPARE(d.metrics[7], (home::Metric{QStringLiteral("边坡位移"), QStringLiteral("-- mm"), home::Red}));
        QCOMPARE(d.lines[0], QStringLiteral("北山矿区 · 采场 · 夜班"));
        QCOMPARE(TemplateText::plain(d.lines[1]), QStringLiteral("迟到 2 人 · 缺勤 1 人 · 待确认 3 条"));
        QCOMPARE(d.lines.size(), 3);

        // Missing numbers count as 0; a metric without label is "现场指标".
        const home::DashboardData bare = home::productionDashboard(Json{{"metrics", Json::array({Json{{"value", 1}}, 5})}});
        QCOMPARE(bare.metrics[0].value, QStringLiteral("0/0"));
        // The list holds an object and the bare number 5. The number is not a metric and is passed
        // over, so the 5 fixed metrics and 1 from the list make 6.
        QCOMPARE(bare.metrics.size(), 6);
        QCOMPARE(bare.metrics[5].label, QStringLiteral("现场指标"));
        // Area and shift have fallbacks too: without them the first line names the user's
        // authorised area and the day shift.
        QCOMPARE(bare.lines[0], QStringLiteral("本人授权区域 · 白班"));
        // Missing fields are tolerated, a wrong top level is not: an array in place of the object
        // must throw.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, home::productionDashboard(Json::array()));
    }

    // Each tile's count is what the list it opens shows by the same rule, in every state of that
    // list: complaints the services page marks "待处理"; tasks the terminal shows waiting for their
    // driver ("待指定", "待接收") and open; logistics orders the terminal counts under way; HR
    // requests that carry the decision buttons for this user (pending, the right the backend
    // names for the request held, neither filed by nor about the user). The dashboard's own count
    // (99 here) gives way to the list; without the list it stands. An HR row "STATUS:who" is
    // filed by ("by") or about ("about") the user, or needs the payroll right ("payroll").
    void countsMatchTheirLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("statuses");
        // The first name is the list's key in the overview JSON, used as such by the test; each
        // pair after it is a state and the statuses of its records. One record is built for each
        // status.
        const QList<std::pair<const char *, QList<std::pair<const char *, QStringList>>>> table{
            {"complaints",
             {{"none", {}}, {"pending", {"PENDING", "PENDING"}}, {"in progress", {"IN_PROGRESS"}},
              {"resolved", {"RESOLVED"}}, {"all three", {"PENDING", "IN_PROGRESS", "RESOLVED"}}}},
            {"driverTasks",
             {{"pending", {"PENDING_ASSIGNMENT", "ASSIGNED"}}, {"in progress", {"ACCEPTED", "IN_PROGRESS"}},
              {"resolved", {"COMPLETED", "CANCELLED"}}, {"all three", {"ASSIGNED", "IN_PROGRESS", "COMPLETED"}}}},
            {"logisticsOrders",
             {{"pending", {"WAITING_DISPATCH"}}, {"in progress", {"TRANSPORTING", "SEA_TRANSPORT"}},
              {"resolved", {"COMPLETED", "CANCELLED"}}, {"all three", {"WAITING_DISPATCH", "AT_PORT", "COMPLETED"}}}},
            {"hrRequests",
             {{"none", {}},
              {"pending", {"PENDING_APPROVAL", "PENDING_APPROVAL"}},
              {"pending, filed by or about the user", {"PENDING_APPROVAL:by", "PENDING_APPROVAL:about"}},
              {"pending, payroll right not held", {"PENDING_APPROVAL:payroll", "PENDING_APPROVAL"}},
              {"resolved", {"APPROVED", "REJECTED"}},
              {"all three", {"PENDING_APPROVAL", "PENDING_APPROVAL:by", "APPROVED"}}}},
        };
        for (const auto &[list, rows] : table) {
            for (const auto &[state, statuses] : rows)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(list), QLatin1String(state))))
                    << QString::fromLatin1(list) << statuses;
            // A single "-" stands for an overview without this list. That differs from the empty
            // rows called "none": an empty list gives a count of 0, a missing one leaves the
            // dashboard's 99.
            QTest::newRow(qPrintable(QStringLiteral("%1 not listed").arg(QLatin1String(list))))
                << QString::fromLatin1(list) << QStringList{QStringLiteral("-")};
        }
    }
    void countsMatchTheirLists()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, statuses);
        const bool listed = statuses != QStringList{QStringLiteral("-")};
        // The user holds hr.request.approve but not hr.payroll.approve, so a request that names
        // the payroll right must not be counted.
        const HomeAccess user = access({"support.view", "support.complaint.manage", "driver.task.view", "driver.task.create",
                                        "logistics.terminal.view", "hr.self.view", "hr.request.approve"});
        // The four counts under test are 99, a number that none of the short lists can reach. If
        // 99 turns up where a list was given, the dashboard's figure was used in its place.
        Json overview{{"dashboard", Json{{"pendingDriverTasks", 99}, {"activeDriverTasks", 99}, {"activeLogisticsOrders", 99},
                                         {"pendingHrRequests", 99}, {"tonightMealOrders", 0}, {"pendingComplaints", 99},
                                         {"activeForms", 0}, {"todaySubmissions", 0}}}};
        Json records = Json::array();
        // The check of listed keeps the "-" marker from being turned into a record.
        for (qsizetype i = 0; listed && i < statuses.size(); ++i) {
            // "PENDING_APPROVAL:by" splits into the status PENDING_APPROVAL and the word "by". An
            // entry without a colon leaves the second part empty, so neither the applicant nor the
            // subject is the user.
            const QString status = statuses.at(i).section(QLatin1Char(':'), 0, 0);
            const QString who = statuses.at(i).section(QLatin1Char(':'), 1);
            Json r;
            if (list == QLatin1String("complaints")) {
                r = Json{{"id", 9801 + i}, {"siteId", 9}, {"siteName", "北山矿区"}, {"complaintNo", "TS-1"}, {"complainantName", "a"},
                         {"category", "餐食"}, {"content", "x"}, {"status", ""}, {"response", Json()},
                         {"createdAt", "2026-12-14T00:00:00Z"}};
            } else if (list == QLatin1String("driverTasks")) {
                // The backend sample serves as a complete record; its id and status are replaced
                // below, as they are for the other lists.
                r = TestBackendFieldOperations::driverTasks().at(0);
            } else if (list == QLatin1String("logisticsOrders")) {
                r = TestBackendFleet::logisticsOrders().at(0);
            } else {
                r = TestBackendHrRequests::sampleRequests().at(0);
                // 41 stands for someone other than the user, whose id is 2. The applicant and the
                // subject are set separately, so each of the two exclusions is tested without the
                // other.
                r["applicantId"] = who == QLatin1String("by") ? user.userId : 41;
                r["subject"]["userId"] = who == QLatin1String("about") ? user.userId : 41;
                r["requiredApprovalPermission"] = who == QLatin1String("payroll") ? "hr.payroll.approve" : "hr.request.approve";
            }
            // Each record gets its own id, 9801 and upwards, so records made from one sample are
            // still different ones.
            r["id"] = 9801 + i;
            r["status"] = status.toStdString();
            records.push_back(r);
        }
        // The key is added only for a listed case. An empty array still counts as listed, so for
        // "none" the key is present with no records.
        if (listed) overview[list.toStdString()] = records;
        HomeFigures f;
        home::applyFieldOverview(overview, f, user);

        // What the page the tile opens shows of the same list.
        qint64 toHandle = 0;
        // The expected numbers are worked out with the rules of the pages the tiles open, not
        // written down here, so a change on one side that the other does not follow makes the test
        // fail.
        qint64 open = 0;
        QStringList waitingWords;
        QStringList underWayWords;
        // HR requests are judged as whole records, since the status is not enough: the right named
        // in the request, its applicant and its subject matter too. For the row "all three" one of
        // the three records is left, as one was filed by the user and one is approved.
        if (list == QLatin1String("hrRequests")) {
            for (const Json &r : records)
                if (const HrRequestView view = HrRequestView::fromJson(r);
                    view.status() == QLatin1String("PENDING_APPROVAL") &&
                    hr::canApprove(view, user.has(view.requiredApprovalPermission()), user.userId))
                    ++toHandle;
        }
        // Complaints and driver tasks are judged by the label the user reads on the card, and open
        // tasks by isOpenTask. The part after the colon is cut off again, because these rules take
        // a bare status.
        for (const QString &entry : statuses) {
            const QString status = entry.section(QLatin1Char(':'), 0, 0);
            if (support::complaintStageLabel(ComplaintView::stageOf(status)) == QStringLiteral("待处理")) ++toHandle;
            const QString label = fleet::taskStatusLabel(status);
            if (label == QStringLiteral("待指定") || label == QStringLiteral("待接收")) ++toHandle;
            if (fleet::isOpenTask(status)) ++open;
        }
        const auto tiles = home::todoItems(f, user);
        const auto tileOf = [&tiles](HomeTarget target) {
            const auto it = std::find_if(tiles.cbegin(), tiles.cend(), [target](const TodoData &t) { return t.target == target; });
            return it == tiles.cend() ? TodoData() : *it;
        };
        if (list == QLatin1String("complaints")) {
            // With the list the count is the one worked out above; without it the dashboard's 99
            // must stand. The tile is then held to the same figure, which ties the overview, the
            // figures and the tile together.
            QCOMPARE(f.pendingComplaints, listed ? toHandle : 99);
            QCOMPARE(tileOf(HomeTarget::SupportServices).count, std::optional<qint64>(f.pendingComplaints));
        } else if (list == QLatin1String("driverTasks")) {
            QCOMPARE(f.pendingDriverTasks, listed ? toHandle : 99);
            // The active figure is checked through the sum: what is open and not waiting for its
            // driver must be under way. Without the list the sum is 99 + 99 = 198.
            QCOMPARE(f.pendingDriverTasks + f.activeDriverTasks, listed ? open : 198);
            const TodoData tile = tileOf(HomeTarget::DriverTerminal);
            QCOMPARE(tile.count, std::optional<qint64>(f.pendingDriverTasks + f.activeDriverTasks));
            // Each figure goes by the words its cards carry.
            QCOMPARE(TemplateText::plain(tile.subtitle),
                     QStringLiteral("待指定 / 待接收：%1 · 已接收 / 干活中：%2")
                         .arg(f.pendingDriverTasks)
                         .arg(f.activeDriverTasks));
        } else if (list == QLatin1String("logisticsOrders")) {
            // Logistics orders have one figure, so the open count is compared directly and
            // toHandle plays no part.
            QCOMPARE(f.activeLogisticsOrders, listed ? open : 99);
            QCOMPARE(tileOf(HomeTarget::LogisticsTerminal).count, std::optional<qint64>(f.activeLogisticsOrders));
        } else {
            QCOMPARE(f.pendingHrRequests, listed ? toHandle : 99);
            QCOMPARE(tileOf(HomeTarget::HumanResourcesRequests).count, std::optional<qint64>(f.pendingHrRequests));
        }
    }

    // The words of a driver-task stage are the labels of its tasks' cards: every labelled status
    // is named by its own stage and by no other.
    void driverStagesGoByTheirCardsWords()
    {
        const QList<fleet::Stage> stages{fleet::Stage::Waiting, fleet::Stage::UnderWay, fleet::Stage::Ended};
        for (const char *code : {"PENDING_ASSIGNMENT", "ASSIGNED", "ACCEPTED", "IN_PROGRESS", "COMPLETED"}) {
            const QString label = fleet::taskStatusLabel(QLatin1String(code));
            // The label must differ from the code; otherwise the comparison below would look for a
            // raw code among the words of a stage.
            QVERIFY2(label != QLatin1String(code), code);
            // Each code is held against the three stages, and the label must be found in its own
            // and be absent from the other two. Splitting at " / " compares whole words, so a
            // label that is merely part of a longer one does not count.
            for (const fleet::Stage stage : stages)
                QCOMPARE(fleet::taskStageLabel(stage).split(QStringLiteral(" / ")).contains(label),
                         stage == fleet::stageOf(QLatin1String(code)));
        }
    }

    // The grid has no placeholder: without rights it has no entries, unlike the to-do tiles.
    void operationsGrid()
    {
        QCOMPARE(home::operationEntries(access({})).size(), 0);
        const auto hse = home::operationEntries(access({"hse.view"}));
        QCOMPARE(hse.size(), 1);
        QCOMPARE(hse[0].title, QStringLiteral("安环"));
        const auto plant = home::operationEntries(access({"plant.data.view", "mine.data.view", "mine.form.manage"}));
        QCOMPARE(plant[0].subtitle, QStringLiteral("全公司选厂生产数据只读汇总"));
        QCOMPARE(plant[1].subtitle, QStringLiteral("采坑、运输、安全等现场数据收集"));
        HomeAccess admin = access({});
        // A super admin sees all eight entries although access({}) grants no key, so the flag must
        // be looked at besides the permissions.
        admin.superAdmin = true;
        QCOMPARE(home::operationEntries(admin).size(), 8);
        const auto seven = home::operationEntries(access({"plant.data.view", "mine.data.view", "driver.task.view",
                                                          "logistics.terminal.view", "hr.self.view", "support.view", "hse.view"}));
        // Rows are filled three at a time and the last one keeps the rest: 7 entries give 3, 3 and
        // 1. Nothing is added to fill it up, and hse.view, last in the grid's order, stands alone.
        const auto rows = home::operationRows(seven);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].size(), 3);
        QCOMPARE(rows[1].size(), 3);
        QCOMPARE(rows[2].size(), 1);
        QCOMPARE(rows[2][0].key, QStringLiteral("hse.view"));
    }

    void searchMergesMaintenanceOrders()
    {
        // The orders share one title and differ in id and status, so the status shows which of the
        // records with the same id was kept.
        const auto order = [](qint64 id, const char *status) {
            return MaintenanceOrderSummary::fromJson(TestBackendHome::maintenanceOrder(
                id, QStringLiteral("WO-%1").arg(id), QStringLiteral("泵检修"), QString::fromLatin1(status)));
        };
        // 7 in the task hall, 8 in mine and completed, 9 in all three.
        const auto merged = search::mergeMaintenance({{order(7, "PENDING"), order(9, "PENDING")},
                                                      {order(8, "IN_PROGRESS"), order(9, "IN_PROGRESS")},
                                                      {order(8, "COMPLETED"), order(9, "COMPLETED")}});
        // Six records with the ids 7, 9, 8, 9, 8, 9 become three. An id keeps the place where it
        // was first seen, while each later record with that id replaces the content.
        QCOMPARE(merged.size(), 3);
        QCOMPARE(merged[0].id, 7);
        QCOMPARE(merged[1].id, 9); // the task hall's place
        QCOMPARE(merged[1].status, QStringLiteral("COMPLETED")); // the last record
        QCOMPARE(merged[2].id, 8);
        QCOMPARE(merged[2].status, QStringLiteral("COMPLETED"));
    }

    // A hit names its record among the orders read, past those that did not match.
    void searchHitsNameTheirRecords()
    {
        const auto order = [](qint64 id, const QString &title, const char *status) {
            return MaintenanceOrderSummary::fromJson(TestBackendHome::maintenanceOrder(
                id, QStringLiteral("WO-%1").arg(id), title, QString::fromLatin1(status)));
        };
        search::SearchRecords r;
        // Order 9 is in two lists with different titles, and the later one must be shown. Order 8
        // does not match and stands in a list between matching ones, so leaving it out must not
        // shift the records that follow.
        r.maintenance = QList<QList<MaintenanceOrderSummary>>{
            {order(7, QStringLiteral("泵检修"), "PENDING"), order(9, QStringLiteral("泵检修"), "PENDING")},
            {order(8, QStringLiteral("照明"), "IN_PROGRESS")},
            {order(9, QStringLiteral("泵检修（已验收）"), "COMPLETED"), order(10, QStringLiteral("泵更换"), "COMPLETED")}};
        QList<WarehouseOrderSummary> warehouse;
        QList<ProcurementRequestSummary> procurement;
        // Orders 1, 3 and 5 get the remark that matches, 0, 2 and 4 one that does not. The first
        // warehouse hit is therefore record 1, and mixing up a hit's place with its record's place
        // would name the wrong order.
        for (int i = 0; i < 6; ++i) {
            const QString remark = i % 2 ? QStringLiteral("泵") : QStringLiteral("照明");
            warehouse.append(WarehouseOrderSummary::fromJson(TestBackendHome::warehouseOrder(
                i, QStringLiteral("CK-%1").arg(i), QStringLiteral("APPROVED"), 2, QStringLiteral("张伟"), remark, {})));
            procurement.append(ProcurementRequestSummary::fromJson(TestBackendHome::procurementRequest(
                i, QStringLiteral("CG-%1").arg(i), QStringLiteral("PENDING"), 2, QStringLiteral("张伟"), remark, {})));
        }
        r.warehouse = warehouse;
        r.procurement = procurement;
        const search::SearchOutcome o = search::assemble(QStringLiteral("泵"), r);
        QStringList titles;
        QStringList named;
        for (const search::SearchHit &hit : o.hits) {
            titles << hit.title;
            // An index has a meaning only within the list of its kind, so the kind must be checked
            // before the accessor is chosen.
            if (hit.kind == search::HitKind::MaintenanceOrder) named << o.maintenance(hit.index).title;
            if (hit.kind == search::HitKind::WarehouseOrder) named << o.warehouse(hit.index).orderNo;
            if (hit.kind == search::HitKind::ProcurementRequest) named << o.procurement(hit.index).requestNo;
        }
        QCOMPARE(titles, (QStringList{"泵检修", "泵检修（已验收）", "泵更换", "CK-1", "CK-3", "CK-5", "CG-1", "CG-3", "CG-5"}));
        // The titles come from the hits and the names from the records they point to; equal lists
        // prove that each hit leads to the record it shows.
        QCOMPARE(named, titles);
        QCOMPARE(o.maintenance(1).status, QStringLiteral("COMPLETED"));
        QCOMPARE(o.maintenanceCount(), 3);
        QCOMPARE(o.warehouseCount(), 3);
        QCOMPARE(o.procurementCount(), 3);
    }

    // The remark is the part that varies; the requester "维修工 张伟" and the item "Bearing 6312" are
    // the same for each row and are set in the test itself.
    void searchMatchesJoinedFields_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("matches");
        const QString remark = QStringLiteral("Ball Mill urgent");
        QTest::newRow("two words with a blank") << remark << "ball mill" << true;
        QTest::newRow("letter case") << remark << "BALL MILL" << true;
        QTest::newRow("item name") << remark << "bearing 6312" << true;
        // The needle starts at the end of the remark and ends in the requester's name, so the
        // fields must be joined by a blank, with the requester right after the remark.
        QTest::newRow("remark then requester") << remark << "urgent 维修工" << true;
        // The needle is searched as one piece of text. Both words occur in the remark, but "Mill"
        // stands between them, so there is no hit.
        QTest::newRow("words apart") << remark << "ball urgent" << false;
        // Letters whose case folding differs from lower-casing, and letters beyond the basic plane.
        QTest::newRow("kelvin sign") << QStringLiteral("\u212A型泵") << QStringLiteral("k型") << true;
        // The long s is already a lower-case letter, so lower-casing leaves it as it is; case
        // folding is what turns it into the s of the needle.
        QTest::newRow("long s") << QStringLiteral("pump \u017Feal") << QStringLiteral("seal") << true;
        // The needle ends in the final form of sigma, which lower-casing does not change. Folding
        // brings it and the capital Σ to the same letter.
        QTest::newRow("final sigma") << QStringLiteral("ΠΟΜΠΟΣ") << QStringLiteral("πομπος") << true;
        // These letters take two UTF-16 units each. They must be folded as whole characters:
        // folding one unit at a time would leave the capitals unequal to the small letters.
        QTest::newRow("beyond the basic plane") << QStringLiteral("泵 \U00010400\U00010401") << QStringLiteral("\U00010428\U00010429")
                                                << true;
        // The first letter matches and the second is the small form of a different capital. The
        // first units of the two pairs are the same, so a comparison that stopped there would
        // report a hit.
        QTest::newRow("other letter beyond the basic plane")
            << QStringLiteral("泵 \U00010400\U00010401") << QStringLiteral("\U00010428\U0001042A") << false;
        QTest::newRow("end of the remark and the requester") << QStringLiteral("泵Σ") << QStringLiteral("σ 维修") << true;
    }

    void searchMatchesJoinedFields()
    {
        QFETCH(QString, remark);
        QFETCH(QString, needle);
        QFETCH(bool, matches);
        const WarehouseOrderSummary apart = WarehouseOrderSummary::fromJson(
            TestBackendHome::warehouseOrder(1, QStringLiteral("CK-1"), QStringLiteral("APPROVED"), 2, QStringLiteral("维修工 张伟"),
                                            remark, {QStringLiteral("Bearing 6312")}));
        search::SearchRecords records;
        records.warehouse = QList<WarehouseOrderSummary>{apart};
        // The needle is lower-cased before it is handed over, so "BALL MILL" arrives as "ball
        // mill"; matching the letters in the record's fields is left to assemble(). One order is
        // searched, so the number of hits is 1 or 0.
        QCOMPARE(search::assemble(needle.toLower(), records).hits.size(), matches ? 1 : 0);
    }

    // The records are built from JSON, which may throw. Catching the exception here turns it into
    // a failure with its text, and the tests after this one still run.
    void searchResultTexts()
    {
        try {
            checkResultTexts();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }

    // The query has to survive as one parameter: the blank becomes "+", so a real plus must become
    // %2B, and "&" becomes %26 because it would otherwise start a new parameter. The Chinese
    // letters are encoded as their UTF-8 bytes.
    void searchPathsEncodeTheQuery()
    {
        const QStringList paths = search::searchPaths(QStringLiteral("球磨 a+b&c"));
        QCOMPARE(paths.size(), 7);
        QCOMPARE(paths[0], QStringLiteral("/api/v1/equipment?keyword=%E7%90%83%E7%A3%A8+a%2Bb%26c"));
        // The last path carries no query. Those requests are read as a list, and assemble() picks
        // the matching ones.
        QCOMPARE(paths[6], QStringLiteral("/api/v1/procurement/requests"));
    }

private:
    // A plain private method and not a slot, so QtTest does not run it as a test of its own. A
    // failed comparison returns from here to searchResultTexts(), where nothing follows it.
    void checkResultTexts()
    {
        search::SearchRecords r;
        // The archive type, not the equipment type, must give the label: SPARE_PART is shown as 备件
        // although equipmentType says 磨机.
        r.equipment = QList<EquipmentSummary>{EquipmentSummary::fromJson(Json{{"id", 1},
                                                                               {"code", "EQ-1"},
                                                                               {"name", "球磨机"},
                                                                               {"equipmentType", "磨机"},
                                                                               {"workshop", "磨浮车间"},
                                                                               {"status", "RUNNING"},
                                                                               {"archiveType", "SPARE_PART"}})};
        r.materials = QList<MaterialSummary>{
            MaterialSummary::fromJson(Json{{"id", 2}, {"code", "M-2"}, {"name", "柴油"}, {"category", "油料"}, {"unit", "L"},
                                           {"minimumStock", 0}, {"archiveType", "CONSUMABLE"}})};
        r.maintenance = QList<QList<MaintenanceOrderSummary>>{{MaintenanceOrderSummary::fromJson(
            TestBackendHome::maintenanceOrder(3, QStringLiteral("WO-3"), QStringLiteral("照明检修"), QStringLiteral("PENDING")))}};
        r.procurement = QList<ProcurementRequestSummary>{ProcurementRequestSummary::fromJson(TestBackendHome::procurementRequest(
            4, QStringLiteral("CG-4"), QStringLiteral("PENDING"), 2, QStringLiteral("张伟"), {}, {"叶轮", "密封"}))};
        // Equipment and materials are listed whatever their text: the backend chose them.
        const search::SearchOutcome o = search::assemble(QStringLiteral("wo-3"), r);
        // "wo-3" matches the maintenance order by its number. The equipment and the material come
        // along unmatched, and request CG-4 is left out, which makes three hits.
        QCOMPARE(o.hits.size(), 3);
        QCOMPARE(o.hits[0].typeLabel, QStringLiteral("备件"));
        QCOMPARE(o.hits[0].subtitle, QStringLiteral("EQ-1 · 磨浮车间"));
        QCOMPARE(o.hits[1].icon, QStringLiteral("local_fire_department"));
        QCOMPARE(o.hits[1].subtitle, QStringLiteral("M-2 · 油料"));
        QCOMPARE(TemplateText::plain(o.hits[2].subtitle), QStringLiteral("WO-3 · 非固定设备"));
        // With "cg-4" the maintenance order drops out and the procurement request is the last hit.
        // Its subtitle counts the items, 2 for 叶轮 and 密封, and names the requester.
        const search::SearchOutcome p = search::assemble(QStringLiteral("cg-4"), r);
        QCOMPARE(TemplateText::plain(p.hits.last().subtitle), QStringLiteral("2 项采购内容 · 张伟"));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it, below
// this line.
QTEST_MAIN(TestHomeRules)
#include "tst_home_rules.moc"
