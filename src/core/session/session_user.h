#pragma once

#include "core/json/json.h"
#include "core/session/app_role.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavik {

// The signed-in user as the backend describes it.
struct SessionUser {
    qint64 id = 0;
    qint64 siteId = 0;
    QString employeeNo;
    QString displayName;
    AppRole role = AppRole::employee;
    std::optional<QString> phoneNumber;
    std::optional<QString> emailAddress;
    std::optional<QDateTime> emailVerifiedAt;
    std::optional<QString> jobLevelCode;
    std::optional<qint64> primaryOrgUnitId;
    QString workforceOrigin = QStringLiteral("UNSPECIFIED");
    bool superAdmin = false;
    qint64 permissionVersion = 1;
    QString preferredLocale = QStringLiteral("zh-CN");

    // Throws JsonParseError for a missing required value or a value of another JSON type.
    static SessionUser fromJson(const Json &json);
    // The same fourteen keys in the same order; absent values as null.
    Json toJson() const;
};

} // namespace tavik
