#pragma once

#include "core/api/record_check.h"
#include "core/json/json.h"

#include <QString>

namespace tavik {

// Where a withdrawal by `userId` leaves the record at `recordPath`: withdrawn, by this user
// ("withdrawnBy"), with this reason. Another user's withdrawal is never counted as this one.
RecordCheck withdrawalCheck(const QString &recordPath, const Json &reason, qint64 userId);

} // namespace tavik
