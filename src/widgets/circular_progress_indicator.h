#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QTimer;

namespace tavik {

// An indefinite circular progress indicator: an arc that turns while the widget is shown.
class CircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int FrameIntervalMs = 16;
    static constexpr int TurnMs = 1200; // one full turn

    explicit CircularProgressIndicator(int diameter = 36, QWidget *parent = nullptr);

    void setColour(const QColor &colour);
    void setTrackColour(const QColor &colour);
    void setStrokeWidth(double width);

    QSize sizeHint() const override;

    // Paints one frame of the turning arc into `rect`; `phase` runs from 0 to 1 over a turn.
    static void paintFrame(QPainter &painter, const QRectF &rect, double phase, const QColor &colour,
                           const QColor &track, double strokeWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    QColor m_colour;
    QColor m_track;
    double m_strokeWidth = 4.0;
    QTimer *m_timer;
    qint64 m_startMs = 0;
};

} // namespace tavik
