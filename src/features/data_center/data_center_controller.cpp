/*
 * Keeps the selected site in step with the session. Construction adopts the first data area's
 * site; synchronizeSession() replaces a site the session no longer lists, clears what was loaded
 * for it and re-arms initialize().
 */
#include "features/data_center/data_center_controller.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

namespace tavik {

DataCenterController::DataCenterController(ApiClient *api, SessionController *session, QObject *parent)
    : QObject(parent), domain(QStringLiteral("PLANT")), m_api(api), m_session(session)
{
    if (session) {
        const QList<SessionDataArea> areas = session->dataAreas();
        if (!areas.isEmpty()) siteId = areas.first().siteId;
    }
}

void DataCenterController::synchronizeSession()
{
    if (!m_session) return;
    const QList<SessionDataArea> areas = m_session->dataAreas();
    if (areas.isEmpty()) return;
    for (const SessionDataArea &area : areas) {
        if (area.siteId == siteId) return;
    }
    siteId = areas.first().siteId;
    scopes.clear();
    selectedScopeId.reset();
    workspace.reset();
    m_initialized = false;
}

QCoro::Task<> DataCenterController::initialize()
{
    if (m_initialized) co_return;
    // Set before changed() goes out, so a slot that calls initialize() again returns at once.
    m_initialized = true;
    Q_EMIT changed();
    co_return;
}

} // namespace tavik
