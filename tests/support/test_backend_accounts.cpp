/*
 * Adds in-memory user administration, permission applications, registration approval, device lists
 * and request histories to a test backend. Each prefix handler first asks m_auth who sent the
 * request, then works on what follows its prefix in the path and answers from JSON lists held by
 * this object. The listed users and the sign-in accounts in m_auth are separate records, so
 * changes that concern both are written to both. A registration approval or a user creation adds a
 * list entry and then opens an account from it, while a final permission approval grants the keys
 * in m_auth. The sample data is built from m_auth's accounts, so they must be added before it is
 * seeded, and the history routes exist only after routeHistory() has run.
 */
#include "support/test_backend_accounts.h"

#include "core/json/json.h"
#include "support/test_backend_settings.h"

namespace tavik::testing {

namespace {

// Turns malformed JSON into null instead of letting the exception leave the handler. Callers
// therefore see an unreadable body as one that is not an object, and their ordinary validation
// answers it.
Json parsedBody(const TestRequest &request)
{
    try {
        return request.json();
    } catch (const JsonParseError &) {
        return Json();
    }
}

// Gives an empty string for a body that is not an object, a missing key and a value of another
// type alike. One isEmpty() check in the caller covers all three, so {"reason": 5} is refused just
// like a missing reason.
QString textOf(const Json &body, const char *key)
{
    if (!body.is_object()) return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

// Each handler cuts its own constant off request.path by length, so the registered prefix and the
// constant used in the handler must stay the same.
const QString kUsers = QStringLiteral("/api/v1/admin/users");
const QString kApplications = QStringLiteral("/api/v1/permission-applications");
const QString kActionable = QStringLiteral("/api/v1/admin/permission-applications");
const QString kRegistrations = QStringLiteral("/api/v1/admin/registration-applications");
const QString kDevices = QStringLiteral("/api/v1/auth/devices");

// The roles the user administration offers (the role drop-down of the create dialog).
bool isOfferedRole(const QString &code)
{
    // Narrower than the set of roles that may appear in the list: SUPER_ADMIN is not here, so the
    // create request cannot name it, and the sample user with SHIFT_LEAD holds a role that cannot
    // be chosen for a new one.
    static const QStringList offered{"EMPLOYEE", "MAINTENANCE_WORKER", "WAREHOUSE_KEEPER", "PURCHASER",
                                     "LOGISTICS_WORKER", "DATA_CLERK", "MANAGER", "ADMIN"};
    return offered.contains(code);
}

} // namespace

// The handlers capture this, so the object has to outlive the requests that the backend serves
// through them. The permission offer is filled here too, while sample records and history routes
// need their own calls.
TestBackendAccounts::TestBackendAccounts(TestBackend &backend, TestBackendAuth &auth) : m_backend(backend), m_auth(auth)
{
    m_backend.routePrefix("*", kUsers, [this](const TestRequest &r) { return handleUsers(r); });
    m_backend.routePrefix("*", kApplications, [this](const TestRequest &r) { return handleApplications(r); });
    m_backend.routePrefix("*", kActionable, [this](const TestRequest &r) { return handleActionable(r); });
    m_backend.routePrefix("*", kRegistrations, [this](const TestRequest &r) { return handleRegistrations(r); });
    m_backend.routePrefix("*", kDevices, [this](const TestRequest &r) { return handleDevices(r); });
    addOffer();
}

// Joins the registrations held here with those submitted through m_settings, leaving out decided
// ones. One set of decided ids serves both sources, so an id used in both would vanish from both
// once either is decided.
Json TestBackendAccounts::pendingRegistrations() const
{
    Json list = Json::array();
    for (const Json &r : registrations) {
        if (!m_decidedRegistrations.contains(r["id"].get<qint64>())) list.push_back(r);
    }
    // The settings part is optional. Without it only this object's own registrations are listed.
    if (!m_settings) return list;
    for (const Json &body : m_settings->registrationApplications()) {
        const qint64 current = body.value("id", qint64(0));
        if (m_decidedRegistrations.contains(current)) continue;
        // The entry is built field by field instead of copying the submitted body, because that
        // body can carry the password which the approval later reads through registrationById(). A
        // new field must be added here before the list shows it.
        Json r = Json::object();
        r["id"] = current;
        for (const char *key : {"displayName", "employeeNo", "phoneNumber"}) r[key] = body.value(key, Json(""));
        r["organizationName"] = "一号选矿厂";
        r["jobLevelCode"] = body.value("jobLevelCode", Json(""));
        r["requestedRoleCodes"] = body.value("requestedRoleCodes", Json::array());
        r["requestedModuleCodes"] = body.value("requestedModuleCodes", Json::array());
        r["reason"] = body.value("reason", Json(""));
        list.push_back(r);
    }
    return list;
}

// Lists pending registrations and decides them. The refusals of a decision come before any change,
// so a refused one leaves the registration pending and it can be decided again.
TestResponse TestBackendAccounts::handleRegistrations(const TestRequest &request)
{
    const std::optional<qint64> caller = m_auth.authenticate(request);
    if (!caller) return TestBackendAuth::unauthorized();
    const TestAccount *me = account(*caller);
    // One of the two permissions is enough, and a super administrator needs neither. A caller who
    // is authenticated but has no account record is refused here, so me is not null below.
    if (!me || !(me->superAdmin || me->permissions.contains(QStringLiteral("system.user.manage")) ||
                 me->permissions.contains(QStringLiteral("approval.center.approve"))))
        return TestResponse::error(403, QStringLiteral("没有注册审批权限"), QStringLiteral("FORBIDDEN"));
    const QString rest = request.path.mid(kRegistrations.size());
    if (request.method == "GET" && rest.isEmpty()) {
        // The query is compared as a whole string. Another status, an added parameter or no query
        // at all gives an empty list, not an error.
        if (request.query != QLatin1String("status=PENDING")) return TestResponse::json(200, Json::array());
        return TestResponse::json(200, pendingRegistrations());
    }
    if (request.method == "POST" && rest == QLatin1String("/decision")) {
        const Json body = parsedBody(request);
        // Points into body, and stays null when the body is not an object or names no application.
        // No pending entry can then match, so the 404 below ends the request before id is
        // dereferenced or body.value() is called.
        const Json *id = body.is_object() && body.contains("applicationId") ? &body["applicationId"] : nullptr;
        bool found = false;
        for (const Json &r : pendingRegistrations()) found = found || (id && r["id"] == *id);
        if (!found) return TestResponse::error(404, QStringLiteral("注册申请不存在或已处理"), QStringLiteral("NOT_FOUND"));
        const bool approved = body.value("approved", false);
        if (approved && body.value("approvedRoleCodes", Json::array()).empty())
            return TestResponse::error(400, QStringLiteral("至少需要一个角色"), QStringLiteral("VALIDATION_FAILED"));
        if (!approved && textOf(body, "decisionReason").trimmed().isEmpty())
            return TestResponse::error(400, QStringLiteral("退回必须填写原因"), QStringLiteral("VALIDATION_FAILED"));
        if (approved) {
            // The approval opens the account, with the first role approved.
            const Json registration = registrationById(id->get<qint64>());
            const QString employeeNo = textOf(registration, "employeeNo").trimmed();
            if (employeeTaken(employeeNo))
                return TestResponse::error(409, QStringLiteral("工号已存在"), QStringLiteral("DUPLICATE"));
            // Entries that are not strings are dropped here, and codes unknown to m_auth just
            // after. The limit of one role counts what is left: one known and one unknown code
            // pass as a single role, while the same known code sent twice counts as two.
            QStringList roles;
            const Json approvedRoles = body.value("approvedRoleCodes", Json::array());
            for (const Json &r : approvedRoles.is_array() ? approvedRoles : Json::array())
                if (r.is_string()) roles.append(toQString(r.get<std::string>()));
            // The account holds every approved role that carries rights (job ranks carry none);
            // the first of them is the one its record shows.
            roles.removeIf([this](const QString &r) { return !m_auth.role(r); });
            // Comes before the limit on the number of roles, so a caller who is not a super
            // administrator and sends SUPER_ADMIN together with another known role gets 403 and
            // not 400.
            if (roles.contains(QStringLiteral("SUPER_ADMIN")) && !me->superAdmin)
                return TestResponse::error(403, QStringLiteral("只有超级管理员可以授予超级管理员角色"), QStringLiteral("FORBIDDEN"));
            // One role per registration, and only rights the approver holds itself.
            if (roles.size() > 1)
                return TestResponse::error(400, QStringLiteral("注册申请只能批准一个角色，其他角色请在授权后台单独授予"),
                                           QStringLiteral("VALIDATION_FAILED"));
            // beyondActor() gives an empty string when the role holds nothing that the approver
            // lacks. When no code was left, value(0) is an empty string rather than an access out
            // of range.
            if (const TestRole *given = m_auth.role(roles.value(0)))
                if (const QString beyond = m_auth.beyondActor(*caller, given->permissions, given->dataScopes); !beyond.isEmpty())
                    return TestResponse::error(403, QStringLiteral("不能批准拥有自己没有的权限的角色：%1").arg(beyond),
                                               QStringLiteral("FORBIDDEN"));
            // With no code left, the new user is listed as EMPLOYEE. The id is drawn only now,
            // after the checks, so a refused approval does not move the counter.
            Json u = user(newUserId(), employeeNo, textOf(registration, "displayName"), roles.value(0, QStringLiteral("EMPLOYEE")),
                          textOf(registration, "workforceOrigin"));
            // Replaces the made-up address and number that user() fills in, with an empty string
            // when the registration has none. This has to happen before openAccount(), which
            // copies both from u.
            u["emailAddress"] = toStd(textOf(registration, "emailAddress"));
            u["phoneNumber"] = toStd(textOf(registration, "phoneNumber"));
            users.push_back(u);
            openAccount(u, textOf(registration, "password"), roles.mid(1));
        }
        // Approvals and rejections both end here, and the request body is kept as it was received.
        registrationDecisions.append(body);
        // From now on pendingRegistrations() leaves this id out, so a second decision on it is
        // answered 404.
        m_decidedRegistrations.insert(id->get<qint64>());
        return TestResponse::json(200, Json{{"success", true}});
    }
    return TestResponse::error(404, QStringLiteral("not found"));
}

// Works only on the caller's own list. Device ids therefore need to be unique within one account,
// and the id of another account's device cannot be reached.
TestResponse TestBackendAccounts::handleDevices(const TestRequest &request)
{
    const std::optional<qint64> caller = m_auth.authenticate(request);
    if (!caller) return TestBackendAuth::unauthorized();
    // The lookup adds a null entry for an account without devices. It is turned into an array so
    // that GET answers [] and not null.
    Json &mine = devices[*caller];
    if (mine.is_null()) mine = Json::array();
    const QString rest = request.path.mid(kDevices.size());
    if (request.method == "GET" && rest.isEmpty()) return TestResponse::json(200, mine);
    if (request.method == "DELETE" && rest.startsWith(QLatin1Char('/'))) {
        for (Json &d : mine) {
            // Ids are compared as text. A DELETE with "/2" after the prefix leaves "2", which
            // equals the dump of the number 2; "2/x" or "02" matches nothing and ends in the 404
            // below.
            if (d.contains("id") && QString::fromStdString(d["id"].dump()) == rest.mid(1)) {
                // Only TRUSTED can move to REVOKED. Of the sample devices, 1 and 2 can be revoked,
                // while 3 (pending) and 4 (already revoked) get 400, as does a repeated DELETE of
                // device 1.
                if (d.value("trustStatus", "") != "TRUSTED")
                    return TestResponse::error(400, QStringLiteral("只能撤销已验证的设备"), QStringLiteral("NOT_TRUSTED"));
                // The device stays in the list with its new status, so a later GET still returns
                // it.
                d["trustStatus"] = "REVOKED";
                return TestResponse::empty(204);
            }
        }
        return TestResponse::error(404, QStringLiteral("设备不存在"), QStringLiteral("NOT_FOUND"));
    }
    return TestResponse::error(404, QStringLiteral("not found"));
}

void TestBackendAccounts::addOffer()
{
    const auto offer = [this](const char *code, const char *name, const char *module, const char *moduleName, const char *action,
                              bool sensitive) {
        // A braced list whose elements are all pairs starting with a string becomes a JSON object,
        // not an array of arrays. An element of another shape would change the type of the whole
        // value.
        offeredPermissions.push_back(Json{{"code", code}, {"name", name}, {"moduleCode", module}, {"moduleName", moduleName},
                                          {"actionCode", action}, {"sensitive", sensitive}});
    };
    // The lambda appends to the member, so the array must be reset before its first call. It also
    // keeps a second addOffer() from listing each permission twice.
    offeredPermissions = Json::array();
    offer("equipment.archive.view", "查看设备档案", "EQUIPMENT", "设备档案", "VIEW", false);
    offer("equipment.archive.edit", "编辑设备档案", "EQUIPMENT", "设备档案", "EDIT", false);
    offer("warehouse.order.approve", "审核仓库单据", "WAREHOUSE", "仓库", "APPROVE", true);
    offer("warehouse.stock.export", "导出库存", "WAREHOUSE", "仓库", "EXPORT", false);
    offer("procurement.order.view_all", "查看全部采购单", "PROCUREMENT", "采购", "VIEW_ALL", false);
    offer("procurement.order.transfer", "采购单转交", "PROCUREMENT", "采购", "TRANSFER", false);
    offer("report.data.final", "报表终审", "REPORT", "报表中心", "FINAL", true);
    offer("report.data.archive", "报表归档", "REPORT", "报表中心", "ARCHIVE", false);
    dataScopes = Json::array();
    for (const auto &[code, name] : std::initializer_list<std::pair<const char *, const char *>>{
             {"SELF", "仅本人"}, {"TEAM", "本班组"}, {"WORKSHOP", "本车间"}, {"DEPARTMENT", "本部门"}, {"SITE", "本厂区"}, {"COMPANY", "全公司"}})
        dataScopes.push_back(Json{{"code", code}, {"name", name}});
}

// With a filled offer, only its codes count. When a test empties offeredPermissions, the first
// loop finds nothing and a code is accepted if one of the sample roles grants it.
bool TestBackendAccounts::offersPermission(const QString &code) const
{
    for (const Json &p : offeredPermissions)
        if (p.value("code", std::string()) == toStd(code)) return true;
    if (!offeredPermissions.empty()) return false;
    // Without an offer of its own: a key some role gives.
    for (const TestRole &r : TestBackendAuth::sampleRoles())
        if (r.permissions.contains(code)) return true;
    return false;
}

// Builds the short form stored inside an application. A code outside the offer is not an error: it
// serves as its own name, with an empty module name. Entries of the offer need all three keys read
// here, since reading a const object does not create missing ones.
Json TestBackendAccounts::permissionByCode(const QString &code) const
{
    for (const Json &p : offeredPermissions) {
        if (p["code"] == toStd(code)) return Json{{"code", p["code"]}, {"name", p["name"]}, {"moduleName", p["moduleName"]}};
    }
    return Json{{"code", toStd(code)}, {"name", toStd(code)}, {"moduleName", ""}};
}

// The reference points into the applications array, and the next call may move its elements.
// Change the entry before adding another one.
Json &TestBackendAccounts::addApplication(qint64 applicantId, const QString &status, const QStringList &codes, const QString &reason)
{
    // An applicant without an account is allowed: the name is then made from the id, the employee
    // number is empty and a default site is used.
    const TestAccount *a = account(applicantId);
    Json permissions = Json::array();
    for (const QString &c : codes) permissions.push_back(permissionByCode(c));
    // Application ids come from the same counter as new user ids, which is why newUserId() also
    // looks through the applications. The SELF scope is only a default that callers overwrite
    // afterwards.
    Json app{{"id", m_nextId++},
             {"status", toStd(status)},
             {"applicantId", applicantId},
             {"applicantName", toStd(a ? a->displayName : QStringLiteral("用户 %1").arg(applicantId))},
             {"employeeNo", toStd(a ? a->employeeNo : QString())},
             {"organizationName", toStd(a ? a->siteName : QStringLiteral("一号选矿厂"))},
             {"permissions", permissions},
             {"requestedDataScopeType", "SELF"},
             {"reason", toStd(reason)}};
    applications.push_back(app);
    return applications.back();
}

// Serves the applicant's side: what can be requested, the caller's own applications, and new ones,
// which start at PENDING_MANAGER. The later stages are handled in handleActionable().
TestResponse TestBackendAccounts::handleApplications(const TestRequest &request)
{
    const std::optional<qint64> caller = m_auth.authenticate(request);
    if (!caller) return TestBackendAuth::unauthorized();
    const TestAccount *me = account(*caller);
    const QString rest = request.path.mid(kApplications.size());
    if (request.method == "GET" && rest == QLatin1String("/options")) {
        Json permissions = Json::array();
        // p is a copy on purpose: alreadyGranted depends on the caller and must not end up in the
        // shared offer.
        for (Json p : offeredPermissions) {
            p["alreadyGranted"] = me && me->permissions.contains(toQString(p["code"].get<std::string>()));
            permissions.push_back(p);
        }
        return TestResponse::json(200, Json{{"permissions", permissions}, {"dataScopes", dataScopes}});
    }
    if (request.method == "GET" && rest == QLatin1String("/mine")) {
        Json mine = Json::array();
        for (const Json &a : applications) {
            if (a.value("applicantId", qint64(0)) == *caller) mine.push_back(a);
        }
        return TestResponse::json(200, mine);
    }
    if (request.method == "POST" && rest.isEmpty()) {
        const Json body = parsedBody(request);
        QStringList codes;
        if (body.is_object() && body.contains("permissionCodes") && body["permissionCodes"].is_array()) {
            for (const Json &c : body["permissionCodes"]) {
                if (c.is_string()) codes.append(toQString(c.get<std::string>()));
            }
        }
        // An empty code list also covers a body that is not an object and a permissionCodes that
        // is not an array. Past this check body is known to be an object.
        if (codes.isEmpty() || textOf(body, "reason").trimmed().isEmpty())
            return TestResponse::error(400, QStringLiteral("请选择权限并填写原因"), QStringLiteral("VALIDATION_FAILED"));
        // Only the keys and scopes applications offer.
        for (const QString &code : std::as_const(codes))
            if (!offersPermission(code))
                return TestResponse::error(400, QStringLiteral("权限不存在：%1").arg(code), QStringLiteral("VALIDATION_FAILED"));
        // Catches entries that are not strings, which the loop above skipped. With
        // ["report.data.final", 7] one code was collected but the array has two entries, so the
        // request is refused instead of being stored without the second.
        if (body.contains("permissionCodes") && body["permissionCodes"].size() != size_t(codes.size()))
            return TestResponse::error(400, QStringLiteral("权限代码必须是文字"), QStringLiteral("VALIDATION_FAILED"));
        // The scope is checked against TestBackendAuth, not against the dataScopes list that
        // /options returns. A scope added to only one of them is either offered and refused, or
        // accepted without being offered.
        const QString scope = textOf(body, "requestedDataScopeType");
        if (!scope.isEmpty() && !TestBackendAuth::knownDataScope(scope))
            return TestResponse::error(400, QStringLiteral("数据范围不存在：%1").arg(scope), QStringLiteral("VALIDATION_FAILED"));
        Json &app = addApplication(*caller, QStringLiteral("PENDING_MANAGER"), codes, textOf(body, "reason"));
        // Replaces the SELF default with what was sent, which is an empty string when the field is
        // missing. The final approval then has no scope to compare.
        app["requestedDataScopeType"] = toStd(textOf(body, "requestedDataScopeType"));
        return TestResponse::json(200, app);
    }
    return TestResponse::error(404, QStringLiteral("not found"));
}

// Moves an application from PENDING_MANAGER to PENDING_ADMIN and then to APPROVED, or to REJECTED
// from either stage. Each stage needs its own permission, and a super administrator may act at
// both, one request per step.
TestResponse TestBackendAccounts::handleActionable(const TestRequest &request)
{
    const std::optional<qint64> caller = m_auth.authenticate(request);
    if (!caller) return TestBackendAuth::unauthorized();
    const TestAccount *me = account(*caller);
    const bool superior = me && (me->superAdmin || me->permissions.contains(QStringLiteral("approval.center.approve")));
    const bool administrator = me && (me->superAdmin || me->permissions.contains(QStringLiteral("system.permission.manage")));
    // Used for the list and for the decision, so both follow the same stage rules. REJECTED and
    // APPROVED match neither stage, so deciding a finished application again gives 403.
    const auto canDecide = [&](const Json &a) {
        return (a["status"] == "PENDING_MANAGER" && superior) || (a["status"] == "PENDING_ADMIN" && administrator);
    };
    const QString rest = request.path.mid(kActionable.size());
    if (request.method == "GET" && rest == QLatin1String("/actionable")) {
        Json list = Json::array();
        for (const Json &a : applications) {
            if (canDecide(a)) list.push_back(a);
        }
        return TestResponse::json(200, list);
    }
    // "/12/decision" splits into "12" and "decision". A trailing slash makes a third, empty part
    // and gives 404.
    const QStringList parts = rest.mid(1).split(QLatin1Char('/'));
    if (request.method != "POST" || parts.size() != 2 || parts[1] != QLatin1String("decision"))
        return TestResponse::error(404, QStringLiteral("not found"));
    for (Json &a : applications) {
        if (QString::number(a["id"].get<qint64>()) != parts[0]) continue;
        if (!canDecide(a)) return TestResponse::error(403, QStringLiteral("当前账号不能处理该申请"), QStringLiteral("FORBIDDEN"));
        // canDecide() does not look at the applicant, so a caller's own application can appear in
        // the actionable list and is still refused here.
        if (a.value("applicantId", qint64(0)) == *caller)
            return TestResponse::error(403, QStringLiteral("申请人不能审批自己的申请"), QStringLiteral("FORBIDDEN"));
        const Json body = parsedBody(request);
        // A missing approved, or a body that is not an object, counts as a rejection, which then
        // needs a comment. An empty POST therefore gets 400 and changes nothing.
        const bool approved = body.is_object() && body.value("approved", false);
        if (!approved) {
            if (textOf(body, "comment").trimmed().isEmpty())
                return TestResponse::error(400, QStringLiteral("退回必须填写原因"), QStringLiteral("VALIDATION_FAILED"));
            a["status"] = "REJECTED";
            a["rejectionReason"] = toStd(textOf(body, "comment"));
        } else if (a["status"] == "PENDING_MANAGER") {
            // The first approval only passes the application on. No permission is granted and the
            // approver's own rights are not compared at this stage.
            a["status"] = "PENDING_ADMIN";
        } else {
            // The final approval makes the permissions effective at once: only keys and a scope
            // the approver holds itself.
            QStringList codes;
            for (const Json &p : a["permissions"]) codes.append(toQString(p.value("code", std::string())));
            const QString scope = toQString(a.value("requestedDataScopeType", std::string()));
            if (const QString beyond = m_auth.beyondActor(*caller, codes, scope.isEmpty() ? QStringList() : QStringList{scope});
                !beyond.isEmpty())
                return TestResponse::error(403, QStringLiteral("不能批准自己没有的权限：%1").arg(beyond), QStringLiteral("FORBIDDEN"));
            // Set only after the rights check, so a refused final approval stays at PENDING_ADMIN
            // for another administrator to decide.
            a["status"] = "APPROVED";
            m_auth.grantPermissions(a.value("applicantId", qint64(0)), codes);
        }
        return TestResponse::json(200, a);
    }
    return TestResponse::error(404, QStringLiteral("申请不存在"), QStringLiteral("NOT_FOUND"));
}

// Builds a list entry only and neither stores it nor opens an account. Callers push it to users
// and overwrite the contact fields when they have real ones.
Json TestBackendAccounts::user(qint64 id, const QString &employeeNo, const QString &name, const QString &role,
                               const QString &origin, bool active, bool superAdmin)
{
    Json u = Json::object();
    u["id"] = id;
    u["employeeNo"] = toStd(employeeNo);
    // The employee number in lower case gives a distinct address per user, and the reserved
    // .invalid domain never resolves, so no mail can reach anyone.
    u["emailAddress"] = toStd(employeeNo.toLower() + QStringLiteral("@tavik.invalid"));
    u["displayName"] = toStd(name);
    // The remainder keeps the last group at four digits for every id from 0 up: 4101 gives 5101,
    // 12345 gives 1000 + 3345 = 4345, and the largest possible value is 9999.
    u["phoneNumber"] = "+233 24-555-" + std::to_string(1000 + id % 9000);
    u["role"] = toStd(role);
    u["workforceOrigin"] = toStd(origin);
    u["active"] = active;
    u["superAdmin"] = superAdmin;
    return u;
}

// Call this once the accounts are in m_auth: they become the first listed users and the applicants
// of the sample applications. A second call appends the users and applications again.
void TestBackendAccounts::addSampleData()
{
    addSampleRegistrationsAndDevices();
    for (const TestAccount &a : m_auth.accounts()) {
        Json u = user(a.id, a.employeeNo, a.displayName, a.role, QStringLiteral("CHINESE"), true, a.superAdmin);
        if (!a.emailAddress.isEmpty()) u["emailAddress"] = toStd(a.emailAddress);
        // An account's own number, or none: never a made-up one.
        if (a.phoneNumber.isEmpty()) u.erase("phoneNumber");
        else u["phoneNumber"] = toStd(a.phoneNumber);
        users.push_back(u);
    }
    // The users from here on are list entries without a sign-in account. Resetting the password of
    // one opens its account.
    users.push_back(user(4101, QStringLiteral("T4101"), QStringLiteral("王建国"), QStringLiteral("MANAGER"), QStringLiteral("CHINESE")));
    users.push_back(user(4102, QStringLiteral("T4102"), QStringLiteral("Kwabena Osei"), QStringLiteral("MAINTENANCE_WORKER"),
                         QStringLiteral("LOCAL")));
    users.push_back(user(4103, QStringLiteral("T4103"), QStringLiteral("Ama Owusu"), QStringLiteral("WAREHOUSE_KEEPER"),
                         QStringLiteral("LOCAL")));
    users.push_back(user(4104, QStringLiteral("T4104"), QStringLiteral("刘洋"), QStringLiteral("PURCHASER"), QStringLiteral("CHINESE")));
    users.push_back(user(4105, QStringLiteral("T4105"), QStringLiteral("Kofi Boateng"), QStringLiteral("LOGISTICS_WORKER"),
                         QStringLiteral("LOCAL")));
    users.push_back(user(4106, QStringLiteral("T4106"), QStringLiteral("陈静"), QStringLiteral("DATA_CLERK"), QStringLiteral("CHINESE")));
    // This entry lacks three keys altogether, unlike one with empty strings, so readers of the
    // list must cope with absent fields.
    Json noContact = user(4107, QStringLiteral("T4107"), QStringLiteral("Yaw Boakye"), QStringLiteral("EMPLOYEE"), QStringLiteral("LOCAL"));
    noContact.erase("emailAddress");
    noContact.erase("phoneNumber");
    noContact.erase("workforceOrigin");
    users.push_back(noContact);
    users.push_back(user(4108, QStringLiteral("T4108"), QStringLiteral("赵磊"), QStringLiteral("EMPLOYEE"), QStringLiteral("CHINESE"), false));
    // A super administrator by the flag while the listed role is ADMIN. handleUsers() has to test
    // the flag as well as the role to protect this entry.
    users.push_back(user(4109, QStringLiteral("T4109"), QStringLiteral("孙海"), QStringLiteral("ADMIN"), QStringLiteral("CHINESE"), true, true));
    users.push_back(user(4110, QStringLiteral("T4110"), QStringLiteral("Efua Darko"), QStringLiteral("SHIFT_LEAD"), QStringLiteral("LOCAL")));

    // Applications at both stages, of other users and of the accounts themselves.
    QList<qint64> ids;
    for (const TestAccount &a : m_auth.accounts()) ids.append(a.id);
    // Applications need an applicant with an account. Without accounts, only the registrations and
    // the fixed users are seeded.
    if (ids.isEmpty()) return;
    const qint64 first = ids.first();
    // With a single account both names stand for it, and all the applications below are its own.
    const qint64 second = ids.size() > 1 ? ids[1] : first;
    addApplication(second, QStringLiteral("PENDING_MANAGER"), {QStringLiteral("warehouse.order.approve")},
                   QStringLiteral("仓库主管休假期间代为审核出库单"));
    Json &admin = addApplication(second, QStringLiteral("PENDING_ADMIN"),
                                 {QStringLiteral("procurement.order.view_all"), QStringLiteral("procurement.order.transfer")},
                                 QStringLiteral("临时负责本车间采购，需要查看采购任务并转交"));
    admin["requestedDataScopeType"] = "WORKSHOP";
    // Gives each account that can make the final decision a pending application of its own. It
    // shows up in that account's actionable list, but deciding it is refused because applicant and
    // approver are the same.
    for (const TestAccount &a : m_auth.accounts()) {
        if (!a.superAdmin && !a.permissions.contains(QStringLiteral("system.permission.manage"))) continue;
        addApplication(a.id, QStringLiteral("PENDING_ADMIN"), {QStringLiteral("report.data.final")}, QStringLiteral("月底报表需要终审"));
    }
    Json &returned = addApplication(first, QStringLiteral("REJECTED"), {QStringLiteral("warehouse.stock.export")},
                                    QStringLiteral("盘点需要导出库存"));
    returned["rejectionReason"] = "请由仓库主管导出后转发";
    addApplication(first, QStringLiteral("APPROVED"), {QStringLiteral("equipment.archive.view")}, QStringLiteral("巡检需要查看设备档案"));
    addApplication(first, QStringLiteral("PENDING_MANAGER"), {QStringLiteral("equipment.archive.edit")}, QStringLiteral("补录设备铭牌信息"));
}

void TestBackendAccounts::addSampleRegistrationsAndDevices()
{
    // The requested roles are only shown to the approver: a decision goes by approvedRoleCodes in
    // its request. Entry 7002 asks for two roles and 7003 names one twice, so copying either list
    // into a decision may exceed the limit of one role.
    registrations = Json::parse(R"([
      {"id": 7001, "displayName": "Kwabena Adjei", "employeeNo": "G7001", "phoneNumber": "+233 24 555 7001",
       "organizationName": "采矿车间", "jobLevelCode": "FRONTLINE", "requestedRoleCodes": ["MAINTENANCE_WORKER"],
       "requestedModuleCodes": [], "reason": "新入职机修工，负责破碎机日常维修"},
      {"id": 7002, "displayName": "周志强", "employeeNo": "C7002", "phoneNumber": "13800007002",
       "organizationName": "中心仓库", "jobLevelCode": "MIDDLE_MANAGEMENT", "requestedRoleCodes": ["WAREHOUSE_KEEPER", "SUPERVISOR"],
       "requestedModuleCodes": ["WAREHOUSE", "PROCUREMENT", "WORKFEED"], "reason": "旧版申请：仓库主管，需要采购协同"},
      {"id": 7003, "displayName": "Abena Osei", "employeeNo": "G7003", "phoneNumber": "+233 20 555 7003",
       "organizationName": "北港码头", "jobLevelCode": "FRONTLINE", "requestedRoleCodes": ["LOGISTICS_WORKER", "LOGISTICS_WORKER"],
       "requestedModuleCodes": ["LOGISTICS"], "reason": "码头装运登记"}
    ])");
    for (const TestAccount &a : m_auth.accounts()) {
        // Every account gets its own copy with the same ids 1 to 4, so revoking a device for one
        // leaves the others unchanged. Device 3 has no location label.
        devices[a.id] = Json::parse(R"([
          {"id": 1, "deviceName": "TAVIK-PC-017", "platform": "windows", "trustStatus": "TRUSTED",
           "lastNetworkAddress": "10.20.3.17", "lastLocationLabel": "一号选矿厂 · 调度室",
           "firstSeenAt": "2026-09-02T07:41:00Z", "lastSeenAt": "2026-12-14T06:12:00Z"},
          {"id": 2, "deviceName": "Surface Pro 9", "platform": "windows", "trustStatus": "TRUSTED",
           "lastNetworkAddress": "41.66.201.8", "lastLocationLabel": "Accra, Ghana",
           "firstSeenAt": "2026-11-20T18:03:00Z", "lastSeenAt": "2026-12-12T21:30:00Z"},
          {"id": 3, "deviceName": "DESKTOP-8HQ2L", "platform": "windows", "trustStatus": "PENDING_VERIFICATION",
           "lastNetworkAddress": "102.176.4.9", "firstSeenAt": "2026-12-13T02:14:00Z", "lastSeenAt": "2026-12-13T02:14:00Z"},
          {"id": 4, "deviceName": "LAPTOP-OLD", "platform": "windows", "trustStatus": "REVOKED",
           "lastNetworkAddress": "10.20.3.40", "lastLocationLabel": "机修车间",
           "firstSeenAt": "2026-03-11T08:00:00Z", "lastSeenAt": "2026-08-30T16:45:00Z"}
        ])");
    }
}

// Returns null for an unknown id, which callers must check. The pointer leads into m_auth's list,
// so do not keep it across openAccount(), which adds an account there.
const TestAccount *TestBackendAccounts::account(qint64 id) const
{
    for (const TestAccount &a : m_auth.accounts()) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

// An id counts as taken if a listed user, an account or an application has it. Accounts are
// checked separately because they need not be in the users list.
qint64 TestBackendAccounts::newUserId()
{
    return nextFreeId(m_nextId, [this](qint64 id) { return hasRecordId(users, id) || account(id) || hasRecordId(applications, id); });
}

// Looks at both records, since an account may exist without a list entry and a listed user without
// an account. The comparison is exact, so callers trim the number first; "t4101" and "T4101" count
// as different.
bool TestBackendAccounts::employeeTaken(const QString &employeeNo) const
{
    for (const Json &u : users)
        if (u.value("employeeNo", std::string()) == toStd(employeeNo)) return true;
    for (const TestAccount &a : m_auth.accounts())
        if (a.employeeNo == employeeNo) return true;
    return false;
}

// Returns the full record, including fields that pendingRegistrations() leaves out, and also finds
// decided ones. An unknown id gives an empty object, from which textOf() reads empty strings.
Json TestBackendAccounts::registrationById(qint64 id) const
{
    for (const Json &r : registrations)
        if (r.value("id", qint64(0)) == id) return r;
    if (m_settings)
        for (const Json &body : m_settings->registrationApplications())
            if (body.value("id", qint64(0)) == id) return body;
    return Json::object();
}

// Creates the sign-in account for a user entry. The entry must have an id; other missing keys fall
// back to empty text, no super administrator flag and active.
void TestBackendAccounts::openAccount(const Json &listed, const QString &password, const QStringList &moreRoles)
{
    // Exactly the rights of the role: never those of another account that holds it.
    const QString role = toQString(listed.value("role", std::string()));
    // The role's account comes first as the base, and the identity fields are then overwritten.
    // The other way round, the base would wipe them out.
    TestAccount a = m_auth.accountForRole(role);
    a.id = listed["id"].get<qint64>();
    a.employeeNo = toQString(listed.value("employeeNo", std::string()));
    a.password = password;
    a.displayName = toQString(listed.value("displayName", std::string()));
    a.emailAddress = toQString(listed.value("emailAddress", std::string()));
    a.phoneNumber = toQString(listed.value("phoneNumber", std::string()));
    a.superAdmin = listed.value("superAdmin", false);
    a.active = listed.value("active", true);
    for (const QString &code : moreRoles) {
        const TestRole *r = m_auth.role(code);
        // Skips codes that m_auth does not know and roles the account already holds, so a repeated
        // code is added once.
        if (!r || a.grantedRoles.contains(code)) continue;
        a.grantedRoles.append(code);
        a.roleNames.append(r->name);
    }
    m_auth.addAccount(a);
}

bool TestBackendAccounts::canManage(qint64 callerId) const
{
    const TestAccount *a = account(callerId);
    return a && (a->superAdmin || a->permissions.contains(QStringLiteral("system.user.manage")));
}

// Lists and creates users at the prefix itself, and changes one under "/<id>/active" or
// "/<id>/reset-password". The management permission is checked before anything else, the plain
// list included.
TestResponse TestBackendAccounts::handleUsers(const TestRequest &request)
{
    const std::optional<qint64> caller = m_auth.authenticate(request);
    if (!caller) return TestBackendAuth::unauthorized();
    if (!canManage(*caller)) return TestResponse::error(403, QStringLiteral("没有账号管理权限"), QStringLiteral("FORBIDDEN"));
    const QString rest = request.path.mid(kUsers.size());
    const Json body = parsedBody(request);
    if (rest.isEmpty() && request.method == "GET") return TestResponse::json(200, users);
    if (rest.isEmpty() && request.method == "POST") {
        const QString employeeNo = textOf(body, "employeeNo").trimmed();
        if (employeeNo.isEmpty() || textOf(body, "displayName").trimmed().isEmpty())
            return TestResponse::error(400, QStringLiteral("工号和姓名不能为空"), QStringLiteral("VALIDATION_FAILED"));
        if (employeeTaken(employeeNo)) return TestResponse::error(409, QStringLiteral("工号已存在"), QStringLiteral("DUPLICATE"));
        const QString password = textOf(body, "password");
        // The length is that of the text as sent, without trimming, so spaces count: 9 characters
        // are refused and 10 accepted.
        if (password.size() < 10)
            return TestResponse::error(400, QStringLiteral("初始密码至少需要 10 位"), QStringLiteral("PASSWORD_TOO_SHORT"));
        if (!isOfferedRole(textOf(body, "role")))
            return TestResponse::error(400, QStringLiteral("角色不存在"), QStringLiteral("VALIDATION_FAILED"));
        // The new account holds its role's rights: only rights the creator holds itself.
        if (const TestRole *given = m_auth.role(textOf(body, "role")))
            if (const QString beyond = m_auth.beyondActor(*caller, given->permissions, given->dataScopes); !beyond.isEmpty())
                return TestResponse::error(403, QStringLiteral("不能创建拥有自己没有的权限的账号：%1").arg(beyond),
                                           QStringLiteral("FORBIDDEN"));
        // The stored entry takes the trimmed employee number, the same text that employeeTaken()
        // compared. As in the registration approval, the contact fields are replaced before
        // openAccount() copies them.
        Json u = user(newUserId(), employeeNo, textOf(body, "displayName"), textOf(body, "role"), textOf(body, "workforceOrigin"));
        u["emailAddress"] = toStd(textOf(body, "emailAddress"));
        u["phoneNumber"] = toStd(textOf(body, "phoneNumber"));
        users.push_back(u);
        openAccount(u, password);
        return TestResponse::json(200, u);
    }
    const QStringList parts = rest.mid(1).split(QLatin1Char('/'));
    if (request.method != "POST" || parts.size() != 2) return TestResponse::error(404, QStringLiteral("not found"));
    bool ok = false;
    const qint64 id = parts[0].toLongLong(&ok);
    Json *target = nullptr;
    for (Json &u : users) {
        // When the path segment is not a number, ok is false and no user matches. Such a path gets
        // the same 404 as an unknown id.
        if (ok && u["id"] == id) target = &u;
    }
    if (!target) return TestResponse::error(404, QStringLiteral("账号不存在"), QStringLiteral("NOT_FOUND"));
    const TestAccount *me = account(*caller);
    // A super administrator by the flag or by the listed role, whichever the list carries.
    const TestAccount *targetAccount = account(id);
    // The list entry and the account can disagree, so any one of the three signs is enough to
    // protect the target. This check stands before both actions, so it covers password resets as
    // well.
    const bool targetSuper = target->value("superAdmin", false) || target->value("role", std::string()) == "SUPER_ADMIN" ||
                             (targetAccount && targetAccount->superAdmin);
    if (targetSuper && !(me && me->superAdmin))
        return TestResponse::error(403, QStringLiteral("只有超级管理员可以修改超级管理员账号"), QStringLiteral("FORBIDDEN"));
    if (parts[1] == QLatin1String("active")) {
        // Refused whatever the body says, even for active true, because the value has not been
        // read yet.
        if (id == *caller) return TestResponse::error(400, QStringLiteral("不能停用自己的账号"), QStringLiteral("SELF"));
        // A body that is not an object is treated like a missing key. The value must be a real
        // boolean: 1 or "true" gets 400.
        const auto it = body.is_object() ? body.find("active") : body.end();
        if (it == body.end() || !it->is_boolean()) return TestResponse::error(400, QStringLiteral("active 必填"));
        (*target)["active"] = it->get<bool>();
        // The list entry was changed just before, and this changes the account that sign-in uses.
        // Updating only one would let the list and the sign-in disagree.
        m_auth.setActive(id, it->get<bool>());
        return TestResponse::json(200, *target);
    }
    if (parts[1] == QLatin1String("reset-password")) {
        // Checked before either way of setting the password. An account opened here takes its
        // active flag from the list entry, so a deactivated user such as the sample 4108 stays
        // inactive after a reset.
        if (textOf(body, "newPassword").size() < 10)
            return TestResponse::error(400, QStringLiteral("新密码至少需要 10 位"), QStringLiteral("PASSWORD_TOO_SHORT"));
        // A listed user without a sign-in of its own gets one with the new password.
        if (account(id)) m_auth.setPassword(id, textOf(body, "newPassword"));
        else openAccount(*target, textOf(body, "newPassword"));
        return TestResponse::json(200, Json{{"success", true}});
    }
    return TestResponse::error(404, QStringLiteral("not found"));
}

} // namespace tavik::testing

namespace tavik::testing {

// Registers exact GET paths, which win over prefix routes for the same path. Each path is tied to
// a key of history, and that key must match the one under which the records are stored.
void TestBackendAccounts::routeHistory()
{
    const QList<QPair<QString, std::string>> routes{{QStringLiteral("/api/v1/maintenance-orders/mine"), "maintenance"},
                                                    {QStringLiteral("/api/v1/warehouse/orders"), "warehouse"},
                                                    {QStringLiteral("/api/v1/procurement/requests"), "procurement"},
                                                    {QStringLiteral("/api/v1/procurement/material-requests"), "material"}};
    for (const auto &[path, key] : routes) {
        // The key is copied into the handler because the routes list is gone when requests arrive.
        // history is read at request time, so records may be set before or after this call.
        m_backend.route("GET", path, [this, key = key](const TestRequest &r) {
            if (!m_auth.authenticate(r)) return TestBackendAuth::unauthorized();
            // A key without records answers an empty array. Every signed-in caller gets the whole
            // list: nothing is filtered by requester here.
            return TestResponse::json(200, history.contains(key) ? history[key] : Json::array());
        });
    }
}

// Replaces the four lists with records for userId, mixed with some of another requester.
void TestBackendAccounts::addSampleHistory(qint64 userId)
{
    // Only needs to differ from userId; no such user has to exist. With userId 5, records 13, 22
    // and 32 carry requesterId 6, so a client that shows only its own requests must leave them
    // out. The maintenance records have no requester at all.
    const qint64 other = userId + 1;
    history["maintenance"] = Json::array({
        Json{{"id", 1}, {"orderNo", "WO-20261212-003"}, {"title", "2号破碎机主轴异响"}, {"status", "IN_PROGRESS"}, {"createdAt", "2026-12-12T08:15:00Z"}},
        Json{{"id", 2}, {"orderNo", "WO-20261201-011"}, {"title", "浮选机叶轮更换"}, {"status", "COMPLETED"}, {"createdAt", "2026-12-01T13:40:00Z"}},
    });
    history["warehouse"] = Json::array({
        Json{{"id", 11}, {"orderNo", "WH-OUT-0412"}, {"type", "MAINTENANCE_ISSUE"}, {"status", "PENDING_APPROVAL"}, {"requesterId", userId}, {"createdAt", "2026-12-13T09:02:00Z"}},
        Json{{"id", 12}, {"orderNo", "WH-DSL-0088"}, {"type", "DIESEL_ISSUE"}, {"status", "EXECUTED"}, {"requesterId", userId}, {"createdAt", "2026-11-28T06:30:00Z"}},
        Json{{"id", 13}, {"orderNo", "WH-OUT-0413"}, {"type", "OUTBOUND"}, {"status", "APPROVED"}, {"requesterId", other}, {"createdAt", "2026-12-13T10:00:00Z"}},
    });
    history["procurement"] = Json::array({
        Json{{"id", 21}, {"requestNo", "PR-2026-0157"}, {"status", "IN_TRANSIT"}, {"requesterId", userId}, {"createdAt", "2026-12-10T11:20:00Z"}},
        Json{{"id", 22}, {"requestNo", "PR-2026-0160"}, {"status", "PURCHASING"}, {"requesterId", other}, {"createdAt", "2026-12-11T11:20:00Z"}},
    });
    history["material"] = Json::array({
        Json{{"id", 31}, {"materialName", "耐磨衬板 HX-400"}, {"status", "PENDING_APPROVAL"}, {"requesterId", userId}, {"createdAt", "2026-12-09T15:45:00Z"}},
        Json{{"id", 32}, {"materialName", "液压油 46#"}, {"status", "APPROVED"}, {"requesterId", other}, {"createdAt", "2026-12-08T15:45:00Z"}},
    });
}

} // namespace tavik::testing
