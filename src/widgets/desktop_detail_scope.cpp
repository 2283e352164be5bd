#include "widgets/desktop_detail_scope.h"

#include "widgets/focus_return.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QVBoxLayout>

namespace tavik {

namespace {

QCoro::Task<QVariant> nothing()
{
    co_return QVariant();
}

// Awaits the page pushed on `pane`; once it has closed, the focus goes back to the control that
// opened it when the pane would keep it on no control (its empty state).
QCoro::Task<QVariant> returningFocus(QPointer<Navigator> pane, QPointer<QWidget> opener, QCoro::Task<QVariant> pushed)
{
    const QVariant result = co_await std::move(pushed);
    if (pane && opener && opener->isVisible() && opener->isEnabled() && !pane->isAncestorOf(opener)) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || (pane->isAncestorOf(focus) && !(focus->focusPolicy() & Qt::TabFocus)))
            opener->setFocus(Qt::OtherFocusReason);
    }
    co_return result;
}

} // namespace

DesktopDetailScope::DesktopDetailScope(std::shared_ptr<NavigatorKey> navigatorKey, QWidget *child, QWidget *parent)
    : QWidget(parent), m_navigatorKey(std::move(navigatorKey))
{
    setObjectName(QStringLiteral("desktopDetailScope"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) setChild(child);
}

void DesktopDetailScope::setNavigatorKey(std::shared_ptr<NavigatorKey> navigatorKey)
{
    std::shared_ptr<NavigatorKey> previous = std::exchange(m_navigatorKey, std::move(navigatorKey));
    if (updateShouldNotify(previous)) Q_EMIT navigatorKeyChanged();
}

void DesktopDetailScope::setChild(QWidget *child)
{
    if (m_child == child) return;
    if (m_child) {
        layout()->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child) layout()->addWidget(child);
}

DesktopDetailScope *DesktopDetailScope::maybeOf(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<const DesktopDetailScope *>(w)) return const_cast<DesktopDetailScope *>(scope);
    }
    return nullptr;
}

Navigator *DesktopDetailScope::targetNavigator(const QWidget *context)
{
    if (context && !focusreturn::shownInWindow(context)) {
        // A place the window does not show now (the layout a width switch hid, a page covered
        // by another): the page opens where the window's shown part opens pages, not in a
        // hidden pane where nobody sees it.
        const QWidget *window = context->window();
        for (DesktopDetailScope *scope : window->findChildren<DesktopDetailScope *>()) {
            Navigator *detail = scope->m_navigatorKey ? scope->m_navigatorKey->navigator() : nullptr;
            if (detail && focusreturn::shownInWindow(detail)) return detail;
        }
        for (Navigator *navigator = Navigator::of(context); navigator; navigator = Navigator::of(navigator))
            if (focusreturn::shownInWindow(navigator)) return navigator;
    }
    if (DesktopDetailScope *scope = maybeOf(context)) {
        if (scope->m_navigatorKey) {
            if (Navigator *detail = scope->m_navigatorKey->navigator()) return detail;
        }
    }
    return Navigator::of(context);
}

QCoro::Task<QVariant> DesktopDetailScope::push(QWidget *context, QWidget *page)
{
    Navigator *navigator = targetNavigator(context);
    if (!navigator) {
        delete page;
        return nothing();
    }
    QPointer<QWidget> opener = QApplication::focusWidget();
    return returningFocus(QPointer<Navigator>(navigator), opener, navigator->push(page));
}

} // namespace tavik
