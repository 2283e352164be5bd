#pragma once

#include <QSet>
#include <QString>

namespace tavik {

// The Chinese name of a warehouse order type code; any other text is returned unchanged.
QString warehouseOrderTypeLabel(const QString &code);
// The Chinese name of a warehouse order status code; any other text is returned unchanged
// (the client's own filter value included).
QString warehouseOrderStatusLabel(const QString &code);

// Status filter value of the client alone: the orders approved in full or in part that wait
// for execution. Never sent to the backend.
inline const QString kAwaitingExecutionFilter = QStringLiteral("AWAITING_EXECUTION");
// True for the statuses the awaiting-execution filter selects.
bool isAwaitingExecution(const QString &status);
// True when an order of this status passes the status filter (none: every order).
bool matchesWarehouseStatusFilter(const QString &filter, const QString &status);

// The types whose orders name a source warehouse (stock leaves it), a target warehouse (stock
// enters it), and the diesel types. Every type is in one of the first two; only "TRANSFER" in both.
const QSet<QString> &warehouseOrderTypesNeedingSource();
const QSet<QString> &warehouseOrderTypesNeedingTarget();
const QSet<QString> &dieselWarehouseOrderTypes();

} // namespace tavik
