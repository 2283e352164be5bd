#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include "core/json/json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik {


// The data center's state holder: the selected site and scope, the loaded scopes and
// workspace. The desktop shell keeps one per signed-in user. Notifies with changed().
class DataCenterController : public QObject {
    Q_OBJECT
public:
    DataCenterController(ApiClient *api, SessionController *session, QObject *parent = nullptr);

    ApiClient *api() const { return m_api; }
    SessionController *session() const { return m_session; }

    QString domain;
    qint64 siteId = 0;
    std::optional<qint64> selectedScopeId;
    QList<Json> scopes;
    std::optional<Json> workspace;
    bool loading = false;
    std::optional<QString> error;

    bool isInitialized() const { return m_initialized; }

    // Brings the site in line with the session's data areas: with none, or when the site is
    // one of them, nothing changes; otherwise the first area's site is taken and everything
    // loaded for the old site is dropped, so the next initialize() loads again. Does not notify.
    void synchronizeSession();

    // The first load; does nothing once it has been started.
    QCoro::Task<> initialize();

Q_SIGNALS:
    void changed();

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    bool m_initialized = false;
};

} // namespace tavik
