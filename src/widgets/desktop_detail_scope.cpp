#include "widgets/desktop_detail_scope.h"

#include <QVBoxLayout>

namespace tavik {

namespace {

QCoro::Task<QVariant> nothing()
{
    co_return QVariant();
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
    return navigator->push(page);
}

} // namespace tavik
