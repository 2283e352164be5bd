#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QTimer>

class QAbstractButton;

namespace tavik {

// A small turning progress ring in place of a button's icon while its action runs.
class ButtonProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int StepMs = 80;

    // Replaces the icon of `button` with a ring of `side` pixels and `stroke` width.
    static void show(QAbstractButton *button, int side, qreal stroke, const QColor &colour);
    // Puts `icon` back in place of the ring.
    static void hide(QAbstractButton *button, const QIcon &icon);
    static bool isShown(const QAbstractButton *button);

    // One frame of the ring, turned by `angle` degrees.
    static QIcon ring(int side, qreal stroke, const QColor &colour, int angle);

private:
    ButtonProgress(QAbstractButton *button, int side, qreal stroke, const QColor &colour);
    void advance();

    QAbstractButton *m_button;
    int m_side;
    qreal m_stroke;
    QColor m_colour;
    int m_angle = 0;
    QTimer m_timer;
};

} // namespace tavik
