/*
 * Turns a warehouse order's type code into the Chinese name shown to the user, by an exact,
 * case-sensitive lookup in one fixed table.
 */
#include "features/warehouse/warehouse_order_type_label.h"

#include <QHash>

namespace tavik {

QString warehouseOrderTypeLabel(const QString &code)
{
    // Built on the first call and kept for later ones, so drawing a long list does not fill the
    // table again.
    static const QHash<QString, QString> labels{
        {QStringLiteral("MANUAL_INBOUND"), QStringLiteral("手动入库单")},
        {QStringLiteral("PURCHASE_INBOUND"), QStringLiteral("采购转入库单")},
        {QStringLiteral("OUTBOUND"), QStringLiteral("出库申请单")},
        {QStringLiteral("MAINTENANCE_ISSUE"), QStringLiteral("维修领料单")},
        {QStringLiteral("SUPPLIER_RETURN"), QStringLiteral("供应商退货单")},
        {QStringLiteral("TRANSFER"), QStringLiteral("移库单")},
        {QStringLiteral("STOCKTAKE"), QStringLiteral("盘点单")},
        {QStringLiteral("RETURN_INBOUND"), QStringLiteral("退料入库单")},
        {QStringLiteral("DIESEL_INBOUND"), QStringLiteral("柴油入库单")},
        {QStringLiteral("DIESEL_ISSUE"), QStringLiteral("柴油领用单")},
    };
    return labels.value(code, code);
}

} // namespace tavik
