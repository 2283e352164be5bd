/*
 * Lists the roles and settles, on each tap, whether the editor for a role opens writable or
 * read-only. The constructor draws the page without data and starts load, which fills the role,
 * module and organisation lists and redraws; refresh repeats that. A tap runs open, which asks
 * editLock for a reason to refuse changes, if need be a second time with the user's own
 * assignments, then pushes the editor and afterwards loads again. After a co_await, members may be
 * used only once the page guard has been checked.
 */
#include "features/auth/admin/role_permission_admin_page.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "features/auth/admin/role_permission_editor_page.h"
#include "widgets/page_kit.h"
#include "l10n/translation_runtime.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace tavik {

RolePermissionAdminPage::RolePermissionAdminPage(ApiClient *api, SessionController *session, QWidget *parent)
    : AdminPageFrame(QStringLiteral("角色权限矩阵"), QStringLiteral("角色是默认模板，可再对单个账号增加或限制"), parent),
      m_api(api), m_session(session)
{
    setObjectName(QStringLiteral("rolePermissionAdminPage"));
    rebuild();
    startDetached(load());
}

QString RolePermissionAdminPage::roleTypeLabel(const QString &type)
{
    if (type.isEmpty()) return QStringLiteral("角色");
    if (type == QLatin1String("SYSTEM")) return QStringLiteral("系统角色");
    if (type == QLatin1String("POSITION")) return QStringLiteral("岗位角色");
    if (type == QLatin1String("BUSINESS")) return QStringLiteral("业务角色");
    return type;
}

// Returns at the first rule that decides, so the order matters: a super administrator leaves
// before any role is compared, and a missing assignment list is looked at last, so a role already
// known to be held is reported as held. For a role that matches nothing, assignedRoles of none
// gives the "try later" text, while an empty list gives no lock.
std::optional<QString> RolePermissionAdminPage::editLock(const SessionController *session, const Json &role,
                                                         const std::optional<QStringList> &assignedRoles)
{
    if (!session || !session->user()) return QStringLiteral("登录状态已失效，请重新登录");
    if (session->user()->superAdmin) return std::nullopt;
    const QString code = admin::text(role, "code");
    if (code == QLatin1String("SUPER_ADMIN")) return QStringLiteral("超级管理员角色只能由超级管理员修改");
    // Held: named in the permission snapshot, the user's built-in role, or assigned to the user.
    const QString name = admin::text(role, "name").trimmed();
    // The isEmpty tests keep a role without a code or name from matching an equally empty value on
    // the user's side. Names are compared trimmed, so " X " in the snapshot matches "X"; codes
    // must match exactly.
    bool held = !code.isEmpty() && code == appRoleCode(session->role());
    if (const auto &snapshot = session->permissionSnapshot()) {
        for (const QString &r : snapshot->roles) held = held || (!name.isEmpty() && r.trimmed() == name) || (!code.isEmpty() && r == code);
    }
    if (assignedRoles) {
        for (const QString &r : *assignedRoles) held = held || (!name.isEmpty() && r.trimmed() == name);
    }
    if (held) return QStringLiteral("这是你本人持有的角色，只有超级管理员可以修改它的权限");
    if (!assignedRoles) return QStringLiteral("暂时无法确认你本人持有的角色，请稍后再试");
    return std::nullopt;
}

// Inactive assignments are left out, so they do not lock a role in editLock.
QStringList RolePermissionAdminPage::activeAssignmentNames(const Json &userDetail)
{
    QStringList names;
    if (!userDetail.is_object()) return names;
    const auto roles = userDetail.find("roles");
    if (roles == userDetail.end()) return names;
    for (const Json &assignment : admin::maps(*roles)) {
        if (admin::isTrue(assignment, "active")) names.append(admin::text(assignment, "roleName"));
    }
    return names;
}

void RolePermissionAdminPage::refresh()
{
    startDetached(load());
}

// Replaces the lists only when all replies are in; after a failed read the old ones stay, but
// m_error makes rebuild show the failure instead.
QCoro::Task<> RolePermissionAdminPage::load()
{
    PageGuard<RolePermissionAdminPage> guard(this);
    try {
        if (!m_api) throw std::runtime_error("no backend client");
        const QString base = admin::basePath();
        // The three reads run together; the first failure fails the load.
        const QStringList paths{base + QStringLiteral("/roles"),
                                base + QStringLiteral("/modules"),
                                base + QStringLiteral("/organizations")};
        // Replies are taken by position (0 roles, 1 modules, 2 organisations), so the order of the
        // paths and the reads below must change together.
        const QList<Json> replies = co_await admin::getAllOnline(m_api, paths);
        if (!guard) co_return;
        m_roles = admin::maps(replies[0]);
        m_modules = admin::maps(replies[1]);
        m_organizations = admin::maps(replies[2]);
        m_error.reset();
    } catch (...) {
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    rebuild();
}

// Needs no page guard, because after the await it calls only a static function and touches no
// member. Exceptions end here as none, so open always gets to run its next line.
QCoro::Task<std::optional<QStringList>> RolePermissionAdminPage::ownAssignments()
{
    try {
        if (!m_api || !m_session || !m_session->user()) co_return std::nullopt;
        const QString path = admin::basePath() + QStringLiteral("/users/") + apipath::segment(m_session->user()->id);
        const Json detail = co_await m_api->getOnlineJson(path);
        co_return activeAssignmentNames(detail);
    } catch (...) {
        // Unread assignments lock the role (editLock); the backend refuses a self-grant as well.
        co_return std::nullopt;
    }
}

// Takes the role by value, because the coroutine can outlive the card and the list it came from.
// Without the manage permission the lock checks are skipped and the editor is read-only with no
// lock text.
QCoro::Task<> RolePermissionAdminPage::open(Json role)
{
    PageGuard<RolePermissionAdminPage> guard(this);
    if (m_opening || !Navigator::of(this)) co_return;
    const bool manage = m_session && m_session->hasPermission(QStringLiteral("system.permission.manage"));
    std::optional<QString> lock;
    if (manage) {
        // The user's own assignments are read at each opening, so a role assigned a moment ago
        // is locked too.
        std::optional<QStringList> assigned = QStringList();
        // This first pass gets an empty list, not none, so only rules that need no request can
        // lock, and the read is spared if one does. No lock also proves that session and user
        // exist, which the next line relies on.
        lock = editLock(m_session, role, assigned);
        if (!lock && !m_session->user()->superAdmin) {
            // Makes further taps return at the top while the read is pending.
            m_opening = true;
            assigned = co_await ownAssignments();
            if (!guard) co_return;
            m_opening = false;
            lock = editLock(m_session, role, assigned);
        }
    }
    // Looked up again, since the page may have left its navigator during the await.
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->push(
        new detail::RolePermissionEditorPage(m_api, role, m_modules, m_organizations, manage && !lock, lock));
    if (!guard) co_return;
    co_await load();
}

QWidget *RolePermissionAdminPage::roleCard(const Json &role)
{
    const QString code = admin::text(role, "code");
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(AdminSymbols::pixmap(code == QLatin1String("SUPER_ADMIN") ? AdminSymbols::Shape::Admin
                                                                             : AdminSymbols::Shape::Badge,
                                         26, QColor(Theme::BrandBlue)));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(admin::raw(admin::text(role, "name"), 15, 800));
    if (admin::isTrue(role, "builtIn")) titleRow->addWidget(new StatusPill(QStringLiteral("系统内置"), QColor(Theme::BrandBlue)));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto *subtitle = pagekit::mixed({MixedText::ui(roleTypeLabel(admin::text(role, "type"))), MixedText::raw(QStringLiteral(" · ")),
                                     MixedText::raw(admin::text(role, "permissionCount")), MixedText::ui(QStringLiteral(" 项权限 · ")),
                                     MixedText::count(admin::integer(role, "userCount").value_or(0), QStringLiteral(" 人"))},
                                    12, 400, Theme::Muted);
    subtitle->setObjectName(QStringLiteral("roleLine_") + code);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto *arrow = new QLabel;
    arrow->setPixmap(AdminSymbols::pixmap(AdminSymbols::Shape::Forward, 18, QColor(Theme::Muted)));
    row->addWidget(arrow);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("role_") + code);
    card->setTappable(true);
    // The role is captured by value, because the reference points into m_roles, which a later load
    // replaces.
    connect(card, &OpsCard::tapped, this, [this, role] { startDetached(open(role)); });
    return card;
}

// An error is tested first, so it hides roles from an earlier load. An empty role list still
// counts as loaded and gives a page without cards.
void RolePermissionAdminPage::rebuild()
{
    QWidget *body = nullptr;
    if (m_error || !m_roles) {
        body = admin::loadingList({}, m_error, m_roles, [this] { refresh(); });
    } else {
        QVBoxLayout *column = nullptr;
        body = admin::scrollingList(&column);
        for (const Json &role : *m_roles) column->addWidget(roleCard(role));
        column->addStretch(1);
    }
    setBody(body);
}

} // namespace tavik
