#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace tavik {

class ApiClient;
class SessionController;

// The account menu sheet of the signed-in user, opened from `context`: who is signed in, the
// account and security page, an immediate sync, language, updates and feedback, offline
// storage, and a confirmed sign-out. Completes when the sheet has closed; the chosen entry goes
// on by itself. Object names: "accountMenu", "accountMenuName", "accountMenuRoleLine",
// "accountMenuPhoneLine", "accountMenuAccount", "accountMenuAccountDetail", "accountMenuSync",
// "accountMenuSyncDetail", "accountMenuLanguage", "accountMenuUpdate", "accountMenuStorage",
// "accountMenuSignOut"; the sign-out dialog "signOutDialog" with "signOutCancel" and
// "signOutConfirm".
QCoro::Task<> showAccountMenu(QWidget *context, ApiClient *api, SessionController *session);

namespace accountmenu {
// The pause between closing the sheet and signing out.
inline int signOutDelayMs = 350;
} // namespace accountmenu

} // namespace tavik
