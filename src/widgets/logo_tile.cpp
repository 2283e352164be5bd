#include "widgets/logo_tile.h"

#include "widgets/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QIconEngine>
#include <QImageReader>
#include <QHash>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>

namespace tavik {

QString logoResourcePath()
{
    return QStringLiteral(":/assets/branding/orvanta-icon.png");
}

namespace {

// The format is named and not guessed, so that no image plugin is loaded for it.
QImage readPng(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Decoded once for every tile (the start-up page's, then the login page's).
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

// The window icon decodes the logo only when a platform asks for one of its pictures, so a
// start that never shows a window icon never reads the file.
class LogoIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(mode);
        Q_UNUSED(state);
        const QImage image = logoImage();
        if (image.isNull() || size.isEmpty()) return {};
        if (image.size() == size) return QPixmap::fromImage(image);
        return QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(256, 256)}; }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return QSize(256, 256).scaled(size, Qt::KeepAspectRatio).boundedTo(QSize(256, 256));
    }
    QIconEngine *clone() const override { return new LogoIconEngine; }
    QString key() const override { return QStringLiteral("tavik.logo"); }
};

} // namespace

QImage logoImage()
{
    static const QImage image = readPng(logoResourcePath());
    return image;
}

QIcon logoIcon()
{
    return QIcon(new LogoIconEngine);
}

QImage scaledLogoImage(int pixels)
{
    static QMutex mutex;
    static QHash<int, QImage> made;
    {
        QMutexLocker lock(&mutex);
        if (const auto it = made.constFind(pixels); it != made.constEnd()) return *it;
    }
    const QImage logo = logoImage();
    if (logo.isNull() || pixels <= 0) return {};
    // What QPixmap::fromImage(logo).scaled(...) makes, without the GUI thread.
    const QImage scaled = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QMutexLocker lock(&mutex);
    // Of two threads that made it at once, the first one's stays.
    const auto it = made.constFind(pixels);
    return it != made.constEnd() ? *it : *made.insert(pixels, scaled);
}

QImage logoTileImage()
{
    static const QImage image = [] {
        // Scaled ahead of time, so that no start scales (and spreads over threads) the full logo.
        QImage decoded = readPng(QStringLiteral(":/assets/branding/orvanta-icon-128.png"));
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
