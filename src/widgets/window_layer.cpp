#include "widgets/window_layer.h"

#include "widgets/focus_return.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTimer>

namespace tavik {

WindowLayer::WindowLayer(QWidget *window) : QWidget(window)
{
    m_previousFocus = QApplication::focusWidget();
    if (m_previousFocus) {
        m_previousPage = focusreturn::pageOf(m_previousFocus);
        m_previousName = m_previousFocus->objectName();
    }
    connect(qApp, &QApplication::focusChanged, this, &WindowLayer::followFocus);
}

WindowLayer::~WindowLayer()
{
    // The toolkit moves the focus out of a widget being deleted after this destructor.
    disconnect(qApp, nullptr, this, nullptr);
}

WindowLayer *WindowLayer::topOf(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    if (!window) return nullptr;
    // Raising a widget moves it to the end of its parent's children.
    const QObjectList &children = window->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *layer = qobject_cast<WindowLayer *>(*it);
        if (layer && layer->isVisible() && !layer->isClosing()) return layer;
    }
    return nullptr;
}

WindowLayer *WindowLayer::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *layer = qobject_cast<WindowLayer *>(w)) return layer;
    }
    return nullptr;
}

void WindowLayer::takeFocus()
{
    if (m_lastInside && m_lastInside->isVisible() && m_lastInside->isEnabled() && isAncestorOf(m_lastInside))
        m_lastInside->setFocus(Qt::OtherFocusReason);
    else
        focusFirst();
}

void WindowLayer::focusFirst()
{
    setFocus(Qt::OtherFocusReason);
}

bool WindowLayer::leave()
{
    if (m_closing) return false;
    m_closing = true;
    // Only a focus still in the layer goes back: one taken meanwhile by a layer above stays.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus == this || isAncestorOf(focus))
        focusreturn::restore(m_previousFocus, m_previousPage, m_previousName, this);
    return true;
}

void WindowLayer::followFocus(QWidget *, QWidget *now)
{
    if (m_closing || !isVisible()) return;
    if (now && (now == this || isAncestorOf(now))) {
        m_lastInside = now;
        return;
    }
    // A popup of the layer's own (a drop-down's list) and other windows keep their focus; a
    // layer above this one holds its own.
    if (now && now->window() != window()) return;
    if (topOf(this) != this) return;
    if (now) {
        takeFocus();
        return;
    }
    // The focused widget was deleted: the focus comes back once the deletion has ended, unless
    // the window itself lost the focus.
    QTimer::singleShot(0, this, [this] {
        if (!m_closing && isVisible() && window()->isActiveWindow() && topOf(this) == this &&
            (!QApplication::focusWidget() || !isAncestorOf(QApplication::focusWidget())))
            takeFocus();
    });
}

void WindowLayer::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

bool WindowLayer::isField(const QWidget *widget)
{
    // A scroll area only holds fields: Tab passes it by. A widget that hands its focus on (the
    // text part of a spin box or date field) is no stop of its own, as with the toolkit's Tab.
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           !widget->focusProxy() && !qobject_cast<const QScrollArea *>(widget);
}

bool WindowLayer::focusNextPrevChild(bool next)
{
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start)) start = this;
    QWidget *candidate = start;
    for (int i = 0; i < 10000; ++i) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start) break;
        if (candidate != this && isAncestorOf(candidate) && isField(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

} // namespace tavik
