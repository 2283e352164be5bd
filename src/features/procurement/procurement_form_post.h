#pragma once

#include "core/api/record_check.h"
#include "core/json/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace tavik {

class ApiClient;

// What a step of a procurement request ("/api/v1/procurement/requests/{id}" followed by `step`,
// "/accept", "/purchase-info", ...) with `body` sets on the request, read back by a replay whose
// earlier attempt lost its answer; nullopt for a step that has no check. `userId`: the signed-in
// user, who becomes the purchaser or logistics worker by taking the request.
std::optional<RecordCheck> procurementStepCheck(const QString &requestPath, const QString &step, const Json &body,
                                                qint64 userId);
// The body of a step of the request at `requestPath` with its check and the request's number.
Json procurementStepBody(const QString &requestPath, const QString &step, Json body, qint64 userId,
                         const QString &requestNo);

// Posts a form page's step of a request (`path`: the request's path and the step) with its check,
// named by `requestNo`. Sent or queued offline, the page is popped with true and the answer is
// true; a failure is shown on the page and the answer is false (also when the page is gone).
QCoro::Task<bool> postFormAndClose(QWidget *page, ApiClient *api, QString path, Json payload, QString requestNo);

} // namespace tavik
