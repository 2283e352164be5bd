#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace tavik {

class ApiClient;
class SessionController;

// The account menu sheet, opened from `context` while a user is signed in. For now its
// account, sync and sign-out entries. Completes when the sheet has closed and its entry has
// run.
QCoro::Task<> showAccountMenu(QWidget *context, ApiClient *api, SessionController *session);

} // namespace tavik
