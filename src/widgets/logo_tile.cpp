#include "widgets/logo_tile.h"

#include "widgets/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>

namespace tavik {

QString logoResourcePath()
{
    return QStringLiteral(":/assets/branding/orvanta-icon.png");
}

namespace {

// Decoded and scaled once for every tile (the start-up page's, then the login page's).
QPixmap tilePixmap()
{
    const QString key = QStringLiteral("tavik.logo-tile");
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    const QImage image = logoTileImage();
    if (image.isNull()) return pixmap;
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

QImage logoImage()
{
    // The format is named and not guessed, so that no image plugin is loaded for it.
    static const QImage image = [] {
        QImageReader reader(logoResourcePath(), "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    return image;
}

QIcon logoIcon()
{
    const QImage image = logoImage();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QImage logoTileImage()
{
    static const QImage image = [] {
        QImage decoded = logoImage();
        if (decoded.isNull()) return decoded;
        decoded = decoded.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        decoded.setDevicePixelRatio(2.0);
        return decoded;
    }();
    return image;
}

QFrame *createLogoTile(const QString &name, int shadowBlur, int shadowOffsetY, double shadowAlpha, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFixedSize(84, 84);
    frame->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 24px; }").arg(name));
    auto *shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(shadowBlur);
    shadow->setOffset(0, shadowOffsetY);
    shadow->setColor(Theme::withAlpha(QColor(Theme::Primary), shadowAlpha));
    frame->setGraphicsEffect(shadow);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(10, 10, 10, 10);
    auto *logo = new QLabel(frame);
    logo->setObjectName(name + QStringLiteral("Image"));
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap pixmap = tilePixmap();
    if (!pixmap.isNull()) logo->setPixmap(pixmap);
    frameLayout->addWidget(logo);
    return frame;
}

} // namespace tavik
