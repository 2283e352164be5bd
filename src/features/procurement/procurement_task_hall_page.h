#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// The procurement task hall for a view ("ALL") and, when given, one request status.
// For now a frame with its app bar that keeps what it was opened with.
class ProcurementTaskHallPage : public QWidget {
    Q_OBJECT
public:
    ProcurementTaskHallPage(ApiClient *api, SessionController *session, QString view,
                            std::optional<QString> status = std::nullopt, QWidget *parent = nullptr);

    const QString &view() const { return m_view; }
    const std::optional<QString> &status() const { return m_status; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QString m_view;
    std::optional<QString> m_status;
};

} // namespace tavik
