#pragma once

#include <QIcon>
#include <QRgb>
#include <QString>

namespace tavik {

// The icons of the home page, search and dashboards, by name ("build_circle", "approval", ...).
QIcon homeIcon(const QString &name, int size, QRgb colour);

} // namespace tavik
