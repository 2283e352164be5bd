/*
 * Shows one photo in an overlay over the window that an anchor widget belongs to. The constructor
 * builds the image, the close button and an optional chip; resizeEvent then lays them out again
 * for each new size. Callers either take the pointer from open, or await showPreview, which wraps
 * open and finishes through untilClosed.
 */
#include "widgets/photo_preview.h"

#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/line_icon.h"
#include "widgets/network_image_view.h"

#include <QPainter>
#include <QToolButton>

namespace tavik {

// The image is created before the button and the chip, so it lies beneath them; siblings created
// later are stacked on top.
PhotoPreview::PhotoPreview(QWidget *window, ApiClient *api, const Source &source, const QString &chip)
    : WindowOverlay(window), m_image(new NetworkImageView(this)), m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("photoPreview"));
    TranslatedProperty::bind(this, "accessibleName", QStringLiteral("图片"));

    m_image->setObjectName(QStringLiteral("photoPreviewImage"));
    m_image->setFit(NetworkImageView::Fit::Contain);
    m_image->setZoomEnabled(true, maxZoom);
    // A local file wins when both fields of the source are set.
    if (!source.localFile.isEmpty())
        m_image->setLocalFile(source.localFile);
    else
        m_image->setUrl(source.url, api);

    m_close->setObjectName(QStringLiteral("photoPreviewClose"));
    m_close->setIcon(lineIcon(
        [](QPainter &p) {
            QPen pen(Qt::white, 2.0);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
        },
        22));
    m_close->setIconSize(QSize(22, 22));
    m_close->setAutoRaise(true);
    // The 22 pixel icon with 9 pixels of padding on each side makes 40, so a radius of 20 draws a
    // circle.
    m_close->setStyleSheet(
        QStringLiteral("QToolButton { background: rgba(0,0,0,110); border-radius: 20px; padding: 9px; }"));
    Tooltip::set(m_close, QStringLiteral("关闭"));
    connect(m_close, &QToolButton::clicked, this, &PhotoPreview::dismiss);

    if (!chip.isEmpty()) {
        auto *label = new Text(chip, this);
        label->setObjectName(QStringLiteral("photoPreviewChip"));
        label->setStyleSheet(QStringLiteral(
            "color: white; background: rgba(7,134,95,210); border-radius: 12px; padding: 5px 12px;"));
        // A longer name in another language takes its room at once.
        connect(LocaleScope::instance(), &LocaleScope::changed, this, &PhotoPreview::placeChip,
                Qt::QueuedConnection);
    }

    m_image->setGeometry(rect());
}

PhotoPreview *PhotoPreview::open(QWidget *anchor, ApiClient *api, const Source &source, const QString &chip)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window) return nullptr;
    auto *preview = new PhotoPreview(window, api, source, chip);
    present(preview);
    return preview;
}

QCoro::Task<> PhotoPreview::showPreview(QWidget *anchor, ApiClient *api, Source source, QString chip)
{
    // Source and chip are taken by value, so the coroutine's frame owns them across the wait.
    co_await untilClosed(open(anchor, api, source, chip));
}

void PhotoPreview::resizeEvent(QResizeEvent *)
{
    m_image->setGeometry(rect());
    m_close->move(14, 14);
    placeChip();
}

// Finds the chip by object name, since no member holds it, and does nothing when there is none. A
// chip 30 high in a preview 600 high lands at y = 600 - 30 - 18 = 552.
void PhotoPreview::placeChip()
{
    if (auto *chip = findChild<QWidget *>(QStringLiteral("photoPreviewChip"))) {
        chip->adjustSize();
        chip->move(16, height() - chip->height() - 18);
    }
}

} // namespace tavik
