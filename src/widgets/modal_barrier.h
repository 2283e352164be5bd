#pragma once

#include "widgets/window_layer.h"

#include <QColor>
#include <QPointer>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>

class QDialog;
class QScrollArea;
class QVariantAnimation;

namespace tavik {

// A scrim over a whole window that holds one modal sheet or dialog, drawn on a white panel: it
// takes every click outside its content, keeps the keyboard focus inside (a window layer), and
// reports a tap outside the content or Escape as dismissed(). No nested event loop: callers
// await results. When the page it was opened from ends while it is open, it says so in a snack
// bar and reports openerGone(): what it was asked for can no longer be done.
class ModalBarrier : public WindowLayer {
    Q_OBJECT
public:
    enum class Placement {
        Centre, // a dialog: the panel has rounded corners all round
        Bottom, // a sheet: slides up from the bottom edge, top corners rounded
    };

    // Lays the barrier over the window of `anchor`.
    ModalBarrier(QWidget *anchor, Placement placement);
    ~ModalBarrier() override;

    // The content: the barrier takes it over. Its height is its size hint, at most
    // maxHeightFactor of the window's height.
    void setContent(QWidget *content, double maxHeightFactor = 1.0);
    QWidget *content() const { return m_content; }

    void setDismissible(bool dismissible) { m_dismissible = dismissible; }

    void open();
    // Plays the closing transition, then deletes the barrier with its content.
    void closeBarrier();

    QRect panelRect() const;

    // Length of the open and close transitions; tests set it to 0.
    static int animationMs;

    // Shows a dialog over the window of `anchor` and completes with resultOf(the code of its
    // finished signal); a tap outside the dialog or Escape rejects it. A dialog that ends in
    // another way (its window is closed) gives nothing. Enter presses its default button; a
    // dialog that names none gets its one filled button as the default.
    static QCoro::Task<QVariant> showDialog(QWidget *anchor, QDialog *dialog,
                                            std::function<QVariant(int)> resultOf);

    // The barrier that holds a widget, or null.
    static ModalBarrier *of(const QWidget *widget);

    // The snack bar's text when the page the barrier was opened from has ended.
    static QString openerGoneText();

Q_SIGNALS:
    void dismissed();
    void openerGone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusFirst() override;

private:
    void placeContent();
    // The content at its top, the focus on its first field.
    void toTop();
    void setReveal(double reveal);
    void openerEnded();

    Placement m_placement;
    QPointer<QWidget> m_content;
    // The frame that scrolls the content.
    QPointer<QScrollArea> m_frame;
    QVariantAnimation *m_animation = nullptr;
    double m_maxHeightFactor = 1.0;
    double m_reveal = 0.0;
    bool m_dismissible = true;
    // A dismissal waiting for the end of a press.
    bool m_dismissArmed = false;
};

} // namespace tavik
