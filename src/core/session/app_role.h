#pragma once

#include <QString>

namespace tavik {

// The user's built-in role, as the backend names it.
enum class AppRole {
    employee,
    maintenanceWorker,
    warehouseKeeper,
    purchaser,
    logisticsWorker,
    dataClerk,
    manager,
    admin,
};

// The backend's role code ("EMPLOYEE", "MAINTENANCE_WORKER", ...).
QString appRoleCode(AppRole role);
// The display label ("普通员工", "维修工", ...).
QString appRoleLabel(AppRole role);
// Exact match of the backend's code; any other text, other letter case included, is `employee`.
AppRole roleFromApi(const QString &code);

} // namespace tavik
