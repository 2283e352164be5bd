#pragma once

#include "core/json/json.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace tavik {

// Awaits every read to its end and returns the replies in order. The first failure, if any, is
// thrown once all reads are over, so none is left running unobserved.
QCoro::Task<std::vector<Json>> awaitEachRead(std::vector<QCoro::Task<Json>> reads);

} // namespace tavik
