/*
 * Paints a turning arc whose position comes from the time since the widget was shown, not from a
 * count of frames. The timer only asks for repaints, so late or dropped frames make the motion
 * coarser but not slower. Showing the widget sets the start time and starts the timer, and hiding
 * it stops the timer. The drawing itself is static and takes everything it needs as arguments.
 */
#include "widgets/circular_progress_indicator.h"

#include "widgets/theme.h"

#include <QDateTime>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace tavik {

CircularProgressIndicator::CircularProgressIndicator(int diameter, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_colour(Theme::Primary), m_track(Theme::Indicator),
      m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer->setInterval(FrameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void CircularProgressIndicator::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void CircularProgressIndicator::setTrackColour(const QColor &colour)
{
    m_track = colour;
    update();
}

void CircularProgressIndicator::setStrokeWidth(double width)
{
    m_strokeWidth = width;
    update();
}

QSize CircularProgressIndicator::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void CircularProgressIndicator::paintFrame(QPainter &painter, const QRectF &rect, double phase, const QColor &colour,
                                           const QColor &track, double strokeWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path moves in by half the stroke: a 36-pixel square
    // with stroke 4 gives a 32-pixel circle.
    const QRectF arcRect = rect.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    if (track.alpha() > 0) {
        painter.setPen(QPen(track, strokeWidth));
        painter.drawEllipse(arcRect);
    }
    QPen pen(colour, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The arc grows and shrinks while it turns.
    const double sweep = 40.0 + 200.0 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    // Negative angles run clockwise. From phase 0 to 1 this end makes two whole turns while the
    // sweep goes from 40 to 240 degrees and back, so the wrap to 0 shows no jump.
    const double start = -phase * 360.0 * 2;
    // Qt takes these angles in sixteenths of a degree.
    painter.drawArc(arcRect, int(start * 16), int(sweep * 16));
    painter.restore();
}

void CircularProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int side = std::min(width(), height());
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_startMs;
    // 1500 ms after showing, 1500 % 1200 = 300, which gives phase 0.25.
    const double phase = double(elapsed % TurnMs) / TurnMs;
    paintFrame(painter, square, phase, m_colour, m_track, m_strokeWidth);
}

void CircularProgressIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    m_timer->start();
}

void CircularProgressIndicator::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace tavik
