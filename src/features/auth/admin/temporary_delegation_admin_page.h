#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace tavik {

class ApiClient;

// Temporary delegations: one permission of one user lent to another for a number of days.
// Holders of "system.permission.manage" create and revoke them.
class TemporaryDelegationAdminPage : public AdminPageFrame {
    Q_OBJECT
public:
    TemporaryDelegationAdminPage(ApiClient *api, bool canManage, QWidget *parent = nullptr);

    bool canManage() const { return m_canManage; }
    static QString statusLabel(const Json &delegation);
    // The grantable permissions: active ones of every module but "SYSTEM", in order.
    static QList<Json> grantablePermissions(const QList<Json> &modules);

    const std::optional<QList<Json>> &delegations() const { return m_delegations; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> create();
    QCoro::Task<> run(QString path, Json body, QString success);
    QWidget *delegationCard(const Json &delegation);
    void rebuild();

    QPointer<ApiClient> m_api;
    bool m_canManage;
    QPushButton *m_add;
    std::optional<QList<Json>> m_delegations;
    QList<Json> m_users;
    QList<Json> m_permissions;
    QList<Json> m_organizations;
    std::optional<QString> m_error;
};

} // namespace tavik
