/*
 * Turns an icon name into a drawn icon of the given size and colour. The name is compared with one
 * special case, then looked up in two tables that lead to different icon sets, and an unknown name
 * gets a chart. The tables share no name, so their order does not affect the result.
 */
#include "features/home/home_icons.h"

#include "widgets/app_icons.h"
#include "widgets/field_icons.h"
#include "widgets/kit_icons.h"

#include <QColor>
#include <QHash>

namespace tavik {

// Names match exactly, including case. Several may share a shape: "inventory", "inventory_2" and
// "outbox" give the same drawing.
QIcon homeIcon(const QString &name, int size, QRgb colour)
{
    // fromRgba() keeps the alpha of the colour; the QColor constructor for a QRgb would ignore it.
    const QColor c = QColor::fromRgba(colour);
    // Both tables are static, so they are filled at the first call and reused by later ones.
    static const QHash<QString, AppIcons::Shape> app{
        {QStringLiteral("build_circle"), AppIcons::Shape::Edit},
        {QStringLiteral("inventory"), AppIcons::Shape::Inventory},
        {QStringLiteral("inventory_2"), AppIcons::Shape::Inventory},
        {QStringLiteral("outbox"), AppIcons::Shape::Inventory},
        {QStringLiteral("warehouse"), AppIcons::Shape::Warehouse},
        {QStringLiteral("shopping_cart_checkout"), AppIcons::Shape::ShoppingBag},
        {QStringLiteral("shopping_bag"), AppIcons::Shape::ShoppingBag},
        {QStringLiteral("local_shipping"), AppIcons::Shape::Truck},
        {QStringLiteral("route"), AppIcons::Shape::Route},
        {QStringLiteral("badge"), AppIcons::Shape::Account},
        {QStringLiteral("groups_2"), AppIcons::Shape::Account},
        {QStringLiteral("restaurant_menu"), AppIcons::Shape::Home},
        {QStringLiteral("room_service"), AppIcons::Shape::Home},
        {QStringLiteral("precision_manufacturing"), AppIcons::Shape::Factory},
        {QStringLiteral("local_fire_department"), AppIcons::Shape::Inventory},
        {QStringLiteral("landscape"), AppIcons::Shape::Chart},
        {QStringLiteral("factory"), AppIcons::Shape::Factory},
        {QStringLiteral("bar_chart"), AppIcons::Shape::Chart},
        {QStringLiteral("receipt_long"), AppIcons::Shape::Edit},
        {QStringLiteral("add_task"), AppIcons::Shape::Edit},
        {QStringLiteral("cloud_off"), AppIcons::Shape::CloudOff},
        {QStringLiteral("warning"), AppIcons::Shape::Error},
    };
    static const QHash<QString, KitIcons::Shape> kit{
        {QStringLiteral("approval"), KitIcons::Shape::FactCheck},
        {QStringLiteral("check_circle"), KitIcons::Shape::CheckCircle},
        {QStringLiteral("security"), KitIcons::Shape::Shield},
        {QStringLiteral("health_and_safety"), KitIcons::Shape::TallShield},
        {QStringLiteral("search"), KitIcons::Shape::Search},
        {QStringLiteral("chevron_right"), KitIcons::Shape::ChevronRight},
        {QStringLiteral("refresh"), KitIcons::Shape::Refresh},
        {QStringLiteral("add"), KitIcons::Shape::Cross},
    };
    if (name == QLatin1String("qr_code_scanner")) return FieldIcons::icon(FieldIcons::Shape::QrScanner, size, c);
    if (const auto it = app.constFind(name); it != app.cend()) return AppIcons::icon(*it, size, c);
    if (const auto it = kit.constFind(name); it != kit.cend()) return KitIcons::icon(*it, size, c);
    // The fallback means a misspelt name shows up as a chart, not as an empty icon or an error.
    return AppIcons::icon(AppIcons::Shape::Chart, size, c);
}

} // namespace tavik
