#include "widgets/ops_card.h"

#include "widgets/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavik {

OpsCard::OpsCard(QWidget *child, QWidget *parent)
    : QWidget(parent), m_background(Theme::Surface), m_border(Theme::Line)
{
    setObjectName(QStringLiteral("opsCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    applyPadding();
    if (child) setChild(child);
}

void OpsCard::setChild(QWidget *child)
{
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
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = Theme::CardRadius;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - ShadowDepth);
    // Soft shadow: a few widening, fading layers below the box.
    p.setPen(Qt::NoPen);
    for (int i = ShadowDepth; i >= 1; --i) {
        p.setBrush(QColor(19, 38, 58, 6 + 4 * (ShadowDepth - i)));
        p.drawRoundedRect(box.translated(0, i), r, r);
    }
    p.setPen(QPen(m_border, 1.0));
    QColor fill = m_background;
    if (m_tappable && (m_pressed || m_hovered)) fill = fill.darker(m_pressed ? 106 : 102);
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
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
    m_hovered = true;
    if (m_tappable) update();
    QWidget::enterEvent(event);
}

void OpsCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_pressed = false;
    if (m_tappable) update();
    QWidget::leaveEvent(event);
}

} // namespace tavik
