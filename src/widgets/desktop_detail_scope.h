#pragma once

#include "widgets/navigator_key.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tavik {

// Wraps the desktop shell so that pages in both of its panes reach the detail pane's
// navigator. Pages open their detail pages with DesktopDetailScope::push, which lands in the
// detail pane under a scope and on the nearest navigator (the window's) elsewhere.
class DesktopDetailScope : public QWidget {
    Q_OBJECT
public:
    explicit DesktopDetailScope(std::shared_ptr<NavigatorKey> navigatorKey, QWidget *child = nullptr,
                                QWidget *parent = nullptr);

    const std::shared_ptr<NavigatorKey> &navigatorKey() const { return m_navigatorKey; }
    // Replaces the key; announces navigatorKeyChanged() when updateShouldNotify says so.
    void setNavigatorKey(std::shared_ptr<NavigatorKey> navigatorKey);
    // True exactly when the key differs from the previous one's.
    bool updateShouldNotify(const std::shared_ptr<NavigatorKey> &previousKey) const
    {
        return m_navigatorKey != previousKey;
    }

    QWidget *child() const { return m_child; }
    // Replaces the child; the previous one is deleted.
    void setChild(QWidget *child);

    // The nearest scope above `context` (or `context` itself), or null.
    static DesktopDetailScope *maybeOf(const QWidget *context);
    // Pushes `page` onto the detail pane's navigator when a scope above `context` has a live
    // one, else onto the nearest navigator above `context`; from a place the window does not
    // show now (the layout a width switch hid), where the part of the window shown now opens
    // pages. Completes with the page's result (nothing when it left without one, or when there
    // was no navigator to take it).
    static QCoro::Task<QVariant> push(QWidget *context, QWidget *page);
    // The navigator that push() would use, or null.
    static Navigator *targetNavigator(const QWidget *context);

Q_SIGNALS:
    void navigatorKeyChanged();

private:
    std::shared_ptr<NavigatorKey> m_navigatorKey;
    QPointer<QWidget> m_child;
};

} // namespace tavik
