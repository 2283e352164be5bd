/*
 * Decides whether the JSON body of a write holds acceptable values, and answers the first
 * unacceptable one with a 400 and a Chinese sentence naming the field. A body first passes limits
 * that apply whatever the path: text length, list length and control characters. Then the path
 * picks a rule from one table, and the rule's fields are checked in the order they are listed, so
 * that order decides which of several mistakes the caller hears about. The table is built once
 * from small factories that fill in a Field, and checkValue interprets those Fields. An empty
 * optional means "accepted" throughout; a path without a rule gets the general limits only.
 */
#include "support/write_values.h"

#include "core/time/iso_time.h"

#include <QTimeZone>

#include <cmath>

namespace tavik::testing {

namespace {

using Field = WriteValues::Field;

// Reads the literals as Latin-1, so it suits ASCII codes only. The complaint categories are
// Chinese and are therefore given as QStringLiteral lists in the table.
QStringList codes(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *c : list) out.append(QString::fromLatin1(c));
    return out;
}

// Turns a path pattern into an anchored expression: "{id}" becomes a run of digits and "{name}"
// one segment without a slash. "/api/v1/hse/blast-notices/{id}/actions" thus matches
// ".../blast-notices/12/actions" but not ".../blast-notices/x/actions".
WriteValues::Rule rule(const char *method, const char *pattern, QList<Field> fields)
{
    // The pattern is escaped first so that its literal characters stay literal. Escaping also puts
    // backslashes before the braces, which is why the replacements below look for "\{id\}" and not
    // "{id}".
    QString expression = QRegularExpression::escape(QString::fromLatin1(pattern));
    expression.replace(QStringLiteral("\\{id\\}"), QStringLiteral("[0-9]+"));
    expression.replace(QStringLiteral("\\{name\\}"), QStringLiteral("[^/]+"));
    // Both anchors matter: without the end anchor "/api/v1/warehouse/orders" would also match
    // "/api/v1/warehouse/orders/7/withdraw" and check the wrong fields.
    return WriteValues::Rule{method, QString::fromLatin1(pattern), std::move(fields),
                             QRegularExpression(QLatin1Char('^') + expression + QLatin1Char('$'))};
}

// Formats a limit for a refusal sentence. Twelve significant digits keep large limits readable:
// 10000000 is written out in full, where Qt's default of six digits would give 1e+07.
QString numberText(double value)
{
    return QString::number(value, 'g', 12);
}

// Builds the table of writes with their fields. A key comes in three forms: "quantity" is a member
// of the body, "items[].quantity" a member of each object in a list, and "requestedRoleCodes[]"
// each element of a list itself. The length of a list and the contents of its elements are
// separate fields, so a list that needs both has both entries. A date compared with another is
// listed after that other date, so an unreadable start is reported before the order of the two is
// judged.
QList<WriteValues::Rule> makeRules()
{
    using W = WriteValues;
    // The shared code lists are named here so that the rules using them accept the same set;
    // changing one changes each rule that refers to it.
    const QStringList priorities = codes({"URGENT", "HIGH", "NORMAL", "LOW"});
    const QStringList severities = codes({"CRITICAL", "HIGH", "MEDIUM", "LOW"});
    const QStringList scopes = codes({"SELF", "TEAM", "WORKSHOP", "DEPARTMENT", "SITE", "COMPANY", "CUSTOM"});
    const QStringList unitTypes =
        codes({"COMPANY", "SITE", "DEPARTMENT", "WORKSHOP", "TEAM", "PLANT_AREA", "MINE_PIT", "PRODUCTION_WORKSHOP",
               "MAINTENANCE_WORKSHOP", "POWER_WORKSHOP", "PIT", "DUMP_SITE", "WAREHOUSE", "WAREHOUSE_ZONE", "SHELF", "BIN",
               "PRODUCTION_LINE", "EQUIPMENT_POSITION", "LOADING_POINT", "UNLOADING_POINT", "STOCKPILE", "ROAD", "CHECKPOINT",
               "FUEL_POINT", "OFFICE", "PORT", "OTHER", "AREA"});
    const QString reason = QStringLiteral("原因");
    QList<WriteValues::Rule> r;
    // Maintenance orders, their posts and comments.
    const QList<Field> order{W::text("title", QStringLiteral("故障标题"), 180), W::text("description", QStringLiteral("详细描述"), W::NoteLength),
                             W::code("priority", QStringLiteral("优先级"), priorities, false),
                             W::code("assignmentMode", QStringLiteral("派单方式"), codes({"TASK_HALL", "DIRECT"}), false)};
    // Creating and editing an order share one field list, so an edit cannot bring in a value that
    // creation would refuse.
    r << rule("POST", "/api/v1/maintenance-orders", order) << rule("POST", "/api/v1/maintenance-orders/{id}/edit", order)
      << rule("POST", "/api/v1/maintenance-orders/{id}/withdraw", {W::text("reason", QStringLiteral("撤回原因"), 1000)})
      << rule("POST", "/api/v1/maintenance-orders/{id}/updates", {W::text("content", QStringLiteral("维修动态内容"), W::NoteLength)})
      << rule("POST", "/api/v1/maintenance-orders/updates/{id}/comments", {W::text("content", QStringLiteral("评论内容"), W::CommentLength)})
      << rule("POST", "/api/v1/maintenance-automation",
              {W::text("ruleName", QStringLiteral("任务名称"), 160), W::text("description", QStringLiteral("任务说明"), W::NoteLength),
               W::code("taskType", QStringLiteral("任务类型"), codes({"INSPECTION", "MAINTENANCE", "LUBRICATION", "CUSTOM"}), false),
               W::id("siteId", QStringLiteral("所属区域"), "site"), W::id("equipmentId", QStringLiteral("设备"), "equipment"),
               W::id("assigneeId", QStringLiteral("指派人员"), "account"),
               W::date("firstRunAt", QStringLiteral("首次执行时间"), false),
               W::code("priority", QStringLiteral("优先级"), priorities, false),
               W::code("assignmentMode", QStringLiteral("派单方式"), codes({"TASK_HALL", "DIRECT"}), false),
               W::whole("intervalDays", QStringLiteral("执行周期"), 1, 3660, false)});
    // Work feed and messages.
    r << rule("POST", "/api/v1/work-feed/{name}/{id}/comments", {W::text("content", QStringLiteral("评论内容"), W::CommentLength)})
      << rule("POST", "/api/v1/communication/messages", {W::text("content", QStringLiteral("消息内容"), W::NoteLength)});
    // HR requests and pay.
    r << rule("POST", "/api/v1/field-operations/hr/requests",
              {W::code("type", QStringLiteral("申请类型"), codes({"LEAVE", "TRANSFER", "RESIGNATION"})),
               W::text("reason", QStringLiteral("申请原因"), W::NoteLength),
               W::code("targetShiftCode", QStringLiteral("目标班次"), codes({"DAY", "NIGHT"}), false),
               W::id("userId", QStringLiteral("人员"), "person"), W::id("targetOrgUnitId", QStringLiteral("目标组织"), "orgUnit"),
               W::date("startAt", QStringLiteral("开始时间"), false), W::date("endAt", QStringLiteral("结束时间"), false, "startAt")})
      << rule("POST", "/api/v1/field-operations/hr/attendance/corrections",
              {W::id("userId", QStringLiteral("人员"), "person", true), W::date("date", QStringLiteral("考勤日期")),
               W::date("clockInAt", QStringLiteral("上班时间"), false), W::date("clockOutAt", QStringLiteral("下班时间"), false, "clockInAt"),
               W::text("reason", QStringLiteral("补卡原因"), W::NoteLength), W::text("clockInLocation", QStringLiteral("上班地点"), W::NameLength),
               W::text("clockOutLocation", QStringLiteral("下班地点"), W::NameLength)})
      << rule("POST", "/api/v1/field-operations/hr/payroll/adjustments",
              {W::id("userId", QStringLiteral("人员"), "person", true), W::code("type", QStringLiteral("调整类型"), codes({"DEDUCTION", "BONUS"})),
               [] {
                   // The range is symmetric around zero, so both signs pass; only zero has to be
                   // excluded, and a range cannot express that.
                   Field amount = WriteValues::number("amount", QStringLiteral("金额"), -WriteValues::LargestAmount, WriteValues::LargestAmount);
                   // No factory sets this flag, so the field is built first and adjusted here.
                   // checkValue then refuses 0 and adds to its sentence that the value must not be
                   // 0.
                   amount.nonZero = true;
                   return amount;
               }(),
               W::text("reason", QStringLiteral("调整原因"), W::NoteLength, true)})
      << rule("POST", "/api/v1/field-operations/hr/salary-plans",
              {W::id("userId", QStringLiteral("人员"), "person", true),
               W::code("wageMode", QStringLiteral("工资模式"), codes({"FIXED", "PER_TRIP", "PER_LOAD", "MIXED"})),
               W::number("fixedAmount", QStringLiteral("每月固定部分"), 0, W::LargestAmount),
               W::number("tripRate", QStringLiteral("每一有效趟单价"), 0, W::LargestAmount),
               W::number("loadRate", QStringLiteral("每装一车单价"), 0, W::LargestAmount)});
    // Fleet and logistics.
    r << rule("POST", "/api/v1/field-operations/logistics-orders",
              {W::code("cargoType", QStringLiteral("货物类型"), codes({"RAW_ORE_INBOUND", "CONCENTRATE_OUTBOUND"})),
               W::code("transportMode", QStringLiteral("运输方式"), codes({"ROAD", "ROAD_AND_SEA"})),
               W::code("destinationType", QStringLiteral("目的地类型"), codes({"WAREHOUSE", "PORT"}), false),
               W::positive("plannedQuantity", QStringLiteral("计划数量"), W::LargestQuantity),
               W::id("originLocationId", QStringLiteral("起点"), "fieldLocation"),
               W::id("transitLocationId", QStringLiteral("中转地点"), "fieldLocation"),
               W::id("destinationLocationId", QStringLiteral("终点"), "fieldLocation")})
      << rule("POST", "/api/v1/field-operations/logistics-orders/{id}/action",
              {W::number("actualQuantity", QStringLiteral("实际数量"), 0, W::LargestQuantity),
               W::text("billOfLadingNo", QStringLiteral("提单号"), 80), W::text("vesselName", QStringLiteral("船名"), 80),
               W::text("voyageNo", QStringLiteral("航次"), 80), W::text("containerNo", QStringLiteral("集装箱号"), 80)})
      << rule("POST", "/api/v1/field-operations/driver-tasks",
              {W::text("workContent", QStringLiteral("作业内容"), 500), W::number("unitPrice", QStringLiteral("单价"), 0, W::LargestAmount),
               W::whole("plannedTrips", QStringLiteral("计划趟次"), 1, 10000), W::id("vehicleId", QStringLiteral("车辆"), "vehicle"),
               W::id("driverId", QStringLiteral("司机"), "account"), W::id("originLocationId", QStringLiteral("起点"), "fieldLocation"),
               W::id("destinationLocationId", QStringLiteral("终点"), "fieldLocation")})
      << rule("POST", "/api/v1/field-operations/driver-work-sessions",
              {W::id("vehicleId", QStringLiteral("车辆"), "vehicle"), W::id("taskId", QStringLiteral("运输任务"), "driverTask")})
      << rule("POST", "/api/v1/field-operations/driver-load-events",
              {W::id("taskId", QStringLiteral("运输任务"), "driverTask"), W::id("excavatorVehicleId", QStringLiteral("挖机"), "vehicle")})
      << rule("POST", "/api/v1/field-operations/driver-haul-events", {W::id("taskId", QStringLiteral("运输任务"), "driverTask")})
      << rule("POST", "/api/v1/field-operations/vehicles",
              {W::id("siteId", QStringLiteral("所属区域"), "site"), W::id("partnerId", QStringLiteral("外租方"), "fleetPartner"),
               W::id("categoryId", QStringLiteral("车辆类别"), "vehicleCategory"),
               W::code("ownerType", QStringLiteral("车辆归属"), codes({"INTERNAL", "EXTERNAL"})),
               W::text("vehicleNo", QStringLiteral("车辆编号"), 40), W::text("modelName", QStringLiteral("车辆型号"), 80)})
      << rule("POST", "/api/v1/field-operations/fleet-partners",
              {W::text("partnerName", QStringLiteral("外租方名称"), W::NameLength), W::text("contactName", QStringLiteral("联系人"), 80),
               W::text("phoneNumber", QStringLiteral("联系电话"), 40)})
      << rule("POST", "/api/v1/field-operations/vehicle-categories", {W::text("name", QStringLiteral("类别名称"), 80)});
    // Canteen and complaints.
    r << rule("POST", "/api/v1/field-operations/support/meal-orders",
              {W::whole("quantity", QStringLiteral("份数"), 1, 5), W::text("remark", QStringLiteral("备注"), 500)})
      << rule("POST", "/api/v1/field-operations/support/meal-plans",
              {W::code("shift", QStringLiteral("班次"), codes({"DAY", "NIGHT"}), false), W::text("menu", QStringLiteral("菜单"), W::NoteLength),
               W::id("siteId", QStringLiteral("所属区域"), "site")})
      << rule("POST", "/api/v1/field-operations/support/complaints",
              {W::code("category", QStringLiteral("投诉类别"), {QStringLiteral("餐食"), QStringLiteral("宿舍"), QStringLiteral("用水用电"),
                                                              QStringLiteral("交通"), QStringLiteral("其他")}, false),
               W::text("content", QStringLiteral("问题描述"), W::NoteLength)})
      << rule("POST", "/api/v1/field-operations/support/complaints/{id}/handle", {W::text("response", QStringLiteral("处理结果"), W::NoteLength)})
      << rule("POST", "/api/v1/security/patrol-checkpoints",
              {W::text("code", QStringLiteral("巡检点编码"), 40), W::text("name", QStringLiteral("巡检点名称"), W::NameLength)});
    // Security and HSE.
    r << rule("POST", "/api/v1/security/alarms",
              {W::id("siteId", QStringLiteral("所属区域"), "site"), W::id("locationId", QStringLiteral("报警地点"), "location"),
               W::code("alarmType", QStringLiteral("报警类型"), codes({"INTRUSION", "VIOLENCE", "THEFT", "FIRE", "OTHER"}), false),
               W::code("severity", QStringLiteral("紧急程度"), severities, false), W::text("title", QStringLiteral("报警标题"), W::TitleLength),
               W::text("description", QStringLiteral("报警描述"), W::NoteLength)})
      << rule("POST", "/api/v1/security/alarms/{id}/actions", {W::text("note", QStringLiteral("处置说明"), W::CommentLength)})
      << rule("POST", "/api/v1/hse/blast-notices",
              {W::id("siteId", QStringLiteral("所属区域"), "site"),
               W::list("restrictedLocationIds", QStringLiteral("禁行区域"), 0, 100, false),
               W::id("restrictedLocationIds[]", QStringLiteral("禁行区域"), "location", true),
               W::date("warningStartAt", QStringLiteral("警戒开始时间"), false),
               W::date("plannedBlastAt", QStringLiteral("计划爆破时间"), false, "warningStartAt"),
               W::date("warningEndAt", QStringLiteral("警戒结束时间"), false, "plannedBlastAt"),
               W::code("severity", QStringLiteral("风险等级"), severities, false), W::text("title", QStringLiteral("爆破标题"), W::TitleLength),
               W::text("description", QStringLiteral("爆破说明"), W::NoteLength)})
      << rule("POST", "/api/v1/hse/blast-notices/{id}/actions", {W::text("note", QStringLiteral("说明"), W::CommentLength)});
    // Procurement and warehouse.
    r << rule("POST", "/api/v1/procurement/draft/items",
              {W::positive("quantity", QStringLiteral("数量"), W::LargestQuantity, false),
               W::id("materialId", QStringLiteral("物料"), "material", true), W::id("equipmentId", QStringLiteral("设备"), "equipment")})
      << rule("POST", "/api/v1/procurement/draft/save",
              {W::list("items", QStringLiteral("采购内容"), 0, W::LongestItems, false),
               W::code("urgency", QStringLiteral("紧急程度"), codes({"NORMAL", "URGENT", "EMERGENCY"}), false),
               W::text("reason", QStringLiteral("采购原因"), W::NoteLength),
               W::positive("items[].requestedQuantity", QStringLiteral("数量"), W::LargestQuantity, false),
               W::positive("items[].quantity", QStringLiteral("数量"), W::LargestQuantity, false)})
      << rule("POST", "/api/v1/procurement/draft/submit",
              {W::list("items", QStringLiteral("采购内容"), 1, W::LongestItems),
               W::code("urgency", QStringLiteral("紧急程度"), codes({"NORMAL", "URGENT", "EMERGENCY"}), false),
               W::text("reason", QStringLiteral("采购原因"), W::NoteLength),
               W::positive("items[].requestedQuantity", QStringLiteral("数量"), W::LargestQuantity, false),
               W::positive("items[].quantity", QStringLiteral("数量"), W::LargestQuantity, false)})
      << rule("POST", "/api/v1/procurement/requests/{id}/withdraw", {W::text("reason", QStringLiteral("撤回原因"), 1000)})
      << rule("POST", "/api/v1/procurement/requests/{id}/reject", {W::text("reason", QStringLiteral("驳回原因"), 1000)})
      << rule("POST", "/api/v1/warehouse/orders/{id}/withdraw", {W::text("reason", QStringLiteral("撤回原因"), 1000)})
      << rule("POST", "/api/v1/warehouse/orders/{id}/reject", {W::text("reason", QStringLiteral("驳回原因"), 1000)})
      << rule("POST", "/api/v1/warehouse/orders",
              {W::text("remark", QStringLiteral("备注"), 500), W::list("items", QStringLiteral("物料"), 1, W::LongestItems),
               W::text("items[].remark", QStringLiteral("物料备注"), 500),
               W::number("items[].quantity", QStringLiteral("数量"), 0, W::LargestQuantity, false),
               W::id("sourceWarehouseId", QStringLiteral("出库仓库"), "warehouse"),
               W::id("targetWarehouseId", QStringLiteral("入库仓库"), "warehouse"),
               W::id("items[].materialId", QStringLiteral("物料"), "material", true),
               W::id("items[].equipmentId", QStringLiteral("设备"), "equipment")})
      << rule("POST", "/api/v1/warehouse/orders/{id}/edit",
              {W::text("remark", QStringLiteral("备注"), 500), W::list("items", QStringLiteral("物料"), 1, W::LongestItems),
               W::text("items[].remark", QStringLiteral("物料备注"), 500),
               W::number("items[].quantity", QStringLiteral("数量"), 0, W::LargestQuantity, false),
               W::id("sourceWarehouseId", QStringLiteral("出库仓库"), "warehouse"),
               W::id("targetWarehouseId", QStringLiteral("入库仓库"), "warehouse"),
               W::id("items[].materialId", QStringLiteral("物料"), "material", true),
               W::id("items[].equipmentId", QStringLiteral("设备"), "equipment")})
      << rule("POST", "/api/v1/warehouse/snack-allowances",
              {W::text("allowanceMonth", QStringLiteral("补助月份"), 7, true), W::text("currencyCode", QStringLiteral("币种"), 8),
               W::positive("allowanceAmount", QStringLiteral("补助金额"), W::LargestAmount),
               W::text("remark", QStringLiteral("备注"), 500), W::list("items", QStringLiteral("零食明细"), 1, W::LongestItems),
               W::text("items[].itemName", QStringLiteral("品名"), W::NameLength, true),
               W::text("items[].specification", QStringLiteral("规格"), W::NameLength),
               W::positive("items[].quantity", QStringLiteral("数量"), W::LargestQuantity),
               W::number("items[].unitPrice", QStringLiteral("单价"), 0, W::LargestAmount)})
      << rule("POST", "/api/v1/equipment/{id}/aliases", {W::text("name", QStringLiteral("模糊名称"), 120)})
      << rule("POST", "/api/v1/warehouse/materials/{id}/aliases", {W::text("name", QStringLiteral("模糊名称"), 120)});
    // Administration.
    r << rule("POST", "/api/v1/admin/authorization/organizations",
              {W::text("unitName", QStringLiteral("组织名称"), 160), W::code("unitType", QStringLiteral("组织类型"), unitTypes, false)})
      << rule("POST", "/api/v1/admin/authorization/organizations/{id}/rename", {W::text("unitName", QStringLiteral("组织名称"), 160)})
      << rule("POST", "/api/v1/admin/authorization/users/{id}/overrides",
              {W::code("effect", QStringLiteral("授权效果"), codes({"ALLOW", "DENY"})),
               W::code("dataScopeType", QStringLiteral("数据范围"), scopes, false), W::text("reason", reason, 500)})
      << rule("POST", "/api/v1/admin/authorization/delegations",
              {W::id("grantorId", QStringLiteral("授权人"), "account", true), W::id("granteeId", QStringLiteral("被授权人"), "account", true),
               W::text("permissionCode", QStringLiteral("权限"), 120, true), W::date("startsAt", QStringLiteral("开始时间"), false),
               W::date("endsAt", QStringLiteral("结束时间"), false, "startsAt"),
               W::code("dataScopeType", QStringLiteral("数据范围"), scopes, false), W::text("reason", reason, 500)})
      << rule("POST", "/api/v1/admin/users",
              {W::text("employeeNo", QStringLiteral("工号"), 40), W::text("displayName", QStringLiteral("姓名"), 80),
               W::text("emailAddress", QStringLiteral("邮箱"), 254), W::text("phoneNumber", QStringLiteral("电话"), 40),
               W::text("password", QStringLiteral("初始密码"), 128)})
      << rule("POST", "/api/v1/admin/users/{id}/reset-password", {W::text("newPassword", QStringLiteral("新密码"), 128)})
      << rule("POST", "/api/v1/registration/applications",
              {W::text("displayName", QStringLiteral("姓名"), 80), W::text("employeeNo", QStringLiteral("工号"), 40),
               W::text("emailAddress", QStringLiteral("邮箱"), 254), W::text("phoneNumber", QStringLiteral("电话"), 40),
               W::text("password", QStringLiteral("登录密码"), 128), W::text("reason", QStringLiteral("申请说明"), 1000),
               W::text("verificationCode", QStringLiteral("验证码"), 16), W::text("jobLevelCode", QStringLiteral("职级"), 40),
               W::text("workforceOrigin", QStringLiteral("人员来源"), 40),
               W::list("requestedRoleCodes", QStringLiteral("申请角色"), 0, 10, false),
               W::text("requestedRoleCodes[]", QStringLiteral("申请角色"), 40, true),
               W::list("requestedModuleCodes", QStringLiteral("申请模块"), 0, 30, false),
               W::text("requestedModuleCodes[]", QStringLiteral("申请模块"), 40, true)})
      << rule("POST", "/api/v1/registration/email-code", {W::text("emailAddress", QStringLiteral("邮箱"), 254, true)})
      << rule("POST", "/api/v1/support/bug-reports",
              {W::code("severity", QStringLiteral("严重程度"), codes({"LOW", "MEDIUM", "HIGH", "BLOCKER"}), false),
               W::text("title", QStringLiteral("问题标题"), W::TitleLength), W::text("description", QStringLiteral("问题描述"), 5000)})
      << rule("POST", "/api/v1/localization/corrections",
              {W::text("sourceText", QStringLiteral("原文"), W::NoteLength), W::text("proposedText", QStringLiteral("建议译文"), W::NoteLength),
               W::text("reason", reason, 1000)});
    return r;
}

// What the search through a body found. WriteValues::check maps each value to its own sentence,
// and None lets the check go on to the rule of the path.
enum class Unbounded { None, LongText, LongList, Control };

// What of `value` is out of every write's bounds, searched through objects (their keys too) and
// arrays.
Unbounded unbounded(const Json &value)
{
    // Length counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two. Length is tested before content: a text that is too long and also holds a control
    // character is reported as too long.
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        if (text.size() > WriteValues::LongestText) return Unbounded::LongText;
        return WriteValues::hasControlCharacter(text) ? Unbounded::Control : Unbounded::None;
    }
    // Tested before the elements are visited, so an overlong list is refused without walking
    // through it.
    if (value.is_array() && value.size() > size_t(WriteValues::LongestList)) return Unbounded::LongList;
    // The loop further down sees only the values of an object, so its keys need this pass of their
    // own. Keys are tested for control characters, and this happens before the object's values are
    // looked at.
    if (value.is_object())
        for (auto it = value.begin(); it != value.end(); ++it)
            if (WriteValues::hasControlCharacter(QString::fromStdString(it.key()))) return Unbounded::Control;
    // Depth first, stopping at the first finding. In a body with several problems the one met
    // first decides the sentence, and the recursion goes as deep as the body is nested.
    if (value.is_object() || value.is_array())
        for (const Json &member : value)
            if (const Unbounded found = unbounded(member); found != Unbounded::None) return found;
    // Numbers, booleans and null have no general limit; a number is judged only by a field of the
    // path's rule.
    return Unbounded::None;
}

// A date or a time with its offset, as a comparable instant (a date alone at its UTC midnight).
std::optional<QDateTime> instantOf(const QString &text)
{
    // Ten characters is the length of YYYY-MM-DD, so the length alone chooses the date branch.
    // Ten-character text that is not a date ends here as unreadable and is not tried as a time.
    if (text.size() == 10) {
        const std::optional<QDate> day = parseDate(text);
        if (day) return QDateTime(*day, QTime(0, 0), QTimeZone::utc());
        return std::nullopt;
    }
    // A time names its offset: without one it is no instant.
    static const QRegularExpression offset(QStringLiteral("(Z|[+-][0-9]{2}:?[0-9]{2})$"));
    // Accepts endings such as "Z", "+08:00" and "+0800", but not "+08". Only the ending is tested
    // here; whether the rest is a valid time is left to parseIsoDateTime.
    if (!offset.match(text).hasMatch()) return std::nullopt;
    return parseIsoDateTime(text);
}

// Checks one value against one field; an empty result accepts it. `value` is null when the member
// is missing. `object` is the object in which the date named by notBefore is looked up: the body,
// or the list element that holds the value. The steps go from presence to type to range, and an id
// is looked up last, so each step can rely on the one before.
std::optional<TestResponse> checkValue(const Json *value, const Field &f, const Json &object,
                                       const WriteValues::RecordLookup &records)
{
    // A missing member and an explicit null are treated alike. For a key ending in "[]" this
    // concerns a null element: where the field is required, [null] is refused while an empty list
    // passes, because there is no element to check.
    const bool absent = !value || value->is_null();
    if (absent) {
        // An optional field left out skips every later test, so its range, codes or date order
        // bind only when a value is sent.
        if (!f.required) return std::nullopt;
        return WriteValues::refused(QStringLiteral("请填写%1").arg(f.label));
    }
    switch (f.kind) {
    case WriteValues::Kind::Text: {
        if (!value->is_string()) return WriteValues::refused(QStringLiteral("%1必须是文字").arg(f.label));
        const QString text = QString::fromStdString(value->get<std::string>());
        // Trimming serves only to detect blank text: "   " is refused for a required field but
        // accepted for an optional one.
        if (f.required && text.trimmed().isEmpty()) return WriteValues::refused(QStringLiteral("请填写%1").arg(f.label));
        // The untrimmed text is measured, so surrounding spaces count. The limit itself is
        // allowed: with a limit of 7, seven characters pass and eight are refused.
        if (text.size() > f.maxLength)
            return WriteValues::refused(QStringLiteral("%1不能超过 %2 个字符").arg(f.label).arg(f.maxLength));
        return std::nullopt;
    }
    case WriteValues::Kind::Date: {
        // A value that is not a string, such as a numeric timestamp, becomes "no instant" and gets
        // the same refusal as unreadable text.
        const std::optional<QDateTime> at = value->is_string() ? instantOf(QString::fromStdString(value->get<std::string>()))
                                                               : std::nullopt;
        if (!at) return WriteValues::refused(QStringLiteral("%1必须是日期或带时区的时间").arg(f.label));
        // Without notBefore the date stands alone, and being readable is enough.
        if (f.notBefore.isEmpty() || !object.is_object()) return std::nullopt;
        const auto earlier = object.find(toStd(f.notBefore));
        // With no earlier date to compare, this one is accepted by itself. If the earlier date is
        // present but malformed, its own field in the rule is what refuses it.
        if (earlier == object.end() || !earlier->is_string()) return std::nullopt;
        const std::optional<QDateTime> start = instantOf(QString::fromStdString(earlier->get<std::string>()));
        // Equal instants pass; only a strictly earlier end is refused. QDateTime compares moments,
        // not clock readings, so 09:00+08:00 comes before 02:00Z of the same day.
        if (start && *at < *start) return WriteValues::refused(QStringLiteral("%1不能早于开始时间").arg(f.label));
        return std::nullopt;
    }
    case WriteValues::Kind::List: {
        if (!value->is_array()) return WriteValues::refused(QStringLiteral("%1必须是列表").arg(f.label));
        // Converted to a signed type so that it compares cleanly with the int limits. Both limits
        // are inclusive: a minimum of 1 refuses an empty list, a minimum of 0 lets it through.
        const qsizetype n = qsizetype(value->size());
        if (n < f.minItems) return WriteValues::refused(QStringLiteral("%1至少需要 %2 项").arg(f.label).arg(f.minItems));
        if (n > f.maxItems) return WriteValues::refused(QStringLiteral("%1不能超过 %2 项").arg(f.label).arg(f.maxItems));
        return std::nullopt;
    }
    case WriteValues::Kind::Code: {
        // The comparison is exact and case-sensitive: "low" is refused where "LOW" is listed. The
        // placeholder for a non-string is never looked up, because the test below checks the type
        // first.
        const QString text = value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
        if (!value->is_string() || !f.codes.contains(text))
            return WriteValues::refused(QStringLiteral("%1不在可选范围内（可选：%2）").arg(f.label, f.codes.join(QStringLiteral("、"))));
        return std::nullopt;
    }
    case WriteValues::Kind::Number:
    case WriteValues::Kind::Whole: {
        // Both kinds share the range logic and differ in the JSON type they accept and in the noun
        // of the refusal.
        const bool whole = f.kind == WriteValues::Kind::Whole;
        // A whole number must be an integer in the JSON itself: 3 passes, while 3.0 is stored as
        // floating point and is refused, as is the string "3".
        const bool ok = whole ? value->is_number_integer() : value->is_number();
        // The 0 for a wrong type is only a filler; inRange below requires `ok`, so it cannot pass
        // as a real zero.
        const double n = ok ? value->get<double>() : 0;
        // The maximum is inclusive, the minimum only without aboveMin. With a minimum of 0, a
        // plain number accepts 0 while a positive one refuses it and accepts 0.5. For the whole
        // number 1 to 5 of a meal order, 5 passes and 6 is refused.
        const bool inRange = ok && std::isfinite(n) && (f.aboveMin ? n > f.min : n >= f.min) && n <= f.max && !(f.nonZero && n == 0);
        if (inRange) {
            // Runs only for fields made by id(), and only once the value is a whole number within
            // 1 to LargestId, so the lookup is not asked about 0 or a negative id. An empty lookup
            // function skips this test, and the id is then merely bounded.
            if (!f.record.isEmpty() && records && !records(f.record, value->get<qint64>()))
                return WriteValues::refused(QStringLiteral("%1不存在：%2").arg(f.label, QString::fromStdString(value->dump())));
            return std::nullopt;
        }
        // The wording follows aboveMin, so the sentence states the same limit the comparison
        // applied: "greater than" for an excluded minimum, "between" for an included one.
        const QString range = f.aboveMin ? QStringLiteral("大于 %1 且不超过 %2").arg(numberText(f.min), numberText(f.max))
                                         : QStringLiteral("%1 到 %2 之间").arg(numberText(f.min), numberText(f.max));
        // One sentence covers both a wrong type and a value out of range. An intervalDays of 0 or
        // "7" is told that it must be a whole number between 1 and 3660. The four texts are
        // inserted in a single arg call, so a percent sign inside one of them is not taken for a
        // placeholder.
        return WriteValues::refused(QStringLiteral("%1必须是%2的%3%4")
                                        .arg(f.label, range, whole ? QStringLiteral("整数") : QStringLiteral("数字"),
                                             f.nonZero ? QStringLiteral("，且不能为 0") : QString()));
    }
    }
    // Each case above returns, so this is reached only by a kind that has no case, which is then
    // accepted. A new kind needs its own case to have any effect.
    return std::nullopt;
}

} // namespace

// Built on the first call and then kept unchanged, so the expressions are compiled once and the
// pointers handed out by ruleFor stay valid while the program runs.
const QList<WriteValues::Rule> &WriteValues::rules()
{
    static const QList<Rule> list = makeRules();
    return list;
}

// Returns the first match in table order, or null. If two patterns could match the same path, the
// earlier one wins, so a specific pattern belongs before a general one. The method must match
// exactly, and a trailing slash or a query string on the path prevents a match.
const WriteValues::Rule *WriteValues::ruleFor(const QByteArray &method, const QString &path)
{
    for (const Rule &r : rules())
        if (r.method == method && r.expression.match(path).hasMatch()) return &r;
    return nullptr;
}

// The entry point for a whole request. The general limits come first and apply even to a path
// without a rule.
std::optional<TestResponse> WriteValues::check(const QByteArray &method, const QString &path, const Json &body,
                                               const RecordLookup &records)
{
    // Because this comes before the fields, a field limit above LongestText or LongestList has no
    // effect of its own: the general refusal is given first.
    switch (unbounded(body)) {
    case Unbounded::LongText:
        return refused(QStringLiteral("内容过长：每一项文字不能超过 %1 个字符，请精简后重试。").arg(LongestText));
    case Unbounded::LongList:
        return refused(QStringLiteral("列表过长：每个列表不能超过 %1 项，请分批提交。").arg(LongestList));
    case Unbounded::Control:
        return refused(QStringLiteral("文字中含有不可见的控制字符，请删除后重试。"));
    case Unbounded::None:
        break;
    }
    // No rule means there is nothing more to check here, not that the write is refused.
    const Rule *r = ruleFor(method, path);
    return r ? check(body, r->fields, records) : std::nullopt;
}

// Applies the fields in order and returns the first refusal. Each field is handled by one of three
// branches, chosen by the form of its key.
std::optional<TestResponse> WriteValues::check(const Json &body, const QList<Field> &fields, const RecordLookup &records)
{
    if (!body.is_object()) return std::nullopt; // the areas answer a body of another shape themselves
    for (const Field &f : fields) {
        // "requestedRoleCodes[]" loses its last two characters to give the list's name. A key such
        // as "items[].quantity" does not end in "[]" and goes on to the branches below.
        if (f.key.endsWith(QStringLiteral("[]"))) {
            // Each element of the list itself.
            const auto list = body.find(toStd(f.key.chopped(2)));
            // A missing list, or a value that is not a list, is no error for this field: the
            // separate field for the list itself decides whether it must be there and must be an
            // array.
            if (list == body.end() || !list->is_array()) continue;
            for (const Json &element : *list)
                if (std::optional<TestResponse> refusedValue = checkValue(&element, f, body, records)) return refusedValue;
            continue;
        }
        // For "items[].quantity" this is 5: the first five characters name the list, and the
        // member's name starts three further on, at 8. Only the first "[]." is split, so a key
        // reaches one list deep and no further.
        const qsizetype each = f.key.indexOf(QStringLiteral("[]."));
        if (each < 0) {
            const auto it = body.find(toStd(f.key));
            // A missing member is passed as a null pointer, so that checkValue alone decides
            // whether the field may be absent.
            if (std::optional<TestResponse> refusedValue = checkValue(it == body.end() ? nullptr : &*it, f, body, records)) return refusedValue;
            continue;
        }
        const auto list = body.find(toStd(f.key.left(each)));
        // As above, the presence and type of the list are judged by its own field.
        if (list == body.end() || !list->is_array()) continue;
        const std::string member = toStd(f.key.mid(each + 3));
        for (const Json &element : *list) {
            if (!element.is_object()) continue;
            const auto it = element.find(member);
            // The element is passed as the surrounding object, so a date order would be judged
            // within one element and not against the body.
            if (std::optional<TestResponse> refusedValue = checkValue(it == element.end() ? nullptr : &*it, f, element, records)) return refusedValue;
        }
    }
    return std::nullopt;
}

// The single place where refusals are made, which gives them all the same status and error code;
// only the sentence varies.
TestResponse WriteValues::refused(const QString &sentence)
{
    return TestResponse::error(400, sentence, QStringLiteral("VALIDATION_FAILED"));
}

// The factories set just the members their kind uses and leave the rest at the defaults of Field.
// Here the limit counts UTF-16 units and is itself allowed.
WriteValues::Field WriteValues::text(const char *key, const QString &label, int maxLength, bool required)
{
    Field f;
    f.key = QString::fromLatin1(key);
    f.label = label;
    f.kind = Kind::Text;
    f.maxLength = maxLength;
    f.required = required;
    return f;
}

// The codes are also shown to the caller in the refusal, joined in the order given.
WriteValues::Field WriteValues::code(const char *key, const QString &label, const QStringList &codes, bool required)
{
    Field f;
    f.key = QString::fromLatin1(key);
    f.label = label;
    f.kind = Kind::Code;
    f.codes = codes;
    f.required = required;
    return f;
}

// Both ends of the range are allowed; positive() is the variant that leaves out the lower one.
WriteValues::Field WriteValues::number(const char *key, const QString &label, double min, double max, bool required)
{
    Field f;
    f.key = QString::fromLatin1(key);
    f.label = label;
    f.kind = Kind::Number;
    f.min = min;
    f.max = max;
    f.required = required;
    return f;
}

// A number from 0 whose lower end is then excluded, so the smallest fractions pass but 0 does not.
WriteValues::Field WriteValues::positive(const char *key, const QString &label, double max, bool required)
{
    Field f = number(key, label, 0, max, required);
    f.aboveMin = true;
    return f;
}

// Shares the range handling of number() and changes only the kind, which makes checkValue insist
// on a JSON integer.
WriteValues::Field WriteValues::whole(const char *key, const QString &label, double min, double max, bool required)
{
    Field f = number(key, label, min, max, required);
    f.kind = Kind::Whole;
    return f;
}

// A whole number from 1 that also carries the kind of record it refers to. That name is handed
// unchanged to the RecordLookup, so it must be one the lookup knows.
WriteValues::Field WriteValues::id(const char *key, const QString &label, const char *record, bool required)
{
    Field f = whole(key, label, 1, LargestId, required);
    f.record = QString::fromLatin1(record);
    return f;
}

// `notBefore` is the key of another date in the same object, and this date may equal it but not
// precede it. List that other date earlier in the rule, since an unreadable one is passed over
// here.
WriteValues::Field WriteValues::date(const char *key, const QString &label, bool required, const char *notBefore)
{
    Field f;
    f.key = QString::fromLatin1(key);
    f.label = label;
    f.kind = Kind::Date;
    f.required = required;
    // A null pointer leaves the name empty, which checkValue takes as no order to keep.
    if (notBefore) f.notBefore = QString::fromLatin1(notBefore);
    return f;
}

// Covers only the type and the number of elements. What the elements hold needs further fields
// with "[]" in their keys.
WriteValues::Field WriteValues::list(const char *key, const QString &label, int minItems, int maxItems, bool required)
{
    Field f;
    f.key = QString::fromLatin1(key);
    f.label = label;
    f.kind = Kind::List;
    f.minItems = minItems;
    f.maxItems = maxItems;
    f.required = required;
    return f;
}

// Finds characters that a reader would not see but that change or spoil the text. It is applied to
// values and to object keys alike.
bool WriteValues::hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // These three are ordinary in multi-line text. They lie below 0x20, so they must be let
        // through before the range test on the next line.
        if (u == u'\t' || u == u'\n' || u == u'\r') continue;
        // The C0 controls, then DEL together with the C1 controls.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return true;
        // The bidirectional embeddings, overrides and isolates, which can make text display in
        // another order than it is stored. Comparing single UTF-16 units is enough, since these
        // characters lie in the basic plane and surrogates fall outside the ranges.
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) return true;
    }
    return false;
}

// Checks one id outside the table, with a lookup supplied by the caller. Unlike an id field it
// sets no bounds, so `exists` must cope with 0 and negative numbers. It must also be callable: an
// empty function is not skipped here, and calling one throws.
std::optional<TestResponse> WriteValues::knownId(const Json &body, const char *key, const QString &label,
                                                 const std::function<bool(qint64)> &exists, bool required)
{
    // A body that is not an object counts as one without the member, so it is refused only when
    // the id is required.
    const auto it = body.is_object() ? body.find(key) : body.end();
    if (it == body.end() || it->is_null()) {
        if (!required) return std::nullopt;
        return refused(QStringLiteral("请选择%1").arg(label));
    }
    // The type test comes first, so `exists` is called only with an integer. A wrong type and an
    // unknown id share one sentence, which quotes the value as JSON: the string "7" appears with
    // its quotes, which shows the caller the difference.
    if (!it->is_number_integer() || !exists(it->get<qint64>()))
        return refused(QStringLiteral("%1不存在：%2").arg(label, QString::fromStdString(it->dump())));
    return std::nullopt;
}

} // namespace tavik::testing
