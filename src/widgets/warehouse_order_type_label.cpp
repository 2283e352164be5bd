/*
 * Translates warehouse order codes into Chinese labels, decides which statuses pass a filter, and
 * groups the order types by the warehouses they name. The tables are function-local statics, built
 * on first use and only read afterwards, so the returned references stay valid for callers. A new
 * order type needs a label and a place in the source set, the target set or both.
 */
#include "widgets/warehouse_order_type_label.h"

#include <QHash>

namespace tavik {

QString warehouseOrderTypeLabel(const QString &code)
{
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
    // The code doubles as the default value, so an unknown type shows its raw code instead of a
    // blank.
    return labels.value(code, code);
}

QString warehouseOrderStatusLabel(const QString &code)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("PENDING_APPROVAL"), QStringLiteral("待审批")},
        {QStringLiteral("APPROVED"), QStringLiteral("待执行")},
        {QStringLiteral("PARTIALLY_APPROVED"), QStringLiteral("部分通过·待执行")},
        {QStringLiteral("REJECTED"), QStringLiteral("已驳回")},
        {QStringLiteral("COMPLETED"), QStringLiteral("已完成")},
        {QStringLiteral("CANCELLED"), QStringLiteral("已取消")},
    };
    return labels.value(code, code);
}

bool isAwaitingExecution(const QString &status)
{
    return status == QLatin1String("APPROVED") || status == QLatin1String("PARTIALLY_APPROVED");
}

bool matchesWarehouseStatusFilter(const QString &filter, const QString &status)
{
    if (filter.isEmpty()) return true;
    // This filter value is no order status, so it has to be caught before the plain comparison,
    // which would match nothing. With it, "PARTIALLY_APPROVED" passes; with the filter "APPROVED"
    // the same order does not.
    if (filter == kAwaitingExecutionFilter) return isAwaitingExecution(status);
    return filter == status;
}

const QSet<QString> &warehouseOrderTypesNeedingSource()
{
    static const QSet<QString> types{QStringLiteral("OUTBOUND"),        QStringLiteral("MAINTENANCE_ISSUE"),
                                     QStringLiteral("SUPPLIER_RETURN"), QStringLiteral("DIESEL_ISSUE"),
                                     QStringLiteral("TRANSFER"),        QStringLiteral("STOCKTAKE")};
    return types;
}

const QSet<QString> &warehouseOrderTypesNeedingTarget()
{
    static const QSet<QString> types{QStringLiteral("MANUAL_INBOUND"), QStringLiteral("PURCHASE_INBOUND"),
                                     QStringLiteral("RETURN_INBOUND"), QStringLiteral("DIESEL_INBOUND"),
                                     QStringLiteral("TRANSFER")};
    return types;
}

const QSet<QString> &dieselWarehouseOrderTypes()
{
    // Cuts across the other two sets: "DIESEL_INBOUND" also needs a target and "DIESEL_ISSUE" a
    // source.
    static const QSet<QString> types{QStringLiteral("DIESEL_INBOUND"), QStringLiteral("DIESEL_ISSUE")};
    return types;
}

} // namespace tavik
