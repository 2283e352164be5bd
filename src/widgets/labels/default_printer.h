#pragma once

#include <QString>

#include <functional>

class QPagedPaintDevice;

namespace tavik {

// The system's default printer, reached through a module loaded on first use: the print
// support library is not mapped at every start for the few who print.
// Opens the default printer for a job named `docName`, hands it to `paint` (which may throw) and
// answers the printer's name; fails with LabelChannelError when there is no default printer or
// the module cannot be loaded.
QString printOnDefaultPrinter(const QString &docName, const std::function<void(QPagedPaintDevice &)> &paint);

} // namespace tavik
