#pragma once

#include <QString>

namespace tavik {

// The Chinese name of a warehouse order type code; any other text is returned unchanged.
QString warehouseOrderTypeLabel(const QString &code);

} // namespace tavik
