/*
 * Keeps the orders last read and offers the rows of those that pass the filter. setOrders and
 * setFilter both end in refilter, which rebuilds m_visible, a list of indexes into m_orders,
 * inside a model reset; orderAt and data look rows up through it. m_searchTexts runs parallel to
 * m_orders, so the two must be replaced together.
 */
#include "features/warehouse/warehouse_order_list_model.h"

#include "widgets/warehouse_order_type_label.h"

#include <QDateTime>

namespace tavik {

WarehouseOrderListModel::WarehouseOrderListModel(QObject *parent) : QAbstractListModel(parent) {}

QString WarehouseOrderListModel::searchText(const WarehouseOrderSummary &order)
{
    // The parts are joined by spaces, so one query can span neighbouring fields: "a1 li" finds
    // order A1 requested by Li.
    QStringList parts{order.orderNo,
                      order.requesterName,
                      order.createdAt.isValid() ? order.createdAt.toString(Qt::ISODateWithMs) : QString(),
                      order.sourceWarehouseName.value_or(QString()),
                      order.targetWarehouseName.value_or(QString()),
                      order.maintenanceOrderNo.value_or(QString()),
                      order.remark.value_or(QString())};
    for (const WarehouseOrderItemSummary &item : order.items)
        parts << item.materialName + QLatin1Char(' ') + item.materialCode + QLatin1Char(' ') +
                     item.equipmentName.value_or(QString());
    return parts.join(QLatin1Char(' ')).toLower();
}

void WarehouseOrderListModel::setOrders(QList<WarehouseOrderSummary> orders)
{
    m_orders = std::move(orders);
    m_searchTexts.clear();
    m_searchTexts.reserve(m_orders.size());
    for (const WarehouseOrderSummary &o : m_orders) m_searchTexts.append(searchText(o));
    refilter();
}

void WarehouseOrderListModel::setFilter(Filter filter)
{
    m_filter = std::move(filter);
    refilter();
}

void WarehouseOrderListModel::refilter()
{
    beginResetModel();
    m_visible.clear();
    const QString query = m_filter.search.trimmed().toLower();
    for (int i = 0; i < m_orders.size(); ++i) {
        const WarehouseOrderSummary &o = m_orders.at(i);
        if (m_filter.orderId && o.id != *m_filter.orderId) continue;
        // A failed order is excused from the status test alone; order id, type and search text
        // still apply to it.
        if (m_filter.awaitingExecution && !isAwaitingExecution(o.status) && !m_filter.failed.contains(o.id)) continue;
        if (m_filter.type && o.type != *m_filter.type) continue;
        // A search of blanks is trimmed to nothing and lets the order pass.
        if (!query.isEmpty() && !m_searchTexts.at(i).contains(query)) continue;
        m_visible.append(i);
    }
    endResetModel();
}

int WarehouseOrderListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant WarehouseOrderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size()) return {};
    const WarehouseOrderSummary &o = orderAt(index.row());
    if (role == Qt::DisplayRole) return o.orderNo;
    if (role == Qt::UserRole) return o.id;
    return {};
}

} // namespace tavik
