/*
 * Loads a picture in the background, then paints it and answers wheel, drag, tap and key input on
 * it. setUrl and setLocalFile each take a fresh ticket from m_loads and start a detached
 * coroutine, which must find its ticket still current before it touches the view. Results go
 * through showImage and setState, and m_state then decides what paintEvent draws and whether the
 * wheel and double click act. m_scale and m_offset hold the zoom and pan; imageRect turns them
 * into the drawn rectangle that painting and clampOffset share.
 */
#include "widgets/network_image_view.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/media/app_media_cache.h"
#include "l10n/template_text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/image_decoder.h"
#include "widgets/line_icon.h"
#include "widgets/tap_accessible.h"

#include <QMetaMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

const QColor kPlaceholder(0xEE, 0xF2, 0xF5);
const QColor kGlyph(0x9A, 0xA8, 0xB4);

void drawPictureGlyph(QPainter &p)
{
    p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
    p.drawEllipse(QPointF(8.5, 10), 1.6, 1.6);
    QPainterPath hill;
    hill.moveTo(4, 17);
    hill.lineTo(10, 12);
    hill.lineTo(14, 15);
    hill.lineTo(16.5, 13);
    hill.lineTo(20, 16.5);
    p.drawPath(hill);
}

// The frame is open at the top between x 12 and 16 and at the bottom between x 10 and 14, and the
// zigzag crack runs through both gaps.
void drawBrokenGlyph(QPainter &p)
{
    QPainterPath frame;
    frame.moveTo(12, 5);
    frame.lineTo(5, 5);
    frame.quadTo(3, 5, 3, 7);
    frame.lineTo(3, 17);
    frame.quadTo(3, 19, 5, 19);
    frame.lineTo(10, 19);
    frame.moveTo(14, 19);
    frame.lineTo(19, 19);
    frame.quadTo(21, 19, 21, 17);
    frame.lineTo(21, 7);
    frame.quadTo(21, 5, 19, 5);
    frame.lineTo(16, 5);
    p.drawPath(frame);
    QPainterPath crack;
    crack.moveTo(14, 3);
    crack.lineTo(11, 10);
    crack.lineTo(14, 13);
    crack.lineTo(11, 21);
    p.drawPath(crack);
}

void drawGlyph(QPainter &painter, const QRect &area, bool broken)
{
    // A third of the shorter side, kept within 16 to 56: a 300x120 view gets a glyph of 40, a
    // 24x24 view gets 16 instead of 8.
    const int size = std::clamp(std::min(area.width(), area.height()) / 3, 16, 56);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap glyph = renderLineIcon(
        [broken](QPainter &p) {
            QPen pen(kGlyph, 1.6);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            broken ? drawBrokenGlyph(p) : drawPictureGlyph(p);
        },
        size, dpr);
    painter.drawPixmap(QRect(area.center().x() - size / 2, area.center().y() - size / 2, size, size), glyph);
}

} // namespace

NetworkImageView::NetworkImageView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("networkImageView"));
    setMinimumSize(24, 24);
    // A screen reader says what the picture is, in the display language.
    TapAccessible::install();
    TranslatedProperty::bind(this, "accessibleName", QStringLiteral("图片"));
}

void NetworkImageView::setPlaceInSeries(int index, int count)
{
    TranslatedProperty::bind(this, "accessibleName", TemplateText::fill(QStringLiteral("照片 %1/%2"), index + 1, count));
}

bool NetworkImageView::isTappable() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&NetworkImageView::clicked));
}

// Rounds up so that the decode is not narrower than the pixels it has to fill: 101 at a ratio of
// 1.25 is 126.25 and becomes 127. Zero or less gives 0, which asks for the full image.
int NetworkImageView::devicePixels(int decodeWidth) const
{
    if (decodeWidth <= 0) return 0;
    return int(std::ceil(decodeWidth * devicePixelRatioF()));
}

void NetworkImageView::setUrl(const QString &url, ApiClient *api, int decodeWidth)
{
    // Repeating the address of a running or finished load does nothing, even with another decode
    // width. After Broken the same address is tried again.
    if (url == m_source && (m_state == State::Loading || m_state == State::Loaded)) return;
    m_source = url;
    m_image = QImage();
    // Taken before the check for a blank address, so that a blank one also outdates the load
    // before it; otherwise the old picture could still arrive over the broken icon.
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    if (url.trimmed().isEmpty()) {
        setState(State::Broken);
        return;
    }
    setState(State::Loading);
    startDetached(loadUrl(url, QPointer<ApiClient>(api), devicePixels(decodeWidth), ticket));
}

// Unlike setUrl, this has no shortcut for an unchanged source: setting the same path again starts
// a new decode.
void NetworkImageView::setLocalFile(const QString &path, int decodeWidth)
{
    m_source = path;
    m_image = QImage();
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    setState(State::Loading);
    startDetached(loadFile(path, devicePixels(decodeWidth), ticket));
}

void NetworkImageView::clear()
{
    // Without this, a load still under way could end later and put its picture into the emptied
    // view.
    m_loads.cancel();
    m_source.clear();
    m_image = QImage();
    setState(State::Empty);
}

// Static and free of view state, so it can run on after a view has gone. The client is used only
// before the first co_await, which is why a raw pointer is enough here.
QCoro::Task<QImage> NetworkImageView::fetchImage(QString url, ApiClient *api, int decodeDevicePixels)
{
    QUrl address(url);
    // Follows the usual rules for relative addresses: with a base path of /api/, "img/a.png"
    // becomes /api/img/a.png, but with /api it becomes /img/a.png, as the last segment is
    // replaced.
    if (address.scheme().isEmpty() && api) address = QUrl(api->baseUrl()).resolved(address);
    // Asked for after resolving, so that the client judges the full address and not the relative
    // one.
    const ImageDownloadCache::Headers headers =
        api ? api->authHeadersFor(address) : ImageDownloadCache::Headers();
    const QString file = co_await AppMediaCache::images().getSingleFile(address.toString(), headers);
    co_return co_await ImageDecoder::decodeFile(file, decodeDevicePixels);
}

// The arguments are taken by value because the coroutine outlives the call that started it. A
// failed fetch leaves the image null, which showImage turns into Broken. After the wait, no member
// may be used until the ticket has been checked.
QCoro::Task<> NetworkImageView::loadUrl(QString url, QPointer<ApiClient> api, int devicePixels,
                                        LatestLoadGuard::Ticket ticket)
{
    QImage image;
    try {
        image = co_await fetchImage(url, api.data(), devicePixels);
    } catch (...) {
        // Refused, too large or unreachable: drawn as a broken image.
    }
    if (!ticket.isCurrent()) co_return; // a later source, or the view is gone
    showImage(std::move(image));
}

QCoro::Task<> NetworkImageView::loadFile(QString path, int devicePixels, LatestLoadGuard::Ticket ticket)
{
    QImage image = co_await ImageDecoder::decodeFile(path, devicePixels);
    if (!ticket.isCurrent()) co_return;
    showImage(std::move(image));
}

// Zoom and pan start afresh for each result. They are set before setState, so a slot on
// stateChanged already sees the new image at 1x.
void NetworkImageView::showImage(QImage image)
{
    m_image = std::move(image);
    m_scale = 1.0;
    m_offset = {};
    setState(m_image.isNull() ? State::Broken : State::Loaded);
}

// Repaints even when the state stays the same, since the image may have changed, but signals only
// a real change: a new address set during Loading emits nothing.
void NetworkImageView::setState(State state)
{
    const bool changed = state != m_state;
    m_state = state;
    update();
    if (changed) Q_EMIT stateChanged(state);
}

void NetworkImageView::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void NetworkImageView::setZoomEnabled(bool enabled, double maxScale)
{
    m_zoomEnabled = enabled;
    // A maximum below 1 would give std::clamp in zoomTo reversed bounds, which is undefined
    // behaviour.
    m_maxScale = std::max(1.0, maxScale);
    if (!enabled) {
        m_scale = 1.0;
        m_offset = {};
    }
    update();
}

// Works in logical pixels. A 400x200 image in a 100x100 view at 1x has a Cover factor of 0.5 and
// is drawn 200x100 from (-50, 0); Contain takes 0.25 and draws 100x50 from (0, 25).
QRectF NetworkImageView::imageRect() const
{
    if (m_image.isNull()) return {};
    const QSizeF size = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    const QSizeF area = this->size();
    const double factor = m_fit == Fit::Cover
                              ? std::max(area.width() / size.width(), area.height() / size.height())
                              : std::min(area.width() / size.width(), area.height() / size.height());
    const QSizeF drawn = size * factor * m_scale;
    const QPointF topLeft((area.width() - drawn.width()) / 2 + m_offset.x(),
                          (area.height() - drawn.height()) / 2 + m_offset.y());
    return QRectF(topLeft, drawn);
}

void NetworkImageView::clampOffset()
{
    // The zoomed image never leaves a gap it could cover.
    const QRectF r = imageRect();
    // Half of what sticks out on each axis: an image drawn 200 wide in a view of 100 may shift by
    // 50 either way. One that fits has 0 to spare and stays centred.
    const double spareX = std::max(0.0, (r.width() - width()) / 2);
    const double spareY = std::max(0.0, (r.height() - height()) / 2);
    m_offset.setX(std::clamp(m_offset.x(), -spareX, spareX));
    m_offset.setY(std::clamp(m_offset.y(), -spareY, spareY));
}

void NetworkImageView::zoomTo(double scale, QPointF anchor)
{
    const double target = std::clamp(scale, 1.0, m_maxScale);
    if (qFuzzyCompare(target, m_scale)) return;
    // Keep the image point under the anchor where it is.
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Distance of the anchor from the image centre at the old scale. In a view 100 wide, going
    // from 1x to 2x at x 75 with no pan, it is 25; the new offset is 25 - 50 = -25, and the point
    // lands at 50 - 25 + 50 = 75 again. clampOffset may still shift it near an edge.
    const QPointF fromCentre = anchor - centre - m_offset;
    m_offset = anchor - centre - fromCentre * (target / m_scale);
    m_scale = target;
    clampOffset();
    update();
}

void NetworkImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_state == State::Loaded) {
        painter.setClipRect(rect());
        painter.drawImage(imageRect(), m_image);
        return;
    }
    // Contain leaves the background as it is and draws only the glyph.
    if (m_fit == Fit::Cover) painter.fillRect(rect(), kPlaceholder);
    if (m_state != State::Empty) drawGlyph(painter, rect(), m_state == State::Broken);
}

void NetworkImageView::wheelEvent(QWheelEvent *event)
{
    if (!m_zoomEnabled || m_state != State::Loaded) return QWidget::wheelEvent(event);
    // An ordinary wheel notch reports 120, so each one scales by 1.25; a half step of 60 scales by
    // about 1.12.
    const double steps = event->angleDelta().y() / 120.0;
    zoomTo(m_scale * std::pow(1.25, steps), event->position());
    event->accept();
}

bool NetworkImageView::answersTaps() const
{
    return m_zoomEnabled || isSignalConnected(QMetaMethod::fromSignal(&NetworkImageView::clicked));
}

void NetworkImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_moved = false;
        m_dragFrom = event->position();
        // A view that answers taps keeps them: a tappable card around it must not act as well.
        if (answersTaps()) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void NetworkImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && m_zoomEnabled && m_scale > 1.0) {
        const QPointF delta = event->position() - m_dragFrom;
        if (delta.manhattanLength() > 2) m_moved = true;
        m_offset += delta;
        m_dragFrom = event->position();
        clampOffset();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void NetworkImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        // Read before clicked() goes out, because a slot may change the connections or the zoom
        // setting that the answer depends on.
        const bool keep = answersTaps();
        if (!m_moved && rect().contains(event->position().toPoint())) Q_EMIT clicked();
        if (keep) {
            event->accept();
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void NetworkImageView::connectNotify(const QMetaMethod &signal)
{
    QWidget::connectNotify(signal);
    if (signal == QMetaMethod::fromSignal(&NetworkImageView::clicked)) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
}

void NetworkImageView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        isSignalConnected(QMetaMethod::fromSignal(&NetworkImageView::clicked))) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NetworkImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_zoomEnabled && m_state == State::Loaded) {
        zoomTo(m_scale > 1.0 ? 1.0 : 2.5, event->position());
        // At 1x a Cover image can still be larger than the view, so clampOffset alone could leave
        // it off centre.
        if (m_scale == 1.0) m_offset = {};
        update();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace tavik
