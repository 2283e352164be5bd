#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik {

class ApiClient;
class OpsSearchBox;
class SessionController;

// All users with a search; a user opens the detail with roles and personal overrides.
class UserAuthorizationAdminPage : public AdminPageFrame {
    Q_OBJECT
public:
    UserAuthorizationAdminPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    // Whether a user matches the search text (case-insensitive, over name, number, mail, phone).
    static bool matches(const Json &user, const QString &search);
    const std::optional<QList<Json>> &users() const { return m_users; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> open(qint64 userId);
    QWidget *userCard(const Json &user);
    void rebuild();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    OpsSearchBox *m_searchBox;
    std::optional<QList<Json>> m_users;
    std::optional<QString> m_error;
    QString m_search;
};

} // namespace tavik
