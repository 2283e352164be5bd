#pragma once

#include "core/api/api_client.h"
#include "core/api/records/maintenance_records.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// One maintenance order with its state actions and progress posts.
// For now a frame with its app bar that keeps what it was opened with.
class MaintenanceOrderDetailPage : public QWidget {
    Q_OBJECT
public:
    MaintenanceOrderDetailPage(MaintenanceOrderSummary order, SessionController *session, ApiClient *api,
                               QWidget *parent = nullptr);

    const MaintenanceOrderSummary &order() const { return m_order; }

private:
    MaintenanceOrderSummary m_order;
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
};

} // namespace tavik
