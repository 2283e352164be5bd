#pragma once

#include <QString>

namespace tavik {

// Writes that replay sends before every other row, with a back-off of one step at most:
// raises of a security alarm and actions on one.
bool isUrgentWrite(const QString &method, const QString &path);

} // namespace tavik
