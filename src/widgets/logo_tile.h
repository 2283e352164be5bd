#pragma once

#include <QFrame>
#include <QString>

namespace tavik {

// The application logo's resource path.
QString logoResourcePath();

// The logo on a white rounded 84-pixel tile with a soft primary-coloured shadow; the start-up
// and login pages show it. The tile is named `name`, the logo inside `name` + "Image".
QFrame *createLogoTile(const QString &name, int shadowBlur, int shadowOffsetY, double shadowAlpha,
                       QWidget *parent);

} // namespace tavik
