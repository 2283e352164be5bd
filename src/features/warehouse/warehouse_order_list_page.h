#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// The warehouse orders with approval and execution; `status` may be the client's awaiting-execution filter.
// For now a frame with its app bar that keeps what it was opened with.
class WarehouseOrderListPage : public QWidget {
    Q_OBJECT
public:
    WarehouseOrderListPage(ApiClient *api, SessionController *session,
                           std::optional<QString> status = std::nullopt,
                           std::optional<QString> type = std::nullopt,
                           std::optional<qint64> orderId = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QString> &status() const { return m_status; }
    const std::optional<QString> &type() const { return m_type; }
    const std::optional<qint64> &orderId() const { return m_orderId; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<QString> m_status;
    std::optional<QString> m_type;
    std::optional<qint64> m_orderId;
};

} // namespace tavik
