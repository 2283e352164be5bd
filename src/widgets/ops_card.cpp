/*
 * Paints a card and turns clicks and keys into tapped(). drawFrame is the one source of the look:
 * paintEvent either calls it directly or assembles the card from a small cached pixmap that was
 * drawn with it. m_tappable gates the input handlers, while m_hovered and m_pressed only shade the
 * fill and track a click. The shadow lies inside the widget, so the layout margins and the painted
 * box both have to leave out ShadowDepth at the bottom.
 */
#include "widgets/ops_card.h"

#include "widgets/tap_accessible.h"
#include "widgets/theme.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tavik {

namespace {

// The corner part of the frame: the radius and the anti-aliased edge.
constexpr int kFrameCorner = Theme::CardRadius + 2;

// The box with its border and, below it, a soft shadow: a few widening, fading layers.
void drawFrame(QPainter &p, const QRectF &area, const QColor &fill, const QColor &border)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = Theme::CardRadius;
    // The half pixel centres the one-pixel border on whole pixels. An area of 100x60 gives a box
    // from 0.5 to 99.5 across and 0.5 to 56.5 down.
    const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5 - OpsCard::ShadowDepth);
    p.setPen(Qt::NoPen);
    // From the farthest layer to the nearest: offsets 3, 2 and 1 get alpha 6, 10 and 14. They
    // overlap, so the shadow is darkest next to the box.
    for (int i = OpsCard::ShadowDepth; i >= 1; --i) {
        p.setBrush(QColor(19, 38, 58, 6 + 4 * (OpsCard::ShadowDepth - i)));
        p.drawRoundedRect(box.translated(0, i), r, r);
    }
    p.setPen(QPen(border, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
}

// The frame of the smallest card, drawn once per look: larger cards take its corners and
// stretch its middle row and column. Anti-aliased fills as large as a card are slow in software.
const QPixmap &framePieces(const QColor &fill, const QColor &border, int dpr)
{
    // Entries stay for the life of the program, one pixmap for each ratio and colour pair. The
    // returned reference points into the hash, so use it before the next call, which may insert
    // and move entries.
    static QHash<int, QHash<quint64, QPixmap>> frames; // by pixel ratio, then colours
    const quint64 key = (quint64(fill.rgba()) << 32) | border.rgba();
    QPixmap &frame = frames[dpr][key];
    if (frame.isNull()) {
        // Two corners and one pixel between them to stretch. Index kFrameCorner is that middle
        // pixel, and the far corner starts at kFrameCorner + 1.
        const int side = 2 * kFrameCorner + 1;
        QImage image(side * dpr, (side + OpsCard::ShadowDepth) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        drawFrame(p, QRectF(0, 0, side, side + OpsCard::ShadowDepth), fill, border);
        p.end();
        frame = QPixmap::fromImage(image);
    }
    return frame;
}

} // namespace

OpsCard::OpsCard(QWidget *child, QWidget *parent)
    : QWidget(parent), m_background(Theme::Surface), m_border(Theme::Line)
{
    TapAccessible::install();
    setObjectName(QStringLiteral("opsCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    applyPadding();
    if (child) setChild(child);
}

void OpsCard::setChild(QWidget *child)
{
    // Without this check, setting the current child again would delete it and then add the dead
    // widget to the layout.
    if (m_child == child) return;
    delete m_child;
    m_child = child;
    if (child) layout()->addWidget(child);
}

void OpsCard::setPadding(const QMargins &padding)
{
    m_padding = padding;
    applyPadding();
}

// The default padding of 13 gives margins of 14 on the left, top and right, and 17 at the bottom.
void OpsCard::applyPadding()
{
    // The border takes one pixel on every side, the shadow a few below.
    layout()->setContentsMargins(m_padding.left() + 1, m_padding.top() + 1, m_padding.right() + 1,
                                 m_padding.bottom() + 1 + ShadowDepth);
}

void OpsCard::setBackgroundColour(const QColor &colour)
{
    m_background = colour;
    update();
}

void OpsCard::setBorderColour(const QColor &colour)
{
    m_border = colour;
    update();
}

void OpsCard::setTappable(bool tappable)
{
    m_tappable = tappable;
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void OpsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal r = Theme::CardRadius;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - ShadowDepth);
    QColor fill = m_background;
    // A press wins over hovering and darkens more.
    if (m_tappable && (m_pressed || m_hovered)) fill = fill.darker(m_pressed ? 106 : 102);
    const qreal ratio = devicePixelRatioF();
    const int k = kFrameCorner;
    const int w = width();
    const int h = height();
    const int lower = k + ShadowDepth;
    // Pieces of an opaque frame join without seams at whole pixel ratios only.
    if (ratio == std::floor(ratio) && fill.alpha() == 255 && m_border.alpha() == 255 && w > 2 * k + 1 && h > k + lower + 1) {
        const int dpr = int(ratio);
        const QPixmap &frame = framePieces(fill, m_border, dpr);
        // The target is in logical pixels, but the source rectangle of a pixmap counts device
        // pixels, hence the factor dpr.
        auto piece = [&](int x, int y, int pw, int ph, int sx, int sy, int sw, int sh) {
            p.drawPixmap(QRectF(x, y, pw, ph), frame, QRectF(sx * dpr, sy * dpr, sw * dpr, sh * dpr));
        };
        // The size test above leaves at least 2 pixels each way here; smaller cards are drawn
        // whole by drawFrame.
        const int middleW = w - 2 * k;
        const int middleH = h - k - lower;
        // The four corners keep their size, the edges stretch the single middle column or row, and
        // the flat centre is a plain fill. The lower pieces are taller by ShadowDepth because they
        // carry the shadow.
        piece(0, 0, k, k, 0, 0, k, k);
        piece(w - k, 0, k, k, k + 1, 0, k, k);
        piece(0, h - lower, k, lower, 0, k + 1, k, lower);
        piece(w - k, h - lower, k, lower, k + 1, k + 1, k, lower);
        piece(k, 0, middleW, k, k, 0, 1, k);
        piece(k, h - lower, middleW, lower, k, k + 1, 1, lower);
        piece(0, k, k, middleH, 0, k, k, 1);
        piece(w - k, k, k, middleH, k + 1, k, k, 1);
        p.fillRect(QRect(k, k, middleW, middleH), fill);
        // Needed for the focus ring below; drawFrame switches it on itself in the other branch.
        p.setRenderHint(QPainter::Antialiasing);
    } else {
        drawFrame(p, QRectF(rect()), fill, m_border);
    }
    if (m_tappable && hasFocus()) {
        p.setPen(QPen(Theme::withAlpha(QColor(Theme::Primary), 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r - 1, r - 1);
    }
}

void OpsCard::mousePressEvent(QMouseEvent *event)
{
    if (!m_tappable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void OpsCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tappable || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Kept aside because the flag is reset first, so that slots of tapped() find the card already
    // released. A release counts only after a press here and inside the card.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    event->accept();
    if (wasPressed && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

void OpsCard::keyPressEvent(QKeyEvent *event)
{
    if (m_tappable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OpsCard::enterEvent(QEnterEvent *event)
{
    // Recorded for a card that is not tappable as well, so that making it tappable under the
    // pointer shades it at once.
    m_hovered = true;
    if (m_tappable) update();
    QWidget::enterEvent(event);
}

void OpsCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Leaving also drops the press, so a later release no longer taps.
    m_pressed = false;
    if (m_tappable) update();
    QWidget::leaveEvent(event);
}

} // namespace tavik
