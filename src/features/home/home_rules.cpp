#include "features/home/home_rules.h"

#include "core/api/api_client.h"
#include "core/api/failure_text.h"
#include "core/field_operations/operations_overview.h"
#include "core/fleet/fleet_stages.h"
#include "core/session/session_controller.h"
#include "core/workforce/hr_decisions.h"
#include "l10n/template_text.h"
#include "widgets/order_status_label.h"

#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavik {

// Copies the role, ids and data areas as they stand at the call, but leaves the permission check
// live: hasPermission asks the session anew whenever it is called. One HomeAccess can therefore
// answer differently over time for a key, while its role and areas stay fixed.
HomeAccess HomeAccess::of(const SessionController &session)
{
    HomeAccess a;
    // The access object can outlive the session, for instance while loadOverview waits for
    // replies. The QPointer turns null when the session is destroyed, and the check then answers
    // false instead of reaching a dead object.
    QPointer<const SessionController> guard(&session);
    a.hasPermission = [guard](const QString &key) { return guard && guard->hasPermission(key); };
    a.validSnapshot = session.hasValidPermissionSnapshot();
    a.role = session.role();
    a.superAdmin = session.user() && session.user()->superAdmin;
    a.userId = session.userId();
    // Without a user the site id is 0, and productionSiteId hands that 0 on when there are no data
    // areas either.
    a.userSiteId = session.user() ? session.user()->siteId : 0;
    a.dataAreas = session.dataAreas();
    return a;
}

namespace home {

namespace {

const QString kTaskHall = QStringLiteral("/api/v1/maintenance-orders/task-hall");

// The three end states shared by warehouse orders and procurement requests. Any other status, an
// unknown one included, counts as still open.
bool isClosed(const QString &status)
{
    return status == QLatin1String("COMPLETED") || status == QLatin1String("REJECTED") ||
           status == QLatin1String("CANCELLED");
}

// Returns the very reference it was given, so the reply must outlive the use of the result. A JSON
// null is not a list and throws as well; callers that accept null have to test for it first.
const Json &listOrThrow(const Json &reply)
{
    if (!reply.is_array())
        throw JsonParseError(JsonParseError::Kind::Type, QString(), QStringLiteral("返回数据不是列表"));
    return reply;
}

// One gated read: nothing when not allowed; a failure keeps its text (the first one wins).
QCoro::Task<std::optional<Json>> loadIf(ApiClient *api, bool allowed, QString path,
                                        std::shared_ptr<std::optional<QString>> failure)
{
    // A read that is not allowed yields the same empty result as a failed one, but leaves the
    // failure text alone, so a missing right is not reported as an error.
    if (!allowed || !api) co_return std::nullopt;
    try {
        Json reply = co_await api->getJson(path);
        co_return reply;
    } catch (...) {
        // The slot is shared by all reads of one load. The first to fail in time fills it, which
        // need not be the first in the list; later failures are dropped.
        if (!*failure) *failure = failureText(std::current_exception());
    }
    co_return std::nullopt;
}

// A skipped or failed read and a JSON null all give an empty list, so the sums built on it stay at
// zero. A reply of any other kind that is not a list throws out of the caller.
template <typename Record>
QList<Record> recordsOf(const std::optional<Json> &reply)
{
    QList<Record> out;
    if (!reply || reply->is_null()) return out;
    for (const Json &element : listOrThrow(*reply)) out.append(Record::fromJson(element));
    return out;
}

} // namespace

// Pairs each path with whether the user may read it. A denied path stays in the list with false
// instead of being left out, because loadOverview finds the replies by position.
QList<std::pair<QString, bool>> overviewReads(const HomeAccess &access)
{
    const bool maintenance = access.has(QStringLiteral("maintenance.order.view"));
    const bool warehouse = access.has(QStringLiteral("warehouse.order.view"));
    const bool procurement = access.has(QStringLiteral("procurement.request.view"));
    // The field overview serves several areas of work at once, so one of these six rights is
    // enough to read it.
    bool field = false;
    for (const char *key : {"plant.data.view", "mine.data.view", "driver.task.view", "logistics.terminal.view",
                            "hr.self.view", "support.view"})
        field = field || access.has(QString::fromLatin1(key));
    // The order is a contract with loadOverview, which uses indexes 0 to 6: task hall, warehouse
    // dashboard and orders, procurement dashboard and requests, field overview, restrictions.
    // Inserting or moving a line here means renumbering there. The restrictions carry true, so
    // they are read whatever the user's rights.
    return {{kTaskHall, maintenance},
            {QStringLiteral("/api/v1/warehouse/dashboard"), warehouse},
            {QStringLiteral("/api/v1/warehouse/orders"), warehouse},
            {QStringLiteral("/api/v1/procurement/dashboard"), procurement},
            {QStringLiteral("/api/v1/procurement/requests"), procurement},
            {QStringLiteral("/api/v1/field-operations/overview"), field},
            {QStringLiteral("/api/v1/hse/active-restrictions"), true}};
}

// A read that fails leaves its figures at their defaults and the others still count. A reply that
// arrives in the wrong shape is different: the parse error leaves this coroutine and no figures
// are returned. Access is taken by value, so the coroutine holds its own copy across the waits.
QCoro::Task<HomeFigures> loadOverview(ApiClient *api, HomeAccess access)
{
    auto failure = std::make_shared<std::optional<QString>>();
    const auto reads = overviewReads(access);
    // Started together; each runs until its first wait before the next one starts.
    std::vector<QCoro::Task<std::optional<Json>>> tasks;
    for (const auto &[path, allowed] : reads) tasks.push_back(loadIf(api, allowed, path, failure));
    QList<std::optional<Json>> replies;
    // Awaiting in list order keeps replies[i] matched to reads[i], whichever read finishes first.
    // All reads are done before the first reply is parsed, so a parse error cannot leave one of
    // them running.
    for (auto &task : tasks) {
        std::optional<Json> reply = co_await std::move(task);
        replies.append(std::move(reply));
    }

    HomeFigures f;
    if (replies[0]) f.taskHallCount = qint64(listOrThrow(*replies[0]).size());
    if (replies[1] && !replies[1]->is_null()) {
        const WarehouseDashboard d = WarehouseDashboard::fromJson(*replies[1]);
        f.warehouseApprovals = d.pendingApprovalCount;
        f.warehouseExecutions = d.pendingExecutionCount;
    }
    // The endpoint's list may hold other people's orders, so the user's own open ones are picked
    // out here. Of three own orders with COMPLETED, CANCELLED and some other status, one is
    // counted.
    for (const WarehouseOrderSummary &o : recordsOf<WarehouseOrderSummary>(replies[2]))
        if (o.requesterId == access.userId && !isClosed(o.status)) ++f.myOpenWarehouseOrders;
    if (replies[3] && !replies[3]->is_null()) {
        const ProcurementDashboard d = ProcurementDashboard::fromJson(*replies[3]);
        f.procurementApprovals = d.pendingApprovalCount;
        // Sums the stages from approved to waiting for stock-in. With 2 to purchase, 1 purchasing,
        // 3 in transport and 0 waiting for stock-in the figure is 6.
        f.procurementExecutions = d.pendingPurchaseCount + d.purchasingCount + d.transportCount + d.inboundPendingCount;
    }
    for (const ProcurementRequestSummary &r : recordsOf<ProcurementRequestSummary>(replies[4]))
        if (r.requesterId == access.userId && !isClosed(r.status)) ++f.myOpenProcurementRequests;
    if (replies[5] && !replies[5]->is_null()) applyFieldOverview(*replies[5], f, access);
    // More lenient than the reads above: a reply that is not a list, or an element that is not an
    // object, is passed over without an error, and the remaining restrictions still reach the
    // banner.
    if (replies[6] && replies[6]->is_array())
        for (const Json &element : *replies[6])
            if (element.is_object()) f.restrictions.append(ActiveRestrictionModel::fromJson(element));
    f.failureText = *failure;
    co_return f;
}

// Takes the dashboard's own numbers first and then replaces them with counts over the records, for
// those lists the reply really holds. Tonight's meals have no such list here and keep the
// dashboard's number. The order matters: taking the dashboard last would undo the counts.
void applyFieldOverview(const Json &reply, HomeFigures &f, const HomeAccess &access)
{
    const FieldOperationsOverview overview = FieldOperationsOverview::fromJson(reply);
    const OperationsDashboard d = overview.dashboard();
    f.pendingDriverTasks = d.pendingDriverTasks();
    f.activeDriverTasks = d.activeDriverTasks();
    f.activeLogisticsOrders = d.activeLogisticsOrders();
    f.pendingHrRequests = d.pendingHrRequests();
    f.tonightMealOrders = d.tonightMealOrders();
    f.pendingComplaints = d.pendingComplaints();
    // Looks at the raw reply to tell an absent list from an empty one. With a dashboard figure of
    // 4, an empty "complaints" array sets the count to 0, while a missing one leaves the 4.
    const auto listed = [&reply](const char *key) { return reply.is_object() && reply.contains(key) && reply.at(key).is_array(); };
    const auto count = [](const auto &records, auto rule) { return qint64(std::count_if(records.cbegin(), records.cend(), rule)); };
    if (listed("complaints"))
        f.pendingComplaints = count(overview.complaints(), [](const ComplaintView &c) { return c.stage() == ComplaintView::Stage::ToHandle; });
    if (listed("driverTasks")) {
        f.pendingDriverTasks = count(overview.driverTasks(), [](const DriverTaskView &t) { return fleet::stageOf(t.status()) == fleet::Stage::Waiting; });
        f.activeDriverTasks = count(overview.driverTasks(), [](const DriverTaskView &t) { return fleet::stageOf(t.status()) == fleet::Stage::UnderWay; });
    }
    // Counts the requests that wait for this very user's decision, judged by rights and user id,
    // so two approvers can see different numbers from the same reply.
    if (listed("hrRequests"))
        f.pendingHrRequests = count(overview.hrRequests(), [&access](const HrRequestView &r) {
            return hr::awaitsDecisionOf(r, access.hasPermission, access.userId);
        });
    if (listed("logisticsOrders"))
        f.activeLogisticsOrders = count(overview.logisticsOrders(), [](const BulkLogisticsView &o) { return fleet::isOpen(o.status()); });
}

// Builds at most one tile per area of work, in a fixed order. Within an area the tests run from
// the widest right to the narrowest and the first match wins, so their order decides which text,
// count and target the user gets. Without a valid permission snapshot the role decides instead.
QList<TodoData> todoItems(const HomeFigures &f, const HomeAccess &a)
{
    if (!a.validSnapshot) return legacyTodoItems(f, a);
    QList<TodoData> out;
    const auto has = [&a](const char *key) { return a.has(QString::fromLatin1(key)); };
    const QString hallCount = f.taskHallCount ? QString::number(*f.taskHallCount) : QStringLiteral("--");
    if (has("maintenance.order.view")) {
        // Both branches lead to the task hall and carry the same count; the right to claim changes
        // just the wording.
        if (has("maintenance.order.claim"))
            out.append({QStringLiteral("build_circle"), Orange, QStringLiteral("维修接单任务"),
                        TemplateText::fill(QStringLiteral("任务大厅有 %1 个待接工单"), hallCount),
                        f.taskHallCount, HomeTarget::TaskHall});
        else
            out.append({QStringLiteral("build_circle"), Orange, QStringLiteral("维修工单"),
                        QStringLiteral("查看本人或授权范围内的维修工单"), f.taskHallCount, HomeTarget::TaskHall});
    }
    if (has("warehouse.order.view")) {
        // Someone who may both approve and execute gets the approval tile alone, and the number of
        // orders waiting for execution is not shown to them here.
        if (has("warehouse.order.approve"))
            out.append({QStringLiteral("approval"), Red, QStringLiteral("仓库审批工单"),
                        QStringLiteral("出库、入库、移库与盘点审批汇总"), f.warehouseApprovals, HomeTarget::Warehouse});
        else if (has("warehouse.order.execute"))
            out.append({QStringLiteral("inventory"), Blue, QStringLiteral("待执行仓库工单"),
                        QStringLiteral("已审批，等待入库、出库或移库执行"), f.warehouseExecutions, HomeTarget::Warehouse});
        else
            out.append({QStringLiteral("inventory"), Blue, QStringLiteral("我的仓库申请"),
                        QStringLiteral("领料、柴油领用和仓库申请进度"), f.myOpenWarehouseOrders, HomeTarget::Warehouse});
    }
    if (has("procurement.request.view")) {
        if (has("procurement.request.approve"))
            out.append({QStringLiteral("approval"), Orange, QStringLiteral("采购审批工单"),
                        QStringLiteral("采购申请与档案审批"), f.procurementApprovals, HomeTarget::Procurement});
        else if (has("procurement.task.hall"))
            out.append({QStringLiteral("shopping_cart_checkout"), Orange, QStringLiteral("采购执行工单"),
                        QStringLiteral("待接单、采购中、运输中与待入库"), f.procurementExecutions, HomeTarget::Procurement});
        else
            out.append({QStringLiteral("shopping_cart_checkout"), Orange, QStringLiteral("我的采购申请"),
                        QStringLiteral("查看采购审批和执行进度"), f.myOpenProcurementRequests, HomeTarget::Procurement});
    }
    if (has("driver.task.view")) {
        // The tile's count joins both stages, while the dispatcher's text lists them apart: 2
        // waiting and 3 under way read as 2 and 3 in the text and as 5 in the count.
        const qint64 count = f.pendingDriverTasks + f.activeDriverTasks;
        if (has("driver.task.create"))
            out.append({QStringLiteral("local_shipping"), DarkBlue, QStringLiteral("司机调度任务"),
                        QStringLiteral("%1：%2 · %3：%4")
                            .arg(fleet::taskStageLabel(fleet::Stage::Waiting))
                            .arg(f.pendingDriverTasks)
                            .arg(fleet::taskStageLabel(fleet::Stage::UnderWay))
                            .arg(f.activeDriverTasks),
                        count,
                        HomeTarget::DriverTerminal});
        else
            out.append({QStringLiteral("local_shipping"), DarkBlue, QStringLiteral("司机作业任务"),
                        QStringLiteral("接单、开始作业、登记趟数与实时收入"), count, HomeTarget::DriverTerminal});
    }
    if (has("logistics.terminal.view"))
        out.append({QStringLiteral("route"), Teal, QStringLiteral("物流监测任务"),
                    QStringLiteral("原矿入库、精矿出库、中转、港口与海运节点"), f.activeLogisticsOrders,
                    HomeTarget::LogisticsTerminal});
    if (has("hr.self.view")) {
        if (has("hr.request.approve"))
            out.append({QStringLiteral("badge"), Purple, QStringLiteral("人事审批待办"),
                        QStringLiteral("待审核的请假、离职和人员调动申请"), f.pendingHrRequests,
                        HomeTarget::HumanResourcesRequests});
        else
            out.append({QStringLiteral("badge"), Purple, QStringLiteral("我的人事与考勤"),
                        QStringLiteral("上下班打卡、请假调动与实时工资"), std::nullopt, HomeTarget::HumanResources});
    }
    if (has("support.view")) {
        // The count on this tile is the open complaints; tonight's meals appear in the text alone.
        // The menu planner's tile below counts the meals instead.
        if (has("support.complaint.manage"))
            out.append({QStringLiteral("restaurant_menu"), DeepOrange, QStringLiteral("后勤管理待办"),
                        TemplateText::fill(QStringLiteral("今晚订餐：%1 · 待处理投诉：%2"),
                                           f.tonightMealOrders, f.pendingComplaints),
                        f.pendingComplaints, HomeTarget::SupportServices});
        else if (has("support.meal.plan.manage"))
            out.append(
                {QStringLiteral("restaurant_menu"), DeepOrange, QStringLiteral("餐食清单待办"),
                 TemplateText::fill(QStringLiteral("填写一周菜单 · 今晚订餐：%1"), f.tonightMealOrders),
                 f.tonightMealOrders, HomeTarget::SupportServices});
        else
            out.append({QStringLiteral("restaurant_menu"), DeepOrange, QStringLiteral("晚班后勤"),
                        QStringLiteral("晚班订餐、投诉与一周餐食清单"), std::nullopt, HomeTarget::SupportServices});
    }
    if (out.isEmpty())
        out.append({QStringLiteral("check_circle"), BrightBlue, QStringLiteral("当前没有待办"),
                    QStringLiteral("新任务到达后会在这里提醒"), std::nullopt, HomeTarget::None});
    return out;
}

// The tiles for a session without a valid permission snapshot. Apart from the data clerk, a role
// starts with the task hall tile and then gets its own additions from the switch.
QList<TodoData> legacyTodoItems(const HomeFigures &f, const HomeAccess &a)
{
    QList<TodoData> out;
    if (a.role == AppRole::dataClerk) return out;
    const QString hallCount = f.taskHallCount ? QString::number(*f.taskHallCount) : QStringLiteral("--");
    // A failure takes the place of the usual text and sets the tile's last field. The text may
    // stem from any read of the load, so the hall count can still be present beside it.
    out.append({QStringLiteral("build_circle"), Orange, QStringLiteral("维修工单"),
                f.failureText ? *f.failureText
                              : TemplateText::fill(QStringLiteral("任务大厅有 %1 个待接工单"), hallCount),
                f.taskHallCount, HomeTarget::TaskHall, f.failureText.has_value()});
    // Shared by the employee, maintenance worker and warehouse keeper cases, which append it after
    // their warehouse tile.
    const TodoData myProcurement{QStringLiteral("shopping_bag"), Orange, QStringLiteral("我的采购申请"),
                                 QStringLiteral("查看采购审批和执行进度"), f.myOpenProcurementRequests,
                                 HomeTarget::Procurement};
    switch (a.role) {
    case AppRole::employee:
        out.append({QStringLiteral("outbox"), Violet, QStringLiteral("我的仓库申请"),
                    QStringLiteral("领料和柴油领用申请进度"), f.myOpenWarehouseOrders, HomeTarget::Warehouse});
        out.append(myProcurement);
        break;
    case AppRole::maintenanceWorker:
        out.append({QStringLiteral("outbox"), Violet, QStringLiteral("我的仓库申请"),
                    QStringLiteral("领料、柴油领用等待办进度"), f.myOpenWarehouseOrders, HomeTarget::Warehouse});
        out.append(myProcurement);
        break;
    case AppRole::warehouseKeeper:
        out.append({QStringLiteral("inventory"), Blue, QStringLiteral("待执行仓库工单"),
                    QStringLiteral("已审批，等待入库、出库或移库执行"), f.warehouseExecutions, HomeTarget::Warehouse});
        out.append(myProcurement);
        break;
    case AppRole::purchaser:
        out.append({QStringLiteral("receipt_long"), Blue, QStringLiteral("我的仓库申请"),
                    QStringLiteral("采购转入库等工单进度"), f.myOpenWarehouseOrders, HomeTarget::Warehouse});
        out.append({QStringLiteral("shopping_cart_checkout"), Orange, QStringLiteral("采购执行工单"),
                    QStringLiteral("已审批待采购和正在采购的申请"), f.procurementExecutions, HomeTarget::Procurement});
        break;
    case AppRole::logisticsWorker:
        out.append({QStringLiteral("local_shipping"), Teal, QStringLiteral("物流任务"),
                    QStringLiteral("采购完成后待接单、运输中和待确认到货的任务"), f.procurementExecutions,
                    HomeTarget::Procurement});
        break;
    case AppRole::manager:
    case AppRole::admin:
        out.append({QStringLiteral("approval"), Red, QStringLiteral("仓库审批工单"),
                    QStringLiteral("出库、入库、移库与盘点审批汇总"), f.warehouseApprovals, HomeTarget::Warehouse});
        out.append({QStringLiteral("approval"), Orange, QStringLiteral("采购审批工单"),
                    QStringLiteral("采购申请与设备、备件、物料档案审批"), f.procurementApprovals, HomeTarget::Procurement});
        break;
    case AppRole::dataClerk:
        break;
    }
    return out;
}

// Gives either no lines at all or exactly three: the number of restrictions, the closed locations
// and the expected end. Locations named by several restrictions appear once, in the order they
// were first met; the set is there for the lookup and the list for the order.
QStringList restrictionBannerLines(const QList<ActiveRestrictionModel> &restrictions)
{
    if (restrictions.isEmpty()) return {};
    QStringList names;
    QSet<QString> seen;
    std::optional<QDateTime> latest;
    // With ends at 14:30 and 15:10 the banner announces 15:10. Add a third restriction without an
    // end and it says the time is unknown, even though latest still holds 15:10.
    bool unknownEnd = false;
    for (const ActiveRestrictionModel &r : restrictions) {
        for (const RestrictedLocationModel &l : r.restrictedLocations())
            if (!seen.contains(l.locationName())) {
                seen.insert(l.locationName());
                names.append(l.locationName());
            }
        if (!r.warningEndAt()) unknownEnd = true;
        else if (!latest || *r.warningEndAt() > *latest) latest = *r.warningEndAt();
    }
    // An unknown end may lie after every known one: it is never announced as a time.
    const QString end = unknownEnd || !latest
                            ? QStringLiteral("解除时间未知；以安环正式解除通知为准。")
                            : TemplateText::fill(QStringLiteral("预计解除 %1；以安环正式解除通知为准。"),
                                                 latest->toLocalTime().toString(QStringLiteral("HH:mm")));
    return {TemplateText::fill(QStringLiteral("爆破警戒生效中 · %1 条"), restrictions.size()),
            TemplateText::fill(QStringLiteral("禁止进入：%1"), TemplateText::list(names)), end};
}

// One area shows its name, several show their number: three areas give "区域数量：3".
QString areaChipText(const QList<SessionDataArea> &areas)
{
    if (areas.isEmpty()) return QStringLiteral("未授权区域");
    if (areas.size() == 1) return areas.first().siteName;
    return TemplateText::fill(QStringLiteral("区域数量：%1"), areas.size());
}

// Rights decide first. The area names are consulted when the user has neither the plant nor the
// mine right: all mines give the mine title, some mines the general production title, and none the
// plant title.
QString dashboardsTitle(const HomeAccess &a)
{
    const bool plant = a.has(QStringLiteral("plant.data.view"));
    const bool mine = a.has(QStringLiteral("mine.data.view"));
    if (plant && mine) return QStringLiteral("生产数据看板");
    if (mine) return QStringLiteral("矿山数据看板");
    if (!plant) {
        int mines = 0;
        for (const SessionDataArea &area : a.dataAreas) mines += isMineSiteName(area.siteName) ? 1 : 0;
        // The test for more than zero is needed for a user without areas, where 0 == 0 would
        // otherwise choose the mine title. With one mine among two areas the next line applies.
        if (mines > 0 && mines == a.dataAreas.size()) return QStringLiteral("矿山数据看板");
        if (mines > 0) return QStringLiteral("生产数据看板");
    }
    return QStringLiteral("选厂数据看板");
}

// Upper-casing makes the Latin word match in any case. A lone "矿" is not enough, so a plant called
// "选矿厂" is not taken for a mine.
bool isMineSiteName(const QString &siteName)
{
    const QString upper = siteName.toUpper();
    return upper.contains(QLatin1String("MINE")) || upper.contains(QStringLiteral("矿山")) || upper.contains(QStringLiteral("矿区"));
}

// Returns the entries of the first rule that matches, so a user with several of these rights sees
// the dashboard of the earliest one. The order runs from the view-all right over the area rights
// to the role, and ends with the report right.
QStringList dashboardEntries(const HomeAccess &a)
{
    const auto has = [&a](const char *key) { return a.has(QString::fromLatin1(key)); };
    if (has("home.dashboard.view_all"))
        return {QStringLiteral("机修看板"), QStringLiteral("仓库看板"), QStringLiteral("生产数据中心"), QStringLiteral("采购看板")};
    if (has("driver.task.view")) return {QStringLiteral("司机作业看板")};
    if (has("logistics.terminal.view")) return {QStringLiteral("物流监测看板")};
    if (has("hr.request.approve")) return {QStringLiteral("人事考勤看板")};
    if (has("support.meal.plan.manage") || has("support.complaint.manage")) return {QStringLiteral("后勤服务看板")};
    // Roles without a case of their own fall through to the report right below, and get no
    // dashboard if they lack it.
    switch (a.role) {
    case AppRole::maintenanceWorker: return {QStringLiteral("机修看板")};
    case AppRole::warehouseKeeper: return {QStringLiteral("仓库看板")};
    case AppRole::purchaser: return {QStringLiteral("采购看板")};
    case AppRole::logisticsWorker: return {QStringLiteral("物流看板")};
    case AppRole::dataClerk: return {QStringLiteral("生产数据中心")};
    default: break;
    }
    if (has("report.center.view")) return {QStringLiteral("生产数据中心")};
    return {};
}

// The displayed text serves as the key, so these strings must stay identical to the ones in
// dashboardEntries. Text that matches none of the three yields production; a renamed entry would
// land there without an error.
DashboardKind dashboardKindOf(const QString &entry)
{
    if (entry == QStringLiteral("机修看板")) return DashboardKind::maintenance;
    if (entry == QStringLiteral("仓库看板")) return DashboardKind::warehouse;
    if (entry == QStringLiteral("采购看板")) return DashboardKind::procurement;
    return DashboardKind::production;
}

// Not the inverse of dashboardKindOf for production: the entry reads "生产数据中心", but the opened
// dashboard is titled "车间生产看板".
QString dashboardTitle(DashboardKind kind)
{
    switch (kind) {
    case DashboardKind::maintenance: return QStringLiteral("机修看板");
    case DashboardKind::warehouse: return QStringLiteral("仓库看板");
    case DashboardKind::production: return QStringLiteral("车间生产看板");
    case DashboardKind::procurement: return QStringLiteral("采购看板");
    }
    return {};
}

// The plant right wins when the user holds both. Without it the domain is MINE, whether or not the
// mine right is present.
QString productionDomain(const HomeAccess &a)
{
    return a.has(QStringLiteral("plant.data.view")) ? QStringLiteral("PLANT") : QStringLiteral("MINE");
}

// Finds the site to ask for: the first area that fits the domain, else the first area of all, else
// the user's own site. For PLANT an area fits when its name is not a mine's, so a name with
// neither word counts as a plant.
qint64 productionSiteId(const HomeAccess &a, const QString &domain)
{
    const auto isPlant = [](const QString &lower) {
        return lower.contains(QStringLiteral("选矿")) || lower.contains(QStringLiteral("选厂")) ||
               lower.contains(QStringLiteral("plant"));
    };
    const auto isMine = [&](const QString &lower) {
        // An ore-dressing plant's name holds "矿" too: it is a plant, not a mine.
        if (isPlant(lower)) return false;
        return lower.contains(QStringLiteral("矿")) || lower.contains(QStringLiteral("mine"));
    };
    const bool wantMine = domain == QLatin1String("MINE");
    // With areas "矿山A" (id 3) and "选矿厂" (id 7), MINE gives 3 and PLANT gives 7: the second name
    // holds "矿" but isPlant rules it out as a mine.
    for (const SessionDataArea &area : a.dataAreas)
        if (isMine(area.siteName.toLower()) == wantMine) return area.siteId;
    if (!a.dataAreas.isEmpty()) return a.dataAreas.first().siteId;
    return a.userSiteId;
}

QString productionPath(const HomeAccess &a)
{
    // The domain is worked out once and used for both the site choice and the query, so the two
    // are picked by the same rule. A plant user with site 7 asks for siteId=7&domain=PLANT.
    const QString domain = productionDomain(a);
    return QStringLiteral("/api/v1/reports/production-worker-dashboard?siteId=%1&domain=%2")
        .arg(productionSiteId(a, domain))
        .arg(domain);
}

// Takes the hall list for its size alone and the user's own orders for the other metrics and the
// lines. Either reply not being a list throws before anything is built.
DashboardData maintenanceDashboard(const Json &taskHall, const Json &mine)
{
    const qint64 hall = listOrThrow(taskHall).size();
    QList<MaintenanceOrderSummary> orders;
    for (const Json &element : listOrThrow(mine)) orders.append(MaintenanceOrderSummary::fromJson(element));
    qint64 running = 0, waiting = 0, done = 0;
    for (const MaintenanceOrderSummary &o : orders) {
        // The groups overlap: an order in WAITING_CONFIRMATION counts as running and as waiting.
        // For one such order, one completed and one cancelled, the metrics read 1, 1 and 1, and
        // the cancelled order is in none of them.
        if (o.status != QLatin1String("COMPLETED") && o.status != QLatin1String("CANCELLED")) ++running;
        if (o.status == QLatin1String("WAITING_CONFIRMATION")) ++waiting;
        if (o.status == QLatin1String("COMPLETED")) ++done;
    }
    DashboardData d;
    d.metrics = {{QStringLiteral("任务大厅"), QString::number(hall), Orange},
                 {QStringLiteral("我的进行中"), QString::number(running), Blue},
                 {QStringLiteral("待确认"), QString::number(waiting), Purple},
                 {QStringLiteral("已完成"), QString::number(done), Green}};
    // The cap applies to the lines, not to the metrics, which cover all orders. The arg call with
    // three texts fills the places in one pass, so a "%1" inside an order title stays as it is.
    for (int i = 0; i < orders.size() && i < MaxDashboardLines; ++i)
        d.lines.append(QStringLiteral("%1  %2  ·  %3")
                           .arg(orders[i].orderNo, orders[i].title, orderStatusLabel(orders[i].status)));
    return d;
}

DashboardData warehouseDashboard(const WarehouseDashboard &w)
{
    DashboardData d;
    d.metrics = {{QStringLiteral("待审批"), QString::number(w.pendingApprovalCount), Orange},
                 {QStringLiteral("待执行"), QString::number(w.pendingExecutionCount), Blue},
                 {QStringLiteral("低库存"), QString::number(w.lowStockCount), Red},
                 {QStringLiteral("库存品类"), QString::number(w.stockSkuCount), Green}};
    // The diesel quantity is formatted beforehand to fix it at one decimal: 1234.56 shows as
    // 1234.6.
    d.lines = {
        TemplateText::fill(QStringLiteral("仓库数量：%1 个"), w.warehouseCount),
        TemplateText::fill(QStringLiteral("柴油库存：%1 L"), QString::number(w.dieselQuantity, 'f', 1))};
    return d;
}

// Reads the reply field by field, so missing parts fall back to a default instead of losing the
// dashboard. Two shapes do throw: a reply that is not an object, and "metrics" that is neither
// null nor a list.
DashboardData productionDashboard(const Json &reply)
{
    if (!reply.is_object())
        throw JsonParseError(JsonParseError::Kind::Type, QString(), QStringLiteral("返回数据不是对象"));
    // A missing key and a value that is not a number both show as 0, so the pairs such as
    // present/scheduled keep their form, down to "0/0".
    const auto number = [](const Json &object, const char *key) -> QString {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_number()) return QStringLiteral("0");
        return jsonTextForm(*it);
    };
    const Json empty = Json::object();
    const auto att = reply.find("attendanceSummary");
    // The empty object lets the lookups below run without a test for a missing summary. It is a
    // named local because attendance refers to it until the end of the function.
    const Json &attendance = att != reply.end() && att->is_object() ? *att : empty;
    DashboardData d;
    d.metrics = {{QStringLiteral("人员到岗"), number(attendance, "present") + QLatin1Char('/') + number(attendance, "scheduled"), Green},
                 {QStringLiteral("区域设备"), number(reply, "equipmentCount"), Blue},
                 {QStringLiteral("运行中"), number(reply, "runningEquipmentCount"), Green},
                 {QStringLiteral("维修中"), number(reply, "maintenanceEquipmentCount"), Orange},
                 {QStringLiteral("表单完成"), number(reply, "submittedForms") + QLatin1Char('/') + number(reply, "expectedForms"), Purple}};
    const auto metrics = reply.find("metrics");
    if (metrics != reply.end() && !metrics->is_null()) {
        if (!metrics->is_array())
            throw JsonParseError(JsonParseError::Kind::Type, QStringLiteral("metrics"), QStringLiteral("metrics 不是列表"));
        for (const Json &m : *metrics) {
            if (!m.is_object()) continue;
            const auto label = m.find("label");
            const auto value = m.find("value");
            const auto unit = m.find("unit");
            const auto anomaly = m.find("anomaly");
            // A missing value shows as "--" and still gets its unit appended. A value of 0 is
            // shown as 0, since the test is for absence and null.
            QString shown = value != m.end() && !value->is_null() ? jsonTextForm(*value) : QStringLiteral("--");
            if (unit != m.end() && !unit->is_null()) shown += QLatin1Char(' ') + jsonTextForm(*unit);
            d.metrics.append({label != m.end() && !label->is_null() ? jsonTextForm(*label) : QStringLiteral("现场指标"),
                              shown, anomaly != m.end() && anomaly->is_boolean() && anomaly->get<bool>() ? Red : Blue});
        }
    }
    const auto scope = reply.find("selectedScopeName");
    const auto shift = reply.find("shift");
    // Night needs the exact text NIGHT; a missing shift, another type or any other text is shown
    // as the day shift.
    const bool night = shift != reply.end() && shift->is_string() && shift->get<std::string>() == "NIGHT";
    d.lines.append(QStringLiteral("%1 · %2").arg(scope != reply.end() && !scope->is_null() ? jsonTextForm(*scope)
                                                                                           : QStringLiteral("本人授权区域"),
                                                 night ? QStringLiteral("夜班") : QStringLiteral("白班")));
    d.lines.append(TemplateText::fill(QStringLiteral("迟到 %1 人 · 缺勤 %2 人 · 待确认 %3 条"),
                                      number(attendance, "late"), number(attendance, "absent"),
                                      number(attendance, "pendingConfirmation")));
    const auto notices = reply.find("notices");
    // Notices are optional: anything but a list is passed over. Their number is not capped, unlike
    // the order lines in maintenanceDashboard.
    if (notices != reply.end() && notices->is_array())
        for (const Json &n : *notices) d.lines.append(jsonTextForm(n));
    return d;
}

// Shows the stages one by one. The four metrics between approval and completion are the ones
// loadOverview adds up into procurementExecutions, so a change to the stages concerns both places.
DashboardData procurementDashboard(const ProcurementDashboard &p)
{
    DashboardData d;
    d.metrics = {{QStringLiteral("待审批"), QString::number(p.pendingApprovalCount), Orange},
                 {QStringLiteral("待采购"), QString::number(p.pendingPurchaseCount), Blue},
                 {QStringLiteral("采购执行中"), QString::number(p.purchasingCount), Purple},
                 {QStringLiteral("运输中"), QString::number(p.transportCount), Teal},
                 {QStringLiteral("待转入库"), QString::number(p.inboundPendingCount), DarkOrange},
                 {QStringLiteral("已完成"), QString::number(p.completedCount), Green}};
    d.lines = {TemplateText::fill(QStringLiteral("申请单草稿物料：%1 项"), p.draftItemCount),
               TemplateText::fill(QStringLiteral("待审批新档案：%1 项"), p.pendingMaterialRequestCount)};
    return d;
}

QList<OperationEntry> operationEntries(const HomeAccess &a)
{
    const auto has = [&a](const char *key) { return a.has(QString::fromLatin1(key)); };
    // The key of an entry is also the right that admits it in the filter below, and the table's
    // order is the order in the grid. The plant and mine texts depend on the submit and form
    // rights, so the same entry can read as data entry or as a read-only summary.
    const QList<OperationEntry> all{
        {QStringLiteral("plant.data.view"), QStringLiteral("precision_manufacturing"), QStringLiteral("选厂数据"),
         has("plant.data.submit") || has("plant.form.manage") ? QStringLiteral("授权人员配置与填写生产收集表单")
                                                              : QStringLiteral("全公司选厂生产数据只读汇总")},
        {QStringLiteral("mine.data.view"), QStringLiteral("landscape"), QStringLiteral("矿山数据"),
         has("mine.data.submit") || has("mine.form.manage") ? QStringLiteral("采坑、运输、安全等现场数据收集")
                                                            : QStringLiteral("全公司矿山生产数据只读汇总")},
        {QStringLiteral("driver.task.view"), QStringLiteral("local_shipping"), QStringLiteral("司机终端"),
         QStringLiteral("派车接单、地点、趟数与实时收入")},
        {QStringLiteral("logistics.terminal.view"), QStringLiteral("route"), QStringLiteral("物流终端"),
         QStringLiteral("原矿入库与精矿出库全流程监测")},
        {QStringLiteral("hr.self.view"), QStringLiteral("groups_2"), QStringLiteral("人事"),
         QStringLiteral("请假调动、打卡、工资与属地管理")},
        {QStringLiteral("support.view"), QStringLiteral("room_service"), QStringLiteral("后勤"),
         QStringLiteral("晚班订餐、投诉与一周餐食清单")},
        {QStringLiteral("security.view"), QStringLiteral("security"), QStringLiteral("安保"),
         QStringLiteral("一键报警、接警处置与巡检扫码")},
        {QStringLiteral("hse.view"), QStringLiteral("health_and_safety"), QStringLiteral("安环"),
         QStringLiteral("爆破警戒、禁行区域与回执跟踪")},
    };
    // A super admin gets all eight entries whatever the single rights say; the flag affects the
    // filter, not the texts chosen above.
    QList<OperationEntry> out;
    for (const OperationEntry &e : all)
        if (a.superAdmin || a.has(e.key)) out.append(e);
    return out;
}

// Cuts the entries into rows of three, keeping their order. Eight entries give rows of 3, 3 and 2,
// since mid stops at the end of the list; no entries give no rows.
QList<QList<OperationEntry>> operationRows(const QList<OperationEntry> &entries)
{
    QList<QList<OperationEntry>> rows;
    for (int i = 0; i < entries.size(); i += 3) rows.append(entries.mid(i, 3));
    return rows;
}

} // namespace home
} // namespace tavik
