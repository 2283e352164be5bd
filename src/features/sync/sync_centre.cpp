/*
 * Builds the bottom sheet that lists the offline write queue and lets the user act on it. The
 * static flow starts in open, which reads the queue rows once and passes them to the constructor;
 * entryTile then turns each row's method, path, status and JSON body into a card. Footer buttons
 * run runAction, and row buttons run resolveCell, editOffline or withdraw, as detached coroutines.
 * The rows are a snapshot, so an action that completes closes the sheet instead of updating it.
 * runAction, resolveCell and withdraw hold QPointers because the sheet can be destroyed while they
 * are suspended.
 */
#include "features/sync/sync_centre.h"
#include "widgets/queued_action_notice.h"
#include "core/api/record_check.h"

#include "core/api/api_client.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/api_exception.h"
#include "core/async/async.h"
#include "core/data_center/data_center_controller.h"
#include "core/session/session_controller.h"
#include "features/maintenance/new_order_page.h"
#include "features/procurement/procurement_application_page.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/warehouse_order_type_label.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/bottom_sheet.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/page_kit.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/withdraw_order_dialog.h"
#include "l10n/template_text.h"

#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace tavik {

namespace {

// RowView::of compares these paths whole to recognise a newly created record. The warehouse path
// also serves, with a slash added, as the prefix of its edit rows.
const QString MaintenanceOrdersPath = QStringLiteral("/api/v1/maintenance-orders");
const QString WarehouseOrdersPath = QStringLiteral("/api/v1/warehouse/orders");
const QString ProcurementSubmitPath = QStringLiteral("/api/v1/procurement/draft/submit");

// Sorts queue rows by the form that can reopen them. Other means there is no such form, so the
// tile gets no edit or withdraw buttons and editOffline returns without doing anything.
enum class Kind { Maintenance, Warehouse, Procurement, Other };

// A member of a JSON object as text; a missing or null member is nothing.
std::optional<QString> memberText(const std::optional<Json> &object, const char *key)
{
    // A body that is absent or is not a JSON object gives the same result as a missing member, so
    // callers can chain value_or without checking the body first.
    if (!object || !object->is_object()) return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end() || it->is_null()) return std::nullopt;
    return jsonTextForm(*it);
}

// Strict on type: only a JSON boolean true counts. A missing member, a null, the number 1 or the
// string "true" all give false.
bool memberIsTrue(const std::optional<Json> &object, const char *key)
{
    if (!object || !object->is_object()) return false;
    const auto it = object->find(key);
    return it != object->end() && it->is_boolean() && it->get<bool>();
}

// Falls back to 0 when the body, the "items" member or its array type is missing, so a label built
// from it still reads as a count.
qsizetype itemCount(const std::optional<Json> &body)
{
    if (!body || !body->is_object()) return 0;
    const auto it = body->find("items");
    return it != body->end() && it->is_array() ? qsizetype(it->size()) : 0;
}

// What the centre derives from one queue row.
struct RowView {
    // Stays Other when no branch of the classification in of() matches; such a row has neither
    // title nor detail and is shown by its path label.
    Kind kind = Kind::Other;
    bool failed = false;
    // Set from the path alone, before the kind is known, because both the kind and the place of
    // the withdrawn flag depend on it.
    bool editRow = false;
    bool withdrawn = false;
    // Copy of the body's "_payload" object, empty when that is absent or not an object.
    // Maintenance rows take their title, priority and assignment from it, while warehouse and
    // procurement rows read the body itself.
    std::optional<Json> payload;
    std::optional<QString> title;
    bool titleIsData = false; // typed by people: shown untranslated
    // Stays unset for Kind::Other, in which case entryTile leaves the detail line out.
    std::optional<QString> detail;

    bool editable() const { return kind != Kind::Other; }

    // Works in a fixed order: status and edit flag, then kind, then payload, then withdrawn, then
    // the texts. Each later step reads results of earlier ones, so the steps cannot be swapped
    // freely.
    static RowView of(const SyncQueueEntry &row)
    {
        RowView v;
        v.failed = row.status == QStringLiteral("FAILED");
        v.editRow = row.path.endsWith(QStringLiteral("/edit"));
        // The method must match as well as the path. MAINTENANCE_CREATE on
        // /api/v1/maintenance-orders/12/edit is Maintenance through editRow, while a POST to
        // /api/v1/maintenance-orders/12/claim matches no branch and stays Other.
        if (row.method == QStringLiteral("MAINTENANCE_CREATE") && (row.path == MaintenanceOrdersPath || v.editRow)) {
            v.kind = Kind::Maintenance;
        } else if (row.method == QStringLiteral("POST") &&
                   (row.path == WarehouseOrdersPath ||
                    (row.path.startsWith(WarehouseOrdersPath + QLatin1Char('/')) && v.editRow))) {
            // Reached by the exact orders path or by an edit below it.
            // /api/v1/warehouse/orders/12/edit lands here, but /api/v1/warehouse/orders/12/approve
            // fails the edit test and stays Other.
            v.kind = Kind::Warehouse;
        } else if (row.method == QStringLiteral("POST") &&
                   (row.path == ProcurementSubmitPath ||
                    (row.path.startsWith(QStringLiteral("/api/v1/procurement/requests/")) && v.editRow))) {
            // New requests and edits live under different paths here: a new one is the draft
            // submit path, an edit is a path under procurement/requests that ends in /edit.
            v.kind = Kind::Procurement;
        }
        // Must run before the withdrawn flag and the maintenance texts are read, since both look
        // inside the payload.
        if (row.body && row.body->is_object()) {
            const auto it = row.body->find("_payload");
            if (it != row.body->end() && it->is_object()) v.payload = *it;
        }
        // The flag sits in a different place per row type: "_withdrawQueued" in the body of an
        // edit, "withdrawn" inside the payload of a new maintenance order, "withdrawn" in the body
        // otherwise. The edit test comes first because a maintenance edit also has
        // Kind::Maintenance and would otherwise be looked up in the payload.
        if (v.editRow) v.withdrawn = memberIsTrue(row.body, "_withdrawQueued");
        else if (v.kind == Kind::Maintenance) v.withdrawn = memberIsTrue(v.payload, "withdrawn");
        else v.withdrawn = memberIsTrue(row.body, "withdrawn");

        switch (v.kind) {
        case Kind::Maintenance:
            v.title = memberText(v.payload, "title");
            // Set even when the payload has no title; entryTile looks at titleIsData only once it
            // knows there is a non-empty title.
            v.titleIsData = true;
            // Missing members become empty strings, which the label functions map to their
            // defaults. A payload with neither member reads "普通 · 任务大厅接单".
            v.detail = TemplateText::fill(QStringLiteral("%1 · %2"),
                                          TemplateText::ui(SyncCentre::priorityLabel(memberText(v.payload, "priority").value_or(QString()))),
                                          TemplateText::ui(SyncCentre::assignmentLabel(memberText(v.payload, "assignmentMode").value_or(QString()))));
            break;
        case Kind::Warehouse:
            // The order type stands in for a title, so two orders of one type share a heading and
            // are told apart by the record and action line below it.
            v.title = warehouseOrderTypeLabel(memberText(row.body, "type").value_or(QString()));
            v.detail = TemplateText::fill(QStringLiteral("仓库工单 · %1 项物料"), itemCount(row.body));
            break;
        case Kind::Procurement:
            // This heading is generated from the item count, so titleIsData stays false and it is
            // shown as translatable text. Three items give "采购申请 · 3 项".
            v.title = TemplateText::fill(QStringLiteral("采购申请 · %1 项"), itemCount(row.body));
            v.detail = TemplateText::fill(QStringLiteral("%1 · 等待联网提交审批"),
                                          TemplateText::ui(SyncCentre::procurementUrgencyLabel(memberText(row.body, "urgency").value_or(QString()))));
            break;
        case Kind::Other:
            break;
        }
        return v;
    }
};

// A flat rounded card in one colour.
class FlatCard : public QWidget {
public:
    // The colour is fixed at construction; there is no setter, so a card whose state changes has
    // to be built again.
    FlatCard(const QColor &colour, QWidget *parent) : QWidget(parent), m_colour(colour) {}
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without NoPen the painter would also stroke an outline round the filled shape.
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    QColor m_colour;
};

// Applies the name, size, weight and colour shared by the centre's labels and returns the same
// label, so a call can sit inside addWidget. It also turns word wrap on; a label that must stay on
// one line has to switch it off afterwards.
QLabel *line(QLabel *label, const QString &name, double size, int weight, const QString &colour)
{
    label->setObjectName(name);
    Theme::setTextSize(label, size, weight);
    label->setWordWrap(true);
    // An empty colour leaves the label's style sheet untouched, so the colour it already has is
    // kept.
    if (!colour.isEmpty()) label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return label;
}

// The fixed height of 1 and the removed border make the background colour the whole visible line,
// instead of the frame style's own drawing.
QWidget *divider(QWidget *parent)
{
    auto *rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #D9E5EE; border: none;"));
    return rule;
}

// Passed as a plain int from the footer buttons to runAction, whose switch treats every value
// other than the first two as SyncNow.
enum Action { DiscardFailed = 1, RetryFailed, SyncNow };

} // namespace

// Names the business area of a path by substring tests, where the first hit wins and the order is
// part of the result.
QString SyncCentre::pathLabel(const QString &path)
{
    // Has to come before the maintenance-orders test, because
    // /api/v1/maintenance-orders/12/updates contains both texts and should read as an update, not
    // as the order itself.
    if (path.contains(QStringLiteral("/updates"))) return QStringLiteral("维修动态与现场照片");
    if (path.contains(QStringLiteral("maintenance-automation"))) return QStringLiteral("自动任务规则");
    if (path.contains(QStringLiteral("maintenance-orders"))) return QStringLiteral("维修工单");
    if (path.contains(QStringLiteral("/warehouse/"))) return QStringLiteral("仓库工单操作");
    if (path.contains(QStringLiteral("/procurement/"))) return QStringLiteral("采购业务操作");
    // The fallback is never empty, so a tile without a title still has a heading. For example
    // /api/v1/equipment/5/update contains none of the texts above and ends here.
    return QStringLiteral("业务数据操作");
}

namespace {

// The action of a write family. A pattern's "#" matches a record id; `label` is the action's
// wording, unless the body names it (see bodyAction).
struct FamilyAction {
    // Compared exactly with the row's method, so one path can appear under several methods, as the
    // equipment and material image paths do.
    const char *method;
    // Must have as many segments as the paths it is meant to match, because fits compares the two
    // segment by segment.
    const char *pattern;
    // An empty string, not a null pointer, marks a family whose wording comes from the body;
    // actionLabel dereferences this pointer to test for it.
    const char *label;
};

// Searched from the top by actionLabel, which stops at the first entry whose method and pattern
// both match. A new entry with an empty label also needs a branch in bodyAction, or its action
// reads "处理".
const FamilyAction kFamilyActions[] = {
    // Maintenance.
    {"MAINTENANCE_CREATE", "/api/v1/maintenance-orders", "发布工单"},
    {"MAINTENANCE_CREATE", "/api/v1/maintenance-orders/#/edit", "修改"},
    {"MAINTENANCE_UPDATE", "/api/v1/maintenance-orders/#/updates", "发布维修动态"},
    {"POST", "/api/v1/maintenance-orders/#/claim", "接单"},
    {"POST", "/api/v1/maintenance-orders/#/accept", "接受派单"},
    {"POST", "/api/v1/maintenance-orders/#/start", "开始维修"},
    {"POST", "/api/v1/maintenance-orders/#/submit-completion", "提交完工"},
    {"POST", "/api/v1/maintenance-orders/#/confirm", "确认验收完成"},
    {"POST", "/api/v1/maintenance-orders/#/withdraw", "撤回"},
    {"POST", "/api/v1/maintenance-orders/updates/#/like", "点赞"},
    {"POST", "/api/v1/maintenance-orders/updates/#/comments", "评论"},
    {"POST", "/api/v1/maintenance-automation", "新建自动任务规则"},
    {"POST", "/api/v1/maintenance-automation/#/run-now", "立即执行"},
    {"POST", "/api/v1/maintenance-automation/#/active", "启用或停用"},
    // Equipment archive.
    {"POST", "/api/v1/equipment/#/update", "修改档案"},
    {"POST", "/api/v1/equipment/#/aliases", "添加模糊名称"},
    {"POST", "/api/v1/equipment/#/operating-records", "记录运行时长"},
    {"POST", "/api/v1/equipment/#/relations", "添加关联档案"},
    {"ARCHIVE_IMAGE_ADD", "/api/v1/equipment/#/images", "上传照片"},
    {"EQUIPMENT_IMAGE_ADD", "/api/v1/equipment/#/images", "上传照片"},
    {"POST", "/api/v1/equipment/#/images/#/delete", "删除照片"},
    {"EQUIPMENT_MANUAL_ADD", "/api/v1/equipment/#/manuals", "上传维修手册"},
    {"POST", "/api/v1/equipment/#/manuals/#/delete", "删除维修手册"},
    {"POST", "/api/v1/equipment/archive-options/categories", "新增档案类别"},
    {"POST", "/api/v1/equipment/archive-options/categories/#/update", "修改档案类别"},
    // Warehouse.
    {"POST", "/api/v1/warehouse/orders", "提交申请"},
    {"POST", "/api/v1/warehouse/orders/#/edit", "修改"},
    {"POST", "/api/v1/warehouse/orders/#/approve", ""},
    {"POST", "/api/v1/warehouse/orders/#/reject", "驳回"},
    {"POST", "/api/v1/warehouse/orders/#/execute", "执行库存变更"},
    {"POST", "/api/v1/warehouse/orders/#/withdraw", "撤回"},
    {"POST", "/api/v1/warehouse/materials/#/aliases", "添加模糊名称"},
    {"ARCHIVE_IMAGE_ADD", "/api/v1/warehouse/materials/#/images", "上传照片"},
    {"EQUIPMENT_IMAGE_ADD", "/api/v1/warehouse/materials/#/images", "上传照片"},
    {"POST", "/api/v1/warehouse/materials/#/images/#/delete", "删除照片"},
    {"POST", "/api/v1/warehouse/snack-allowances", "提交零食补助申请"},
    {"POST", "/api/v1/warehouse/snack-allowances/#/review", ""},
    {"POST", "/api/v1/warehouse/supplier-applications", "提交入驻审核"},
    {"POST", "/api/v1/warehouse/supplier-applications/#/review", ""},
    // Procurement.
    {"POST", "/api/v1/procurement/draft/items", "加入采购申请"},
    {"POST", "/api/v1/procurement/draft/save", "保存草稿"},
    {"POST", "/api/v1/procurement/draft/submit", "提交审批"},
    {"POST", "/api/v1/procurement/requests/#/edit", "修改"},
    {"POST", "/api/v1/procurement/requests/#/approve", ""},
    {"POST", "/api/v1/procurement/requests/#/reject", "驳回"},
    {"POST", "/api/v1/procurement/requests/#/withdraw", "撤回"},
    {"POST", "/api/v1/procurement/requests/#/accept", "接单"},
    {"POST", "/api/v1/procurement/requests/#/switch-domestic", "转国内采购"},
    {"POST", "/api/v1/procurement/requests/#/purchase-info", "填写采购信息"},
    {"POST", "/api/v1/procurement/requests/#/purchase-complete", "采购完成"},
    {"POST", "/api/v1/procurement/requests/#/transport", "填写物流信息"},
    {"POST", "/api/v1/procurement/requests/#/transport/skip", "暂不填写物流信息"},
    {"POST", "/api/v1/procurement/requests/#/logistics/accept", "物流接单"},
    {"POST", "/api/v1/procurement/requests/#/arrive", "确认到货"},
    {"POST", "/api/v1/procurement/requests/#/transfer-inbound", "转入库"},
    {"POST", "/api/v1/procurement/archives/#/relations", "添加关联档案"},
    {"POST", "/api/v1/procurement/material-requests", "提交档案申请"},
    {"POST", "/api/v1/procurement/material-requests/#/approve", "批准并建档"},
    {"POST", "/api/v1/procurement/material-requests/#/reject", "驳回"},
    // Data center, collection and reports.
    {"POST", "/api/v1/smart-tables/#/sheets/#/cells", "修改单元格"},
    {"POST", "/api/v1/smart-tables/#/sheets/#/rows", "新增行"},
    {"POST", "/api/v1/smart-tables/#/sheets/#/fields", "新增字段"},
    {"POST", "/api/v1/smart-tables/#/sheets/#/fields/#/archive", "归档字段"},
    {"POST", "/api/v1/data-center/workspaces/#/my-layout", "保存我的布局"},
    {"POST", "/api/v1/data-center/workspaces/#/administrator-layout", "保存默认布局"},
    {"POST", "/api/v1/data-center/workspaces/#/excel-zoom", "保存缩放"},
    {"POST", "/api/v1/data-center/target-tasks/plans/#/draft", "保存年度目标"},
    {"POST", "/api/v1/data-center/target-tasks/plans/#/submit", "提交年度目标"},
    {"POST", "/api/v1/data-center/target-tasks/plans/#/review", ""},
    {"POST", "/api/v1/data-center/target-tasks/plans/#/periods/#/adjust", "调整周期目标"},
    {"POST", "/api/v1/field-operations/forms", "保存采集表单"},
    {"POST", "/api/v1/field-operations/forms/#/submissions", "提交采集数据"},
    {"POST", "/api/v1/reports/generate", "生成报表"},
    {"POST", "/api/v1/reports/instances/#/action", ""},
    {"POST", "/api/v1/reports/instances/#/reopen", "发起更正"},
    // Fleet and logistics.
    {"POST", "/api/v1/field-operations/vehicle-categories", "申请车辆类别"},
    {"POST", "/api/v1/field-operations/vehicle-categories/#/decision", ""},
    {"POST", "/api/v1/field-operations/fleet-partners", "新增车队伙伴"},
    {"POST", "/api/v1/field-operations/vehicles", "保存车辆"},
    {"POST", "/api/v1/field-operations/driver-tasks", "指派任务"},
    {"POST", "/api/v1/field-operations/driver-tasks/#/action", ""},
    {"POST", "/api/v1/field-operations/driver-work-sessions", "开始工作"},
    {"POST", "/api/v1/field-operations/driver-work-sessions/end", "结束工作"},
    {"POST", "/api/v1/field-operations/driver-load-events", "记录装车"},
    {"POST", "/api/v1/field-operations/driver-haul-events", "记录运输"},
    {"POST", "/api/v1/field-operations/driver-haul-events/verify", "核验运输"},
    {"POST", "/api/v1/field-operations/logistics-orders", "创建物流任务"},
    {"POST", "/api/v1/field-operations/logistics-orders/#/action", "保存物流节点"},
    // Workforce, safety and site services.
    {"POST", "/api/v1/field-operations/hr/requests", "提交申请"},
    {"POST", "/api/v1/field-operations/hr/requests/#/decision", ""},
    {"POST", "/api/v1/field-operations/hr/attendance/corrections", "提交考勤修正"},
    {"POST", "/api/v1/field-operations/hr/payroll/adjustments", "提交工资奖扣变更"},
    {"POST", "/api/v1/field-operations/hr/salary-plans", "提交工资方案"},
    {"POST", "/api/v1/field-operations/hr/attendance/qr-sessions", "生成考勤码"},
    {"POST", "/api/v1/field-operations/hr/attendance/qr-scans", "扫码打卡"},
    {"POST", "/api/v1/field-operations/hr/attendance/qr-scans/decision", ""},
    {"POST", "/api/v1/hse/blast-notices", "发布爆破通知"},
    {"POST", "/api/v1/hse/blast-notices/#/actions", ""},
    {"POST", "/api/v1/hse/blast-notices/#/acknowledge", "确认已知悉"},
    {"POST", "/api/v1/security/alarms", "发出报警"},
    {"POST", "/api/v1/security/alarms/#/actions", ""},
    {"POST", "/api/v1/security/patrol-checkpoints", "新增巡更点"},
    {"POST", "/api/v1/security/patrol-scans", "巡更打卡"},
    {"POST", "/api/v1/field-operations/support/meal-plans", "保存餐食清单"},
    {"POST", "/api/v1/field-operations/support/meal-orders", "订餐"},
    {"POST", "/api/v1/field-operations/support/complaints", "提交投诉"},
    {"POST", "/api/v1/field-operations/support/complaints/#/handle", "处理投诉"},
    // Home, work feed, messages and settings.
    {"POST", "/api/v1/communication/messages", "发送消息"},
    {"POST", "/api/v1/work-feed/*/*/like", "点赞"},
    {"POST", "/api/v1/work-feed/*/*/comments", "评论"},
    {"POST", "/api/v1/localization/corrections", "提交纠错"},
    {"BUG_REPORT_CREATE", "/api/v1/support/bug-reports", "提交问题反馈"},
};

// Whether `path` fits `pattern`: "#" takes a number, "*" any one segment.
bool fits(const QString &path, const char *pattern)
{
    // Empty parts are dropped, so leading, trailing and doubled slashes do not affect the match.
    // For example /api/v1/equipment/12/images/3/delete splits into seven parts and fits
    // /api/v1/equipment/#/images/#/delete, with 12 and 3 taken by the two number marks.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList wanted = QString::fromLatin1(pattern).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Rules out prefixes: /api/v1/warehouse/orders/12 has one part more than
    // /api/v1/warehouse/orders and does not match it. It also makes the shared index in the loop
    // valid for both lists.
    if (parts.size() != wanted.size()) return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (wanted[i] == QLatin1String("*")) continue;
        if (wanted[i] == QLatin1String("#")) {
            bool numbered = false;
            // The parsed number is dropped; the call is made for its success flag. A segment that
            // is not entirely a number, such as "updates" or "12a", fails, while a signed one such
            // as -3 passes.
            parts[i].toLongLong(&numbered);
            if (!numbered) return false;
        } else if (wanted[i] != parts[i]) {
            return false;
        }
    }
    return true;
}

// Unlike memberText, this keeps the JSON type and returns a null member as a JSON null rather than
// as nothing, so callers still have to check the type.
std::optional<Json> bodyMember(const SyncQueueEntry &row, const char *key)
{
    if (!row.body || !row.body->is_object()) return std::nullopt;
    const auto it = row.body->find(key);
    return it == row.body->end() ? std::nullopt : std::optional<Json>(*it);
}

// The action of a family whose one path carries several decisions, named by the body.
QString bodyAction(const SyncQueueEntry &row)
{
    // The last path segment picks the rule: "approve", "decision" and "review" depend on a boolean
    // in the body, and the other endings go on to the "action" code below.
    const QString last = row.path.section(QLatin1Char('/'), -1);
    // A missing member compares as an empty optional and so differs from true. Only an explicit
    // true reads as full approval; everything else reads "部分通过".
    if (last == QLatin1String("approve"))
        return bodyMember(row, "approveAll") == std::optional<Json>(Json(true)) ? QStringLiteral("全部通过")
                                                                              : QStringLiteral("部分通过");
    if (last == QLatin1String("decision") || last == QLatin1String("review")) {
        const bool approved = bodyMember(row, "approved") == std::optional<Json>(Json(true));
        if (approved) return QStringLiteral("通过");
        // The refusal wording depends on the family. With approved false, /hr/requests/7/decision
        // reads "退回", while /attendance/qr-scans/decision contains neither text and reads "驳回".
        return row.path.contains(QLatin1String("/hr/requests/")) || row.path.contains(QLatin1String("/vehicle-categories/"))
                   ? QStringLiteral("退回")
                   : QStringLiteral("驳回");
    }
    // A code that is missing or is not a string becomes an empty string, which is in neither table
    // below and so gives the general wording.
    const std::optional<Json> code = bodyMember(row, "action");
    const QString action = code && code->is_string() ? QString::fromStdString(code->get<std::string>()) : QString();
    if (row.path.contains(QLatin1String("/driver-tasks/"))) {
        // Built once, on the first call, and shared by later ones. An unknown code falls back to
        // "处理" instead of showing the raw code to the user.
        static const QHash<QString, QString> steps{{QStringLiteral("ACCEPT"), QStringLiteral("接收任务")},
                                                   {QStringLiteral("START"), QStringLiteral("开始工作")},
                                                   {QStringLiteral("COMPLETE"), QStringLiteral("完成任务")}};
        return steps.value(action, QStringLiteral("处理"));
    }
    if (row.path.contains(QLatin1String("/reports/"))) {
        static const QHash<QString, QString> steps{
            {QStringLiteral("SUBMIT"), QStringLiteral("提交审核")}, {QStringLiteral("REVIEW"), QStringLiteral("复核通过")},
            {QStringLiteral("APPROVE"), QStringLiteral("审批锁定")}, {QStringLiteral("RETURN"), QStringLiteral("退回")},
            {QStringLiteral("REFRESH"), QStringLiteral("重新汇总")}};
        return steps.value(action, QStringLiteral("处理"));
    }
    // Families that end in /actions and have no table of their own, such as blast notices and
    // security alarms, get this general wording.
    return QStringLiteral("处理");
}

// The value of a failed cell edit and, once the data center has read the sheet again, the value
// stored now (null until then).
std::optional<QPair<QString, QString>> refusedCellValues(const SyncQueueEntry &row)
{
    // Restricted to failed cell edits; other rows return nothing, and entryTile then leaves out
    // the value line and the overwrite choice.
    if (row.status != QLatin1String("FAILED") || row.method != QLatin1String("POST") ||
        !fits(row.path, "/api/v1/smart-tables/#/sheets/#/cells"))
        return std::nullopt;
    // A refused edit with later edits held behind it shows the newest value, the one an
    // overwrite sends.
    std::optional<Json> value = bodyMember(row, "_newestValue");
    // Falls back to the row's own value when no newer one was recorded, or when the recorded one
    // is not a string.
    if (!value || !value->is_string()) value = bodyMember(row, "value");
    if (!value || !value->is_string()) return std::nullopt;
    // The second half of the pair stays a null QString until a stored string exists. entryTile
    // tests it with isNull rather than isEmpty, so a cell now holding empty text is not mistaken
    // for one that was not read again.
    const std::optional<Json> stored = bodyMember(row, "_storedValue");
    return QPair<QString, QString>(QString::fromStdString(value->get<std::string>()),
                                   stored && stored->is_string() ? QString::fromStdString(stored->get<std::string>()) : QString());
}

} // namespace

// Prefers the name queueActionName finds for the row and searches the family table only when that
// is empty. The result is empty if nothing matches, and the tile then omits the action.
QString SyncCentre::actionLabel(const SyncQueueEntry &row)
{
    if (const QString named = queueActionName(row); !named.isEmpty()) return named;
    for (const FamilyAction &family : kFamilyActions) {
        if (row.method != QLatin1String(family.method) || !fits(row.path, family.pattern)) continue;
        // An empty first character marks the families whose decision is in the body. The labels
        // are decoded as UTF-8 because they hold Chinese text, while the patterns are plain ASCII.
        return *family.label ? QString::fromUtf8(family.label) : bodyAction(row);
    }
    return {};
}

// Tries sources from most to least specific: the queue's own record name, the label in the record
// check, a name from the body, and last a number from the path. Empty texts are passed over so
// that they do not hide a later source.
QString SyncCentre::recordLabel(const SyncQueueEntry &row)
{
    if (const QString named = queueRecordName(row); !named.isEmpty()) return named;
    // Rows stored before their record was named kept it in their record check.
    if (const std::optional<Json> check = bodyMember(row, "_recordCheck"); check && check->is_object()) {
        const auto label = check->find("label");
        if (label != check->end() && label->is_string() && !label->get<std::string>().empty())
            return QString::fromStdString(label->get<std::string>());
    }
    // A new record is named by what the user called it.
    for (const char *key : {"title", "name", "ruleName", "fileName"})
        if (const std::optional<Json> named = bodyMember(row, key); named && named->is_string() && !named->get<std::string>().empty())
            return QString::fromStdString(named->get<std::string>());
    // Walks backwards so the innermost record wins: /api/v1/smart-tables/4/sheets/9/cells skips
    // "cells" and gives "#9", not "#4".
    const QStringList parts = row.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        bool numbered = false;
        parts.at(i).toLongLong(&numbered);
        if (numbered) return QStringLiteral("#") + parts.at(i);
    }
    // A path without a number, such as a new record that has no name yet, yields an empty label,
    // and the tile shows no record.
    return {};
}

// Unknown and empty codes read as normal priority, so a payload without a priority still gets a
// label.
QString SyncCentre::priorityLabel(const QString &priority)
{
    if (priority == QStringLiteral("LOW")) return QStringLiteral("低优先级");
    if (priority == QStringLiteral("HIGH")) return QStringLiteral("较急");
    if (priority == QStringLiteral("URGENT")) return QStringLiteral("紧急");
    return QStringLiteral("普通");
}

// DIRECT is the one code tested; a missing or unknown mode reads as taken from the task hall.
QString SyncCentre::assignmentLabel(const QString &mode)
{
    return mode == QStringLiteral("DIRECT") ? QStringLiteral("指定维修工") : QStringLiteral("任务大厅接单");
}

// Here URGENT is the middle step and EMERGENCY the top one, unlike priorityLabel, where URGENT is
// tested beside HIGH and LOW. Unknown codes read as normal.
QString SyncCentre::procurementUrgencyLabel(const QString &urgency)
{
    if (urgency == QStringLiteral("EMERGENCY")) return QStringLiteral("特急");
    if (urgency == QStringLiteral("URGENT")) return QStringLiteral("紧急");
    return QStringLiteral("普通");
}

// Loads the rows before any widget is made, so a failed read leaves nothing on screen to clean up.
// The opened callback runs only if the sheet was really opened.
QCoro::Task<> SyncCentre::open(QWidget *bar, ApiClient *api, SessionController *session,
                               std::function<void()> opened)
{
    if (!bar || !api) co_return;
    // The raw pointers are wrapped before the first suspension, because the bar, client or session
    // may be deleted while the queue is being read.
    QPointer<QWidget> place(bar);
    QPointer<ApiClient> client(api);
    QPointer<SessionController> owner(session);
    QList<SyncQueueEntry> rows;
    try {
        rows = co_await client->queueEntries();
    } catch (...) {
        co_return; // the centre does not open without its rows
    }
    // Checked again after the await: the page may have been closed or hidden meanwhile, and a
    // sheet should not appear over a place the user has left.
    if (!place || !client || !place->isVisible()) co_return;

    auto *centre = new SyncCentre(place, client, owner, std::move(rows));
    BottomSheet::Options options;
    options.maxHeightFactor = MaxHeightFactor;
    // The sheet is opened first, opened() is called next, and only then is the sheet awaited.
    // Awaiting it at once would delay the callback until the sheet had finished.
    auto shown = BottomSheet::open(place, centre, options);
    if (opened) opened();
    co_await std::move(shown);
}

// Lays out a fixed header, the list or an empty notice, and a fixed footer. It runs once on the
// given rows; nothing later rebuilds the tiles when the queue changes.
SyncCentre::SyncCentre(QWidget *bar, ApiClient *api, SessionController *session, QList<SyncQueueEntry> rows,
                       QWidget *parent)
    : QWidget(parent), m_bar(bar), m_api(api), m_session(session), m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("syncCentre"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(18, 6, 18, 12);
    headerColumn->setSpacing(4);
    auto *title = new Text(QStringLiteral("离线同步中心"), header);
    line(title, QStringLiteral("syncCentreTitle"), 18, 900, QStringLiteral("#13263A"));
    auto *subtitle = new Text(QStringLiteral("系统按操作顺序同步；业务冲突不会被静默覆盖。"), header);
    line(subtitle, QStringLiteral("syncCentreSubtitle"), 12, 400, QStringLiteral("#65798D"));
    headerColumn->addWidget(title);
    headerColumn->addWidget(subtitle);
    column->addWidget(header);
    column->addWidget(divider(this));

    if (m_rows.isEmpty()) {
        auto *empty = new Text(QStringLiteral("当前没有待同步数据"), this);
        line(empty, QStringLiteral("syncCentreEmpty"), 13, 400, QStringLiteral("#65798D"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(18, 28, 18, 28);
        column->addWidget(empty);
    } else {
        // Created without a parent because setWidget below hands ownership to the scroll area.
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("syncCentreList"));
        auto *rowsColumn = new QVBoxLayout(list);
        rowsColumn->setContentsMargins(14, 10, 14, 10);
        rowsColumn->setSpacing(8);
        for (int i = 0; i < m_rows.size(); ++i) {
            // Dividers go between tiles, not before the first: three rows get two dividers.
            if (i > 0) rowsColumn->addWidget(divider(list));
            rowsColumn->addWidget(entryTile(m_rows[i]));
        }
        auto *scroll = new QScrollArea(this);
        // Lets the list take the width of the viewport, so wrapped labels break at the sheet's
        // edge instead of forcing a horizontal scroll bar.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(list);
        // Together with the stretch below, this bases the size hint on the content, so a short
        // list asks for less height than a long one.
        scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        column->addWidget(scroll, 1);
    }
    column->addWidget(divider(this));

    // Added to the outer column rather than to the list, so the footer buttons stay in view while
    // the rows scroll.
    auto *actions = new QWidget(this);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(14, 12, 14, 0);
    actionRow->setSpacing(10);
    // Makes one footer button, ties it to an Action value and registers it in m_buttons, so that
    // setBusy can disable it while an action runs.
    auto addAction = [this, actions, actionRow](const QString &label, const QString &name, ButtonVariant variant,
                                                int action) {
        auto *button = new QPushButton(actions);
        button->setObjectName(name);
        TranslatedProperty::bind(button, "text", label);
        Theme::setButtonVariant(button, variant);
        QPointer<SyncCentre> self(this);
        // The click handler cannot await, so the coroutine is started detached; runAction
        // therefore handles its own errors and result.
        connect(button, &QPushButton::clicked, this, [self, action] {
            if (self) startDetached(self->runAction(action));
        });
        actionRow->addWidget(button);
        m_buttons.append(button);
    };
    // The failure count is read once, while the sheet is built. Without failed rows the delete
    // button is left out altogether.
    if (m_api && m_api->failedCount() > 0)
        addAction(QStringLiteral("删除失败项"), QStringLiteral("syncCentreDiscard"), ButtonVariant::Text, DiscardFailed);
    // The stretch keeps the delete button at the left edge and pushes retry and sync to the right.
    actionRow->addStretch(1);
    addAction(QStringLiteral("重试"), QStringLiteral("syncCentreRetry"), ButtonVariant::Outlined, RetryFailed);
    addAction(QStringLiteral("立即同步"), QStringLiteral("syncCentreSyncNow"), ButtonVariant::Filled, SyncNow);
    column->addWidget(actions);
}

// Builds the card for one row without a parent; the constructor's layout adopts it. What appears
// depends on the row: failed, withdrawn and editable rows each get their own texts and buttons.
QWidget *SyncCentre::entryTile(const SyncQueueEntry &row)
{
    const RowView view = RowView::of(row);
    // Withdrawn takes precedence over failed for the card colour. The badge below looks at failed
    // alone, so a row that is both has a grey card with a red badge.
    const QColor colour = view.withdrawn ? QColor(0xFFE9ECEF) : view.failed ? QColor(0xFFFFF5F5) : QColor(0xFFF7FAFD);
    auto *card = new FlatCard(colour, nullptr);
    card->setObjectName(QStringLiteral("syncEntry_") + QString::number(row.id));
    card->setProperty("entryId", row.id);
    card->setProperty("cardColour", colour);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    // Badge.
    auto *badge = new QLabel(card);
    badge->setObjectName(QStringLiteral("syncEntryBadge"));
    badge->setFixedSize(38, 38);
    {
        // Drawn at double resolution to stay sharp on dense screens: 76 pixels at a ratio of 2
        // make 38 logical units, the size of the badge, and painting below uses logical units.
        QPixmap pm(76, 76);
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(view.failed ? QColor(0xFFFFE8E8) : QColor(0xFFE4F0FC));
        p.drawEllipse(QRectF(0, 0, 38, 38));
        const QColor iconColour = view.failed ? QColor(0xFFD32F2F) : QColor(0xFF1976D2);
        // The icon is centred: an offset of 8 plus its size of 22 leaves 8 of the 38 units on the
        // far side.
        p.drawPixmap(QPointF(8, 8), AppIcons::pixmap(view.failed ? AppIcons::Shape::Error : AppIcons::Shape::ScheduleSend,
                                                     22, iconColour, 2.0));
        // The painter is ended before the pixmap is handed to the label, so painting is finished
        // when the pixmap is shared.
        p.end();
        badge->setPixmap(pm);
    }
    badge->setProperty("failed", view.failed);
    layout->addWidget(badge, 0, Qt::AlignTop);

    // Middle column.
    auto *middle = new QVBoxLayout;
    middle->setSpacing(3);
    const bool hasTitle = view.title && !view.title->isEmpty();
    const QString path = pathLabel(row.path);
    // Text typed by a user goes into a RawText, and generated headings or path labels go into a
    // Text. The casts give both branches the common type the conditional needs.
    QLabel *first = hasTitle && view.titleIsData ? static_cast<QLabel *>(new RawText(*view.title, card))
                                                 : static_cast<QLabel *>(new Text(hasTitle ? *view.title : path, card));
    middle->addWidget(line(first, QStringLiteral("syncEntryTitle"), 14, 800, QStringLiteral("#13263A")));
    // Shown only when a title took the heading; otherwise the path label is already the heading
    // and would appear twice.
    if (hasTitle)
        middle->addWidget(line(new Text(path, card), QStringLiteral("syncEntryPath"), 12, 400, QStringLiteral("#3C4B5A")));
    // Which record and what is done to it, so rows on one kind of record can be told apart.
    const QString action = actionLabel(row);
    const QString record = recordLabel(row);
    // With neither an action nor a record the whole line is left out, so no empty gap remains in
    // the column.
    if (!action.isEmpty() || !record.isEmpty()) {
        auto *what = new QHBoxLayout;
        what->setSpacing(6);
        if (!record.isEmpty())
            what->addWidget(line(new RawText(record, card), QStringLiteral("syncEntryRecord"), 12, 700, QStringLiteral("#13263A")));
        if (!action.isEmpty())
            what->addWidget(line(new Text(action, card), QStringLiteral("syncEntryAction"), 12, 700, QStringLiteral("#1976D2")));
        what->addStretch(1);
        middle->addLayout(what);
    }
    if (view.detail)
        middle->addWidget(
            line(new Text(*view.detail, card), QStringLiteral("syncEntryDetail"), 12, 400, QStringLiteral("#3C4B5A")));
    QLabel *statusLabel = nullptr;
    // A failed row shows its stored error, or a general text if that is absent or empty. A waiting
    // row shows how often it was tried, so two attempts read "等待同步 · 已尝试 2 次".
    if (view.failed)
        statusLabel = new Text(row.lastError && !row.lastError->isEmpty() ? *row.lastError : QStringLiteral("同步失败"), card);
    else
        statusLabel = new MixedText({MixedText::ui(QStringLiteral("等待同步 · 已尝试 ")), MixedText::count(row.attempts, QStringLiteral(" 次"))},
                                    card);
    auto *status = line(statusLabel, QStringLiteral("syncEntryStatus"), 12, 400,
                        view.failed ? QStringLiteral("#D32F2F") : QStringLiteral("rgba(0,0,0,138)"));
    ElideFilter::install(status, 2); // at most two lines, then an ellipsis
    middle->addWidget(status);
    if (view.failed && row.lastError && RecordCheck::isUnconfirmedError(*row.lastError)) {
        // No one could tell whether the write took effect: once the record shows the decision,
        // the user ends the row here; nothing is sent again.
        auto *choices = new QHBoxLayout;
        QPushButton *done = pagekit::button(QueuedActionNotice::doneText(), ButtonVariant::Text, QStringLiteral("syncEntryDone"));
        choices->addWidget(done);
        choices->addStretch(1);
        middle->addLayout(choices);
        // Registered so that setBusy disables it together with the footer buttons, which prevents
        // a second action while one is running.
        m_buttons.append(done);
        QPointer<SyncCentre> self(this);
        // The handler keeps its own copy of the row, because the parameter is a reference and the
        // click comes long after this method has returned.
        const SyncQueueEntry copy = row;
        connect(done, &QPushButton::clicked, this, [self, copy] {
            // No version means no overwrite: resolveCell then just removes this row from the
            // queue.
            if (self) startDetached(self->resolveCell(copy, std::nullopt));
        });
    }
    if (const std::optional<QPair<QString, QString>> refused = refusedCellValues(row)) {
        // A refused cell edit keeps the user's value in view beside the one stored now.
        QList<std::pair<QString, bool>> parts{{QStringLiteral("未保存的值："), false}, {refused->first, true}};
        // The current value is added only once one has been read; until then the line shows just
        // the user's unsaved value.
        if (!refused->second.isNull()) {
            parts.append({QStringLiteral(" · 当前值："), false});
            parts.append({refused->second, true});
        }
        middle->addWidget(pagekit::mixedLine(parts, 12, 700, 0xFFD32F2F, QStringLiteral("syncEntryRefusedValue")));
        // Overwriting the value stored now is the user's own choice, made here or on the cell;
        // it needs the version the data center last saw.
        const std::optional<Json> version = bodyMember(row, "_storedVersion");
        // Both the version and the stored value must be known, so the user sees what would be
        // replaced before choosing. Until then the row offers no choice here.
        if (version && version->is_number_integer() && !refused->second.isNull()) {
            auto *choices = new QHBoxLayout;
            choices->setSpacing(8);
            QPushButton *overwrite =
                pagekit::button(QStringLiteral("用我的值覆盖"), ButtonVariant::Outlined, QStringLiteral("syncEntryOverwrite"));
            QPushButton *drop =
                pagekit::button(QStringLiteral("放弃我的值"), ButtonVariant::Text, QStringLiteral("syncEntryDiscardValue"));
            choices->addWidget(overwrite);
            choices->addWidget(drop);
            choices->addStretch(1);
            middle->addLayout(choices);
            m_buttons.append(overwrite);
            m_buttons.append(drop);
            QPointer<SyncCentre> self(this);
            const SyncQueueEntry copy = row;
            // Taken out of the JSON now, after the integer check above, so the handler captures a
            // plain number.
            const qint64 storedVersion = version->get<qint64>();
            connect(overwrite, &QPushButton::clicked, this, [self, copy, storedVersion] {
                if (self) startDetached(self->resolveCell(copy, storedVersion));
            });
            connect(drop, &QPushButton::clicked, this, [self, copy] {
                // Same call as the overwrite button but without a version, which makes resolveCell
                // drop the row and leave the stored value alone.
                if (self) startDetached(self->resolveCell(copy, std::nullopt));
            });
        }
    }
    // Withdrawn rows get a notice in place of the edit and withdraw buttons, so an order already
    // withdrawn cannot be edited or withdrawn again from here.
    if (view.withdrawn) {
        middle->addWidget(line(new Text(QStringLiteral("已撤销 · 等待联网同步留档"), card),
                               QStringLiteral("syncEntryWithdrawn"), 12, 800, QStringLiteral("#6C757D")));
    } else if (view.editable()) {
        // Read once while the tile is built, so a sync running at that moment leaves both buttons
        // disabled.
        const bool enabled = m_api && !m_api->isSyncing();
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto *edit = new QPushButton(card);
        edit->setObjectName(QStringLiteral("syncEntryEdit"));
        TranslatedProperty::bind(edit, "text", QStringLiteral("离线编辑"));
        edit->setIcon(AppIcons::icon(AppIcons::Shape::Edit, 16, QColor(Theme::Primary)));
        Theme::setButtonVariant(edit, ButtonVariant::Outlined);
        edit->setEnabled(enabled);
        auto *withdrawButton = new QPushButton(card);
        withdrawButton->setObjectName(QStringLiteral("syncEntryWithdraw"));
        TranslatedProperty::bind(withdrawButton, "text", QStringLiteral("撤回"));
        withdrawButton->setIcon(KitIcons::icon(KitIcons::Shape::Undo, 16, QColor(Theme::Primary)));
        Theme::setButtonVariant(withdrawButton, ButtonVariant::Text);
        withdrawButton->setEnabled(enabled);
        buttons->addWidget(edit);
        buttons->addWidget(withdrawButton);
        buttons->addStretch(1);
        middle->addLayout(buttons);

        QPointer<SyncCentre> self(this);
        const SyncQueueEntry copy = row;
        // The subject names the order in the withdraw dialog. A maintenance title is passed as raw
        // text because a person typed it, a generated one as interface text, and a row without a
        // title gets a general name.
        const QList<MixedText::Piece> subject{!hasTitle         ? MixedText::ui(QStringLiteral("离线工单"))
                                              : view.titleIsData ? MixedText::raw(*view.title)
                                                                 : MixedText::ui(*view.title)};
        connect(edit, &QPushButton::clicked, this, [self, copy] {
            if (self) startDetached(self->editOffline(copy));
        });
        connect(withdrawButton, &QPushButton::clicked, this, [self, copy, subject] {
            if (self) startDetached(self->withdraw(copy, subject));
        });
    }
    layout->addLayout(middle, 1);

    // Time of the row.
    auto *time = new RawText(row.createdAt.toLocalTime().toString(QStringLiteral("HH:mm")), card);
    line(time, QStringLiteral("syncEntryTime"), 12, 400, QStringLiteral("rgba(0,0,0,138)"));
    // Undoes the word wrap that line() has just switched on, so the time stays on one line in its
    // narrow column.
    time->setWordWrap(false);
    layout->addWidget(time, 0, Qt::AlignTop);
    return card;
}

// Ends the sheet that holds this widget, and does nothing if the centre is not inside one.
void SyncCentre::close()
{
    if (BottomSheet *sheet = BottomSheet::of(this)) sheet->finish();
}

// Keeps the flag that runAction and resolveCell test on entry in step with the registered buttons.
// Buttons are held as QPointers, so one already deleted is skipped.
void SyncCentre::setBusy(bool busy)
{
    m_busy = busy;
    for (const QPointer<QPushButton> &button : std::as_const(m_buttons)) {
        if (button) button->setEnabled(!busy);
    }
}

// Runs one footer action on the whole queue. Success and failure both end in finishAction, so the
// busy state is lifted and the sheet closed either way.
QCoro::Task<> SyncCentre::runAction(int action)
{
    // Stops a second action from starting before the first has finished, even if a click was
    // already on its way when the buttons were disabled.
    if (m_busy || !m_api) co_return;
    // After the await the object may be gone, so the code below uses these local pointers rather
    // than the members.
    QPointer<SyncCentre> self(this);
    QPointer<ApiClient> api(m_api);
    setBusy(true);
    std::optional<QString> failure;
    try {
        switch (action) {
        case DiscardFailed:
            co_await api->discardFailed();
            break;
        case RetryFailed:
            co_await api->retryFailed();
            break;
        default:
            co_await api->syncPending(true);
            break;
        }
    } catch (const ApiException &error) {
        // An API error carries its own message for the user; other exceptions are replaced by a
        // general text.
        failure = error.message();
    } catch (const std::exception &) {
        failure = QStringLiteral("同步失败");
    }
    if (self) self->finishAction(failure);
}

// Shared ending of runAction and resolveCell. An empty failure means success, which closes the
// sheet without a message.
void SyncCentre::finishAction(const std::optional<QString> &failure)
{
    setBusy(false);
    // The message is shown on the bar rather than on the centre, because the centre closes on the
    // next line.
    if (failure && m_bar) SnackBar::showMessage(m_bar, *failure);
    close();
}

// With a version it replaces the stored cell value by the user's; without one it removes the row.
// The row is taken by value, so it stays valid through every suspension after the handler has
// returned.
QCoro::Task<> SyncCentre::resolveCell(SyncQueueEntry row, std::optional<qint64> overwriteVersion)
{
    if (m_busy || !m_api || !row.body) co_return;
    QPointer<SyncCentre> self(this);
    QPointer<ApiClient> api(m_api);
    // Read before the first await, while the session is known to be reachable. Without a signed-in
    // user the user id stored in the row is used.
    const qint64 userId = m_session && m_session->user() ? m_session->user()->id : row.userId;
    setBusy(true);
    std::optional<QString> failure;
    try {
        if (overwriteVersion) {
            // One write for the chain: the edits held behind this one leave the queue, and its
            // body takes the newest value.
            const QList<SyncQueueEntry> rows = co_await api->queueEntries();
            // The client can be destroyed during an await. Throwing here sends that case through
            // the same failure path as a refused call, instead of using a null pointer.
            if (!api) throw ApiException(0, QStringLiteral("同步失败"));
            // Worked out from freshly read rows, not from the sheet's snapshot, because the queue
            // may have changed since the sheet was opened.
            const QList<qint64> held = DataCenterController::heldBehind(rows, row.id);
            // The held rows are removed before the resend, so they do not remain queued behind the
            // new write; when there are none the call is skipped.
            if (!held.isEmpty()) co_await api->discardFailedRows(held);
            if (!api) throw ApiException(0, QStringLiteral("同步失败"));
            co_await api->resendFailedAsNew(
                row.id, DataCenterController::overwriteBody(*row.body, *overwriteVersion, userId,
                                                            api->options().clock->nowMicros()));
        } else
            co_await api->discardFailedRows({row.id});
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (const std::exception &) {
        failure = QStringLiteral("同步失败");
    }
    if (self) self->finishAction(failure);
}

// Reopens the queued row in the form for its kind, filled from the row itself. The navigator is
// looked up first, so without one the centre stays open and no form is made.
QCoro::Task<> SyncCentre::editOffline(SyncQueueEntry row)
{
    if (!m_api || !m_bar) co_return;
    Navigator *navigator = Navigator::rootOf(m_bar);
    if (!navigator) co_return;
    const RowView view = RowView::of(row);
    QWidget *form = nullptr;
    switch (view.kind) {
    case Kind::Warehouse:
        // A row without a type opens as OUTBOUND. The queue row is the last argument.
        form = new WarehouseOrderFormPage(m_api, memberText(row.body, "type").value_or(QStringLiteral("OUTBOUND")),
                                          std::nullopt, {}, {}, std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt, row);
        break;
    case Kind::Procurement:
        form = new ProcurementApplicationPage(m_api, m_session, row);
        break;
    case Kind::Maintenance:
        form = new NewOrderPage(m_api, std::nullopt, row);
        break;
    case Kind::Other:
        co_return;
    }
    // Closing may destroy this object, so what follows uses only the local navigator and form, not
    // members.
    close();
    // The form reports its own outcome; its result is not used.
    co_await navigator->push(form);
}

// Asks for a reason, then withdraws the queued order. The centre closes only on success; a refusal
// shows its message and leaves the list in place.
QCoro::Task<> SyncCentre::withdraw(SyncQueueEntry row, QList<MixedText::Piece> subject)
{
    if (!m_api || !m_bar) co_return;
    QPointer<SyncCentre> self(this);
    QPointer<ApiClient> api(m_api);
    const std::optional<QString> reason = co_await showWithdrawOrderDialog(m_bar, subject);
    // No reason means the dialog ended without a decision, so nothing is withdrawn. An empty text
    // is still a reason and passes this test. The pointers are checked because the dialog may stay
    // open for a long time.
    if (!reason || !self || !api) co_return;
    try {
        co_await api->withdrawPendingOrder(row.id, *reason);
    } catch (const ApiException &error) {
        // Refused (sent meanwhile, or not withdrawable): the centre stays open.
        if (self && self->m_bar) SnackBar::showMessage(self->m_bar, error.message());
        co_return;
    }
    if (self) self->close();
}

} // namespace tavik
