#include "widgets/ops_count_badge.h"

#include "widgets/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace tavik {

namespace {

constexpr int MinSide = 19;
constexpr int HorizontalPadding = 5;
constexpr int BadgeTextSize = 10;

} // namespace

OpsCountBadge::OpsCountBadge(int count, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("opsCountBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Theme::setTextSize(this, BadgeTextSize, 800);
    setCount(count);
}

QString OpsCountBadge::label(int count, int max)
{
    if (count < 1) return {};
    if (count > max) return QString::number(max) + QLatin1Char('+');
    return QString::number(count);
}

void OpsCountBadge::setCount(int count)
{
    m_count = count;
    setAccessibleName(text());
    // Below 1 the badge is an empty box of no size. A badge not placed yet is shown once it
    // is: shown now it would be a window of its own, which takes the focus from the window.
    if (parentWidget() || count < 1) setVisible(count >= 1);
    updateGeometry();
    update();
}

QSize OpsCountBadge::sizeHint() const
{
    if (m_count < 1) return {0, 0};
    const QFontMetrics fm(font());
    const int w = std::max(MinSide, fm.horizontalAdvance(text()) + 2 * HorizontalPadding);
    const int h = std::max(MinSide, fm.height());
    return {std::max(w, h), h};
}

void OpsCountBadge::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) updateGeometry();
    // Placed: shown or hidden by its count once the move has ended (not in the middle of it).
    if (event->type() == QEvent::ParentChange && parentWidget())
        QMetaObject::invokeMethod(this, [this] {
            if (parentWidget()) setVisible(m_count >= 1);
        }, Qt::QueuedConnection);
    QWidget::changeEvent(event);
}

void OpsCountBadge::paintEvent(QPaintEvent *)
{
    if (m_count < 1) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Theme::BadgeRed));
    const QRectF r(rect());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}

} // namespace tavik
