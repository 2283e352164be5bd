#pragma once

#include "core/json/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace tavik {

class ApiClient;

// Posts a form page's body. Sent or queued offline, the page is popped with true and the answer is
// true; a failure is shown on the page and the answer is false (also when the page is gone).
QCoro::Task<bool> postFormAndClose(QWidget *page, ApiClient *api, QString path, Json payload);

} // namespace tavik
