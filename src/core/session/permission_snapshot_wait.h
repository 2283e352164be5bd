#pragma once

namespace tavik {

class SessionController;

// From the sign-in of a new user until the first permission snapshot of that session arrives,
// or its fetch ends without one (then the role rules answer), screens that read by the user's
// rights wait. The session sets and clears the wait itself; the backend client ends it when
// the fetch fails.
bool isAwaitingPermissionSnapshot(const SessionController &session);
void setAwaitingPermissionSnapshot(SessionController &session, bool awaiting);
// Ends the wait; the session notifies when it changes.
void endPermissionSnapshotWait(SessionController &session);

} // namespace tavik
