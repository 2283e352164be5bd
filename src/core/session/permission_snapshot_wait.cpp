/*
 * Keeps the wait flag as a dynamic property on the session object itself; a property that was
 * never set reads as false.
 */
#include "core/session/permission_snapshot_wait.h"

#include "core/session/session_controller.h"

#include <QVariant>

namespace tavik {

namespace {
constexpr char kAwaitingProperty[] = "tavikAwaitingPermissionSnapshot";
}

bool isAwaitingPermissionSnapshot(const SessionController &session)
{
    return session.property(kAwaitingProperty).toBool();
}

void setAwaitingPermissionSnapshot(SessionController &session, bool awaiting)
{
    session.setProperty(kAwaitingProperty, awaiting);
}

void endPermissionSnapshotWait(SessionController &session)
{
    // Without a wait this does nothing, so repeated calls emit changed() only once.
    if (!isAwaitingPermissionSnapshot(session)) return;
    setAwaitingPermissionSnapshot(session, false);
    Q_EMIT session.changed();
}

} // namespace tavik
