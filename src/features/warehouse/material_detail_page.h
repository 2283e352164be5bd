#pragma once

#include "core/api/api_client.h"
#include "core/api/records/archive_procurement_records.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace tavik {

// The draft quantity of a stock row: the top-up of a low row (at least 1), else 1.
double stockDraftQuantity(const StockSummary &stock);

// The detail of one stock row: photos, stock figures, procurement summary and past prices.
class MaterialDetailPage : public QWidget {
    Q_OBJECT
public:
    MaterialDetailPage(ApiClient *api, StockSummary stock, SessionController *session, QWidget *parent = nullptr);

    const StockSummary &stock() const { return m_stock; }
    // State, for tests and the screenshots.
    bool isLoading() const { return m_loading; }
    const QList<ProcurementPrice> &prices() const { return m_prices; }

    QCoro::Task<> load();

private:
    QCoro::Task<> addProcurement();
    QCoro::Task<> openProcurementOrder(qint64 requestId);
    QCoro::Task<> print();
    void rebuildLoaded();

    QPointer<ApiClient> m_api;
    StockSummary m_stock;
    QPointer<SessionController> m_session;
    QList<ProcurementPrice> m_prices;
    std::optional<ArchiveProcurementOverview> m_overview;
    bool m_loading = true;
    std::optional<QString> m_error;
    LatestLoadGuard m_loads;

    QVBoxLayout *m_overviewHost = nullptr;
    QVBoxLayout *m_priceHost = nullptr;
};

} // namespace tavik
