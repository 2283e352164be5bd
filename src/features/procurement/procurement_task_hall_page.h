#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

class ProcurementHallPage;

// The procurement task hall for a view ("ALL", "OPEN" or "MINE") and, when given, one request
// status: shows the hall with the same values.
class ProcurementTaskHallPage : public QWidget {
    Q_OBJECT
public:
    ProcurementTaskHallPage(ApiClient *api, SessionController *session, QString view,
                            std::optional<QString> status = std::nullopt, QWidget *parent = nullptr);

    const QString &view() const { return m_view; }
    const std::optional<QString> &status() const { return m_status; }
    ProcurementHallPage *hall() const { return m_hall; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QString m_view;
    std::optional<QString> m_status;
    ProcurementHallPage *m_hall = nullptr;
};

} // namespace tavik
