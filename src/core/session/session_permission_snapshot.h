#pragma once

#include "core/json/json.h"
#include "core/session/session_data_area.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavik {

// The backend's statement of the user's rights: roles, modules, permission codes with their
// data scopes, and the sites the user may see. Sets keep their first-seen order.
struct SessionPermissionSnapshot {
    qint64 userId = 0;
    std::optional<QString> companyName;
    qint64 permissionVersion = 1;
    QDateTime issuedAt;
    QDateTime expiresAt;
    QString snapshotHash;
    bool superAdmin = false;
    QStringList roles;
    QStringList modules;
    QStringList permissions;
    QHash<QString, QStringList> dataScopes;
    QHash<QString, QList<qint64>> dataScopeTargetIds;
    QList<SessionDataArea> dataAreas;

    // Reads the permission endpoint's reply or the stored form; throws JsonParseError.
    static SessionPermissionSnapshot fromJson(const Json &json);
    // The form that fromJson reads back unchanged.
    Json toJson() const;

    // True while `expiresAt` is later than `now`.
    bool isValid(const QDateTime &now) const;
    // Super administrator or a listed permission; the expiry is not looked at.
    bool allows(const QString &code) const;
    bool hasModule(const QString &code) const;
    // The code's data scopes (empty when it has none).
    QStringList scopesOf(const QString &code) const;
};

} // namespace tavik
