/*
 * Shows the entry page of the administration area: overview counters and a card for each section
 * the session may see. The constructor builds the body once with a progress indicator and starts
 * load(), which stores either the overview or a failure text and rebuilds the body from them.
 * Tapping a card runs open(), which pushes the section's page and reads the overview again
 * afterwards. A section's key ties together its entry, symbol, page and object name.
 */
#include "features/auth/admin/authorization_admin_page.h"

#include "core/api/api_client.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "features/auth/admin/authorization_audit_page.h"
#include "features/auth/admin/module_admin_page.h"
#include "features/auth/admin/organization_admin_page.h"
#include "features/auth/admin/role_permission_admin_page.h"
#include "features/auth/admin/temporary_delegation_admin_page.h"
#include "features/auth/admin/user_authorization_admin_page.h"
#include "widgets/app_bar_title.h"
#include "widgets/session_names.h"
#include "widgets/desktop_detail_scope.h"
#include "l10n/ui/raw_text.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavik {

namespace {

// The key is both the field name in the overview reply and the end of the number label's object
// name.
struct Counter {
    const char *key;
    QString label;
};

// Built on the first call and shared from then on. The list order is the tile order in the grid.
const QList<Counter> &counters()
{
    static const QList<Counter> list{
        {"organizationCount", QStringLiteral("组织")},   {"activeUserCount", QStringLiteral("用户")},
        {"roleCount", QStringLiteral("角色")},           {"permissionCount", QStringLiteral("权限")},
        {"activeDelegationCount", QStringLiteral("临时授权")}, {"auditCount", QStringLiteral("审计记录")},
    };
    return list;
}

// Any key not listed gets the History symbol, which is how "audit" gets its own; a new section
// needs a line here to look different.
AdminSymbols::Shape entrySymbol(const QString &key)
{
    if (key == QLatin1String("users")) return AdminSymbols::Shape::People;
    if (key == QLatin1String("organization")) return AdminSymbols::Shape::Tree;
    if (key == QLatin1String("roles")) return AdminSymbols::Shape::Admin;
    if (key == QLatin1String("delegations")) return AdminSymbols::Shape::ClockSend;
    if (key == QLatin1String("modules")) return AdminSymbols::Shape::Module;
    return AdminSymbols::Shape::History;
}

} // namespace

// Each entry holds key, title, subtitle, permission and alternative permission, in card order. An
// empty alternative means that only the first permission opens the section to view. A new key also
// needs a branch in makePage(), or its card opens the audit page.
const QList<AuthorizationAdminPage::Entry> &AuthorizationAdminPage::entries()
{
    static const QList<Entry> list{
        {QStringLiteral("users"), QStringLiteral("用户授权"), QStringLiteral("多角色、组织归属、个人允许和明确限制权限"),
         QStringLiteral("system.user.manage"), QStringLiteral("system.permission.manage")},
        {QStringLiteral("organization"), QStringLiteral("组织架构"),
         QStringLiteral("公司、厂区、部门、车间、班组、选厂区域、矿山采坑和仓库"),
         QStringLiteral("system.organization.manage"), {}},
        {QStringLiteral("roles"), QStringLiteral("角色权限矩阵"), QStringLiteral("逐项配置模块、操作权限和默认数据范围"),
         QStringLiteral("system.role.manage"), QStringLiteral("system.permission.manage")},
        {QStringLiteral("delegations"), QStringLiteral("临时授权"), QStringLiteral("设置生效和到期时间，到期自动取消"),
         QStringLiteral("system.permission.manage"), {}},
        {QStringLiteral("modules"), QStringLiteral("模块管理"), QStringLiteral("查看模块与操作权限，控制模块是否启用"),
         QStringLiteral("system.module.manage"), {}},
        {QStringLiteral("audit"), QStringLiteral("操作日志"), QStringLiteral("查看权限、审批、工单和离线同步敏感操作"),
         QStringLiteral("system.audit.view"), {}},
    };
    return list;
}

AuthorizationAdminPage::AuthorizationAdminPage(ApiClient *api, SessionController *session, QWidget *parent)
    : AdminPageFrame(QStringLiteral("权限与组织架构后台"), QString(), parent), m_api(api), m_session(session)
{
    setObjectName(QStringLiteral("authorizationAdminPage"));
    if (session && session->user())
        setMixedAppBarSubtitle(appBar(), {sessionnames::role(*session), MixedText::ui(QStringLiteral(" · 仅显示已授权的管理项"))});
    else
        appBar()->setSubtitle(QStringLiteral(" · 仅显示已授权的管理项"));
    // Built before the read starts, so the page has a body with a progress indicator while the
    // reply is awaited.
    rebuild();
    startDetached(load());
}

// Clears nothing first: the present body stays on screen until load() has an outcome.
void AuthorizationAdminPage::refresh()
{
    startDetached(load());
}

// Without a session nothing is granted. An empty alternative is skipped rather than looked up as a
// permission.
bool AuthorizationAdminPage::canAny(const QString &permission, const QString &alternative) const
{
    if (!m_session) return false;
    return m_session->hasPermission(permission) || (!alternative.isEmpty() && m_session->hasPermission(alternative));
}

// The general view permission shows every section; otherwise each is tested on its own. A session
// holding only system.permission.manage gets "users", "roles" and "delegations", the first two
// through their alternative. This decides visibility only; makePage() passes on what may be
// managed.
QStringList AuthorizationAdminPage::visibleEntryKeys() const
{
    const bool viewAll = m_session && m_session->hasPermission(QStringLiteral("system.authorization.view"));
    QStringList keys;
    for (const Entry &entry : entries()) {
        if (viewAll || canAny(entry.permission, entry.alternative)) keys.append(entry.key);
    }
    return keys;
}

QCoro::Task<> AuthorizationAdminPage::load()
{
    // The page can be deleted while the read is under way, so the guard is tested after the await,
    // on success and on failure alike, before any member is touched.
    PageGuard<AuthorizationAdminPage> guard(this);
    try {
        // Thrown inside the try block so that a missing client ends up on the error card like a
        // failed read.
        if (!m_api) throw std::runtime_error("no backend client");
        Json reply = co_await m_api->getOnlineJson(admin::basePath() + QStringLiteral("/overview"));
        if (!guard) co_return;
        // A reply that is not an object counts as an empty one: the counters then show "0" and the
        // page leaves its loading state.
        m_overview = reply.is_object() ? reply : Json::object();
        m_error.reset();
    } catch (...) {
        if (!guard) co_return;
        // The earlier overview is kept, but rebuild() tests the error first, so the error card
        // takes the place of counters and sections until a read succeeds.
        m_error = failureText(std::current_exception());
    }
    rebuild();
}

// Creates the page without a parent. The organization, delegation and module pages receive their
// rights as booleans fixed at this moment, while the user and role pages receive the session
// itself. Any other key, "audit" included, gives the audit page.
QWidget *AuthorizationAdminPage::makePage(const QString &key) const
{
    SessionController *session = m_session;
    const auto has = [session](const char *permission) {
        return session && session->hasPermission(QString::fromLatin1(permission));
    };
    if (key == QLatin1String("users")) return new UserAuthorizationAdminPage(m_api, session);
    if (key == QLatin1String("organization")) {
        const bool superAdmin = session && session->user() && session->user()->superAdmin;
        return new OrganizationAdminPage(m_api, has("system.organization.manage"), superAdmin);
    }
    if (key == QLatin1String("roles")) return new RolePermissionAdminPage(m_api, session);
    if (key == QLatin1String("delegations"))
        return new TemporaryDelegationAdminPage(m_api, has("system.permission.manage"));
    if (key == QLatin1String("modules")) return new ModuleAdminPage(m_api, has("system.module.manage"));
    return new AuthorizationAuditPage(m_api);
}

// The key is taken by value because a coroutine keeps its own copy of such a parameter across
// suspension; a reference could outlive the caller's string.
QCoro::Task<> AuthorizationAdminPage::open(QString key)
{
    PageGuard<AuthorizationAdminPage> guard(this);
    co_await DesktopDetailScope::push(this, makePage(key));
    if (!guard) co_return;
    // The section may have changed what the overview counts, so it is read again.
    co_await load();
}

// Builds a complete new body from m_error and m_overview. An error wins over data, and the absence
// of both means still loading; the information card appears in all three cases.
void AuthorizationAdminPage::rebuild()
{
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);

    auto *info = admin::label(
        QStringLiteral("角色只是默认模板。最终权限由角色、模块、操作、数据范围、个人增减权限和临时授权共同决定。"), 13,
        500, 0xFF1B5E20);
    info->setWordWrap(true);
    auto *infoCard = new OpsCard(info);
    infoCard->setObjectName(QStringLiteral("hubInfo"));
    infoCard->setBackgroundColour(QColor(0xE8, 0xF5, 0xE9));
    infoCard->setBorderColour(QColor(0xA5, 0xD6, 0xA7));
    column->addWidget(infoCard);

    if (m_error) {
        column->addWidget(admin::errorCard(QStringLiteral("后台管理必须联网"), *m_error, [this] { refresh(); }));
    } else if (!m_overview) {
        column->addWidget(admin::progress());
    } else {
        auto *tiles = new QWidget;
        tiles->setObjectName(QStringLiteral("hubCounters"));
        auto *grid = new QGridLayout(tiles);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(10);
        int index = 0;
        for (const Counter &counter : counters()) {
            // A field absent from the reply shows as "0".
            const Json *value = jsonread::member(*m_overview, counter.key);
            auto *inner = new QWidget;
            auto *v = new QVBoxLayout(inner);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(2);
            auto *number = admin::raw(value ? jsonTextForm(*value) : QStringLiteral("0"), 22, 900, Theme::BrandBlue);
            number->setObjectName(QStringLiteral("hubCounter_") + QString::fromLatin1(counter.key));
            v->addWidget(number);
            v->addWidget(admin::label(counter.label, 12, 400, Theme::Muted));
            // Three tiles to a row: index 5, the last counter, lands in row 1, column 2, counted
            // from zero.
            grid->addWidget(new OpsCard(inner), index / 3, index % 3);
            ++index;
        }
        column->addWidget(tiles);
        column->addWidget(new OpsSectionHeader(QStringLiteral("后台管理"), QStringLiteral("权限修改立即提升版本，旧离线权限自动失效")));
        // Worked out once for the loop, which walks entries() to keep the cards in their fixed
        // order.
        const QStringList visible = visibleEntryKeys();
        for (const Entry &entry : entries()) {
            if (!visible.contains(entry.key)) continue;
            OpsCard *card = admin::linkCard(entrySymbol(entry.key), 26, entry.title, 800, entry.subtitle,
                                            QStringLiteral("hubEntry_") + entry.key);
            const QString key = entry.key;
            // The handler holds its own copy of the key, since it runs long after this loop. A
            // slot cannot await, so open() is started detached.
            connect(card, &OpsCard::tapped, this, [this, key] { startDetached(open(key)); });
            column->addWidget(card);
        }
    }
    column->addStretch(1);
    // Comes last because setBody() may measure the content to restore the scroll position; widgets
    // added later would be missing from that height.
    setBody(list);
}

} // namespace tavik
