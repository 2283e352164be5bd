/*
 * Turns one account's JSON into a ManagedUser and holds the fixed tables that map role and origin
 * codes to Chinese labels. The reader calls the jsonread functions directly, so a bad required
 * value throws out of fromJson and no half-filled user is returned.
 */
#include "core/api/records/managed_user.h"

#include <QHash>

namespace tavik {

ManagedUser ManagedUser::fromJson(const Json &json)
{
    using namespace jsonread;
    ManagedUser user;
    user.id = required(json, "id", jsonread::integer);
    user.employeeNo = required(json, "employeeNo", jsonread::text);
    // An absent address is stored as the placeholder text "未填写" ("not filled in"), so callers
    // cannot tell it from a real value by testing for empty.
    user.emailAddress = orDefault(json, "emailAddress", jsonread::text, QStringLiteral("未填写"));
    user.displayName = required(json, "displayName", jsonread::text);
    user.phoneNumber = orDefault(json, "phoneNumber", jsonread::text, QStringLiteral("未填写"));
    user.role = required(json, "role", jsonread::text);
    user.workforceOrigin = orDefault(json, "workforceOrigin", jsonread::text, QStringLiteral("UNSPECIFIED"));
    user.active = required(json, "active", jsonread::boolean);
    // Looked up by hand because the typed reader would fail the whole record on a value such as 1
    // or "true"; here both give false.
    const Json *super = member(json, "superAdmin");
    user.superAdmin = super && super->is_boolean() && super->get<bool>();
    return user;
}

bool ManagedUser::isSuperAdministrator() const
{
    return role == QLatin1String("SUPER_ADMIN") || superAdmin;
}

QStringList ManagedUser::roleCodes()
{
    return {QStringLiteral("EMPLOYEE"),         QStringLiteral("MAINTENANCE_WORKER"), QStringLiteral("WAREHOUSE_KEEPER"),
            QStringLiteral("PURCHASER"),        QStringLiteral("LOGISTICS_WORKER"),   QStringLiteral("DATA_CLERK"),
            QStringLiteral("MANAGER"),          QStringLiteral("ADMIN")};
}

QString ManagedUser::roleLabelOf(const QString &code)
{
    // Built once, on the first call. A new role needs an entry here and in roleCodes().
    // SUPER_ADMIN is in neither, so its label is the code itself.
    static const QHash<QString, QString> labels{
        {QStringLiteral("EMPLOYEE"), QStringLiteral("普通员工")},
        {QStringLiteral("MAINTENANCE_WORKER"), QStringLiteral("维修工")},
        {QStringLiteral("WAREHOUSE_KEEPER"), QStringLiteral("仓库人员")},
        {QStringLiteral("PURCHASER"), QStringLiteral("采购人员")},
        {QStringLiteral("LOGISTICS_WORKER"), QStringLiteral("物流员")},
        {QStringLiteral("DATA_CLERK"), QStringLiteral("数据员")},
        {QStringLiteral("MANAGER"), QStringLiteral("管理人员")},
        {QStringLiteral("ADMIN"), QStringLiteral("管理员")},
    };
    return labels.value(code, code);
}

QString ManagedUser::workforceOriginLabel(const QString &origin)
{
    if (origin == QLatin1String("CHINESE")) return QStringLiteral("中方");
    if (origin == QLatin1String("LOCAL")) return QStringLiteral("属地");
    return QStringLiteral("系统");
}

} // namespace tavik
