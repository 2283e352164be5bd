#pragma once

#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

namespace tavik {

// The application logo's resource path.
QString logoResourcePath();

// The logo at its full size, decoded once. Safe from any thread.
QImage logoImage();

// The logo scaled smoothly to fit `pixels` square (premultiplied, as a pixmap holds it), made
// once per size. Safe from any thread.
QImage scaledLogoImage(int pixels);


// The window icon. It decodes the logo (through logoImage()) only when a picture of it is asked
// for.
QIcon logoIcon();

// The logo as the tiles show it: 128 pixels at a device pixel ratio of 2, decoded once from its
// own smaller file. Safe from any thread.
QImage logoTileImage();

// The logo on a white rounded 84-pixel tile with a soft primary-coloured shadow; the start-up
// and login pages show it. The tile is named `name`, the logo inside `name` + "Image".
QFrame *createLogoTile(const QString &name, int shadowBlur, int shadowOffsetY, double shadowAlpha,
                       QWidget *parent);

} // namespace tavik
