/*
 * Paints a switch over QAbstractButton, which keeps the checked state and handles the input.
 * paintEvent() derives everything from the checked, enabled and focus states, so no state is
 * stored here.
 */
#include "widgets/switch_button.h"

#include "widgets/theme.h"

#include <QPainter>

namespace tavik {

namespace {

constexpr int TrackWidth = 46;
constexpr int TrackHeight = 26;

} // namespace

SwitchButton::SwitchButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const
{
    // Comes to 50 by 30: the track plus 2 pixels on each side, which the focus ring uses.
    return QSize(TrackWidth + 4, TrackHeight + 4);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(2, (height() - TrackHeight) / 2.0, TrackWidth, TrackHeight);
    const bool on = isChecked();
    QColor trackColour = on ? QColor(Theme::Primary) : QColor(0xFFC5D0DA);
    if (!isEnabled()) trackColour = Theme::withAlpha(trackColour, 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColour);
    p.drawRoundedRect(track, TrackHeight / 2.0, TrackHeight / 2.0);
    const double thumb = TrackHeight - 6;
    // The thumb is 20 across with a gap of 3: the track runs from 2 to 48, so x is 25 when on and
    // 5 when off.
    const double x = on ? track.right() - 3 - thumb : track.left() + 3;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 3, thumb, thumb));
    if (hasFocus()) {
        p.setPen(QPen(Theme::withAlpha(QColor(Theme::Primary), 0.5), 2));
        p.setBrush(Qt::NoBrush);
        // The radius grows by the same 1.5 as the outline, keeping the ring parallel to the track.
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), TrackHeight / 2.0 + 1.5, TrackHeight / 2.0 + 1.5);
    }
}

} // namespace tavik
