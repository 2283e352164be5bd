#include "support/test_backend_auth.h"

#include "core/time/iso_time.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>

namespace tavik::testing {

namespace {

QString textMember(const Json &body, const char *key)
{
    if (!body.is_object()) return {};
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return {};
    return toQString(it->get<std::string>());
}

QString maskedEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0) return email;
    return email.left(1) + QStringLiteral("***") + email.mid(at);
}

Json parsedBody(const TestRequest &request)
{
    try {
        return request.json();
    } catch (const JsonParseError &) {
        return Json();
    }
}

} // namespace

TestBackendAuth::TestBackendAuth(TestBackend &backend)
    : m_backend(backend),
      m_tokenTag(QString::number(QRandomGenerator::system()->generate64(), 36))
{
    m_backend.route("POST", QStringLiteral("/api/v1/auth/login"), [this](const TestRequest &r) { return login(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/auth/device-code"),
                    [this](const TestRequest &r) { return deviceCode(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/auth/refresh"), [this](const TestRequest &r) { return refresh(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/auth/logout"), [this](const TestRequest &r) { return logout(r); });
    m_backend.route("POST", QStringLiteral("/api/v1/users/change-password"),
                    [this](const TestRequest &r) { return changePassword(r); });
    m_backend.route("GET", QStringLiteral("/api/v1/users/me/permissions"),
                    [this](const TestRequest &r) { return permissions(r); });
    // Stored answers of keyed writes are kept per account.
    m_backend.setSenderOf([this](const TestRequest &r) {
        const std::optional<qint64> id = authenticate(r);
        return id ? QString::number(*id) : QString();
    });
}

TestBackendAuth::~TestBackendAuth()
{
    if (m_backendAlive) m_backendAlive->setSenderOf({});
}

void TestBackendAuth::addAccount(const TestAccount &account)
{
    TestAccount a = account;
    a.ownPermissions = a.permissions;
    a.ownModules = a.modules;
    // An account set up with all the keys of its role holds that role, so that a change of the
    // role or its revocation reaches it.
    const TestRole *r = role(a.role);
    const auto holds = [&a](const QString &key) { return a.ownPermissions.contains(key); };
    if (r && !r->permissions.isEmpty() && !a.grantedRoles.contains(a.role) && std::all_of(r->permissions.begin(), r->permissions.end(), holds)) {
        a.grantedRoles.append(a.role);
        a.ownPermissions.removeIf([r](const QString &key) { return r->permissions.contains(key); });
    }
    refreshRights(a, false);
    m_accounts.append(a);
}

QHash<QString, TestRole> TestBackendAuth::sampleRoles()
{
    const auto keys = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *k : list) out << QString::fromLatin1(k);
        return out;
    };
    const QStringList common{QStringLiteral("HOME"), QStringLiteral("WORKFEED"), QStringLiteral("COMMUNICATION")};
    const auto modules = [&common](std::initializer_list<const char *> list) {
        QStringList out{common.first()};
        for (const char *m : list) out << QString::fromLatin1(m);
        return out + common.mid(1);
    };
    const QList<TestRole> list{
        // The rights of the sample accounts that hold a role, and for the roles no sample
        // account holds, what that role's screens ask for.
        {QStringLiteral("EMPLOYEE"), QStringLiteral("普通员工"), {}, modules({"EQUIPMENT"}), {QStringLiteral("SELF")}},
        {QStringLiteral("MAINTENANCE_WORKER"), QStringLiteral("维修工"),
         keys({"maintenance.order.view", "maintenance.order.create", "maintenance.order.claim", "maintenance.order.execute",
               "maintenance.social.post", "warehouse.order.request", "equipment.image.add", "equipment.manual.add",
               "maintenance.automation.view"}),
         modules({"EQUIPMENT", "MAINTENANCE"}), {QStringLiteral("TEAM")}},
        {QStringLiteral("WAREHOUSE_KEEPER"), QStringLiteral("仓库人员"),
         keys({"warehouse.order.view", "warehouse.order.create", "warehouse.order.execute", "material.master.request",
               "warehouse.order.approve", "warehouse.order.edit", "material.master.view", "warehouse.allowance.approve",
               "warehouse.supplier.approve", "procurement.request.create"}),
         modules({"WAREHOUSE", "MATERIAL", "PROCUREMENT"}), {QStringLiteral("SITE")}},
        {QStringLiteral("PURCHASER"), QStringLiteral("采购人员"),
         keys({"procurement.request.view", "procurement.request.create", "procurement.task.hall", "procurement.task.accept",
               "procurement.task.execute", "procurement.price.view", "material.master.view", "material.master.request"}),
         modules({"PROCUREMENT", "MATERIAL"}), {QStringLiteral("SITE")}},
        {QStringLiteral("LOGISTICS_WORKER"), QStringLiteral("物流员"),
         keys({"procurement.request.view", "logistics.task.view", "logistics.task.accept", "logistics.transport.edit",
               "logistics.transport.complete", "logistics.terminal.view",
               "logistics.terminal.execute"}),
         modules({"PROCUREMENT", "LOGISTICS"}), {QStringLiteral("SITE")}},
        {QStringLiteral("DATA_CLERK"), QStringLiteral("数据员"),
         keys({"plant.data.view", "plant.data.submit", "mine.data.view", "mine.data.submit", "report.center.view",
               "report.center.submit", "hr.self.view", "support.view", "communication.contact.view", "communication.chat.use"}),
         modules({"PLANT_DATA", "MINE_DATA", "REPORT", "FIELD_OPERATIONS"}), {QStringLiteral("SITE")}},
        {QStringLiteral("MANAGER"), QStringLiteral("管理人员"),
         keys({"workfeed.view", "workfeed.like", "workfeed.comment", "communication.contact.view", "communication.chat.use"}),
         modules({}), {QStringLiteral("COMPANY")}},
        {QStringLiteral("ADMIN"), QStringLiteral("管理员"),
         keys({"system.user.manage", "system.role.manage", "system.permission.manage"}), {QStringLiteral("HOME"), QStringLiteral("SYSTEM")},
         {QStringLiteral("COMPANY")}},
        // Roles of the authorization administration only.
        {QStringLiteral("SUPER_ADMIN"), QStringLiteral("超级管理员"),
         keys({"system.authorization.view", "system.user.manage", "system.organization.manage", "system.role.manage",
               "system.permission.manage", "system.module.manage", "system.audit.view"}),
         {QStringLiteral("HOME"), QStringLiteral("SYSTEM")}, {QStringLiteral("COMPANY")}},
        {QStringLiteral("SHIFT_LEAD"), QStringLiteral("班组长"),
         keys({"maintenance.order.view", "warehouse.order.create", "equipment.archive.view"}), modules({"EQUIPMENT"}),
         {QStringLiteral("TEAM")}},
        {QStringLiteral("AUDITOR"), QStringLiteral("内审员"), keys({"system.audit.view"}), {QStringLiteral("HOME"), QStringLiteral("SYSTEM")},
         {QStringLiteral("COMPANY")}},
        // Roles that self-registration offers (the registration options).
        {QStringLiteral("GENERAL_MANAGER"), QStringLiteral("总经理"),
         keys({"workfeed.view", "workfeed.like", "workfeed.comment", "communication.contact.view", "communication.chat.use",
               "report.center.view", "hr.team.view"}),
         modules({"REPORT", "FIELD_OPERATIONS"}), {QStringLiteral("COMPANY")}},
        {QStringLiteral("PLANT_DIRECTOR"), QStringLiteral("厂长"),
         keys({"workfeed.view", "communication.contact.view", "communication.chat.use", "report.center.view", "hr.team.view",
               "hr.request.approve", "maintenance.order.view", "warehouse.order.view"}),
         modules({"REPORT", "FIELD_OPERATIONS", "MAINTENANCE", "WAREHOUSE"}), {QStringLiteral("SITE")}},
        {QStringLiteral("DEPUTY_PLANT_DIRECTOR"), QStringLiteral("副厂长"),
         keys({"workfeed.view", "communication.contact.view", "communication.chat.use", "report.center.view", "hr.team.view",
               "maintenance.order.view", "warehouse.order.view"}),
         modules({"REPORT", "FIELD_OPERATIONS", "MAINTENANCE", "WAREHOUSE"}), {QStringLiteral("SITE")}},
        {QStringLiteral("TEAM_LEADER"), QStringLiteral("班组长"),
         keys({"hr.self.view", "hr.team.view", "maintenance.order.view", "warehouse.order.create", "equipment.archive.view",
               "communication.contact.view", "communication.chat.use"}),
         modules({"FIELD_OPERATIONS", "EQUIPMENT"}), {QStringLiteral("TEAM")}},
    };
    QHash<QString, TestRole> roles;
    for (const TestRole &r : list) roles.insert(r.code, r);
    return roles;
}

const TestRole *TestBackendAuth::role(const QString &code) const
{
    const auto it = m_roles.constFind(code);
    return it == m_roles.constEnd() ? nullptr : &*it;
}

void TestBackendAuth::setRolePermissions(const QString &code, const QStringList &keys)
{
    const auto it = m_roles.find(code);
    if (it == m_roles.end()) return;
    it->permissions = keys;
    for (TestAccount &a : m_accounts)
        if (a.grantedRoles.contains(code)) refreshRights(a);
}

TestAccount TestBackendAuth::accountForRole(const QString &roleCode) const
{
    const QString code = role(roleCode) ? roleCode : QStringLiteral("EMPLOYEE");
    const TestRole &r = *role(code);
    TestAccount a;
    a.role = code;
    a.grantedRoles = {code};
    a.roleNames = {r.name};
    a.modules = r.modules;
    a.dataScopes = r.dataScopes;
    return a;
}

QStringList TestBackendAuth::effectivePermissions(const TestAccount &account, const QHash<QString, TestRole> &roles)
{
    QStringList keys = account.ownPermissions;
    const auto add = [&keys](const QString &key) {
        if (!keys.contains(key)) keys.append(key);
    };
    for (const QString &code : account.grantedRoles)
        for (const QString &key : roles.value(code).permissions) add(key);
    for (const QString &key : account.allowed) add(key);
    keys.removeIf([&account](const QString &key) { return account.denied.contains(key); });
    return keys;
}

QStringList TestBackendAuth::effectivePermissions(qint64 accountId) const
{
    const TestAccount *a = accountById(accountId);
    return a ? effectivePermissions(*a, m_roles) : QStringList();
}

bool TestBackendAuth::accountHas(qint64 accountId, const QString &key) const
{
    const TestAccount *a = accountById(accountId);
    return a && (a->superAdmin || a->permissions.contains(key));
}

namespace {

// The data scopes from narrowest to widest; "CUSTOM" names chosen units and is reached by a
// company-wide scope or by itself.
int scopeRank(const QString &scope)
{
    static const QStringList order{QStringLiteral("SELF"), QStringLiteral("TEAM"), QStringLiteral("WORKSHOP"),
                                   QStringLiteral("DEPARTMENT"), QStringLiteral("SITE"), QStringLiteral("COMPANY")};
    return int(order.indexOf(scope));
}

} // namespace

bool TestBackendAuth::knownDataScope(const QString &scope)
{
    return scopeRank(scope) >= 0 || scope == QLatin1String("CUSTOM");
}

bool TestBackendAuth::scopeReaches(const QStringList &held, const QString &scope)
{
    for (const QString &h : held) {
        if (h == scope || h == QLatin1String("COMPANY")) return true;
        if (scopeRank(scope) >= 0 && scopeRank(h) >= scopeRank(scope)) return true;
    }
    return false;
}

QString TestBackendAuth::beyondActor(qint64 actorId, const QStringList &keys, const QStringList &scopes) const
{
    const TestAccount *a = accountById(actorId);
    if (a && a->superAdmin) return {};
    for (const QString &key : keys)
        if (!a || !a->permissions.contains(key)) return key;
    for (const QString &scope : scopes)
        if (!a || !scopeReaches(a->dataScopes, scope)) return scope;
    return {};
}

void TestBackendAuth::refreshRights(TestAccount &a, bool bump)
{
    a.permissions = effectivePermissions(a, m_roles);
    QStringList modules = a.ownModules;
    for (const QString &code : a.grantedRoles)
        for (const QString &m : m_roles.value(code).modules)
            if (!modules.contains(m)) modules.append(m);
    a.modules = modules;
    if (bump) ++a.permissionVersion;
}

void TestBackendAuth::grantRole(qint64 accountId, const QString &roleCode)
{
    TestAccount *a = accountById(accountId);
    if (!a || !role(roleCode)) return;
    if (!a->grantedRoles.contains(roleCode)) a->grantedRoles.append(roleCode);
    if (!a->roleNames.contains(role(roleCode)->name)) a->roleNames.append(role(roleCode)->name);
    refreshRights(*a);
}

void TestBackendAuth::revokeRole(qint64 accountId, const QString &roleCode)
{
    TestAccount *a = accountById(accountId);
    if (!a) return;
    a->grantedRoles.removeAll(roleCode);
    if (const TestRole *r = role(roleCode)) a->roleNames.removeAll(r->name);
    refreshRights(*a);
}

void TestBackendAuth::allowPermission(qint64 accountId, const QString &key)
{
    TestAccount *a = accountById(accountId);
    if (!a) return;
    if (!a->allowed.contains(key)) a->allowed.append(key);
    refreshRights(*a);
}

void TestBackendAuth::denyPermission(qint64 accountId, const QString &key)
{
    TestAccount *a = accountById(accountId);
    if (!a) return;
    if (!a->denied.contains(key)) a->denied.append(key);
    refreshRights(*a);
}

void TestBackendAuth::revokeOverride(qint64 accountId, const QString &key, bool deny)
{
    TestAccount *a = accountById(accountId);
    if (!a) return;
    (deny ? a->denied : a->allowed).removeAll(key);
    refreshRights(*a);
}

void TestBackendAuth::addSampleAccounts()
{
    TestAccount admin;
    admin.id = 1;
    admin.employeeNo = QStringLiteral("admin");
    admin.password = QStringLiteral("dev-password-1");
    admin.displayName = QStringLiteral("系统管理员");
    admin.role = QStringLiteral("ADMIN");
    admin.emailAddress = QStringLiteral("admin@dev.invalid");
    admin.superAdmin = true;
    admin.roleNames = {QStringLiteral("系统管理员")};
    admin.modules = {QStringLiteral("HOME"),       QStringLiteral("EQUIPMENT"),   QStringLiteral("MAINTENANCE"),
                     QStringLiteral("WAREHOUSE"),  QStringLiteral("PROCUREMENT"), QStringLiteral("MATERIAL"),
                     QStringLiteral("WORKFEED"),   QStringLiteral("COMMUNICATION"), QStringLiteral("APPROVAL"),
                     QStringLiteral("REPORT"),     QStringLiteral("SYSTEM")};
    admin.dataScopes = {QStringLiteral("COMPANY")};
    admin.dataAreas = {{1, QStringLiteral("一号选矿厂")}, {3, QStringLiteral("北山矿区")}};
    admin.phoneNumber = samplePhoneNumber(admin.id);
    addAccount(admin);

    TestAccount maintenance;
    maintenance.id = 2;
    maintenance.employeeNo = QStringLiteral("maint01");
    maintenance.password = QStringLiteral("dev-password-2");
    maintenance.displayName = QStringLiteral("维修工 张伟");
    maintenance.role = QStringLiteral("MAINTENANCE_WORKER");
    maintenance.emailAddress = QStringLiteral("maint01@dev.invalid");
    maintenance.roleNames = {QStringLiteral("维修工")};
    maintenance.modules = {QStringLiteral("HOME"), QStringLiteral("EQUIPMENT"), QStringLiteral("MAINTENANCE"),
                           QStringLiteral("WORKFEED"), QStringLiteral("COMMUNICATION")};
    maintenance.permissions = {QStringLiteral("maintenance.order.view"),  QStringLiteral("maintenance.order.create"),
                               QStringLiteral("maintenance.order.claim"), QStringLiteral("maintenance.order.execute"),
                               QStringLiteral("maintenance.social.post"), QStringLiteral("warehouse.order.request"),
                               QStringLiteral("equipment.image.add"),     QStringLiteral("equipment.manual.add"),
                               QStringLiteral("maintenance.automation.view")};
    maintenance.dataScopes = {QStringLiteral("TEAM")};
    maintenance.phoneNumber = samplePhoneNumber(maintenance.id);
    addAccount(maintenance);

    TestAccount keeper;
    keeper.id = 3;
    keeper.employeeNo = QStringLiteral("store01");
    keeper.password = QStringLiteral("dev-password-3");
    keeper.displayName = QStringLiteral("仓库管理员 李娜");
    keeper.role = QStringLiteral("WAREHOUSE_KEEPER");
    keeper.emailAddress = QStringLiteral("store01@dev.invalid");
    keeper.roleNames = {QStringLiteral("仓库人员")};
    keeper.modules = {QStringLiteral("HOME"), QStringLiteral("WAREHOUSE"), QStringLiteral("MATERIAL"),
                      QStringLiteral("PROCUREMENT"), QStringLiteral("WORKFEED"), QStringLiteral("COMMUNICATION")};
    keeper.permissions = {QStringLiteral("warehouse.order.view"),     QStringLiteral("warehouse.order.create"),
                          QStringLiteral("warehouse.order.execute"),  QStringLiteral("material.master.request"),
                          QStringLiteral("warehouse.order.approve"),
                          QStringLiteral("warehouse.order.edit"),    QStringLiteral("material.master.view"),
                          QStringLiteral("warehouse.allowance.approve"), QStringLiteral("warehouse.supplier.approve"),
                          // Files purchase requests for low stock (the warning centre and the
                          // warehouse's purchase-request tile).
                          QStringLiteral("procurement.request.create")};
    keeper.dataScopes = {QStringLiteral("SITE")};
    keeper.phoneNumber = samplePhoneNumber(keeper.id);
    addAccount(keeper);

    TestAccount newDevice;
    newDevice.id = 4;
    newDevice.employeeNo = QStringLiteral("verify01");
    newDevice.password = QStringLiteral("dev-password-4");
    newDevice.displayName = QStringLiteral("普通员工 王强");
    newDevice.role = QStringLiteral("EMPLOYEE");
    newDevice.emailAddress = QStringLiteral("verify01@dev.invalid");
    newDevice.roleNames = {QStringLiteral("普通员工")};
    newDevice.modules = {QStringLiteral("HOME"), QStringLiteral("EQUIPMENT"), QStringLiteral("WORKFEED"),
                         QStringLiteral("COMMUNICATION")};
    // Works in the equipment archive (module "EQUIPMENT"), which asks for no key.
    newDevice.permissions = {};
    newDevice.requiresEmailCode = true;
    newDevice.phoneNumber = samplePhoneNumber(newDevice.id);
    addAccount(newDevice);
}

QString TestBackendAuth::samplePhoneNumber(qint64 accountId)
{
    static const QHash<qint64, QString> numbers{
        {2, QStringLiteral("+233 24 100 0002")},
        {21, QStringLiteral("+233 24 555 0121")}, {22, QStringLiteral("+233 24 555 0122")},
        {23, QStringLiteral("+233 24 555 0123")}, {25, QStringLiteral("+233 24 555 0125")},
        {41, QStringLiteral("+233 24 100 0041")}, {42, QStringLiteral("+233 24 100 0042")},
        {43, QStringLiteral("+233 24 100 0043")}, {60, QStringLiteral("13800138060")},
        {71, QStringLiteral("+233 20 555 0171")}, {72, QStringLiteral("+233 20 555 0172")},
        {73, QStringLiteral("+233 24 555 0173")}, {74, QStringLiteral("+233 24 555 0174")},
        {75, QStringLiteral("+233 24 300 0075")}};
    return numbers.value(accountId);
}

std::optional<qint64> TestBackendAuth::authenticate(const TestRequest &request) const
{
    const QString token = request.bearerToken();
    if (token.isEmpty()) return std::nullopt;
    const auto it = m_accessTokens.find(token);
    if (it == m_accessTokens.end()) return std::nullopt;
    // Past the "accessExpiresAt" of its reply the token holds no more.
    if (tokenNow() >= it->expiresAt) return std::nullopt;
    return it->accountId;
}

QDateTime TestBackendAuth::tokenNow() const
{
    return QDateTime::currentDateTimeUtc().addSecs(m_clockSkew);
}

TestResponse TestBackendAuth::unauthorized()
{
    return TestResponse::error(401, QStringLiteral("登录已过期，请重新登录"), QStringLiteral("UNAUTHORIZED"));
}

QString TestBackendAuth::latestAccessToken(qint64 accountId) const
{
    return m_latestAccess.value(accountId);
}

QString TestBackendAuth::latestRefreshToken(qint64 accountId) const
{
    return m_latestRefresh.value(accountId);
}

void TestBackendAuth::expireAccessTokens()
{
    m_accessTokens.clear();
}

void TestBackendAuth::revokeRefreshTokens()
{
    m_refreshTokens.clear();
}

void TestBackendAuth::setCompanyName(qint64 accountId, const QString &name)
{
    if (TestAccount *a = accountById(accountId)) a->companyName = name;
}

void TestBackendAuth::setPermissionVersion(qint64 accountId, qint64 version)
{
    if (TestAccount *a = accountById(accountId)) a->permissionVersion = version;
}

void TestBackendAuth::setActive(qint64 accountId, bool active)
{
    TestAccount *a = accountById(accountId);
    if (!a) return;
    a->active = active;
    if (!active) endSessions(accountId);
}

void TestBackendAuth::setPassword(qint64 accountId, const QString &password)
{
    TestAccount *a = accountById(accountId);
    if (!a) return;
    a->password = password;
    endSessions(accountId);
}

void TestBackendAuth::grantPermissions(qint64 accountId, const QStringList &keys)
{
    TestAccount *a = accountById(accountId);
    if (!a) return;
    for (const QString &key : keys)
        if (!a->allowed.contains(key)) a->allowed.append(key);
    refreshRights(*a);
}

void TestBackendAuth::endSessions(qint64 accountId)
{
    m_accessTokens.removeIf([&](auto it) { return it.value().accountId == accountId; });
    m_refreshTokens.removeIf([&](auto it) { return it.value().accountId == accountId; });
}

Json TestBackendAuth::userJson(const TestAccount &a) const
{
    Json user = Json::object();
    user["id"] = a.id;
    user["siteId"] = a.siteId;
    user["employeeNo"] = toStd(a.employeeNo);
    user["displayName"] = toStd(a.displayName);
    user["role"] = toStd(a.role);
    user["phoneNumber"] = a.phoneNumber.isEmpty() ? Json() : Json(toStd(a.phoneNumber));
    user["emailAddress"] = a.emailAddress.isEmpty() ? Json() : Json(toStd(a.emailAddress));
    user["emailVerifiedAt"] = a.emailAddress.isEmpty() ? Json() : Json("2026-01-05T08:00:00.000Z");
    user["jobLevelCode"] = Json();
    user["primaryOrgUnitId"] = Json();
    user["workforceOrigin"] = "UNSPECIFIED";
    user["superAdmin"] = a.superAdmin;
    user["permissionVersion"] = a.permissionVersion;
    user["preferredLocale"] = "zh-CN";
    return user;
}

Json TestBackendAuth::snapshotJson(const TestAccount &a) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime expires = m_snapshotExpiresAt.value_or(now.addSecs(m_snapshotLifetime));
    Json s = Json::object();
    s["userId"] = m_snapshotUserOverride.value_or(a.id);
    s["companyName"] = toStd(a.companyName);
    s["permissionVersion"] = a.permissionVersion;
    s["issuedAt"] = toStd(formatIsoUtc(now));
    s["expiresAt"] = toStd(formatIsoUtc(expires));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(a.id) + '/' + QByteArray::number(a.permissionVersion));
    for (const QString &p : a.permissions) hash.addData(p.toUtf8() + ',');
    s["snapshotHash"] = hash.result().toHex().left(32).toStdString();
    s["superAdmin"] = a.superAdmin;
    Json roles = Json::array();
    for (const QString &r : a.roleNames) roles.push_back(Json{{"name", toStd(r)}});
    s["roles"] = roles;
    Json modules = Json::array();
    for (const QString &m : a.modules) modules.push_back(Json{{"code", toStd(m)}});
    s["modules"] = modules;
    Json permissions = Json::array();
    for (const QString &p : a.permissions) {
        Json scopes = Json::array();
        for (const QString &d : a.dataScopes) scopes.push_back(toStd(d));
        permissions.push_back(Json{{"code", toStd(p)}, {"dataScopes", scopes}, {"dataScopeTargetIds", Json::array()}});
    }
    s["permissions"] = permissions;
    Json areas = Json::array();
    if (a.dataAreas.isEmpty()) areas.push_back(Json{{"siteId", a.siteId}, {"siteName", toStd(a.siteName)}});
    for (const auto &[siteId, siteName] : a.dataAreas) areas.push_back(Json{{"siteId", siteId}, {"siteName", toStd(siteName)}});
    s["dataAreas"] = areas;
    return s;
}

TestAccount *TestBackendAuth::accountByNo(const QString &employeeNo)
{
    for (TestAccount &a : m_accounts)
        if (a.employeeNo == employeeNo) return &a;
    return nullptr;
}

TestAccount *TestBackendAuth::accountById(qint64 id)
{
    for (TestAccount &a : m_accounts)
        if (a.id == id) return &a;
    return nullptr;
}

const TestAccount *TestBackendAuth::accountById(qint64 id) const
{
    for (const TestAccount &a : m_accounts)
        if (a.id == id) return &a;
    return nullptr;
}

Json TestBackendAuth::issueSession(const TestAccount &account, const QString &deviceId)
{
    ++m_tokenSerial;
    const QString access = QStringLiteral("access-%1-%2-%3").arg(m_tokenTag).arg(account.id).arg(m_tokenSerial);
    const QString refresh = QStringLiteral("refresh-%1-%2-%3").arg(m_tokenTag).arg(account.id).arg(m_tokenSerial);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime accessExpires = tokenNow().addSecs(m_accessLifetime);
    m_accessTokens.insert(access, AccessGrant{account.id, accessExpires});
    m_refreshTokens.insert(refresh, RefreshGrant{account.id, deviceId, access});
    m_latestAccess.insert(account.id, access);
    m_latestRefresh.insert(account.id, refresh);
    Json session = Json::object();
    session["user"] = userJson(account);
    session["accessToken"] = toStd(access);
    session["refreshToken"] = toStd(refresh);
    session["accessExpiresAt"] = toStd(formatIsoUtc(accessExpires.addSecs(-m_clockSkew)));
    session["refreshExpiresAt"] = toStd(formatIsoUtc(now.addDays(30)));
    return session;
}

TestResponse TestBackendAuth::login(const TestRequest &request)
{
    const Json body = parsedBody(request);
    const QString employeeNo = textMember(body, "employeeNo");
    const QString password = textMember(body, "password");
    const QString deviceId = textMember(body, "deviceId");
    if (employeeNo.isEmpty() || password.isEmpty())
        return TestResponse::error(400, QStringLiteral("请输入工号和密码"), QStringLiteral("VALIDATION_FAILED"));
    TestAccount *account = accountByNo(employeeNo);
    if (!account || account->password != password)
        return TestResponse::error(401, QStringLiteral("工号或密码错误"), QStringLiteral("BAD_CREDENTIALS"));
    if (!account->active)
        return TestResponse::error(403, QStringLiteral("账号已停用，请联系管理员"), QStringLiteral("ACCOUNT_DISABLED"));
    const QString deviceKey = QStringLiteral("%1/%2").arg(account->id).arg(deviceId);
    if (account->requiresEmailCode && !m_trustedDevices.contains(deviceKey)) {
        if (!body.contains("emailCode"))
            return TestResponse::error(403, QStringLiteral("新设备登录需要邮箱验证码"),
                                       QStringLiteral("EMAIL_VERIFICATION_REQUIRED"));
        if (textMember(body, "emailCode") != m_emailCode)
            return TestResponse::error(400, QStringLiteral("邮箱验证码错误"), QStringLiteral("EMAIL_CODE_INVALID"));
        m_trustedDevices.insert(deviceKey);
    }
    return TestResponse::json(200, issueSession(*account, deviceId));
}

TestResponse TestBackendAuth::deviceCode(const TestRequest &request)
{
    const Json body = parsedBody(request);
    TestAccount *account = accountByNo(textMember(body, "employeeNo"));
    if (!account || account->password != textMember(body, "password"))
        return TestResponse::error(401, QStringLiteral("工号或密码错误"), QStringLiteral("BAD_CREDENTIALS"));
    if (account->emailAddress.isEmpty())
        return TestResponse::error(400, QStringLiteral("账号未绑定邮箱，请联系管理员"), QStringLiteral("EMAIL_MISSING"));
    Json reply = Json::object();
    reply["sent"] = true;
    reply["destination"] = toStd(maskedEmail(account->emailAddress));
    reply["expiresInSeconds"] = 600;
    reply["message"] = toStd(QStringLiteral("验证码已发送至 %1").arg(maskedEmail(account->emailAddress)));
    reply["debugCode"] = toStd(m_emailCode);
    return TestResponse::json(200, reply);
}

TestResponse TestBackendAuth::refresh(const TestRequest &request)
{
    ++m_refreshCalls;
    const Json body = parsedBody(request);
    const QString token = textMember(body, "refreshToken");
    const auto it = m_refreshTokens.find(token);
    if (token.isEmpty() || it == m_refreshTokens.end())
        return TestResponse::error(401, QStringLiteral("登录状态已失效，请重新登录"),
                                   QStringLiteral("REFRESH_TOKEN_INVALID"));
    const RefreshGrant grant = *it;
    m_refreshTokens.erase(it); // rotation: a refresh token works once
    const TestAccount *account = accountById(grant.accountId);
    if (!account || !account->active)
        return TestResponse::error(401, QStringLiteral("登录状态已失效，请重新登录"), QStringLiteral("REFRESH_TOKEN_INVALID"));
    const QString deviceId = textMember(body, "deviceId");
    return TestResponse::json(200, issueSession(*account, deviceId.isEmpty() ? grant.deviceId : deviceId));
}

TestResponse TestBackendAuth::logout(const TestRequest &request)
{
    // Both tokens of the session end: the bearer token and the access token issued with the
    // refresh token.
    const Json body = parsedBody(request);
    const auto grant = m_refreshTokens.constFind(textMember(body, "refreshToken"));
    if (grant != m_refreshTokens.cend()) {
        m_accessTokens.remove(grant->accessToken);
        m_refreshTokens.erase(grant);
    }
    if (const QString bearer = request.bearerToken(); !bearer.isEmpty()) m_accessTokens.remove(bearer);
    return TestResponse::json(200, Json{{"success", true}});
}

TestResponse TestBackendAuth::changePassword(const TestRequest &request)
{
    const std::optional<qint64> userId = authenticate(request);
    if (!userId) return unauthorized();
    TestAccount *account = accountById(*userId);
    if (!account) return unauthorized();
    const Json body = parsedBody(request);
    if (textMember(body, "currentPassword") != account->password)
        return TestResponse::error(400, QStringLiteral("当前密码不正确"), QStringLiteral("PASSWORD_MISMATCH"));
    const QString newPassword = textMember(body, "newPassword");
    if (newPassword.size() < 8)
        return TestResponse::error(400, QStringLiteral("新密码至少需要 8 位"), QStringLiteral("PASSWORD_TOO_SHORT"));
    account->password = newPassword;
    endSessions(account->id); // every session of the account ends
    return TestResponse::json(200, Json{{"success", true}});
}

TestResponse TestBackendAuth::permissions(const TestRequest &request) const
{
    const std::optional<qint64> userId = authenticate(request);
    if (!userId) return unauthorized();
    const TestAccount *account = accountById(*userId);
    if (!account) return unauthorized();
    return TestResponse::json(200, snapshotJson(*account));
}

} // namespace tavik::testing
