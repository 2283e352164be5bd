#include "widgets/focus_return.h"

#include "widgets/navigator.h"
#include "widgets/window_layer.h"

#include <QApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

namespace tavik::focusreturn {

bool shownInWindow(const QWidget *widget)
{
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
    return true;
}

QWidget *pageOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const WindowLayer *>(w)) return nullptr;
        if (w->property("pageKey").isValid()) return const_cast<QWidget *>(w);
        const QWidget *parent = w->parentWidget();
        if (parent && qobject_cast<const QStackedWidget *>(parent) && qobject_cast<const Navigator *>(parent->parentWidget()))
            return const_cast<QWidget *>(w);
    }
    return nullptr;
}

void toPage(QWidget *page, const QString &name)
{
    if (!page) return;
    page->setFocus(Qt::OtherFocusReason);
    if (name.isEmpty()) return;
    QPointer<QWidget> guard(page);
    QTimer::singleShot(0, page, [guard, name] {
        // Only while nothing else took the focus meanwhile.
        if (!guard || !guard->isVisible() || QApplication::focusWidget() != guard) return;
        QWidget *found = nullptr;
        for (QWidget *w : guard->findChildren<QWidget *>(name)) {
            // Shown on the page, or about to be.
            if (!w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->window() != guard->window() ||
                !shownInWindow(w) || pageOf(w) != guard)
                continue;
            if (found) return; // one of many (a row's button): no guess
            found = w;
        }
        if (found) found->setFocus(Qt::OtherFocusReason);
    });
}

void restore(QWidget *widget, QWidget *page, const QString &name, const QWidget *anchor)
{
    if (widget && widget->isVisible() && widget->isEnabled()) {
        widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (page && page->isVisible()) {
        toPage(page, name);
        return;
    }
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (auto *navigator = qobject_cast<Navigator *>(window)) window = navigator->currentPage();
    if (window && window->isVisible()) window->setFocus(Qt::OtherFocusReason);
}

} // namespace tavik::focusreturn
