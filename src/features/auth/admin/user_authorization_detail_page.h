#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tavik {
class ApiClient;
class SessionController;
} // namespace tavik

namespace tavik::detail {

// One user's profile, role assignments and personal overrides, with their grants and
// revocations. The signed-in user's own rights are changed here only by a super administrator.
class UserAuthorizationDetailPage : public AdminPageFrame {
    Q_OBJECT
public:
    UserAuthorizationDetailPage(ApiClient *api, qint64 userId, SessionController *session, QWidget *parent = nullptr);

    const std::optional<Json> &detail() const { return m_detail; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> run(QString path, Json body, QString success);
    QCoro::Task<> assignRole();
    QCoro::Task<> addOverride();
    bool canManageRoles() const;
    bool canManageOverrides() const;
    bool isSuperAdmin() const;
    bool isOwnAccount() const;
    QWidget *assignmentCard(const Json &entry, bool isRole);
    void rebuild();

    QPointer<ApiClient> m_api;
    qint64 m_userId;
    QPointer<SessionController> m_session;
    std::optional<Json> m_detail;
    QList<Json> m_roles;
    QList<Json> m_organizations;
    QList<Json> m_modules;
    std::optional<QString> m_error;
};

} // namespace tavik::detail
