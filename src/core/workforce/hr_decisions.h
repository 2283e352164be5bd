#pragma once

#include "core/workforce/workforce_records.h"

#include <QString>

#include <functional>

namespace tavik::hr {

// Who may decide a request: the holder of the approval right the backend names for it, and never
// the person who filed it or whom it concerns, whatever the type. (The backend refuses such
// decisions as well.)
bool mayDecide(const HrRequestView &request, bool holdsRight, qint64 userId);

// A request that waits for this user's decision: pending, and the user may decide it. The one
// reading for the HR page's decision buttons and every count of requests "to approve".
bool awaitsDecisionOf(const HrRequestView &request, const std::function<bool(const QString &)> &hasPermission,
                      qint64 userId);

} // namespace tavik::hr
