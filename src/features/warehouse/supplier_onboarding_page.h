#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// Supplier applications and their two-person review.
// For now a frame with its app bar that keeps what it was opened with.
class SupplierOnboardingPage : public QWidget {
    Q_OBJECT
public:
    SupplierOnboardingPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
};

} // namespace tavik
