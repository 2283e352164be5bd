#pragma once

#include "core/async/async.h"
#include "core/json/json.h"
#include "core/session/app_role.h"
#include "core/session/session_data_area.h"
#include "core/session/session_permission_snapshot.h"
#include "core/session/session_state_error.h"
#include "core/session/session_user.h"
#include "core/storage/secure_storage.h"
#include "core/time/clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tavik {

// Who is signed in on this machine: the user, the tokens, the permission snapshot, the
// pinned equipment and the procurement draft count. Restores itself from secure storage
// when created and answers the permission questions of the screens.
class SessionController : public QObject {
    Q_OBJECT
public:
    explicit SessionController(std::shared_ptr<SecureStorage> storage,
                               std::shared_ptr<Clock> clock = Clock::system(), QObject *parent = nullptr);
    ~SessionController() override;

    static QString sessionStorageKey();                   // "tavik.auth.session.v1"
    static QString pinnedEquipmentKey(qint64 userId);     // "tavik.equipment.pinned.v1.user." + id

    // Completes once the stored session has been read; any number of callers may await it.
    QCoro::Task<> ready();
    bool isRestoring() const { return m_isRestoring; }

    const std::optional<SessionUser> &user() const { return m_user; }
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    const std::optional<QDateTime> &accessExpiresAt() const { return m_accessExpiresAt; }
    const std::optional<QDateTime> &refreshExpiresAt() const { return m_refreshExpiresAt; }
    const std::optional<SessionPermissionSnapshot> &permissionSnapshot() const { return m_permissionSnapshot; }
    const QSet<qint64> &pinnedEquipmentIds() const { return m_pinnedEquipmentIds; }
    int draftItemCount() const { return m_draftItemCount; }

    // A user and a refresh token are held.
    bool isSignedIn() const;

    // Takes a sign-in or renewal reply ("user", "accessToken", "refreshToken",
    // "accessExpiresAt", "refreshExpiresAt"); keeps the snapshot only for the same user.
    // A malformed reply throws JsonParseError and changes nothing. Storage failures reach
    // the caller after the in-memory change.
    QCoro::Task<> establishFromJson(Json reply);
    // Holds a new snapshot of the signed-in user; another user's throws SessionStateError.
    QCoro::Task<> updatePermissionSnapshot(Json json);
    // Signs out: forgets everything and deletes the stored session (pins stay stored).
    QCoro::Task<> clear();
    // Pins or unpins an equipment id for the signed-in user; nothing without a user.
    QCoro::Task<> togglePinnedEquipment(qint64 equipmentId);

    // Procurement draft badge.
    void setProcurementCartCount(int count);
    void addProcurementItem();

    bool hasPermission(const QString &code) const;
    bool hasModule(const QString &code) const;
    bool canAccessOwnedRecord(const QString &code, qint64 ownerId) const;
    QList<SessionDataArea> dataAreas() const;
    QString effectiveRoleLabel() const; // empty without a user
    QString companyName() const;
    // True when the text is a name the backend sent (the snapshot's role names, the company's
    // name), shown as sent; false for the client's own words ("超级管理员", a built-in role's
    // label, "企业"), which are translated.
    bool effectiveRoleLabelIsName() const;
    bool companyNameIsName() const;
    bool hasValidPermissionSnapshot() const;
    qint64 userId() const;  // 0 without a user
    AppRole role() const;   // `employee` without a user
    bool isEquipmentPinned(qint64 equipmentId) const { return m_pinnedEquipmentIds.contains(equipmentId); }

    bool canManageEquipment() const { return hasPermission(QStringLiteral("equipment.archive.edit")); }
    bool canManageEquipmentMasterData() const { return hasPermission(QStringLiteral("equipment.master.manage")); }
    bool canAddEquipmentAliases() const { return hasPermission(QStringLiteral("equipment.alias.add")); }
    bool canAddEquipmentImages() const { return hasPermission(QStringLiteral("equipment.image.add")); }
    bool canDeleteEquipmentImages() const { return hasPermission(QStringLiteral("equipment.image.delete")); }
    bool canAddEquipmentManuals() const { return hasPermission(QStringLiteral("equipment.manual.add")); }
    bool canDeleteEquipmentManuals() const { return hasPermission(QStringLiteral("equipment.manual.delete")); }
    bool canRequestArchive() const { return hasPermission(QStringLiteral("material.master.request")); }
    bool canViewAllDashboards() const { return hasPermission(QStringLiteral("home.dashboard.view_all")); }
    bool isMaintenanceWorker() const { return hasPermission(QStringLiteral("maintenance.order.claim")); }
    bool canViewMaintenanceAutomation() const { return hasPermission(QStringLiteral("maintenance.automation.view")); }
    bool canManageAutomation() const { return hasPermission(QStringLiteral("maintenance.automation.manage")); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> restore();
    QCoro::Task<> persist();
    // Notifies once the write ends; a failed write still notifies (the change in memory was
    // made) and then reaches the caller.
    QCoro::Task<> notifyAfter(QCoro::Task<> write);
    bool legacyHasPermission(const QString &code) const;
    bool legacyHasModule(const QString &code) const;

    std::shared_ptr<SecureStorage> m_storage;
    std::shared_ptr<Clock> m_clock;
    bool m_restoreDone = false;
    detail::FlightNotifier m_restoreNotifier;
    std::optional<SessionUser> m_user;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QDateTime> m_accessExpiresAt;
    std::optional<QDateTime> m_refreshExpiresAt;
    std::optional<SessionPermissionSnapshot> m_permissionSnapshot;
    int m_draftItemCount = 0;
    QSet<qint64> m_pinnedEquipmentIds;
    bool m_isRestoring = true;
    // Guards coroutines that resume after the controller is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tavik
