#pragma once

#include "l10n/ui/text.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>


namespace tavik {

// Slide to confirm: dragging the thumb to the end of the track and letting go (or pressing Enter,
// Space or End, which the text says while the focus that the keyboard brought is on it) runs the
// confirm action once; while it runs the control shows "正在提交…" and ignores input.
// Released short of the end, the thumb goes back to the start.
class SlideConfirmAction : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;

    static constexpr double ConfirmThreshold = 0.96;
    static constexpr int ThumbRadius = 16;
    static constexpr int TrackHeight = 34;

    SlideConfirmAction(const QString &label, Action onConfirm, const QColor &colour, const QIcon &icon,
                       QWidget *parent = nullptr);

    double value() const { return m_value; }
    bool isBusy() const { return m_busy; }
    QString label() const { return m_label; }
    Text *textLabel() const { return m_text; }

    // The slider's area in this widget's coordinates, and the x of a value's thumb centre.
    QRect trackRect() const;
    int thumbX(double value) const;

    // The confirm step: runs the action unless one runs already; afterwards (also after a
    // failure, which is passed on) the control returns to idle at value 0.
    QCoro::Task<> finish();

Q_SIGNALS:
    void valueChanged(double value);
    void busyChanged(bool busy);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Slider;

    void setValue(double value);
    void setBusy(bool busy);
    // The track's text for the state: busy, focused from the keyboard (keys and action, or the
    // keys alone where both do not fit) or idle.
    void refreshText();
    double valueAt(int x) const;
    void release();

    QString m_label;
    Action m_onConfirm;
    QColor m_colour;
    QIcon m_icon;
    Text *m_text;
    Slider *m_slider;
    double m_value = 0.0;
    bool m_busy = false;
    bool m_dragging = false;
    bool m_keyHint = false; // the focus came from the keyboard
};

} // namespace tavik
