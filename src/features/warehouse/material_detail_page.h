#pragma once

#include "core/api/api_client.h"
#include "core/api/records/warehouse_records.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

namespace tavik {

// The detail of one stock row: photos, stock figures, procurement summary and past prices.
class MaterialDetailPage : public QWidget {
    Q_OBJECT
public:
    MaterialDetailPage(ApiClient *api, StockSummary stock, SessionController *session, QWidget *parent = nullptr);

    const StockSummary &stock() const { return m_stock; }

private:
    QPointer<ApiClient> m_api;
    StockSummary m_stock;
    QPointer<SessionController> m_session;
};

} // namespace tavik
