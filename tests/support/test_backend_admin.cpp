/*
 * Answers the administration requests of a test backend from JSON lists in memory: organisations,
 * roles, users, modules, delegations and the audit log. One handler authenticates the caller,
 * parses and checks the body, then branches on the first path segment; organisation and user
 * writes go on to their own methods. Changes to roles, assignments and overrides are made twice,
 * in the JSON that clients read and in TestBackendAuth, which decides what an account may do. Two
 * maps tie assignment and override ids to the role code or key, because the JSON entries show
 * display names alone. The sample data has to be filled in before the first request, since it
 * replaces one of these maps outright.
 */
#include "support/test_backend_admin.h"

#include "support/write_values.h"

#include <QDateTime>
#include <QRegularExpression>

namespace tavik::testing {

namespace {

// Builds one organisation unit in the form the list sends. pathCode carries the hierarchy: there
// is no parent id, and the delete check finds descendants by comparing paths. Path segments may be
// shorter than unitCode, as with PLANT01-CRUSH at /TAVIK/PLANT01/PROD/CRUSH.
Json node(qint64 id, const char *type, const QString &name, const char *code, const QString &path, qint64 siteId,
          int users, bool active = true)
{
    return Json{{"id", id},           {"unitType", type},          {"unitName", toStd(name)}, {"unitCode", code},
                {"pathCode", toStd(path)}, {"userCount", users}, {"active", active},       {"siteId", siteId}};
}

// Describes one permission inside a module's "permissions" array. Its "code" is the key that
// knownPermission looks for, and "name" is what delegations and overrides show in place of the
// key.
Json permission(const char *code, const QString &name, bool sensitive, bool offline, bool active = true)
{
    return Json{{"code", code}, {"name", toStd(name)}, {"sensitive", sensitive}, {"offlineAllowed", offline}, {"active", active}};
}

// Converts to UTC first, so the text ends in "Z" and has whole seconds; times in the log and the
// delegations therefore share one format.
QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// Why the actor may not change a role's permissions: the super administrator's role and a role
// the actor holds are changed by a super administrator only.
std::optional<QString> roleChangeRefusal(const TestBackendAuth &auth, const QHash<qint64, Json> &userDetails, qint64 actorId,
                                         const Json &role)
{
    // Stays null when the actor has no account. The superAdmin exemption then does not apply, and
    // a role can be held only through the assignments in userDetails.
    const TestAccount *me = nullptr;
    for (const TestAccount &a : auth.accounts()) {
        if (a.id == actorId) me = &a;
    }
    // Comes before the other checks, so a super administrator may change the SUPER_ADMIN role and
    // a role it holds itself.
    if (me && me->superAdmin) return std::nullopt;
    // Both code and name are needed: an account's roleNames may contain either, while an
    // assignment in userDetails carries just the display name.
    const QString code = toQString(role.value("code", std::string()));
    const QString name = toQString(role.value("name", std::string()));
    if (code == QLatin1String("SUPER_ADMIN")) return QStringLiteral("只有超级管理员可以修改超级管理员角色");
    // Held through the account's own roles or an active assignment of the administration.
    bool held = me && (me->role == code || me->roleNames.contains(name) || me->roleNames.contains(code));
    // An inactive assignment does not count as holding the role. In the sample data user 2 has 班组长
    // through the inactive assignment 103, which by itself does not bar that user from changing
    // the role.
    if (userDetails.contains(actorId)) {
        for (const Json &a : userDetails[actorId].value("roles", Json::array())) {
            held = held || (a.value("active", false) && toQString(a.value("roleName", std::string())) == name);
        }
    }
    if (held) return QStringLiteral("不能修改自己持有的角色");
    return std::nullopt;
}

} // namespace

// Registers a single handler for everything below base(); handle tells the methods and paths
// apart. The lambda captures this, so the object must stay alive and at the same address for as
// long as the backend can deliver requests.
TestBackendAdmin::TestBackendAdmin(TestBackend &backend, TestBackendAuth &auth) : m_backend(backend), m_auth(auth)
{
    m_backend.routePrefix("*", base(), [this](const TestRequest &request) { return handle(request); });
}

// One counter serves organisation units, assignments, overrides, delegations and audit entries, so
// the ids it gives out do not repeat among them. They are not consecutive within one list:
// creating a delegation takes one id for the delegation and the next for its audit entry.
qint64 TestBackendAdmin::nextId()
{
    return ++m_nextId;
}

// Returns a pointer into the list itself, so callers can edit the entry in place. Adding to or
// erasing from that list may invalidate the pointer. The key parameter lets the same search serve
// "assignmentId" and "overrideId".
Json *TestBackendAdmin::findById(Json &list, qint64 id, const char *key)
{
    for (Json &item : list) {
        // The type is tested before get, so an entry that is no object, lacks the key or has a
        // text id is passed over and does not throw.
        if (item.is_object() && item.contains(key) && item[key].is_number_integer() && item[key].get<qint64>() == id) return &item;
    }
    return nullptr;
}

// Counts afresh from the lists at the time of the call. Permissions of inactive modules count too,
// and a module without a "permissions" key adds nothing: the sample modules give 7 + 2 + 4 + 5 + 3
// + 1 + 0 = 22. Of the five sample delegations two are ACTIVE.
Json TestBackendAdmin::computedOverview() const
{
    int activeUsers = 0;
    for (const Json &u : users) activeUsers += u.value("active", false) ? 1 : 0;
    int permissions = 0;
    for (const Json &m : modules) permissions += m.contains("permissions") ? int(m["permissions"].size()) : 0;
    int activeDelegations = 0;
    for (const Json &d : delegations) activeDelegations += d.value("status", std::string()) == "ACTIVE" ? 1 : 0;
    return Json{{"organizationCount", organizations.size()}, {"activeUserCount", activeUsers},
                {"roleCount", roles.size()},                 {"permissionCount", permissions},
                {"activeDelegationCount", activeDelegations}, {"auditCount", auditLogs.size()}};
}

// Records one action at the front of the log, which keeps it newest first. An actor who is not in
// the users list gets no "actorName" key, and "failureReason" is present just for failures, so
// readers must cope without either.
void TestBackendAdmin::audit(qint64 actorId, const QString &action, const QString &objectType, const QString &objectId,
                             bool success, const QString &failure)
{
    QString actor;
    for (const Json &u : users) {
        if (u.value("id", qint64(0)) == actorId) actor = toQString(u.value("displayName", std::string()));
    }
    Json entry{{"id", nextId()},
               {"success", success},
               {"actionCode", toStd(action)},
               {"moduleCode", "SYSTEM"},
               {"objectType", toStd(objectType)},
               {"objectId", toStd(objectId)},
               {"serverTime", toStd(isoUtc(QDateTime::currentDateTimeUtc()))},
               {"offlineSource", false}};
    if (!actor.isEmpty()) entry["actorName"] = toStd(actor);
    if (!success) entry["failureReason"] = toStd(failure);
    // The audit-logs read stops at its limit from the front, so inserting at the end would make it
    // return the oldest entries.
    auditLogs.insert(auditLogs.begin(), entry);
}

// Works in a fixed order: authentication, listing of accounts, parsing, value checks, then the
// branch for the first segment. A branch that does not recognise the method or the number of
// segments falls through to the 404 at the end.
TestResponse TestBackendAdmin::handle(const TestRequest &request)
{
    const std::optional<qint64> actor = m_auth.authenticate(request);
    if (!actor) return TestBackendAuth::unauthorized();
    // Runs before any branch, so an account added to m_auth since the last request can already be
    // found by the lookups of this one.
    if (m_listsEveryAccount) listAccounts();
    // Empty segments are dropped, so a doubled or trailing slash makes no difference:
    // "/users/2/roles/" after the base gives users, 2, roles.
    const QString rest = request.path.mid(base().size());
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    // Every branch below relies on parts[0], so a request for the bare base path has to end here.
    if (parts.isEmpty()) return TestResponse::error(404, QStringLiteral("未找到"));
    const QString head = parts[0];
    Json body;
    if (post) {
        // Parsing throws on malformed JSON; the catch turns that into a 400. For other methods
        // than POST the body stays null and is not read.
        try {
            body = request.json();
        } catch (...) {
            return TestResponse::error(400, QStringLiteral("请求格式错误"));
        }
        // The general value check runs before any branch touches a list, so a write refused here
        // changes nothing and leaves no audit entry.
        if (std::optional<TestResponse> refused = WriteValues::check(request.method, request.path, body)) return *refused;
    }

    // An overview set by a test takes precedence over the counted one. The argument of value_or is
    // evaluated either way, so the lists are counted in both cases.
    if (get && parts.size() == 1 && head == QLatin1String("overview"))
        return TestResponse::json(200, overview.value_or(computedOverview()));

    if (head == QLatin1String("modules")) {
        if (get && parts.size() == 1) return TestResponse::json(200, modules);
        if (post && parts.size() == 3 && parts[2] == QLatin1String("active")) {
            // Refused whatever "active" says, so a request to switch this module on gets the same
            // 400.
            if (parts[1] == QLatin1String("SYSTEM")) return TestResponse::error(400, QStringLiteral("系统管理模块不能停用"));
            for (Json &m : modules) {
                if (m.value("code", std::string()) == toStd(parts[1])) {
                    // A body without "active" counts as false and switches the module off.
                    m["active"] = body.value("active", false);
                    audit(*actor, QStringLiteral("MANAGE"), QStringLiteral("MODULE"), parts[1]);
                    return TestResponse::json(200, m);
                }
            }
            return TestResponse::error(404, QStringLiteral("模块不存在"));
        }
    }

    if (head == QLatin1String("organizations")) {
        if (get && parts.size() == 1) return TestResponse::json(200, organizations);
        if (post) {
            // organizationWrite makes the change, and the audit entry is written here once its
            // status shows success; refused organisation writes are not logged. A creation has no
            // id in its path, so its objectId is empty. Every other organisation write, a delete
            // included, is logged as UPDATE.
            const TestResponse response = organizationWrite(parts, body);
            if (response.status < 300)
                audit(*actor, parts.size() == 1 ? QStringLiteral("CREATE") : QStringLiteral("UPDATE"),
                      QStringLiteral("ORG_UNIT"), parts.value(1));
            return response;
        }
    }

    if (head == QLatin1String("roles")) {
        if (get && parts.size() == 1) return TestResponse::json(200, roles);
        // parts.value(1) gives an empty string when the id is missing, and converting that fails.
        // A missing, non-numeric or unknown id therefore ends in the same 404.
        bool ok = false;
        const qint64 id = parts.value(1).toLongLong(&ok);
        Json *role = ok ? findById(roles, id) : nullptr;
        if (!role) return TestResponse::error(404, QStringLiteral("角色不存在"));
        if (get && parts.size() == 2) {
            // Works on a copy, so the permissions are added to the answer and the entry in the
            // role list stays short. A role without stored details answers with an empty array.
            Json detail = *role;
            detail["permissions"] = roleDetails.value(id, Json{{"permissions", Json::array()}})["permissions"];
            return TestResponse::json(200, detail);
        }
        if (post && parts.size() == 3 && parts[2] == QLatin1String("permissions")) {
            // Checked before the body is examined: an actor who may not change this role gets the
            // 403 even for an invalid list, and the attempt is logged as a failure.
            if (const std::optional<QString> refused = roleChangeRefusal(m_auth, userDetails, *actor, *role)) {
                audit(*actor, QStringLiteral("UPDATE"), QStringLiteral("ROLE"), parts[1], false, *refused);
                return TestResponse::error(403, *refused, QStringLiteral("FORBIDDEN"));
            }
            // The list sent replaces the role's permissions as a whole, so a key left out is taken
            // away. An empty list is refused, because it would leave the role with none.
            const Json list = body.value("permissions", Json::array());
            if (!list.is_array() || list.empty()) return TestResponse::error(400, QStringLiteral("每个角色至少保留一项权限"));
            // Every entry names a known key, scope and organisations; a key the role gains must be
            // one the actor holds itself.
            const TestRole *given = m_auth.role(toQString(role->value("code", std::string())));
            // What the role gives now: its keys, and those its detail shows.
            QStringList before = given ? given->permissions : QStringList();
            // Keys may stand in the role's detail without being in the role of m_auth, for example
            // when a test fills roleDetails alone. Both sources are joined so that such a key does
            // not count as newly added.
            for (const Json &p : roleDetails.value(id, Json::object()).value("permissions", Json::array()))
                if (p.is_object() && p.value("permissionCode", Json()).is_string())
                    before.append(toQString(p["permissionCode"].get<std::string>()));
            QStringList added;
            for (const Json &p : list) {
                // A code that is missing or no string becomes an empty key, which knownPermission
                // rejects. The message then shows the raw JSON: 42 for a number, null for a
                // missing code.
                const Json code = p.is_object() ? p.value("permissionCode", Json()) : Json();
                const QString key = code.is_string() ? toQString(code.get<std::string>()) : QString();
                if (!knownPermission(key))
                    return WriteValues::refused(QStringLiteral("权限不存在：%1").arg(key.isEmpty() ? QString::fromStdString(code.dump()) : key));
                if (std::optional<TestResponse> refused = WriteValues::check(
                        p, {WriteValues::code("dataScopeType", QStringLiteral("数据范围"), dataScopeCodes(), false)}))
                    return *refused;
                if (std::optional<TestResponse> refused = unknownOrganizations(p, "targetOrgUnitIds")) return *refused;
                // Only gained keys matter for the actor's own rights. If the role has view and
                // claim and the list names view and execute, just execute is added; view may stay
                // even if the actor lacks it, and claim may be dropped.
                if (!before.contains(key)) added.append(key);
            }
            const TestAccount *me = m_auth.account(*actor);
            // Runs after the whole list has been validated, so an unknown key in the last entry is
            // reported before any right is compared. A super administrator leaves the loop at the
            // first key.
            for (const QString &key : std::as_const(added)) {
                if (me && me->superAdmin) break;
                if (!m_auth.accountHas(*actor, key)) {
                    const QString refused = QStringLiteral("不能给角色增加自己没有的权限：%1").arg(key);
                    audit(*actor, QStringLiteral("UPDATE"), QStringLiteral("ROLE"), parts[1], false, refused);
                    return TestResponse::error(403, refused, QStringLiteral("FORBIDDEN"));
                }
            }
            // The first change to the role, made after all the checks, so a refused request leaves
            // it untouched. The detail, the count in the list and the role in m_auth must change
            // together, or clients would see other permissions than the accounts have. A key sent
            // twice counts twice in permissionCount.
            roleDetails[id] = Json{{"permissions", list}};
            (*role)["permissionCount"] = list.size();
            // Every holder of the role has the new keys from now on.
            QStringList keys;
            for (const Json &p : list)
                if (p.is_object() && p.value("permissionCode", Json()).is_string()) keys << toQString(p["permissionCode"].get<std::string>());
            m_auth.setRolePermissions(toQString(role->value("code", std::string())), keys);
            audit(*actor, QStringLiteral("UPDATE"), QStringLiteral("ROLE"), parts[1]);
            return TestResponse::json(200, Json{{"id", id}});
        }
    }

    if (head == QLatin1String("users")) {
        if (get && parts.size() == 1) return TestResponse::json(200, users);
        bool ok = false;
        const qint64 id = parts.value(1).toLongLong(&ok);
        // The id must be known before going on: userWrite indexes userDetails with it, and QHash
        // would silently create an empty entry for an unknown one.
        if (!ok || !userDetails.contains(id)) return TestResponse::error(404, QStringLiteral("用户不存在"));
        if (get && parts.size() == 2) return TestResponse::json(200, userDetails[id]);
        if (post) {
            const TestResponse response = userWrite(parts, body, *actor);
            // The last segment decides the action logged: users/2/overrides/201/revoke is a
            // REVOKE, users/2/roles a CREATE. Attempts refused for lack of rights are logged
            // inside userWrite, so just successes are logged here.
            if (response.status < 300)
                audit(*actor, parts.last() == QLatin1String("revoke") ? QStringLiteral("REVOKE") : QStringLiteral("CREATE"),
                      QStringLiteral("USER"), parts[1]);
            return response;
        }
    }

    if (head == QLatin1String("audit-logs") && get && parts.size() == 1) {
        // A missing or non-numeric limit converts to 0, and 0 or a negative number means no limit.
        const int limit = request.queryValue(QStringLiteral("limit")).toInt();
        const QString module = request.queryValue(QStringLiteral("module"));
        Json out = Json::array();
        for (const Json &entry : auditLogs) {
            // Filtering comes before the limit test, so the limit counts matching entries. In the
            // sample log alone, module SYSTEM with limit 5 returns ids 5000, 4992, 4984, 4976 and
            // 4968.
            if (!module.isEmpty() && entry.value("moduleCode", std::string()) != toStd(module)) continue;
            if (limit > 0 && int(out.size()) >= limit) break;
            out.push_back(entry);
        }
        return TestResponse::json(200, out);
    }

    if (head == QLatin1String("delegations")) {
        if (get && parts.size() == 1) return TestResponse::json(200, delegations);
        if (post && parts.size() == 1) {
            // Missing ids both become 0 and so fail the comparison below: a body with neither
            // person is refused as naming the same person twice.
            const qint64 grantor = body.value("grantorId", qint64(0));
            const qint64 grantee = body.value("granteeId", qint64(0));
            if (grantor == grantee) return TestResponse::error(400, QStringLiteral("授权人和被授权人不能相同"));
            for (const qint64 person : {grantor, grantee})
                if (!findById(users, person)) return WriteValues::refused(QStringLiteral("人员不存在：%1").arg(person));
            const QString key = toQString(body.value("permissionCode", std::string()));
            if (!knownPermission(key)) return WriteValues::refused(QStringLiteral("权限不存在：%1").arg(key));
            // The rules on rights below apply to actors other than super administrators. The
            // checks above, on two different listed people and a known permission, hold for
            // everybody.
            const TestAccount *me = m_auth.account(*actor);
            if (!(me && me->superAdmin)) {
                // A delegation passes on a right the grantor holds, never to the actor itself.
                QString refused;
                // The first rule that fails supplies the message. The grantor's rights are
                // compared only when the grantor has an account, since m_auth holds none for
                // people who are merely listed; the actor's own key and scope are then still
                // checked.
                if (grantee == *actor) refused = QStringLiteral("不能把权限委托给自己");
                else if (m_auth.account(grantor) && !m_auth.accountHas(grantor, key))
                    refused = QStringLiteral("授权人没有该权限，不能委托");
                // Nor a key or scope the actor lacks itself, in anyone's name.
                else if (const QString beyond = m_auth.beyondActor(*actor, {key}, {toQString(body.value("dataScopeType", std::string("SELF")))});
                         !beyond.isEmpty())
                    refused = QStringLiteral("不能委托自己没有的权限或数据范围：%1").arg(beyond);
                // Unlike the refusals for roles and users, this one writes no audit entry.
                if (!refused.isEmpty()) return TestResponse::error(403, refused, QStringLiteral("FORBIDDEN"));
            }
            const auto nameOf = [this](qint64 userId) {
                for (const Json &u : users) {
                    if (u.value("id", qint64(0)) == userId) return u.value("displayName", std::string());
                }
                return std::string();
            };
            // Starts with the key itself, which stays as the name when no module lists the
            // permission. That can happen, because knownPermission also accepts keys known from
            // roles, accounts or the test's own list.
            std::string permissionName = body.value("permissionCode", std::string());
            for (const Json &m : modules) {
                for (const Json &p : m.value("permissions", Json::array())) {
                    if (p.value("code", std::string()) == body.value("permissionCode", std::string()))
                        permissionName = p.value("name", permissionName);
                }
            }
            const qint64 id = nextId();
            // New delegations go to the front of the list. The entry keeps names and no person ids
            // or key, and m_auth is not told, neither here nor at the revoke: the grantee's rights
            // do not change.
            delegations.insert(delegations.begin(),
                               Json{{"id", id},
                                    {"status", "ACTIVE"},
                                    {"grantorName", nameOf(grantor)},
                                    {"granteeName", nameOf(grantee)},
                                    {"permissionName", permissionName},
                                    {"dataScopeType", body.value("dataScopeType", std::string("SELF"))},
                                    {"startsAt", body.value("startsAt", std::string())},
                                    {"endsAt", body.value("endsAt", std::string())},
                                    {"reason", body.value("reason", std::string())}});
            audit(*actor, QStringLiteral("CREATE"), QStringLiteral("DELEGATION"), QString::number(id));
            return TestResponse::json(200, Json{{"id", id}});
        }
        if (post && parts.size() == 3 && parts[2] == QLatin1String("revoke")) {
            // A non-numeric id converts to 0 and normally finds nothing, which gives the 404.
            Json *d = findById(delegations, parts[1].toLongLong());
            if (!d) return TestResponse::error(404, QStringLiteral("临时授权不存在"));
            // Status is stored and not worked out from "endsAt". Of the sample entries 301 and 302
            // can be revoked, while the pending, expired and revoked ones answer 400, as does a
            // second revoke of the same entry.
            if ((*d).value("status", std::string()) != "ACTIVE") return TestResponse::error(400, QStringLiteral("临时授权已失效"));
            (*d)["status"] = "REVOKED";
            audit(*actor, QStringLiteral("REVOKE"), QStringLiteral("DELEGATION"), parts[1]);
            return TestResponse::json(200, *d);
        }
    }
    // Reached by an unknown first segment and by a known one with a method or number of segments
    // that its branch does not handle.
    return TestResponse::error(404, QStringLiteral("未找到"));
}

// One segment means a creation; three mean an action on the unit whose id is the second. Changes
// are made in organizations directly and not logged here: the caller does that from the returned
// status.
TestResponse TestBackendAdmin::organizationWrite(const QStringList &parts, const Json &body)
{
    if (parts.size() == 1) {
        // A new unit needs a listed parent. A missing parentId becomes 0, which matches no sample
        // unit, so this path adds no further root to the sample tree.
        const qint64 parentId = body.value("parentId", qint64(0));
        Json *parent = findById(organizations, parentId);
        if (!parent) return TestResponse::error(400, QStringLiteral("上级组织不存在"));
        // The name is trimmed but the code is taken as sent, so a code with a leading space fails
        // the pattern below. So do lower-case letters and a code of one character.
        const QString code = toQString(body.value("unitCode", std::string()));
        const QString name = toQString(body.value("unitName", std::string())).trimmed();
        if (name.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写名称"));
        if (!QRegularExpression(QStringLiteral("^[A-Z0-9_-]{2,40}$")).match(code).hasMatch())
            return TestResponse::error(400, QStringLiteral("编码只能包含大写字母、数字、下划线或短横线"));
        // Codes are unique over the whole tree, not merely among the children of one parent.
        for (const Json &n : organizations) {
            if (n.value("unitCode", std::string()) == toStd(code)) return TestResponse::error(409, QStringLiteral("编码已存在"));
        }
        const qint64 id = nextId();
        const std::string type = body.value("unitType", std::string("DEPARTMENT"));
        // A site is its own site; other units inherit the parent's. A team created under unit 12
        // gets siteId 10, and a department directly under the company gets the company's 0.
        const qint64 siteId = type == "SITE" ? id : (*parent).value("siteId", qint64(0));
        // The full unitCode becomes the last path segment: code PLANT01-LAB under unit 11 yields
        // /TAVIK/PLANT01/PROD/PLANT01-LAB. Building on the parent's path is what lets the delete
        // check find the new unit as a descendant.
        Json created = node(id, type.c_str(), name, toStd(code).c_str(),
                            toQString((*parent).value("pathCode", std::string())) + QLatin1Char('/') + code, siteId, 0);
        // May move the array's storage, after which parent must no longer be used; everything
        // needed from it has been read by now.
        organizations.push_back(created);
        return TestResponse::json(200, created);
    }
    Json *target = findById(organizations, parts[1].toLongLong());
    if (!target || parts.size() != 3) return TestResponse::error(404, QStringLiteral("组织不存在"));
    const QString action = parts[2];
    // Switches this one unit. Units below it keep their own flag, and a body without "active"
    // switches it off.
    if (action == QLatin1String("active")) {
        (*target)["active"] = body.value("active", false);
        return TestResponse::json(200, *target);
    }
    if (action == QLatin1String("rename")) {
        const QString name = toQString(body.value("unitName", std::string())).trimmed();
        if (name.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写名称"));
        (*target)["unitName"] = toStd(name);
        return TestResponse::json(200, *target);
    }
    if (action == QLatin1String("delete")) {
        if ((*target).value("unitType", std::string()) == "COMPANY") return TestResponse::error(400, QStringLiteral("公司节点不能删除"));
        // The name must be repeated exactly as stored, without trimming, before a unit is deleted.
        if ((*target).value("unitName", std::string()) != body.value("confirmedName", std::string()))
            return TestResponse::error(400, QStringLiteral("确认名称不一致"));
        // The closing slash limits matches to real descendants: /TAVIK/PLANT01/WH/ matches the bin
        // below the warehouse, but neither the warehouse itself nor a sibling whose path begins
        // /TAVIK/PLANT01/WH2.
        const std::string path = (*target).value("pathCode", std::string()) + "/";
        bool inUse = (*target).value("userCount", 0) > 0;
        // Searching backwards from position 0 is a test for "starts with". In the basic tree unit
        // 16 has no users and no descendants and can go; unit 22 is kept by its 21 users and also
        // by unit 23 below it.
        for (const Json &n : organizations) inUse = inUse || n.value("pathCode", std::string()).rfind(path, 0) == 0;
        // The error code lets a client tell this 409 from the one for a duplicate unit code, which
        // is sent without a code.
        if (inUse)
            return TestResponse::error(409, QStringLiteral("该组织仍有下级组织或人员，不能删除，请改用停用"), QStringLiteral("ORG_UNIT_IN_USE"));
        // Copied before the erase, because target points into the array and is not valid
        // afterwards.
        const qint64 id = (*target)["id"].get<qint64>();
        // Erasing invalidates the iterator, so the loop must stop right after it.
        for (auto it = organizations.begin(); it != organizations.end(); ++it) {
            if ((*it)["id"].get<qint64>() == id) {
                organizations.erase(it);
                break;
            }
        }
        return TestResponse::json(200, Json{{"id", id}});
    }
    return TestResponse::error(404, QStringLiteral("未找到"));
}

// Handles three kinds of write: assigning a role, adding an override, and revoking either. Each
// success updates the entry shown to clients, the rights in m_auth and the permission version. The
// caller must have made sure that userDetails has this user.
TestResponse TestBackendAdmin::userWrite(const QStringList &parts, const Json &body, qint64 actorId)
{
    const qint64 userId = parts[1].toLongLong();
    // Ends a write the actor has no right to make: it logs a failed UPDATE with the reason and
    // answers 403 with the same text. Faulty input gets its answer without a log entry.
    const auto forbidden = [this, actorId, &parts](const QString &why) {
        audit(actorId, QStringLiteral("UPDATE"), QStringLiteral("USER"), parts[1], false, why);
        return TestResponse::error(403, why, QStringLiteral("FORBIDDEN"));
    };
    // A reference into the hash, used until the method returns. Nothing below may add a user to
    // userDetails, since growing the hash could leave it dangling.
    Json &detail = userDetails[userId];
    // The version stands both in the users list and in the detail, and both are raised so that the
    // two reads agree. A missing version counts as 1 and becomes 2.
    const auto bump = [this, userId, &detail] {
        for (Json &u : users) {
            if (u.value("id", qint64(0)) == userId) u["permissionVersion"] = u.value("permissionVersion", qint64(1)) + 1;
        }
        detail["user"]["permissionVersion"] = detail["user"].value("permissionVersion", qint64(1)) + 1;
    };
    if (parts.size() == 3 && parts[2] == QLatin1String("roles")) {
        const std::string code = body.value("roleCode", std::string());
        const Json *role = nullptr;
        for (const Json &r : roles) {
            if (r.value("code", std::string()) == code) role = &r;
        }
        if (!role) return TestResponse::error(400, QStringLiteral("角色不存在"));
        // The unit is optional: a missing or null orgUnitId passes, an id that is not in the tree
        // is refused.
        if (std::optional<TestResponse> refused = unknownOrganizations(body, "orgUnitId")) return *refused;
        if (code == "SUPER_ADMIN" && !superAdministrator(actorId))
            return forbidden(QStringLiteral("只有超级管理员可以授予超级管理员角色"));
        // Joins the keys the role has in m_auth with those its detail shows, without duplicates,
        // so the actor is measured against everything the role may give from either source.
        const TestRole *given = m_auth.role(toQString(code));
        QStringList keys = given ? given->permissions : QStringList();
        for (const Json &p : roleDetails.value(role->value("id", qint64(0)), Json::object()).value("permissions", Json::array()))
            if (p.is_object() && p.value("permissionCode", Json()).is_string()) {
                const QString key = toQString(p["permissionCode"].get<std::string>());
                if (!keys.contains(key)) keys.append(key);
            }
        // Assigning a role counts as widening, so an actor who is no super administrator can
        // neither assign one to itself nor hand out a role with a key it lacks.
        if (const QString refused = grantRefusal(actorId, userId, keys, true); !refused.isEmpty()) return forbidden(refused);
        Json assignment{{"assignmentId", nextId()}, {"roleName", (*role)["name"]}, {"sourceType", "ADMIN_GRANT"}, {"active", true}};
        if (body.contains("orgUnitId") && body["orgUnitId"].is_number_integer()) {
            if (Json *org = findById(organizations, body["orgUnitId"].get<qint64>())) assignment["orgUnitName"] = (*org)["unitName"];
        }
        detail["roles"].push_back(assignment);
        // The assignment shows the role's name alone. This map keeps its code, which the revoke
        // needs to take the role away in m_auth.
        m_assignedRoles.insert(assignment["assignmentId"].get<qint64>(), toQString(code));
        m_auth.grantRole(userId, toQString(code));
        bump();
        return TestResponse::json(200, assignment);
    }
    if (parts.size() == 3 && parts[2] == QLatin1String("overrides")) {
        // A reason made up of spaces is refused, but the entry below stores the text as sent,
        // untrimmed.
        if (toQString(body.value("reason", std::string())).trimmed().isEmpty())
            return TestResponse::error(400, QStringLiteral("请填写原因"));
        const QString requested = toQString(body.value("permissionCode", std::string()));
        if (!knownPermission(requested)) return WriteValues::refused(QStringLiteral("权限不存在：%1").arg(requested));
        if (std::optional<TestResponse> refused = unknownOrganizations(body, "targetOrgUnitIds")) return *refused;
        // Any effect other than ALLOW that gets this far is treated as DENY. A deny takes rights
        // away, so grantRefusal does not ask whether the actor holds the key, and lets actors deny
        // a key to themselves.
        const bool allow = body.value("effect", std::string()) == "ALLOW";
        if (const QString refused = grantRefusal(actorId, userId, {requested}, allow); !refused.isEmpty()) return forbidden(refused);
        // The key has been checked by grantRefusal, so the key list is empty here and only the
        // scope is compared. A missing scope counts as SELF; a deny skips this check.
        if (const QString scope = toQString(body.value("dataScopeType", std::string("SELF")));
            allow && !m_auth.beyondActor(actorId, {}, {scope}).isEmpty())
            return forbidden(QStringLiteral("不能授予超出自己数据范围的权限：%1").arg(scope));
        // Holds the key until a module is found that lists it, then its display name. A key
        // outside the modules is shown as it is.
        std::string name = body.value("permissionCode", std::string());
        for (const Json &m : modules) {
            for (const Json &p : m.value("permissions", Json::array())) {
                if (p.value("code", std::string()) == name) name = p.value("name", name);
            }
        }
        Json entry{{"overrideId", nextId()},
                   {"permissionName", name},
                   {"effect", allow ? "ALLOW" : "DENY"},
                   {"dataScopeType", body.value("dataScopeType", std::string("SELF"))},
                   {"reason", body.value("reason", std::string())},
                   {"active", true}};
        const QString key = toQString(body.value("permissionCode", std::string()));
        const bool deny = entry["effect"] == "DENY";
        detail["overrides"].push_back(entry);
        // Keeps the key and whether it was a deny, because the entry shows the display name and
        // the revoke has to undo exactly this in m_auth.
        m_overrides.insert(entry["overrideId"].get<qint64>(), {key, deny});
        if (deny) m_auth.denyPermission(userId, key);
        else m_auth.allowPermission(userId, key);
        bump();
        return TestResponse::json(200, entry);
    }
    if (parts.size() == 5 && parts[4] == QLatin1String("revoke")) {
        const bool role = parts[2] == QLatin1String("roles");
        // Searches this user's own entries, so assignment 104 of user 3 cannot be revoked through
        // user 2 and gives a 404. A third segment other than "roles" is looked up among the
        // overrides.
        Json *entry = findById(detail[role ? "roles" : "overrides"], parts[3].toLongLong(), role ? "assignmentId" : "overrideId");
        if (!entry) return TestResponse::error(404, QStringLiteral("授权不存在"));
        const qint64 revoked = parts[3].toLongLong();
        // Taking back a deny gives the key again: a widening change.
        const bool liftsDeny = !role && (*entry).value("active", false) && m_overrides.contains(revoked) && m_overrides.value(revoked).second;
        // Revoking the sample deny 202 gives warehouse.order.approve back, so the actor must hold
        // that key. Revoking the allow 201 or the role 102 takes rights away: no key is passed,
        // and what remains is the protection of super administrator accounts.
        const QStringList lifted = liftsDeny ? QStringList{m_overrides.value(revoked).first} : QStringList();
        if (const QString refused = grantRefusal(actorId, userId, lifted, liftsDeny); !refused.isEmpty()) return forbidden(refused);
        // Has to be read before the flag is cleared, as the calls into m_auth below depend on it.
        const bool wasActive = (*entry).value("active", false);
        (*entry)["active"] = false;
        // The account loses what the entry gave it (an entry revoked before gives nothing).
        const qint64 entryId = parts[3].toLongLong();
        // Changes m_auth only for an entry that was still active and whose role code is known.
        // Revoking an entry a second time therefore leaves the account's rights alone, though the
        // version still rises.
        if (wasActive && role && m_assignedRoles.contains(entryId)) m_auth.revokeRole(userId, m_assignedRoles.value(entryId));
        if (wasActive && !role && m_overrides.contains(entryId))
            m_auth.revokeOverride(userId, m_overrides.value(entryId).first, m_overrides.value(entryId).second);
        bump();
        return TestResponse::json(200, *entry);
    }
    return TestResponse::error(404, QStringLiteral("未找到"));
}

// The scope codes accepted in a role's permission entries; handle refuses a list with another code
// before it changes the role.
QStringList TestBackendAdmin::dataScopeCodes()
{
    return {QStringLiteral("SELF"), QStringLiteral("TEAM"), QStringLiteral("WORKSHOP"), QStringLiteral("DEPARTMENT"),
            QStringLiteral("SITE"), QStringLiteral("COMPANY"), QStringLiteral("CUSTOM")};
}

// The account decides when there is one, even if the list says otherwise. The list's flag serves
// people without an account, and an unknown id is no super administrator.
bool TestBackendAdmin::superAdministrator(qint64 userId) const
{
    if (const TestAccount *a = m_auth.account(userId)) return a->superAdmin;
    for (const Json &u : users)
        if (u.value("id", qint64(0)) == userId) return u.value("superAdmin", false);
    return false;
}

// Returns the reason for a refusal, or an empty string when the change is allowed. The order
// matters: a super administrator may do anything here, another actor may not touch a super
// administrator's account even to take rights away, and the remaining rules apply to widening
// changes alone.
QString TestBackendAdmin::grantRefusal(qint64 actorId, qint64 userId, const QStringList &keys, bool widening) const
{
    if (superAdministrator(actorId)) return {};
    if (superAdministrator(userId)) return QStringLiteral("只有超级管理员可以修改超级管理员账号的授权");
    if (!widening) return {};
    if (userId == actorId) return QStringLiteral("不能给自己增加角色或权限");
    // Stops at the first key the actor lacks and names it, so a role with several such keys is
    // reported by one of them.
    for (const QString &key : keys)
        if (!m_auth.accountHas(actorId, key)) return QStringLiteral("不能授予自己没有的权限：%1").arg(key);
    return {};
}

// Accepts a key found in any of several places, since no single one is complete: a role or account
// may have a key that no module lists. Inactive modules and permissions count as known as well.
// The last resort is the list that tests can extend themselves.
bool TestBackendAdmin::knownPermission(const QString &key) const
{
    if (key.isEmpty()) return false;
    const std::string code = toStd(key);
    for (const Json &m : modules)
        for (const Json &p : m.value("permissions", Json::array()))
            if (p.value("code", std::string()) == code) return true;
    for (const Json &r : roles)
        if (const TestRole *given = m_auth.role(toQString(r.value("code", std::string()))))
            if (given->permissions.contains(key)) return true;
    for (const TestRole &given : TestBackendAuth::sampleRoles())
        if (given.permissions.contains(key)) return true;
    for (const TestAccount &a : m_auth.accounts())
        if (a.ownPermissions.contains(key) || a.permissions.contains(key)) return true;
    return knownPermissions.contains(key);
}

// Compares JSON values, so a unit without an id or with a text id does not match and does not
// throw. Inactive units count as known.
bool TestBackendAdmin::knownOrganization(qint64 id) const
{
    for (const Json &n : organizations)
        if (n.value("id", Json()) == Json(id)) return true;
    return false;
}

// Checks the units named under the key and returns an answer just when one is unknown. A missing
// key, null or an empty array passes, so callers can use it on optional fields.
std::optional<TestResponse> TestBackendAdmin::unknownOrganizations(const Json &body, const char *key) const
{
    const auto it = body.is_object() ? body.find(key) : body.end();
    if (it == body.end() || it->is_null()) return std::nullopt;
    // Wraps a single id in an array, so 14 and [14, 19] take the same path.
    const Json ids = it->is_array() ? *it : Json::array({*it});
    // An id must be an integer: the text "14" is refused even though unit 14 exists. The message
    // names the first id that fails, so [14, 999] reports 999.
    for (const Json &id : ids)
        if (!id.is_number_integer() || !knownOrganization(id.get<qint64>()))
            return WriteValues::refused(QStringLiteral("组织不存在：%1").arg(QString::fromStdString(id.dump())));
    return std::nullopt;
}

// Copies accounts of m_auth into the administration's lists. An account whose id already has
// details is skipped, which makes it harmless to run on each request; it also means that later
// changes to an account are not copied over.
void TestBackendAdmin::listAccounts()
{
    for (const TestAccount &a : m_auth.accounts()) {
        if (userDetails.contains(a.id)) continue;
        Json &user = addUser(a.id, a.displayName, a.employeeNo, a.active, a.superAdmin);
        // addUser has already put in an address made from the employee number; the account's own
        // replaces it when there is one.
        if (!a.emailAddress.isEmpty()) user["emailAddress"] = toStd(a.emailAddress);
        if (!a.phoneNumber.isEmpty()) {
            user["phoneNumber"] = toStd(a.phoneNumber);
            userDetails[a.id]["user"]["phoneNumber"] = toStd(a.phoneNumber);
        }
        // The roles it holds, revocable like any assignment.
        for (const QString &code : a.grantedRoles) {
            const TestRole *given = m_auth.role(code);
            if (!given) continue;
            // Each role gets an assignment entry and a matching line in m_assignedRoles. Without
            // that line a revoke would turn the entry inactive while the account kept the role.
            const qint64 assignmentId = nextId();
            userDetails[a.id]["roles"].push_back(Json{{"assignmentId", assignmentId}, {"roleName", toStd(given->name)},
                                                      {"sourceType", "ACCOUNT"}, {"active", true}});
            m_assignedRoles.insert(assignmentId, code);
        }
    }
}

// Adds a person to the users list and creates the details that userWrite relies on. The returned
// reference points into users and holds until the next person is added. A second call with the
// same id would list the person twice and reset the details.
Json &TestBackendAdmin::addUser(qint64 id, const QString &name, const QString &employeeNo, bool active, bool superAdmin)
{
    Json user{{"id", id},
              {"displayName", toStd(name)},
              {"employeeNo", toStd(employeeNo)},
              {"emailAddress", toStd(employeeNo + QStringLiteral("@tavik.invalid"))},
              {"permissionVersion", 1},
              {"active", active},
              {"superAdmin", superAdmin}};
    users.push_back(user);
    userDetails[id] = Json{{"user", Json{{"displayName", toStd(name)}, {"employeeNo", toStd(employeeNo)}, {"permissionVersion", 1}}},
                           {"roles", Json::array()},
                           {"overrides", Json::array()}};
    return users.back();
}

// Replaces the organisations with a basic tree: the company, two sites and units below them.
// userCount is a fixed number, not counted from the users list, and it alone can block a delete.
// The gaps in the ids are filled by addSampleData.
void TestBackendAdmin::addTree()
{
    organizations = Json::array({
        node(1, "COMPANY", QStringLiteral("塔维克矿业"), "TAVIK", QStringLiteral("/TAVIK"), 0, 3),
        node(10, "SITE", QStringLiteral("一号选矿厂"), "PLANT01", QStringLiteral("/TAVIK/PLANT01"), 10, 42),
        node(11, "DEPARTMENT", QStringLiteral("生产技术部"), "PLANT01-PROD", QStringLiteral("/TAVIK/PLANT01/PROD"), 10, 8),
        node(12, "WORKSHOP", QStringLiteral("破碎车间"), "PLANT01-CRUSH", QStringLiteral("/TAVIK/PLANT01/PROD/CRUSH"), 10, 16),
        node(13, "TEAM", QStringLiteral("破碎一班"), "PLANT01-CRUSH-T1", QStringLiteral("/TAVIK/PLANT01/PROD/CRUSH/T1"), 10, 9),
        node(14, "WAREHOUSE", QStringLiteral("成品仓"), "PLANT01-WH", QStringLiteral("/TAVIK/PLANT01/WH"), 10, 4),
        node(15, "BIN", QStringLiteral("A-01-01 库位"), "PLANT01-WH-A0101", QStringLiteral("/TAVIK/PLANT01/WH/A/A01/A0101"), 10, 0),
        node(16, "OFFICE", QStringLiteral("旧值班室"), "PLANT01-DUTY-OLD", QStringLiteral("/TAVIK/PLANT01/DUTY-OLD"), 10, 0, false),
        node(20, "SITE", QStringLiteral("北山矿区"), "NORTH", QStringLiteral("/TAVIK/NORTH"), 20, 57),
        node(21, "DEPARTMENT", QStringLiteral("采矿部"), "NORTH-MINING", QStringLiteral("/TAVIK/NORTH/MINING"), 20, 12),
        node(22, "PIT", QStringLiteral("一号采坑"), "NORTH-PIT1", QStringLiteral("/TAVIK/NORTH/PIT1"), 20, 21),
        node(23, "EQUIPMENT_POSITION", QStringLiteral("1号破碎机安装位"), "NORTH-PIT1-EP1", QStringLiteral("/TAVIK/NORTH/PIT1/EP1"), 20, 0),
    });
}

// Adds an account that manages users, roles and permissions without being a super administrator,
// so the rules for ordinary actors apply to it. Its id is the one addSampleData gives the matching
// person, so listAccounts does not list it again.
void TestBackendAdmin::addSampleAccount(TestBackendAuth &auth)
{
    TestAccount a;
    a.id = UserAdminId;
    a.employeeNo = QStringLiteral("useradmin01");
    a.password = QStringLiteral("dev-password-38");
    a.displayName = QStringLiteral("用户管理员 赵敏");
    a.role = QStringLiteral("ADMIN");
    a.emailAddress = QStringLiteral("useradmin01@dev.invalid");
    a.phoneNumber = TestBackendAuth::samplePhoneNumber(UserAdminId);
    a.roleNames = {QStringLiteral("用户权限管理员")};
    a.modules = {QStringLiteral("HOME"), QStringLiteral("SYSTEM")};
    a.permissions = {QStringLiteral("system.user.manage"),
                     QStringLiteral("system.role.manage"), QStringLiteral("system.permission.manage")};
    a.dataScopes = {QStringLiteral("COMPANY")};
    auth.addAccount(a);
}

// Fills every list with connected samples. The order counts: roles and their details must exist
// before they are matched with m_auth, and people before assignments are added to their details.
// Users and audit entries are appended, so a second call would duplicate them.
void TestBackendAdmin::addSampleData()
{
    addTree();
    // Adds further unit types to the basic tree. They come after it and not next to their parents,
    // so the list is not in tree order and the hierarchy has to be read from pathCode: 17 belongs
    // under 11. Unit 28 sits directly under the company and has siteId 0.
    const QList<Json> more{
        node(17, "PRODUCTION_WORKSHOP", QStringLiteral("磨浮车间"), "PLANT01-MILL", QStringLiteral("/TAVIK/PLANT01/PROD/MILL"), 10, 14),
        node(18, "LOADING_POINT", QStringLiteral("精矿装车点"), "PLANT01-LOAD1", QStringLiteral("/TAVIK/PLANT01/WH/LOAD1"), 10, 0),
        node(19, "WAREHOUSE_ZONE", QStringLiteral("A 库区"), "PLANT01-WH-A", QStringLiteral("/TAVIK/PLANT01/WH/A"), 10, 0),
        node(24, "DUMP_SITE", QStringLiteral("东排土场"), "NORTH-DUMP-E", QStringLiteral("/TAVIK/NORTH/DUMP-E"), 20, 6),
        node(25, "TEAM", QStringLiteral("采掘一班"), "NORTH-MINING-T1", QStringLiteral("/TAVIK/NORTH/MINING/T1"), 20, 11),
        node(26, "MAINTENANCE_WORKSHOP", QStringLiteral("汽修车间"), "NORTH-GARAGE", QStringLiteral("/TAVIK/NORTH/GARAGE"), 20, 7),
        node(27, "ROAD", QStringLiteral("矿区主运输道路"), "NORTH-ROAD1", QStringLiteral("/TAVIK/NORTH/ROAD1"), 20, 0),
        node(28, "PORT", QStringLiteral("塔科拉迪港"), "PORT-TKD", QStringLiteral("/TAVIK/PORT-TKD"), 0, 2),
    };
    for (const Json &n : more) organizations.push_back(n);

    // Includes the unusual cases a client must show: an inactive permission, an inactive module,
    // and LABS without any "permissions" key, which is why readers of this list fall back to an
    // empty array.
    modules = Json::array({
        Json{{"code", "SYSTEM"}, {"name", "系统管理"}, {"active", true},
             {"permissions", Json::array({permission("system.authorization.view", QStringLiteral("查看权限后台"), true, false),
                                          permission("system.user.manage", QStringLiteral("管理用户"), true, false),
                                          permission("system.organization.manage", QStringLiteral("管理组织架构"), true, false),
                                          permission("system.role.manage", QStringLiteral("管理角色"), true, false),
                                          permission("system.permission.manage", QStringLiteral("管理权限"), true, false),
                                          permission("system.module.manage", QStringLiteral("管理模块"), true, false),
                                          permission("system.audit.view", QStringLiteral("查看操作日志"), false, false)})}},
        Json{{"code", "EQUIPMENT"}, {"name", "设备管理"}, {"active", true},
             {"permissions", Json::array({permission("equipment.archive.view", QStringLiteral("查看设备档案"), false, true),
                                          permission("equipment.archive.edit", QStringLiteral("编辑设备档案"), true, true)})}},
        Json{{"code", "MAINTENANCE"}, {"name", "维修管理"}, {"active", true},
             {"permissions", Json::array({permission("maintenance.order.view", QStringLiteral("查看工单"), false, true),
                                          permission("maintenance.order.create", QStringLiteral("新建工单"), false, true),
                                          permission("maintenance.order.claim", QStringLiteral("接单"), false, true),
                                          permission("maintenance.order.execute", QStringLiteral("执行维修"), false, true)})}},
        Json{{"code", "WAREHOUSE"}, {"name", "仓库管理"}, {"active", true},
             {"permissions", Json::array({permission("warehouse.order.view", QStringLiteral("查看出入库单"), false, true),
                                          permission("warehouse.order.create", QStringLiteral("申请出入库"), false, true),
                                          permission("warehouse.order.approve", QStringLiteral("审批出入库"), true, false),
                                          permission("warehouse.order.execute", QStringLiteral("执行出入库"), true, true),
                                          permission("warehouse.stock.view", QStringLiteral("查看库存"), false, true)})}},
        Json{{"code", "PROCUREMENT"}, {"name", "采购管理"}, {"active", true},
             {"permissions", Json::array({permission("procurement.request.create", QStringLiteral("提交采购申请"), false, true),
                                          permission("procurement.order.approve", QStringLiteral("审批采购订单"), true, false),
                                          permission("procurement.legacy.export", QStringLiteral("导出旧采购台账"), true, false, false)})}},
        Json{{"code", "REPORT"}, {"name", "报表中心"}, {"active", false},
             {"permissions", Json::array({permission("report.center.view", QStringLiteral("查看报表"), false, false)})}},
        Json{{"code", "LABS"}, {"name", "试验功能"}, {"active", false}},
    });

    // The permissionCount values are provisional: for a role that m_auth knows, the loop below
    // sets the real number. userCount stays as written, and role 7 has no "type".
    roles = Json::array({
        Json{{"id", 1}, {"code", "SUPER_ADMIN"}, {"name", "超级管理员"}, {"builtIn", true}, {"type", "SYSTEM"}, {"permissionCount", 7}, {"userCount", 1}},
        Json{{"id", 2}, {"code", "ADMIN"}, {"name", "系统管理员"}, {"builtIn", true}, {"type", "SYSTEM"}, {"permissionCount", 4}, {"userCount", 1}},
        Json{{"id", 3}, {"code", "MAINTENANCE_WORKER"}, {"name", "维修工"}, {"builtIn", true}, {"type", "POSITION"}, {"permissionCount", 4}, {"userCount", 5}},
        Json{{"id", 4}, {"code", "WAREHOUSE_KEEPER"}, {"name", "仓库人员"}, {"builtIn", true}, {"type", "POSITION"}, {"permissionCount", 4}, {"userCount", 3}},
        Json{{"id", 5}, {"code", "PURCHASER"}, {"name", "采购人员"}, {"builtIn", true}, {"type", "POSITION"}, {"permissionCount", 1}, {"userCount", 2}},
        Json{{"id", 6}, {"code", "SHIFT_LEAD"}, {"name", "班组长"}, {"builtIn", false}, {"type", "BUSINESS"}, {"permissionCount", 3}, {"userCount", 3}},
        Json{{"id", 7}, {"code", "AUDITOR"}, {"name", "内审员"}, {"builtIn", false}, {"permissionCount", 1}, {"userCount", 0}},
    });
    // Builds one permission entry of a role. The target units are an empty array unless given;
    // among these samples the CUSTOM scope names them, as units 14 and 19.
    const auto grant = [](const char *code, const char *scope, Json ids = Json::array()) {
        return Json{{"permissionCode", code}, {"dataScopeType", scope}, {"targetOrgUnitIds", ids}};
    };
    roleDetails[1] = Json{{"permissions", Json::array({grant("system.authorization.view", "COMPANY"), grant("system.user.manage", "COMPANY"),
                                                       grant("system.organization.manage", "COMPANY"), grant("system.role.manage", "COMPANY"),
                                                       grant("system.permission.manage", "COMPANY"), grant("system.module.manage", "COMPANY"),
                                                       grant("system.audit.view", "COMPANY")})}};
    roleDetails[2] = Json{{"permissions", Json::array({grant("system.authorization.view", "COMPANY"), grant("system.user.manage", "COMPANY"),
                                                       grant("system.organization.manage", "COMPANY"), grant("system.audit.view", "COMPANY")})}};
    roleDetails[3] = Json{{"permissions", Json::array({grant("maintenance.order.view", "TEAM"), grant("maintenance.order.create", "SELF"),
                                                       grant("maintenance.order.claim", "TEAM"), grant("maintenance.order.execute", "SELF")})}};
    roleDetails[4] = Json{{"permissions", Json::array({grant("warehouse.order.view", "SITE"), grant("warehouse.order.create", "SELF"),
                                                       grant("warehouse.order.execute", "CUSTOM", Json::array({14, 19})),
                                                       grant("warehouse.stock.view", "SITE")})}};
    roleDetails[5] = Json{{"permissions", Json::array({grant("procurement.request.create", "SITE")})}};
    // The last entry has neither scope nor target units, to cover a detail that leaves them out.
    roleDetails[6] = Json{{"permissions", Json::array({grant("maintenance.order.view", "TEAM"), grant("warehouse.order.create", "TEAM"),
                                                       Json{{"permissionCode", "equipment.archive.view"}}})}};
    roleDetails[7] = Json{{"permissions", Json::array({grant("system.audit.view", "COMPANY")})}};
    // What the backend gives each holder of a role, with the scopes above where they name one.
    for (Json &role : roles) {
        // A role that m_auth does not know keeps the details and the count written above.
        const TestRole *given = m_auth.role(toQString(role.value("code", std::string())));
        if (!given) continue;
        const qint64 id = role["id"].get<qint64>();
        Json list = Json::array();
        for (const QString &key : given->permissions) {
            // Each key starts with the role's first data scope, or SELF if it has none, and an
            // entry written above for the same key then replaces it. Keys written above that the
            // role does not give in m_auth drop out, so the detail matches what holders really
            // have.
            Json entry = grant("", toStd(given->dataScopes.value(0, QStringLiteral("SELF"))).c_str());
            entry["permissionCode"] = toStd(key);
            for (const Json &shown : roleDetails[id]["permissions"])
                if (shown.value("permissionCode", std::string()) == toStd(key)) entry = shown;
            list.push_back(entry);
        }
        roleDetails[id] = Json{{"permissions", list}};
        role["permissionCount"] = list.size();
    }

    // phone and org may be null: a null phone falls back to the sample number for the id, and a
    // null org leaves the unit out.
    struct Person {
        qint64 id;
        const char *name;
        const char *no;
        const char *phone;
        const char *org;
        bool active;
        bool superAdmin;
    };
    // The accounts with their one number; then people of the organisation without a sign-in here.
    const QList<Person> people{
        {1, "系统管理员", "admin", nullptr, "塔维克矿业", true, true},
        {2, "维修工 张伟", "maint01", nullptr, "破碎一班", true, false},
        {3, "仓库管理员 李娜", "store01", nullptr, "成品仓", true, false},
        {4, "普通员工 王强", "verify01", nullptr, "破碎车间", true, false},
        {UserAdminId, "用户管理员 赵敏", "useradmin01", nullptr, "塔维克矿业", true, false},
        {61, "Kwesi Ofori", "GH0061", "0244138061", "采掘一班", true, false},
        {62, "Ama Owusu", "GH0062", "0209876562", "东排土场", true, false},
        {63, "陈建国", "CN0063", "13600136063", "采矿部", true, false},
        {64, "刘芳", "CN0064", "13712345664", "生产技术部", true, false},
        {65, "Kofi Boateng", "GH0065", "0551138065", "汽修车间", true, false},
        {66, "周磊", "CN0066", nullptr, nullptr, true, false},
        {67, "Yaw Opoku", "GH0067", "0277000067", "一号采坑", false, false},
        {68, "孙丽", "CN0068", "13500135068", "成品仓", false, false},
        {69, "Akosua Darko", "GH0069", "0248765469", "磨浮车间", true, false},
        {70, "黄海", "CN0070", "13900139070", "北山矿区", true, false},
    };
    for (const Person &p : people) {
        Json &user = addUser(p.id, QString::fromUtf8(p.name), QString::fromUtf8(p.no), p.active, p.superAdmin);
        // user is the row in the list and u the record in the details. They are separate objects,
        // so phone and unit have to be set in both.
        Json &u = userDetails[p.id]["user"];
        const QString phone = p.phone ? QString::fromUtf8(p.phone) : TestBackendAuth::samplePhoneNumber(p.id);
        if (!phone.isEmpty()) {
            user["phoneNumber"] = toStd(phone);
            u["phoneNumber"] = toStd(phone);
        }
        if (p.org) {
            user["primaryOrgUnitName"] = p.org;
            u["primaryOrgUnitName"] = p.org;
        }
        // Ids divisible by 3 get L3, for instance 3 and 63; ids such as 61 get L2.
        u["jobLevelCode"] = p.id % 3 == 0 ? "L3" : "L2";
    }
    // The fixed ids of the assignments and overrides from here on must agree with the two maps
    // below, or a revoke would change the wrong right or none.
    userDetails[1]["roles"].push_back(Json{{"assignmentId", 101}, {"roleName", "超级管理员"}, {"sourceType", "SYSTEM_INIT"}, {"active", true}});
    userDetails[2]["roles"].push_back(Json{{"assignmentId", 102}, {"roleName", "维修工"}, {"orgUnitName", "破碎一班"},
                                           {"sourceType", "ADMIN_GRANT"}, {"active", true}});
    userDetails[2]["roles"].push_back(Json{{"assignmentId", 103}, {"roleName", "班组长"}, {"orgUnitName", "破碎一班"},
                                           {"sourceType", "REGISTRATION"}, {"active", false}});
    // User 2 has one override of each kind: an active allow, an active deny, and an allow that is
    // already inactive. Revoking 202 is the case that gives a right back.
    userDetails[2]["overrides"].push_back(Json{{"overrideId", 201}, {"permissionName", "接单"}, {"effect", "ALLOW"},
                                               {"dataScopeType", "WORKSHOP"}, {"reason", "夜班临时支援破碎车间"}, {"active", true}});
    userDetails[2]["overrides"].push_back(Json{{"overrideId", 202}, {"permissionName", "审批出入库"}, {"effect", "DENY"},
                                               {"dataScopeType", "SITE"}, {"reason", "岗位分离：维修人员不得审批领料"}, {"active", true}});
    userDetails[2]["overrides"].push_back(Json{{"overrideId", 203}, {"permissionName", "查看库存"}, {"effect", "ALLOW"},
                                               {"dataScopeType", "SELF"}, {"reason", "已调岗"}, {"active", false}});
    // Replaces the whole map. Lines that listAccounts had added earlier would be lost and those
    // roles could no longer be taken from their accounts, hence the sample data goes in before the
    // first request.
    m_assignedRoles = {{101, QStringLiteral("SUPER_ADMIN")}, {102, QStringLiteral("MAINTENANCE_WORKER")},
                       {103, QStringLiteral("SHIFT_LEAD")}, {104, QStringLiteral("WAREHOUSE_KEEPER")}, {105, QStringLiteral("ADMIN")}};
    m_overrides = {{201, {QStringLiteral("maintenance.order.claim"), false}},
                   {202, {QStringLiteral("warehouse.order.approve"), true}},
                   {203, {QStringLiteral("warehouse.stock.view"), false}}};
    userDetails[3]["roles"].push_back(Json{{"assignmentId", 104}, {"roleName", "仓库人员"}, {"orgUnitName", "成品仓"},
                                           {"sourceType", "ADMIN_GRANT"}, {"active", true}});
    // This assignment has no "sourceType", so clients meet one without it.
    userDetails[UserAdminId]["roles"].push_back(Json{{"assignmentId", 105}, {"roleName", "系统管理员"}, {"active", true}});

    // About 60 audit entries, newest first, with failures and offline replays.
    const QDateTime newest(QDate(2026, 12, 14), QTime(8, 30), Qt::UTC);
    // The first actor is empty on purpose: entries that fall on it are sent without "actorName".
    // The lists have different lengths, so cycling through them mixes the combinations.
    const QStringList actors{QString(), QStringLiteral("系统管理员"), QStringLiteral("用户管理员 赵敏"), QStringLiteral("维修工 张伟"),
                             QStringLiteral("仓库管理员 李娜")};
    const QStringList actions{QStringLiteral("UPDATE"), QStringLiteral("CREATE"), QStringLiteral("APPROVE"), QStringLiteral("REVOKE"),
                              QStringLiteral("LOGIN"),  QStringLiteral("REJECT"), QStringLiteral("EXPORT"),  QStringLiteral("DELETE"),
                              QStringLiteral("MANAGE"), QStringLiteral("SYNC_REPLAY")};
    const QStringList moduleCodes{QStringLiteral("SYSTEM"), QStringLiteral("APPROVAL"), QStringLiteral("EQUIPMENT"),
                                  QStringLiteral("MAINTENANCE"), QStringLiteral("WAREHOUSE"), QStringLiteral("PROCUREMENT"),
                                  QStringLiteral("OFFLINE"), QStringLiteral("HSE")};
    const QStringList objects{QStringLiteral("USER"), QStringLiteral("ROLE"), QStringLiteral("MAINTENANCE_ORDER"),
                              QStringLiteral("WAREHOUSE_ORDER"), QStringLiteral("PROCUREMENT_REQUEST"), QStringLiteral("ORG_UNIT")};
    for (int i = 0; i < 60; ++i) {
        // Ids fall from 5000 to 4941 as the entries go back 37 minutes at a time; i = 2 lies 74
        // minutes before 08:30, at 07:16. objectId is text for every fourth entry and a number for
        // the others, so clients must accept both.
        Json entry{{"id", 5000 - i},
                   {"actionCode", toStd(actions[i % actions.size()])},
                   {"moduleCode", toStd(moduleCodes[i % moduleCodes.size()])},
                   {"objectType", toStd(objects[i % objects.size()])},
                   {"objectId", i % 4 == 0 ? Json(toStd(QStringLiteral("WO-2026-%1").arg(300 + i))) : Json(1000 + i)},
                   {"serverTime", toStd(isoUtc(newest.addSecs(-qint64(i) * 37 * 60)))},
                   {"offlineSource", i % 5 == 2}};
        // Some entries have no "success" at all (i = 4, 13, 22), others are failures (i = 3, 10).
        // A reason goes with odd i alone: 3 fails with one, 10 without, and 31 has a reason but no
        // "success".
        if (i % 9 != 4) entry["success"] = i % 7 != 3;
        if (i % 7 == 3 && i % 2 == 1) entry["failureReason"] = "权限版本已变化，离线操作被拒绝";
        if (!actors[i % actors.size()].isEmpty()) entry["actorName"] = toStd(actors[i % actors.size()]);
        // The loop runs from the newest entry backwards, so appending gives the newest-first order
        // that audit keeps up by inserting at the front.
        auditLogs.push_back(entry);
    }

    // End times are set relative to the current time, so the ACTIVE samples still lie ahead and
    // the EXPIRED one lies two days back whenever the tests run. The samples have no "startsAt",
    // while created delegations do.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    delegations = Json::array({
        Json{{"id", 301}, {"status", "ACTIVE"}, {"grantorName", "仓库管理员 李娜"}, {"granteeName", "刘芳"},
             {"permissionName", "审批出入库"}, {"dataScopeType", "SITE"}, {"endsAt", toStd(isoUtc(now.addDays(3)))},
             {"reason", "李娜休假期间代批领料"}},
        Json{{"id", 302}, {"status", "ACTIVE"}, {"grantorName", "陈建国"}, {"granteeName", "Kwesi Ofori"},
             {"permissionName", "执行维修"}, {"dataScopeType", "CUSTOM"}, {"endsAt", toStd(isoUtc(now.addDays(7)))},
             {"reason", "一号采坑抢修"}},
        Json{{"id", 303}, {"status", "PENDING"}, {"grantorName", "刘芳"}, {"granteeName", "周磊"},
             {"permissionName", "提交采购申请"}, {"dataScopeType", "DEPARTMENT"}, {"endsAt", toStd(isoUtc(now.addDays(30)))},
             {"reason", "年度检修备件采购"}},
        Json{{"id", 304}, {"status", "EXPIRED"}, {"grantorName", "维修工 张伟"}, {"granteeName", "Kofi Boateng"},
             {"permissionName", "接单"}, {"dataScopeType", "TEAM"}, {"endsAt", toStd(isoUtc(now.addDays(-2)))},
             {"reason", "倒班顶岗"}},
        Json{{"id", 305}, {"status", "REVOKED"}, {"grantorName", "系统管理员"}, {"granteeName", "Ama Owusu"},
             {"permissionName", "查看库存"}, {"dataScopeType", "COMPANY"}, {"endsAt", toStd(isoUtc(now.addDays(1)))},
             {"reason", "误授权，已撤销"}},
    });
}

} // namespace tavik::testing
