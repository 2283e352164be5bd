#pragma once

#include "widgets/window_layer.h"

#include <qcoro/qcorotask.h>

namespace tavik {

// A black layer over the whole of a window: it follows the window's size, closes on Escape and
// deletes itself once closed. It holds the focus while it is open and gives it back on closing
// (a window layer).
class WindowOverlay : public WindowLayer {
    Q_OBJECT
public:
    // Hides the layer, emits closed() once and deletes it later.
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    explicit WindowOverlay(QWidget *window);

    // Shows `overlay` on top of its window with the focus.
    static void present(WindowOverlay *overlay);
    // Completes when `overlay` has closed (at once for none).
    static QCoro::Task<> untilClosed(WindowOverlay *overlay);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavik
