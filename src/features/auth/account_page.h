#pragma once

#include "features/auth/admin/admin_page_frame.h"
#include "core/api/records/managed_user.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tavik {

class ApiClient;
class SessionController;

// The account and security page: the signed-in user's profile, the entries the user's rights
// allow, the change of the own password and, for user managers, the accounts with their
// create, switch and reset actions. Every call is online only.
class AccountPage : public AdminPageFrame {
    Q_OBJECT
public:
    // One entry tile (object name "accountTile_<key>").
    struct Tile {
        QString key;
        QString title;
        QString subtitle;
    };
    static const QList<Tile> &tiles();

    AccountPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    // The keys of the tiles shown to the signed-in user, in order.
    QStringList visibleTileKeys() const;
    const std::optional<QList<ManagedUser>> &managedUsers() const { return m_users; }
    const std::optional<QString> &loadError() const { return m_error; }

    // Whether the menu entries of a managed user's card are enabled for the signed-in user.
    bool canResetPassword(const ManagedUser &user) const;
    bool canToggle(const ManagedUser &user) const;

    // The phone check of the create dialog (spaces and "-" removed, optional "+", 8 to 20 digits).
    static bool isValidPhone(const QString &phone);
    // Password lengths count UTF-16 units of the text as typed.
    static constexpr int MinPasswordLength = 10;

protected:
    void refresh() override;

private:
    bool isAdmin() const;
    bool canApproveRegistration() const;
    bool canApprovePermissionApplications() const;
    bool canManageAuthorization() const;
    bool has(const char *permission) const;

    QCoro::Task<> load();
    // Awaits `action`, then shows `success` (or the failure's text) and reloads when asked.
    QCoro::Task<> runOnline(std::function<QCoro::Task<>(ApiClient *)> action, QString success, bool reload);
    QCoro::Task<> openTile(QString key);
    QCoro::Task<> toggleUser(ManagedUser user);
    QCoro::Task<> resetPassword(ManagedUser user);
    QCoro::Task<> createUser();
    QCoro::Task<> changePassword();
    QWidget *makePage(const QString &key) const;

    void rebuild();
    QWidget *profileCard() const;
    QWidget *tileCard(const Tile &tile);
    QWidget *userCard(const ManagedUser &user);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    std::optional<QList<ManagedUser>> m_users;
    std::optional<QString> m_error;
};

} // namespace tavik
