/*
 * Maps each role to its backend code and display label through one table, searched in both
 * directions, so the three functions cannot disagree about a role.
 */
#include "core/session/app_role.h"

#include <array>

namespace tavik {

namespace {

struct RoleRow {
    AppRole role;
    const char *code;
    const char *label;
};

// Each role needs a row here. rowOf falls back to the first one, so employee must stay there to
// match the fallback of roleFromApi.
constexpr std::array<RoleRow, 8> kRoles{{
    {AppRole::employee, "EMPLOYEE", "普通员工"},
    {AppRole::maintenanceWorker, "MAINTENANCE_WORKER", "维修工"},
    {AppRole::warehouseKeeper, "WAREHOUSE_KEEPER", "仓库人员"},
    {AppRole::purchaser, "PURCHASER", "采购人员"},
    {AppRole::logisticsWorker, "LOGISTICS_WORKER", "物流员"},
    {AppRole::dataClerk, "DATA_CLERK", "数据员"},
    {AppRole::manager, "MANAGER", "管理人员"},
    {AppRole::admin, "ADMIN", "管理员"},
}};

const RoleRow &rowOf(AppRole role)
{
    for (const RoleRow &row : kRoles)
        if (row.role == role) return row;
    return kRoles[0];
}

} // namespace

QString appRoleCode(AppRole role)
{
    return QString::fromUtf8(rowOf(role).code);
}

QString appRoleLabel(AppRole role)
{
    return QString::fromUtf8(rowOf(role).label);
}

AppRole roleFromApi(const QString &code)
{
    for (const RoleRow &row : kRoles)
        if (code == QLatin1String(row.code)) return row.role;
    return AppRole::employee;
}

} // namespace tavik
