#pragma once

#include <QString>

namespace tavik {

// The Chinese wording of a maintenance-order status; an unknown code is returned unchanged.
QString orderStatusLabel(const QString &status);

} // namespace tavik
