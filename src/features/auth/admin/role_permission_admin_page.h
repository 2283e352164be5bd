#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik {

class ApiClient;
class SessionController;

// The roles, each a template of permissions with data scopes; a role opens its editor.
class RolePermissionAdminPage : public AdminPageFrame {
    Q_OBJECT
public:
    RolePermissionAdminPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    // Label of a role type ("角色" when absent, the code itself when unknown).
    static QString roleTypeLabel(const QString &type);
    // Why the signed-in user may not change this role, or none: only a super administrator
    // changes the super administrator's role or a role that the user holds, whether named in the
    // permission snapshot, as the built-in role or through an active assignment of the user's own.
    // `assignedRoles` are the role names of those assignments; none when they could not be read,
    // which locks every role.
    static std::optional<QString> editLock(const SessionController *session, const Json &role,
                                           const std::optional<QStringList> &assignedRoles);
    // The role names of the active role assignments in a user's grants.
    static QStringList activeAssignmentNames(const Json &userDetail);
    const std::optional<QList<Json>> &roles() const { return m_roles; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> open(Json role);
    // The role names of the signed-in user's active assignments, read online; none on failure.
    QCoro::Task<std::optional<QStringList>> ownAssignments();
    QWidget *roleCard(const Json &role);
    void rebuild();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<QList<Json>> m_roles;
    QList<Json> m_modules;
    QList<Json> m_organizations;
    std::optional<QString> m_error;
    bool m_opening = false;
};

} // namespace tavik
