#pragma once

#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QString>

namespace tavik {

// The application logo's resource path.
QString logoResourcePath();

// The logo at its full size, decoded once. Safe from any thread.
QImage logoImage();

// The window icon, made from logoImage() (the file is not decoded a second time).
QIcon logoIcon();

// The logo as the tiles show it: 128 pixels at a device pixel ratio of 2, decoded and scaled
// once. Safe from any thread.
QImage logoTileImage();

// The logo on a white rounded 84-pixel tile with a soft primary-coloured shadow; the start-up
// and login pages show it. The tile is named `name`, the logo inside `name` + "Image".
QFrame *createLogoTile(const QString &name, int shadowBlur, int shadowOffsetY, double shadowAlpha,
                       QWidget *parent);

} // namespace tavik
