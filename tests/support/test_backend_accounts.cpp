#include "support/test_backend_accounts.h"

#include "core/json/json.h"

namespace tavik::testing {

namespace {

Json parsedBody(const TestRequest &request)
{
    try {
        return request.json();
    } catch (const JsonParseError &) {
        return Json();
    }
}

QString textOf(const Json &body, const char *key)
{
    if (!body.is_object()) return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

const QString kUsers = QStringLiteral("/api/v1/admin/users");

} // namespace

TestBackendAccounts::TestBackendAccounts(TestBackend &backend, TestBackendAuth &auth) : m_backend(backend), m_auth(auth)
{
    m_backend.routePrefix("*", kUsers, [this](const TestRequest &r) { return handleUsers(r); });
}

Json TestBackendAccounts::user(qint64 id, const QString &employeeNo, const QString &name, const QString &role,
                               const QString &origin, bool active, bool superAdmin)
{
    Json u = Json::object();
    u["id"] = id;
    u["employeeNo"] = toStd(employeeNo);
    u["emailAddress"] = toStd(employeeNo.toLower() + QStringLiteral("@tavik.invalid"));
    u["displayName"] = toStd(name);
    u["phoneNumber"] = "+233 24-555-" + std::to_string(1000 + id % 9000);
    u["role"] = toStd(role);
    u["workforceOrigin"] = toStd(origin);
    u["active"] = active;
    u["superAdmin"] = superAdmin;
    return u;
}

void TestBackendAccounts::addSampleData()
{
    for (const TestAccount &a : m_auth.accounts()) {
        Json u = user(a.id, a.employeeNo, a.displayName, a.role, QStringLiteral("CHINESE"), true, a.superAdmin);
        if (!a.emailAddress.isEmpty()) u["emailAddress"] = toStd(a.emailAddress);
        if (!a.phoneNumber.isEmpty()) u["phoneNumber"] = toStd(a.phoneNumber);
        users.push_back(u);
    }
    users.push_back(user(4101, QStringLiteral("T4101"), QStringLiteral("王建国"), QStringLiteral("MANAGER"), QStringLiteral("CHINESE")));
    users.push_back(user(4102, QStringLiteral("T4102"), QStringLiteral("Kwame Mensah"), QStringLiteral("MAINTENANCE_WORKER"),
                         QStringLiteral("LOCAL")));
    users.push_back(user(4103, QStringLiteral("T4103"), QStringLiteral("Ama Owusu"), QStringLiteral("WAREHOUSE_KEEPER"),
                         QStringLiteral("LOCAL")));
    users.push_back(user(4104, QStringLiteral("T4104"), QStringLiteral("刘洋"), QStringLiteral("PURCHASER"), QStringLiteral("CHINESE")));
    users.push_back(user(4105, QStringLiteral("T4105"), QStringLiteral("Kofi Boateng"), QStringLiteral("LOGISTICS_WORKER"),
                         QStringLiteral("LOCAL")));
    users.push_back(user(4106, QStringLiteral("T4106"), QStringLiteral("陈静"), QStringLiteral("DATA_CLERK"), QStringLiteral("CHINESE")));
    Json noContact = user(4107, QStringLiteral("T4107"), QStringLiteral("Yaw Asante"), QStringLiteral("EMPLOYEE"), QStringLiteral("LOCAL"));
    noContact.erase("emailAddress");
    noContact.erase("phoneNumber");
    noContact.erase("workforceOrigin");
    users.push_back(noContact);
    users.push_back(user(4108, QStringLiteral("T4108"), QStringLiteral("赵磊"), QStringLiteral("EMPLOYEE"), QStringLiteral("CHINESE"), false));
    users.push_back(user(4109, QStringLiteral("T4109"), QStringLiteral("孙海"), QStringLiteral("ADMIN"), QStringLiteral("CHINESE"), true, true));
    users.push_back(user(4110, QStringLiteral("T4110"), QStringLiteral("Efua Darko"), QStringLiteral("SHIFT_LEAD"), QStringLiteral("LOCAL")));
}

const TestAccount *TestBackendAccounts::account(qint64 id) const
{
    for (const TestAccount &a : m_auth.accounts()) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

bool TestBackendAccounts::canManage(qint64 callerId) const
{
    const TestAccount *a = account(callerId);
    return a && (a->superAdmin || a->permissions.contains(QStringLiteral("system.user.manage")));
}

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
        for (const Json &u : users) {
            if (u["employeeNo"] == toStd(employeeNo)) return TestResponse::error(409, QStringLiteral("工号已存在"), QStringLiteral("DUPLICATE"));
        }
        Json u = user(m_nextId++, employeeNo, textOf(body, "displayName"), textOf(body, "role"), textOf(body, "workforceOrigin"));
        u["emailAddress"] = toStd(textOf(body, "emailAddress"));
        u["phoneNumber"] = toStd(textOf(body, "phoneNumber"));
        users.push_back(u);
        return TestResponse::json(200, u);
    }
    const QStringList parts = rest.mid(1).split(QLatin1Char('/'));
    if (request.method != "POST" || parts.size() != 2) return TestResponse::error(404, QStringLiteral("not found"));
    bool ok = false;
    const qint64 id = parts[0].toLongLong(&ok);
    Json *target = nullptr;
    for (Json &u : users) {
        if (ok && u["id"] == id) target = &u;
    }
    if (!target) return TestResponse::error(404, QStringLiteral("账号不存在"), QStringLiteral("NOT_FOUND"));
    const TestAccount *me = account(*caller);
    const bool targetSuper = target->value("superAdmin", false);
    if (targetSuper && !(me && me->superAdmin))
        return TestResponse::error(403, QStringLiteral("只有超级管理员可以修改超级管理员账号"), QStringLiteral("FORBIDDEN"));
    if (parts[1] == QLatin1String("active")) {
        if (id == *caller) return TestResponse::error(400, QStringLiteral("不能停用自己的账号"), QStringLiteral("SELF"));
        const auto it = body.is_object() ? body.find("active") : body.end();
        if (it == body.end() || !it->is_boolean()) return TestResponse::error(400, QStringLiteral("active 必填"));
        (*target)["active"] = it->get<bool>();
        return TestResponse::json(200, *target);
    }
    if (parts[1] == QLatin1String("reset-password")) {
        if (textOf(body, "newPassword").size() < 10)
            return TestResponse::error(400, QStringLiteral("新密码至少需要 10 位"), QStringLiteral("PASSWORD_TOO_SHORT"));
        return TestResponse::json(200, Json{{"success", true}});
    }
    return TestResponse::error(404, QStringLiteral("not found"));
}

} // namespace tavik::testing
