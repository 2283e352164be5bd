/*
 * Turns status codes of tasks, vehicles, categories and logistics orders into labels and colours,
 * decides which buttons a driver's task card offers, and builds the body of a task action. Each
 * code family has its own list of rows, which the status label and colour functions search for the
 * code. The buttons come in two steps: taskButtons() derives the offer from the task and the user,
 * and withQueuedAction() narrows it while an action waits to be sent. Apart from row lists built
 * on first use, nothing is kept between calls.
 */
#include "features/fleet/fleet_rules.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/fleet/fleet_stages.h"
#include "l10n/template_text.h"

#include <algorithm>

namespace tavik::fleet {

namespace {

constexpr QRgb Grey = 0xFF607D8B;
constexpr QRgb Orange = 0xFFF57C00;
constexpr QRgb Blue = 0xFF1976D2;
constexpr QRgb Green = 0xFF07865F;
constexpr QRgb Red = 0xFFD32F2F;

struct Row {
    QLatin1String code;
    QString label;
    QRgb colour;
};

// Holds the task codes, then the vehicle codes that the tasks lack, so that statusColour() can
// serve both. ASSIGNED stands here once: lookup() stops at the first match, so a second row with
// the same code would never be reached.
QList<Row> taskRows()
{
    return {{QLatin1String("PENDING_ASSIGNMENT"), QStringLiteral("待指定"), Grey},
            {QLatin1String("ASSIGNED"), QStringLiteral("待接收"), Orange},
            {QLatin1String("ACCEPTED"), QStringLiteral("已接收"), Orange},
            {QLatin1String("IN_PROGRESS"), QStringLiteral("干活中"), Blue},
            {QLatin1String("COMPLETED"), QStringLiteral("已完成"), Green},
            {QLatin1String("AVAILABLE"), QStringLiteral("可调度"), Green},
            {QLatin1String("WORKING"), QStringLiteral("作业中"), Blue},
            {QLatin1String("MAINTENANCE"), QStringLiteral("维修中"), Red}};
}

QList<Row> vehicleRows()
{
    return {{QLatin1String("AVAILABLE"), QStringLiteral("可调度"), Green},
            {QLatin1String("ASSIGNED"), QStringLiteral("已派车"), Orange},
            {QLatin1String("WORKING"), QStringLiteral("作业中"), Blue},
            {QLatin1String("MAINTENANCE"), QStringLiteral("维修中"), Red}};
}

QList<Row> categoryRows()
{
    return {{QLatin1String("APPROVED"), QStringLiteral("可使用"), Green},
            {QLatin1String("PENDING"), QStringLiteral("审核中"), Orange},
            {QLatin1String("REJECTED"), QStringLiteral("已退回"), Red}};
}

// The order of these rows matters: logisticsStatuses() hands the codes out in it, and the progress
// page fills its drop-down from that list.
QList<Row> logisticsRows()
{
    return {{QLatin1String("WAITING_DISPATCH"), QStringLiteral("待调度"), Grey},
            {QLatin1String("LOADING"), QStringLiteral("装载中"), Orange},
            {QLatin1String("TRANSPORTING"), QStringLiteral("运输中"), Blue},
            {QLatin1String("AT_TRANSIT"), QStringLiteral("到达中转"), Orange},
            {QLatin1String("AT_PORT"), QStringLiteral("到达港口"), Orange},
            {QLatin1String("SEA_TRANSPORT"), QStringLiteral("海运中"), Blue},
            {QLatin1String("ARRIVED"), QStringLiteral("已到达"), Green},
            {QLatin1String("COMPLETED"), QStringLiteral("已完成"), Green}};
}

// The result points into the list passed in, so it is valid only as long as that list lives
// unchanged. Codes must match in full and in case; no match gives null, which both callers turn
// into their fallback.
const Row *lookup(const QList<Row> &rows, const QString &code)
{
    for (const Row &r : rows)
        if (code == r.code) return &r;
    return nullptr;
}

QString labelOf(const QList<Row> &rows, const QString &code)
{
    const Row *r = lookup(rows, code);
    return r ? r->label : code;
}

// The caller picks the colour of an unknown code: orange for categories, grey for the others.
// QColor ignores the alpha part of a QRgb here, so the result is opaque.
QColor colourOf(const QList<Row> &rows, const QString &code, QRgb fallback)
{
    const Row *r = lookup(rows, code);
    return QColor(r ? r->colour : fallback);
}

} // namespace

QString vehicleStatusLabel(const QString &status)
{
    static const QList<Row> rows = vehicleRows();
    return labelOf(rows, status);
}

QString categoryStatusLabel(const QString &status)
{
    static const QList<Row> rows = categoryRows();
    return labelOf(rows, status);
}

QString logisticsStatusLabel(const QString &status)
{
    static const QList<Row> rows = logisticsRows();
    return labelOf(rows, status);
}

QColor statusColour(const QString &status)
{
    // Task and vehicle codes share one colour table; "ASSIGNED" is orange in both.
    static const QList<Row> rows = taskRows();
    return colourOf(rows, status, Grey);
}

QColor categoryStatusColour(const QString &status)
{
    static const QList<Row> rows = categoryRows();
    return colourOf(rows, status, Orange);
}

QColor logisticsStatusColour(const QString &status)
{
    static const QList<Row> rows = logisticsRows();
    return colourOf(rows, status, Grey);
}

QStringList logisticsStatuses()
{
    QStringList out;
    for (const Row &r : logisticsRows()) out.append(QString(r.code));
    return out;
}

// A two-way choice: a code other than RAW_ORE_INBOUND gets the outbound label and is not shown as
// it is.
QString cargoLabel(const QString &cargoType)
{
    return cargoType == QLatin1String("RAW_ORE_INBOUND") ? QStringLiteral("原矿入库") : QStringLiteral("精矿出库");
}

QString transportModeLabel(const QString &mode)
{
    return mode == QLatin1String("ROAD_AND_SEA") ? QStringLiteral("公路 + 海运") : QStringLiteral("公路运输");
}

QString locationTypeLabel(const QString &type)
{
    if (type == QLatin1String("WORK_SITE")) return QStringLiteral("作业地点");
    if (type == QLatin1String("STORAGE")) return QStringLiteral("库区/堆场");
    if (type == QLatin1String("TRANSFER")) return QStringLiteral("中转地点");
    if (type == QLatin1String("PORT")) return QStringLiteral("港口");
    return type;
}

QString withSite(const std::optional<QString> &siteName, const QString &rest)
{
    return siteName ? *siteName + QStringLiteral(" · ") + rest : rest;
}

// Works out the buttons from three questions: is the task free to claim, is it this user's own,
// and how far has it got. An own task IN_PROGRESS with 3 of 5 trips, for a user who may haul, gets
// the work mode and the complete button; at 5 of 5 only the complete button is left.
TaskButtons taskButtons(const DriverTaskView &task, qint64 userId, bool canAccept, bool canStartHaul)
{
    TaskButtons out;
    const QString &status = task.status();
    // Claiming needs all three: no driver yet, the pending status and the permission. An own task
    // that is ASSIGNED can be accepted without asking canAccept.
    const bool claimable = !task.driverId() && status == QLatin1String("PENDING_ASSIGNMENT") && canAccept;
    const bool own = task.driverId() && *task.driverId() == userId;
    // A task of another driver, or a free one this user may not claim, ends here with no buttons,
    // so the lines below need not ask again whose task it is.
    if (!claimable && !own) return out;
    if (status == QLatin1String("ASSIGNED") || claimable)
        out.accept = claimable ? QStringLiteral("自由接单") : QStringLiteral("接收任务");
    const bool accepted = status == QLatin1String("ACCEPTED");
    if ((accepted || status == QLatin1String("IN_PROGRESS")) && task.completedTrips() < task.plannedTrips() && canStartHaul)
        out.workMode = accepted ? QStringLiteral("开始工作") : QStringLiteral("进入工作模式");
    out.complete = status == QLatin1String("IN_PROGRESS");
    return out;
}

// Works on its own copy of the buttons and only ever takes some away. With START queued, a work
// mode button that was offered stays; with ACCEPT or COMPLETE queued, nothing is left.
TaskButtons withQueuedAction(TaskButtons buttons, const QString &queuedAction)
{
    buttons.accept.reset();
    buttons.complete = false;
    // A queued start leaves the work mode open: the work goes on offline behind it.
    if (queuedAction != QLatin1String("START")) buttons.workMode.reset();
    return buttons;
}

QString queuedTaskActionText(const QString &action)
{
    if (action == QLatin1String("ACCEPT")) return QStringLiteral("接单已保存，等待同步");
    if (action == QLatin1String("START")) return QStringLiteral("开始工作已保存，等待同步");
    if (action == QLatin1String("COMPLETE")) return QStringLiteral("完成任务已保存，等待同步");
    return QStringLiteral("操作已保存，等待同步");
}

// Builds the body in two layers: the action itself, named by the task number, and a check that
// looks the task up in the overview by its id, its driver and the statuses that prove the action
// took effect.
Json taskActionBody(const DriverTaskView &task, const QString &action, qint64 userId)
{
    Json reached = Json::array();
    // Each list holds the status the action leads to and those that follow it, because the task
    // may have moved on before a replay. An ACCEPT whose task is already IN_PROGRESS still counts
    // as applied, while a COMPLETE counts only at COMPLETED.
    if (action == QLatin1String("ACCEPT")) reached = Json::array({"ACCEPTED", "IN_PROGRESS", "COMPLETED"});
    else if (action == QLatin1String("START")) reached = Json::array({"IN_PROGRESS", "COMPLETED"});
    else if (action == QLatin1String("COMPLETE")) reached = Json::array({"COMPLETED"});
    Json body = Json::object();
    body["action"] = action.toStdString();
    body = namedForQueue(std::move(body), task.taskNo());
    // An action without a list has no status that could prove it, so its body goes out without a
    // check.
    if (reached.empty()) return body;
    // Counted as this driver's only when the task names them as its driver.
    return RecordCheck::state(QStringLiteral("/api/v1/field-operations/overview"), QStringLiteral("/status"), reached)
        .inList(QStringLiteral("/driverTasks"), task.id())
        .where(QStringLiteral("/driverId"), Json(userId))
        .attachTo(body);
}

bool isOpenTask(const QString &status)
{
    return fleet::isOpen(status);
}

double progress(double done, double planned)
{
    // Returning early avoids 0 / 0, whose NaN would pass through the clamp. Otherwise 3 of 4 gives
    // 0.75 and 5 of 4 is held at 1.
    if (planned == 0) return 0;
    return std::clamp(done / planned, 0.0, 1.0);
}

std::optional<QString> shippingLine(const BulkLogisticsView &order)
{
    if (order.transportMode() != QLatin1String("ROAD_AND_SEA")) return std::nullopt;
    auto filled = [](const std::optional<QString> &v) { return v && !v->trimmed().isEmpty(); };
    // One field that is not blank is enough for the line; fields of spaces alone count as missing
    // here. With only a vessel known, absent voyage and bill numbers each read as "--".
    if (!filled(order.vesselName()) && !filled(order.voyageNo()) && !filled(order.billOfLadingNo())) return std::nullopt;
    auto value = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("--"); };
    return TemplateText::fill(QStringLiteral("船名 %1 · 航次 %2 · 提单 %3"), value(order.vesselName()),
                              value(order.voyageNo()), value(order.billOfLadingNo()));
}

} // namespace tavik::fleet
