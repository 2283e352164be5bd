#include "widgets/focus_return.h"

#include "widgets/navigator.h"
#include "widgets/window_layer.h"

#include <QApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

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

namespace {
const char *const kAwaitedProperty = "focusReturnAwaited";

// The one widget named `name` on `page` that can take the focus, or null.
QWidget *awaitedOn(QWidget *page, const QString &name)
{
    QWidget *found = nullptr;
    for (QWidget *w : page->findChildren<QWidget *>(name)) {
        // Shown on the page, or about to be.
        if (!w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->window() != page->window() ||
            !shownInWindow(w) || pageOf(w) != page)
            continue;
        if (found) return nullptr; // one of many (a row's button): no guess
        found = w;
    }
    return found;
}
} // namespace

bool namesOne(QWidget *page, const QWidget *control)
{
    if (!page || !control || control->objectName().isEmpty()) return false;
    // Hidden ones count: content on its way out (the cards of a list drawn anew, hidden one by
    // one) still tells that the name stands for a control of every row.
    for (const QWidget *w : page->findChildren<QWidget *>(control->objectName()))
        if (w != control && (w->focusPolicy() & Qt::TabFocus) && w->window() == page->window() && pageOf(w) == page)
            return false;
    return true;
}

void shown(QWidget *widget)
{
    // The control a page waits for (hidden while its list reloaded) takes the focus back, as long
    // as the page still holds it.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || widget->objectName().isEmpty() || !focus->isAncestorOf(widget)) return;
    const QString awaited = focus->property(kAwaitedProperty).toString();
    if (awaited.isEmpty() || awaited != widget->objectName()) return;
    if (QWidget *found = awaitedOn(focus, awaited); found == widget) {
        focus->setProperty(kAwaitedProperty, QVariant());
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void stopWaiting(QWidget *page)
{
    if (page && page->property(kAwaitedProperty).isValid()) page->setProperty(kAwaitedProperty, QVariant());
}

// The shown control of `page` nearest to `at` (page coordinates), or null.
QWidget *nearestOn(QWidget *page, QPoint at)
{
    QList<QWidget *> controls;
    for (QWidget *w : page->findChildren<QWidget *>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
            w->window() == page->window() && pageOf(w) == page)
            controls << w;
    // Wholly in view first: the focus moves without scrolling the page away from where it is read.
    const auto wholly = [page](const QWidget *w) {
        QRect shown(w->mapTo(page->window(), QPoint(0, 0)), w->size());
        const QRect own = shown;
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            shown &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
            if (p->isWindow()) break;
        }
        return shown == own;
    };
    QList<QWidget *> seen;
    for (QWidget *w : std::as_const(controls))
        if (wholly(w)) seen << w;
    if (!seen.isEmpty()) controls = seen;
    QWidget *best = nullptr;
    qint64 bestDistance = 0;
    for (QWidget *w : std::as_const(controls)) {
        // A control, not what holds controls (a scroll area around the rows).
        if (std::any_of(controls.cbegin(), controls.cend(), [w](const QWidget *c) { return c != w && w->isAncestorOf(c); }))
            continue;
        const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
        const qint64 dy = at.y() < r.top() ? r.top() - at.y() : at.y() > r.bottom() ? at.y() - r.bottom() : 0;
        const qint64 dx = at.x() < r.left() ? r.left() - at.x() : at.x() > r.right() ? at.x() - r.right() : 0;
        // The next line matters more than the next column.
        const qint64 distance = dy * dy * 4 + dx * dx;
        if (!best || distance < bestDistance) {
            best = w;
            bestDistance = distance;
        }
    }
    return best;
}

void toPage(QWidget *page, const QString &name, QPoint at, QWidget *hidden)
{
    if (!page) return;
    page->setFocus(Qt::OtherFocusReason);
    page->setProperty(kAwaitedProperty, name.isEmpty() ? QVariant() : QVariant(name));
    QPointer<QWidget> guard(page);
    QPointer<QWidget> same(hidden);
    QTimer::singleShot(0, page, [guard, name, at, same] {
        // Only while nothing else took the focus meanwhile.
        if (!guard || !guard->isVisible() || QApplication::focusWidget() != guard) return;
        if (!name.isEmpty()) {
            if (QWidget *found = awaitedOn(guard, name)) {
                guard->setProperty(kAwaitedProperty, QVariant());
                found->setFocus(Qt::OtherFocusReason);
                return;
            }
            // The control itself hidden now (a list while it reloads), with none of its name
            // shown: it takes the focus when it shows again.
            bool wait = same && !shownInWindow(same);
            for (QWidget *w : guard->findChildren<QWidget *>(name))
                if (wait && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && shownInWindow(w) && pageOf(w) == guard)
                    wait = false;
            if (wait) return;
        }
        // Gone (a row's button after its action): the control nearest to where it was.
        if (at.x() < 0 || at.y() < 0) return;
        guard->setProperty(kAwaitedProperty, QVariant());
        if (QWidget *near = nearestOn(guard, at)) near->setFocus(Qt::OtherFocusReason);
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

void tabInWidgetOrder(QWidget *root)
{
    QList<QWidget *> controls;
    const std::function<void(QWidget *)> visit = [&controls, &visit](QWidget *w) {
        for (QObject *o : w->children()) {
            auto *child = qobject_cast<QWidget *>(o);
            if (!child || child->isWindow()) continue;
            if ((child->focusPolicy() & Qt::TabFocus) && !child->focusProxy()) controls << child;
            visit(child);
        }
    };
    visit(root);
    for (qsizetype i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls.at(i - 1), controls.at(i));
}

} // namespace tavik::focusreturn
