/*
 * Declares a page that keeps four lists and one loading and error state, and derives its figures
 * from them on request. The constructor and reload() start load(), which fills the lists and has
 * rebuild() redraw the content. The counting methods are public and const, and they report on the
 * last lists that loaded completely, even while a new load runs.
 */
#pragma once

#include "core/api/api_client.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/json/json.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace tavik {

// Follows the user's warehouse, procurement, allowance and supplier requests: four lists read
// at once, counted by status, with one entry per business line.
class WarehouseApprovalProgressPage : public QWidget {
    Q_OBJECT
public:
    WarehouseApprovalProgressPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    int countWarehouse(const QString &status) const;
    int pendingExecution() const;
    int countProcurement(const QString &status) const;
    int activeProcurement() const;
    static int countMap(const std::vector<Json> &list, const QString &status);
    int pendingTotal() const;
    int completedTotal() const;

    void reload();

private:
    QCoro::Task<> load();
    void rebuild();
    QWidget *summary();
    QWidget *metricTile(const QString &label, int count, QRgb colour, const QString &name);
    QWidget *entry(const QString &icon, const std::function<QWidget *()> &page, const QList<QPair<QString, int>> &counts,
                   const QString &title, const QString &name);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QList<WarehouseOrderSummary> m_orders;
    QList<ProcurementRequestSummary> m_procurement;
    // Kept as unparsed JSON; countMap() looks up the status of each entry when it counts.
    std::vector<Json> m_allowances;
    std::vector<Json> m_suppliers;
    // True from the start, so the first rebuild() shows the spinner.
    bool m_loading = true;
    std::optional<QString> m_error;
    LatestLoadGuard m_loads;

    QScrollArea *m_area = nullptr;
};

} // namespace tavik
