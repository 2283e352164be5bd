/*
 * Turns a session's modules and permissions into ordered lists of module codes, and turns a code
 * into its label, icon or per-user key. The functions keep no state; the compact list is computed
 * first and passed in to build the desktop list.
 */
#include "features/shell/shell_modules.h"

#include "core/session/session_controller.h"

namespace tavik {

QStringList ShellModules::compactCodes(const SessionController &session)
{
    QStringList codes;
    // This order, not the session's, decides the result: a user with warehouse and equipment gets
    // EQUIPMENT, WAREHOUSE.
    for (const QString &code : {Home, Equipment, Warehouse, Procurement}) {
        if (session.hasModule(code)) codes.append(code);
    }
    // Keeps the list from ever being empty; HOME is not added when another module was found.
    if (codes.isEmpty()) codes.append(Home);
    return codes;
}

QStringList ShellModules::desktopCodes(const SessionController &session, const QStringList &compactCodes)
{
    // Extends a copy, so the HOME fallback carries over: no modules plus the report permission
    // gives HOME, REPORT.
    QStringList codes = compactCodes;
    if (session.hasPermission(QStringLiteral("logistics.terminal.view"))) codes.append(Logistics);
    if (session.hasPermission(QStringLiteral("report.center.view"))) codes.append(Report);
    return codes;
}

QString ShellModules::compactLabel(const QString &code)
{
    if (code == Equipment) return QStringLiteral("设备");
    if (code == Warehouse) return QStringLiteral("仓库");
    if (code == Procurement) return QStringLiteral("采购");
    // LOGISTICS and REPORT have no compact entry and also end up here.
    return QStringLiteral("首页");
}

AppIcons::Shape ShellModules::compactIcon(const QString &code, bool selected)
{
    using S = AppIcons::Shape;
    if (code == Equipment) return selected ? S::FactoryFilled : S::Factory;
    if (code == Warehouse) return selected ? S::WarehouseFilled : S::Warehouse;
    if (code == Procurement) return selected ? S::ShoppingBagFilled : S::ShoppingBag;
    return selected ? S::HomeFilled : S::Home;
}

QString ShellModules::desktopLabel(const QString &code)
{
    if (code == Equipment) return QStringLiteral("设备与维修");
    if (code == Warehouse) return QStringLiteral("仓库");
    if (code == Procurement) return QStringLiteral("采购");
    if (code == Report) return QStringLiteral("数据中心");
    if (code == Logistics) return QStringLiteral("物流中心");
    return QStringLiteral("首页");
}

AppIcons::Shape ShellModules::desktopIcon(const QString &code)
{
    using S = AppIcons::Shape;
    if (code == Equipment) return S::Factory;
    if (code == Warehouse) return S::Warehouse;
    if (code == Procurement) return S::ShoppingBag;
    if (code == Report) return S::Chart;
    if (code == Logistics) return S::Truck;
    return S::Home;
}

QString ShellModules::userKey(qint64 userId, const QString &suffix)
{
    // User 7 with suffix HOME gives "7:HOME". A number contains no colon, so the first one ends
    // the id and different users' keys cannot collide, whatever the suffix.
    return QString::number(userId) + QLatin1Char(':') + suffix;
}

} // namespace tavik
