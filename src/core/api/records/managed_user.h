#pragma once

#include "core/json/json.h"

#include <QString>
#include <QStringList>

namespace tavik {

// One account of the user administration's list.
struct ManagedUser {
    qint64 id = 0;
    QString employeeNo;
    QString emailAddress;
    QString displayName;
    QString phoneNumber;
    QString role;
    QString workforceOrigin = QStringLiteral("UNSPECIFIED");
    bool active = false;
    // Read leniently: false when absent or not a boolean. Not every backend sends it.
    bool superAdmin = false;

    // A super administrator by the listed role code ("SUPER_ADMIN"), or by the flag.
    bool isSuperAdministrator() const;

    // Strict: a missing or mistyped required key throws the parse error.
    static ManagedUser fromJson(const Json &json);

    QString roleLabel() const { return roleLabelOf(role); }
    // The role codes in the order of the create dialog, and a code's label (else the code).
    static QStringList roleCodes();
    static QString roleLabelOf(const QString &code);
    // "中方", "属地", or "系统" for any other origin.
    static QString workforceOriginLabel(const QString &origin);
};

} // namespace tavik
