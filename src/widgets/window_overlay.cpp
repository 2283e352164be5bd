#include "widgets/window_overlay.h"

#include "widgets/accessible_names.h"

#include "core/async/async.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace tavik {

WindowOverlay::WindowOverlay(QWidget *window)
    : WindowLayer(window)
{
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    // Named to screen readers by its title, like a dialog.
    AccessibleNames::follow(this);
    setGeometry(window->rect());
}

void WindowOverlay::present(WindowOverlay *overlay)
{
    overlay->QWidget::show();
    overlay->raise();
    overlay->focusFirst();
}

QCoro::Task<> WindowOverlay::untilClosed(WindowOverlay *overlay)
{
    if (!overlay) co_return;
    // Awaited through a relay of this frame: the awaiter of the overlay's own signal would never
    // resume once the overlay is deleted without closing (with its window).
    detail::FlightNotifier relay;
    QObject::connect(overlay, &WindowOverlay::closed, &relay, &detail::FlightNotifier::finished);
    QObject::connect(overlay, &QObject::destroyed, &relay, &detail::FlightNotifier::finished);
    co_await qCoro(&relay, &detail::FlightNotifier::finished);
}

void WindowOverlay::dismiss()
{
    // The focus goes back where it was before the layer opened, or to that place's page.
    if (!leave()) return;
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    hide();
    Q_EMIT closed();
    deleteLater();
}

bool WindowOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void WindowOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    WindowLayer::keyPressEvent(event);
}

void WindowOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

} // namespace tavik
