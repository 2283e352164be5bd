#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tavik::detail {

// The line icons of the data-center dashboard and its dialogs, drawn in a 24 by 24 box.
enum class DashboardIcon {
    cloudOff,
    locationSearch,
    visibilityOff,
    dashboardCustomize,
    tune,
    tableView,
    analytics,
    badge,
    machine,
    wrench,
    checklist,
    lorry,
    route,
    showChart,
    chevronRight,
    warning,
    adminPanel,
    person,
    dragHandle,
};

QPixmap dashboardIcon(DashboardIcon icon, int size, const QColor &colour);
QIcon dashboardButtonIcon(DashboardIcon icon, int size, const QColor &colour);

} // namespace tavik::detail
