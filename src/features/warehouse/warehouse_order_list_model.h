#pragma once

#include "core/api/records/warehouse_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tavik {

// The orders of the order centre that pass its filters: a fixed order id, the awaiting-execution
// status filter, a fixed type and the search text. The search text of each order is prepared
// once when the orders are set, so a keystroke only compares texts.
class WarehouseOrderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Filter {
        std::optional<qint64> orderId;
        bool awaitingExecution = false;
        std::optional<QString> type;
        QString search;
        QSet<qint64> failed; // orders with a failed action: shown whatever their status
    };

    explicit WarehouseOrderListModel(QObject *parent = nullptr);

    void setOrders(QList<WarehouseOrderSummary> orders);
    void setFilter(Filter filter);
    const Filter &filter() const { return m_filter; }

    const QList<WarehouseOrderSummary> &orders() const { return m_orders; }
    const WarehouseOrderSummary &orderAt(int row) const { return m_orders.at(m_visible.at(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The lower-cased text an order is searched in.
    static QString searchText(const WarehouseOrderSummary &order);

private:
    void refilter();

    QList<WarehouseOrderSummary> m_orders;
    QStringList m_searchTexts;
    QList<int> m_visible;
    Filter m_filter;
};

} // namespace tavik
