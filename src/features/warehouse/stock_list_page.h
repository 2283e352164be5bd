#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// The stock query, or with `lowStockOnly` the low-stock warning centre.
// For now a frame with its app bar that keeps what it was opened with.
class StockListPage : public QWidget {
    Q_OBJECT
public:
    StockListPage(ApiClient *api, SessionController *session, bool lowStockOnly, QWidget *parent = nullptr);

    bool lowStockOnly() const { return m_lowStockOnly; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    bool m_lowStockOnly;
};

} // namespace tavik
