/*
 * Decides whether a signed-in account may make a write, before the test backend's own handling of
 * it goes on. The constructor installs check() as the backend's write guard; check() identifies
 * the caller, parses the body, asks rightsCheck() about the rights and hands the values to
 * WriteValues last. The rights come from one table of method, path pattern and keys, built once,
 * and a second map narrows the keys by the body's action for two of its patterns. What an account
 * holds is read from its snapshot, through static functions that other code can call with a
 * TestBackendAuth. An empty optional means "no objection" throughout; a response in it is the
 * refusal.
 */
#include "support/write_rights.h"

#include "support/test_backend_auth.h"
#include "support/write_values.h"

#include <QHash>

namespace tavik::testing {

namespace {

// A key per value of the body's "action" member; a value outside the map is refused with 400.
struct ActionKeys {
    // Name of the body member whose string value picks the entry in `keys`.
    const char *member = nullptr;
    // The keys listed for one value are alternatives. An empty list accepts the value without a
    // further key, which differs from a value missing from the map.
    QHash<QString, QStringList> keys;
};

// Turns a path pattern into an anchored expression: {id} stands for digits and {name} for one path
// segment. "/api/v1/maintenance-orders/{id}/claim" matches ".../maintenance-orders/7/claim" but
// not ".../maintenance-orders/7a/claim".
WriteRights::Rule rule(const char *method, const char *pattern, QStringList keys)
{
    // Escaping has to come before the placeholders are filled in, or the inserted [0-9]+ would be
    // escaped as literal text. It also turns {id} into \{id\}, which is why the replacements look
    // for the backslashes.
    QString expression = QRegularExpression::escape(QString::fromLatin1(pattern));
    // Replaces every occurrence, so a pattern with two {id} segments, such as an image of an
    // equipment item, needs no special handling.
    expression.replace(QStringLiteral("\\{id\\}"), QStringLiteral("[0-9]+"));
    expression.replace(QStringLiteral("\\{name\\}"), QStringLiteral("[^/]+"));
    // The unescaped pattern is kept beside the expression because actionKeysFor() looks rules up
    // by that text. Without ^ and $ the rule for ".../warehouse/orders" would also match
    // ".../warehouse/orders/5/approve" and lend it the wrong keys.
    return WriteRights::Rule{method, QString::fromLatin1(pattern), std::move(keys),
                             QRegularExpression(QLatin1Char('^') + expression + QLatin1Char('$'))};
}

// An empty list is meaningful in a rule: rightsCheck() then asks for no key beyond being signed
// in.
QStringList keys(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *k : list) out.append(QString::fromLatin1(k));
    return out;
}

// Builds the table that ruleFor() searches from the top, where the first match wins. A new pattern
// that overlaps a broader {name} one must therefore be added before it. Several keys in one rule
// are alternatives, so holding one of them is enough.
QList<WriteRights::Rule> makeRules()
{
    QList<WriteRights::Rule> r;
    // Captures the list by reference, so each call appends to `r` in the order written here.
    const auto add = [&r](const char *method, const char *pattern, std::initializer_list<const char *> k) {
        r.append(rule(method, pattern, keys(k)));
    };
    // Driver terminal and work mode.
    add("POST", "/api/v1/field-operations/driver-tasks", {"driver.task.create"});
    // Claiming an open task also needs "driver.task.accept"; an assigned task is its driver's
    // (or the dispatcher's to complete or cancel): checked with the task.
    add("POST", "/api/v1/field-operations/driver-tasks/{id}/action",
        {"driver.task.accept", "driver.haul.start", "driver.task.create"});
    add("POST", "/api/v1/field-operations/vehicles", {"driver.vehicle.manage"});
    add("POST", "/api/v1/field-operations/fleet-partners", {"driver.vehicle.manage"});
    add("POST", "/api/v1/field-operations/vehicle-categories", {"driver.category.request", "driver.category.manage"});
    add("POST", "/api/v1/field-operations/vehicle-categories/{id}/decision", {"driver.category.manage"});
    // One of the three keys is enough to open a work session; the rule does not look at which kind
    // of work the body names.
    add("POST", "/api/v1/field-operations/driver-work-sessions", {"driver.haul.start", "driver.load.record", "driver.haul.verify"});
    add("POST", "/api/v1/field-operations/driver-work-sessions/end", {"driver.haul.start", "driver.load.record", "driver.haul.verify"});
    add("POST", "/api/v1/field-operations/driver-load-events", {"driver.load.record"});
    add("POST", "/api/v1/field-operations/driver-haul-events", {"driver.haul.start"});
    add("POST", "/api/v1/field-operations/driver-haul-events/verify", {"driver.haul.verify"});
    // Logistics terminal.
    add("POST", "/api/v1/field-operations/logistics-orders", {"logistics.terminal.create"});
    // This action path has no entry in actionKeysFor(), so the same key covers whatever action the
    // body names.
    add("POST", "/api/v1/field-operations/logistics-orders/{id}/action", {"logistics.terminal.execute"});
    // Warehouse orders (the maintenance worker asks for parts with "warehouse.order.request").
    add("POST", "/api/v1/warehouse/orders", {"warehouse.order.create", "warehouse.order.request"});
    add("POST", "/api/v1/warehouse/orders/{id}/edit", {"warehouse.order.edit"});
    add("POST", "/api/v1/warehouse/orders/{id}/approve", {"warehouse.order.approve"});
    add("POST", "/api/v1/warehouse/orders/{id}/reject", {"warehouse.order.approve"});
    add("POST", "/api/v1/warehouse/orders/{id}/execute", {"warehouse.order.execute"});
    add("POST", "/api/v1/warehouse/orders/{id}/withdraw", {"warehouse.order.edit"});
    add("POST", "/api/v1/warehouse/snack-allowances/{id}/review", {"warehouse.allowance.approve"});
    add("POST", "/api/v1/warehouse/supplier-applications/{id}/review", {"warehouse.supplier.approve"});
    // Maintenance orders.
    add("POST", "/api/v1/maintenance-orders", {"maintenance.order.create"});
    add("POST", "/api/v1/maintenance-orders/{id}/claim", {"maintenance.order.claim"});
    add("POST", "/api/v1/maintenance-orders/{id}/accept", {"maintenance.order.execute"});
    add("POST", "/api/v1/maintenance-orders/{id}/start", {"maintenance.order.execute"});
    add("POST", "/api/v1/maintenance-orders/{id}/submit-completion", {"maintenance.order.execute"});
    add("POST", "/api/v1/maintenance-orders/{id}/confirm", {"maintenance.order.confirm"});
    add("POST", "/api/v1/maintenance-orders/{id}/edit", {"maintenance.order.edit"});
    add("POST", "/api/v1/maintenance-orders/{id}/withdraw", {"maintenance.order.edit"});
    add("POST", "/api/v1/maintenance-orders/{id}/updates", {"maintenance.social.post"});
    // Procurement orders.
    add("POST", "/api/v1/procurement/requests/{id}/approve", {"procurement.request.approve"});
    add("POST", "/api/v1/procurement/requests/{id}/reject", {"procurement.request.approve"});
    add("POST", "/api/v1/procurement/requests/{id}/accept", {"procurement.task.accept"});
    add("POST", "/api/v1/procurement/requests/{id}/switch-domestic", {"procurement.task.execute"});
    add("POST", "/api/v1/procurement/requests/{id}/purchase-info", {"procurement.task.execute"});
    add("POST", "/api/v1/procurement/requests/{id}/purchase-complete", {"procurement.task.execute"});
    // Either side may record the transport: the buyer with the procurement key or logistics with
    // its own.
    add("POST", "/api/v1/procurement/requests/{id}/transport", {"procurement.task.execute", "logistics.transport.edit"});
    add("POST", "/api/v1/procurement/requests/{id}/transport/skip", {"procurement.task.execute", "logistics.transport.edit"});
    add("POST", "/api/v1/procurement/requests/{id}/logistics/accept", {"logistics.task.accept"});
    add("POST", "/api/v1/procurement/requests/{id}/arrive", {"procurement.task.execute", "logistics.transport.complete"});
    add("POST", "/api/v1/procurement/requests/{id}/transfer-inbound", {"procurement.task.execute"});
    add("POST", "/api/v1/procurement/requests/{id}/edit", {"procurement.request.edit"});
    add("POST", "/api/v1/procurement/requests/{id}/withdraw", {"procurement.request.edit"});
    add("POST", "/api/v1/procurement/draft/save", {"procurement.request.create"});
    add("POST", "/api/v1/procurement/draft/items", {"procurement.request.create"});
    add("POST", "/api/v1/procurement/draft/submit", {"procurement.request.create"});
    add("POST", "/api/v1/procurement/material-requests/{id}/approve", {"material.master.approve"});
    add("POST", "/api/v1/procurement/material-requests/{id}/reject", {"material.master.approve"});
    // Equipment archive.
    add("POST", "/api/v1/equipment/{id}/update", {"equipment.archive.edit"});
    add("POST", "/api/v1/equipment/{id}/relations", {"equipment.archive.edit"});
    add("POST", "/api/v1/equipment/{id}/aliases", {"equipment.alias.add"});
    add("POST", "/api/v1/equipment/{id}/images", {"equipment.image.add", "equipment.archive.edit"});
    add("POST", "/api/v1/equipment/{id}/images/{id}/delete", {"equipment.image.add", "equipment.archive.edit"});
    add("POST", "/api/v1/equipment/{id}/manuals", {"equipment.manual.add", "equipment.archive.edit"});
    add("POST", "/api/v1/equipment/{id}/manuals/{id}/delete", {"equipment.manual.add", "equipment.archive.edit"});
    // Cannot be mistaken for the ".../equipment/{id}/update" rule, since {id} takes digits and
    // "archive-options" is not a number.
    add("POST", "/api/v1/equipment/archive-options/categories/{id}/update", {"equipment.master.manage"});
    // Workforce.
    add("POST", "/api/v1/field-operations/hr/attendance/corrections", {"hr.attendance.manage"});
    add("POST", "/api/v1/field-operations/hr/payroll/adjustments", {"hr.payroll.adjust"});
    add("POST", "/api/v1/field-operations/hr/salary-plans", {"hr.salary.plan.manage"});
    // Reports: the key follows the action (see actionKeysFor).
    add("POST", "/api/v1/reports/generate", {"report.center.generate"});
    // First gate only: one of the four keys lets the request through to the check of its action,
    // where the key for that action is required.
    add("POST", "/api/v1/reports/instances/{id}/action",
        {"report.center.submit", "report.center.review", "report.center.approve", "report.center.return"});
    add("POST", "/api/v1/reports/instances/{id}/reopen", {"report.center.reopen"});
    // Work feed and messages.
    add("POST", "/api/v1/work-feed/{name}/{id}/like", {"workfeed.like"});
    add("POST", "/api/v1/work-feed/{name}/{id}/comments", {"workfeed.comment"});
    add("POST", "/api/v1/communication/messages", {"communication.chat.use"});
    // Authorization administration (user accounts, registrations and applications check their
    // keys in their own module).
    add("POST", "/api/v1/admin/authorization/modules/{name}/active", {"system.module.manage"});
    add("POST", "/api/v1/admin/authorization/organizations", {"system.organization.manage"});
    // Each {name} takes one segment without a slash, so a path with a third segment after
    // "organizations" does not match.
    add("POST", "/api/v1/admin/authorization/organizations/{name}/{name}", {"system.organization.manage"});
    add("POST", "/api/v1/admin/authorization/roles/{name}/permissions", {"system.permission.manage"});
    add("POST", "/api/v1/admin/authorization/users/{id}/roles", {"system.role.manage"});
    add("POST", "/api/v1/admin/authorization/users/{id}/roles/{name}/revoke", {"system.role.manage"});
    add("POST", "/api/v1/admin/authorization/users/{id}/overrides", {"system.permission.manage"});
    add("POST", "/api/v1/admin/authorization/users/{id}/overrides/{name}/revoke", {"system.permission.manage"});
    add("POST", "/api/v1/admin/authorization/delegations", {"system.permission.manage"});
    add("POST", "/api/v1/admin/authorization/delegations/{name}/revoke", {"system.permission.manage"});
    // Translation corrections are decided by their reviewers.
    add("POST", "/api/v1/localization/corrections/{id}/decision", {"translation.correction.approve"});

    // Writes every signed-in account makes for itself (the area checks what is its own).
    for (const char *own : {"/api/v1/auth/login", "/api/v1/auth/device-code", "/api/v1/auth/refresh", "/api/v1/auth/logout",
                            "/api/v1/users/change-password", "/api/v1/localization/preference", "/api/v1/localization/corrections",
                            "/api/v1/support/bug-reports", "/api/v1/registration/applications", "/api/v1/registration/email-code",
                            "/api/v1/attachments", "/api/v1/permission-applications", "/api/v1/warehouse/snack-allowances",
                            "/api/v1/warehouse/supplier-applications", "/api/v1/field-operations/support/meal-orders",
                            "/api/v1/field-operations/support/complaints"})
        add("POST", own, {});
    // The table's one DELETE rule. The method is compared as well as the path, so a POST to this
    // path finds no rule and is refused as unlisted.
    add("DELETE", "/api/v1/auth/devices/{name}", {});
    // HR requests: about another person only with the rights for that person (checked with the
    // subject); attendance codes and scans follow the attendance dashboard's own flags.
    add("POST", "/api/v1/field-operations/hr/requests", {});
    add("POST", "/api/v1/field-operations/hr/requests/{id}/decision", {"hr.request.approve", "hr.payroll.approve"});
    add("POST", "/api/v1/field-operations/hr/attendance/qr-sessions", {});
    add("POST", "/api/v1/field-operations/hr/attendance/qr-scans", {});
    add("POST", "/api/v1/field-operations/hr/attendance/qr-scans/decision", {"hr.team.view", "hr.request.approve"});
    // Safety and security: what each may do comes from its page's capability flags.
    for (const char *flagged : {"/api/v1/security/alarms", "/api/v1/security/alarms/{id}/actions", "/api/v1/security/patrol-checkpoints",
                                "/api/v1/security/patrol-scans", "/api/v1/hse/blast-notices", "/api/v1/hse/blast-notices/{id}/actions",
                                "/api/v1/hse/blast-notices/{id}/acknowledge"})
        add("POST", flagged, {});
    // Canteen.
    add("POST", "/api/v1/field-operations/support/meal-plans", {"support.meal.plan.manage"});
    add("POST", "/api/v1/field-operations/support/complaints/{id}/handle", {"support.complaint.manage"});
    // Maintenance posts and automatic rules.
    add("POST", "/api/v1/maintenance-orders/updates/{id}/like", {"maintenance.order.view", "maintenance.social.post"});
    // Viewing orders is enough to comment on a post, while adding an update to an order asks for
    // "maintenance.social.post".
    add("POST", "/api/v1/maintenance-orders/updates/{id}/comments", {"maintenance.order.view", "maintenance.social.post"});
    add("POST", "/api/v1/maintenance-automation", {"maintenance.automation.manage"});
    add("POST", "/api/v1/maintenance-automation/{id}/run-now", {"maintenance.automation.manage"});
    add("POST", "/api/v1/maintenance-automation/{id}/active", {"maintenance.automation.manage"});
    // Equipment and material archives.
    add("POST", "/api/v1/equipment/{id}/operating-records", {"equipment.archive.edit"});
    add("POST", "/api/v1/equipment/archive-options/categories", {"equipment.master.manage"});
    add("POST", "/api/v1/warehouse/materials/{id}/aliases", {"material.master.request", "material.master.approve"});
    add("POST", "/api/v1/warehouse/materials/{id}/images", {"material.master.request", "material.master.approve"});
    add("POST", "/api/v1/warehouse/materials/{id}/images/{id}/delete", {"material.master.request", "material.master.approve"});
    add("POST", "/api/v1/procurement/archives/{id}/relations",
        {"material.master.request", "material.master.approve", "equipment.archive.edit"});
    add("POST", "/api/v1/procurement/material-requests", {"material.master.request"});
    // Data centre, collection forms and targets: the data keys.
    const std::initializer_list<const char *> dataEntry{"plant.data.submit", "mine.data.submit"};
    // These paths share the two data entry keys, and one of them is enough: an account with just
    // "mine.data.submit" passes for the plant's tables too, as the rule sees the path and not
    // whose data it is.
    for (const char *entry : {"/api/v1/smart-tables/{id}/sheets/{id}/cells", "/api/v1/smart-tables/{id}/sheets/{id}/rows",
                              "/api/v1/smart-tables/{id}/sheets/{id}/fields", "/api/v1/smart-tables/{id}/sheets/{id}/fields/{id}/archive",
                              "/api/v1/data-center/workspaces/{id}/administrator-layout", "/api/v1/field-operations/forms",
                              "/api/v1/field-operations/forms/{id}/submissions", "/api/v1/data-center/target-tasks/plans/{id}/draft",
                              "/api/v1/data-center/target-tasks/plans/{id}/submit",
                              "/api/v1/data-center/target-tasks/plans/{id}/periods/{id}/adjust"})
        add("POST", entry, dataEntry);
    add("POST", "/api/v1/data-center/target-tasks/plans/{id}/review", {"report.center.approve"});
    // A personal layout or zoom accepts the view keys as well, unlike the administrator layout
    // above, which needs a submit key.
    for (const char *view : {"/api/v1/data-center/workspaces/{id}/my-layout", "/api/v1/data-center/workspaces/{id}/excel-zoom"})
        add("POST", view, {"plant.data.view", "mine.data.view", "plant.data.submit", "mine.data.submit"});
    // User accounts, registrations and applications (their modules check the rest).
    add("POST", "/api/v1/admin/users", {"system.user.manage"});
    add("POST", "/api/v1/admin/users/{id}/active", {"system.user.manage"});
    add("POST", "/api/v1/admin/users/{id}/reset-password", {"system.user.manage"});
    add("POST", "/api/v1/admin/registration-applications/decision", {"system.user.manage", "approval.center.approve"});
    add("POST", "/api/v1/admin/permission-applications/{id}/decision", {"approval.center.approve", "system.permission.manage"});
    return r;
}

// Finds the keys per action for a rule, or null where the action does not change the keys. The
// lookup is by the exact pattern text, so a pattern edited in makeRules() must be edited here too;
// otherwise the second gate silently drops out and any of the rule's keys would do for every
// action.
const ActionKeys *actionKeysFor(const QString &pattern)
{
    // The lists here add to the rule's own keys and do not replace them. An account holding just
    // "driver.task.create" passes the driver-task rule, may send CANCEL because its list is empty,
    // but is refused START, which asks for "driver.haul.start".
    static const QHash<QString, ActionKeys> byPattern{
        {QStringLiteral("/api/v1/reports/instances/{id}/action"),
         ActionKeys{"action",
                    {{QStringLiteral("REFRESH"), keys({"report.center.submit"})},
                     {QStringLiteral("SUBMIT"), keys({"report.center.submit"})},
                     {QStringLiteral("REVIEW"), keys({"report.center.review"})},
                     {QStringLiteral("APPROVE"), keys({"report.center.approve"})},
                     {QStringLiteral("RETURN"), keys({"report.center.return"})}}}},
        {QStringLiteral("/api/v1/field-operations/driver-tasks/{id}/action"),
         ActionKeys{"action",
                    {{QStringLiteral("ACCEPT"), {}},
                     {QStringLiteral("START"), keys({"driver.haul.start"})},
                     {QStringLiteral("COMPLETE"), {}},
                     {QStringLiteral("CANCEL"), {}}}}},
    };
    const auto it = byPattern.constFind(pattern);
    // The pointer leads into the static map, which is const and lives until the program ends, so
    // callers may keep it.
    return it == byPattern.cend() ? nullptr : &*it;
}

// The answer for a body that is not valid JSON. A readable body with an unknown action gets
// VALIDATION_FAILED instead, also with status 400.
TestResponse unreadable()
{
    return TestResponse::error(400, QStringLiteral("请求内容无法识别，请检查填写的内容后重试。"),
                               QStringLiteral("BAD_REQUEST"));
}

} // namespace

// The guard holds `this`, so the object must stay at its address and outlive the last write the
// backend passes to it.
WriteRights::WriteRights(TestBackend &backend, const TestBackendAuth &auth) : m_auth(auth)
{
    backend.setWriteGuard([this](const TestRequest &request) { return check(request); });
}

// False for an unknown account and for a snapshot without the flag.
bool WriteRights::superAdministrator(const TestBackendAuth &auth, qint64 accountId)
{
    const TestAccount *account = auth.account(accountId);
    return account && auth.snapshotJson(*account).value("superAdmin", false);
}

// Tells whether the account has the key at all, whatever its data scopes; reachesOwner() is the
// one that weighs those. An unknown account holds nothing.
bool WriteRights::holds(const TestBackendAuth &auth, qint64 accountId, const QString &key)
{
    const TestAccount *account = auth.account(accountId);
    if (!account) return false;
    // What the client is told is what holds.
    const Json snapshot = auth.snapshotJson(*account);
    // A super administrator holds every key, including those its permission list does not name.
    if (snapshot.value("superAdmin", false)) return true;
    const std::string code = toStd(key);
    for (const Json &p : snapshot.value("permissions", Json::array()))
        if (p.is_object() && p.value("code", std::string()) == code) return true;
    return false;
}

// Tells whether the key, as this account holds it, extends to a record owned by `ownerId`. With
// the scope SELF, account 43 reaches owner 43 but not owner 42. The wider scopes are taken to
// reach any owner, without looking up the owner's team or site.
bool WriteRights::reachesOwner(const TestBackendAuth &auth, qint64 accountId, const QString &key, qint64 ownerId)
{
    const TestAccount *account = auth.account(accountId);
    if (!account) return false;
    const Json snapshot = auth.snapshotJson(*account);
    if (snapshot.value("superAdmin", false)) return true;
    const std::string code = toStd(key);
    for (const Json &p : snapshot.value("permissions", Json::array())) {
        if (!p.is_object() || p.value("code", std::string()) != code) continue;
        for (const Json &scope : p.value("dataScopes", Json::array())) {
            // A scope that is not a string is passed over, and one with an unknown name grants
            // nothing.
            if (!scope.is_string()) continue;
            const std::string s = scope.get<std::string>();
            if (s == "SELF" && ownerId == accountId) return true;
            if (s == "TEAM" || s == "WORKSHOP" || s == "DEPARTMENT" || s == "SITE" || s == "COMPANY" || s == "CUSTOM")
                return true;
        }
        // The first entry with this key settles the matter; a later entry with the same key is not
        // read. A permission without data scopes ends here too, so holds() can be true where this
        // is false.
        return false;
    }
    return false;
}

// Shares the status and code of forbidden(), but its text tells a write without a rule apart from
// an account without the key.
TestResponse WriteRights::unlisted()
{
    return TestResponse::error(403, QStringLiteral("该操作未开放：服务器没有为这项写入设定权限规则，已拒绝。"),
                               QStringLiteral("FORBIDDEN"));
}

TestResponse WriteRights::forbidden()
{
    return TestResponse::error(403, QStringLiteral("当前账号没有此操作的权限"), QStringLiteral("FORBIDDEN"));
}

// Passes with the first key the account holds. An empty list ends in a refusal, not a pass, so
// callers must test for "no key needed" before calling.
std::optional<TestResponse> WriteRights::require(const TestBackendAuth &auth, qint64 accountId, const QStringList &keys)
{
    for (const QString &key : keys)
        if (holds(auth, accountId, key)) return std::nullopt;
    return forbidden();
}

// Built on the first call and unchanged afterwards, which keeps the pointers handed out by
// ruleFor() valid.
const QList<WriteRights::Rule> &WriteRights::rules()
{
    static const QList<Rule> list = makeRules();
    return list;
}

// Null when no rule has both this method and a pattern matching the whole path; rightsCheck()
// turns that into a refusal.
const WriteRights::Rule *WriteRights::ruleFor(const TestRequest &request)
{
    for (const Rule &r : rules())
        if (r.method == request.method && r.expression.match(request.path).hasMatch()) return &r;
    return nullptr;
}

// Runs the checks in a fixed order: caller, readable body, rights, values. The first objection is
// the answer, and an empty result lets the write go on to its route.
std::optional<TestResponse> WriteRights::check(const TestRequest &request) const
{
    // Without a valid token the route answers 401.
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return std::nullopt;
    // An upload is not JSON and would be refused as unreadable, so its body stays unset and the
    // checks of action and values are skipped; the rule's keys still apply. Only the start of the
    // header is compared because a boundary parameter follows the type.
    const bool multipart = request.header("content-type").toLower().startsWith("multipart/");
    std::optional<Json> body;
    if (!multipart) {
        body = request.jsonIfValid();
        // Comes before the rights, so a broken body is answered with 400 even for an account that
        // lacks the key.
        if (!body) return unreadable();
    }
    // Rights go before values, so an account without the key gets 403 and learns nothing about
    // which values would be accepted.
    if (std::optional<TestResponse> refused = rightsCheck(request, *user, body)) return refused;
    // Then the values: nothing outside its set is stored.
    return body ? WriteValues::check(request.method, request.path, *body, m_records) : std::nullopt;
}

// Two gates: one of the rule's keys, then, for patterns with an action map, one of the keys for
// the action sent. An account with just "report.center.submit" passes the first gate for a report
// action; SUBMIT then passes the second, while REVIEW is refused with 403.
std::optional<TestResponse> WriteRights::rightsCheck(const TestRequest &request, qint64 user, const std::optional<Json> &body) const
{
    const Rule *r = ruleFor(request);
    // A write nobody listed is nobody's to make.
    if (!r) {
        // Names the method and path in the test output, so a newly added write route that still
        // needs a line in makeRules() is easy to find.
        qWarning("WriteRights: no rule for %s %s", request.method.constData(), qPrintable(request.path));
        return unlisted();
    }
    // An empty list means every signed-in account, and require() would refuse it, hence the test
    // first.
    if (!r->keys.isEmpty())
        if (std::optional<TestResponse> refused = require(m_auth, user, r->keys)) return refused;
    const ActionKeys *byAction = actionKeysFor(r->pattern);
    if (!byAction || !body) return std::nullopt;
    // A body can be valid JSON without being an object, such as an array, and a member can be
    // looked up by name only in an object. Such a body is treated like one without the member.
    const Json value = body->is_object() ? body->value(byAction->member, Json()) : Json();
    // A missing member or one that is not a string becomes an empty code, which is in neither map,
    // so it is refused below and shown as empty in the message.
    const QString code = value.is_string() ? toQString(value.get<std::string>()) : QString();
    const auto it = byAction->keys.constFind(code);
    // The comparison is exact, including case: "submit" is refused where "SUBMIT" is known.
    if (it == byAction->keys.cend())
        return TestResponse::error(400, QStringLiteral("不支持的状态或操作：%1").arg(code.isEmpty() ? QStringLiteral("（空）") : code),
                                   QStringLiteral("VALIDATION_FAILED"));
    // The action is known and asks for nothing beyond the rule's keys, which were checked above.
    if (it->isEmpty()) return std::nullopt;
    return require(m_auth, user, *it);
}

} // namespace tavik::testing
