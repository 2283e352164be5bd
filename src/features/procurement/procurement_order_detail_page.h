#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// The procurement order of one request; openers reload their procurement figures when it closes.
// For now a frame with its app bar that keeps what it was opened with.
class ProcurementOrderDetailPage : public QWidget {
    Q_OBJECT
public:
    ProcurementOrderDetailPage(ApiClient *api, SessionController *session, qint64 requestId,
                               QWidget *parent = nullptr);

    qint64 requestId() const { return m_requestId; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    qint64 m_requestId;
};

} // namespace tavik
