/*
 * Ties the platform's standard refresh keys to a callback; `owner` is both the shortcut's parent
 * and the connection's context, so its destruction ends both.
 */
#include "widgets/refresh_shortcut.h"

#include <QShortcut>
#include <QWidget>

namespace tavik {

QShortcut *addRefreshShortcut(QWidget *owner, std::function<void()> refresh, Qt::ShortcutContext context)
{
    auto *shortcut = new QShortcut(QKeySequence::Refresh, owner);
    shortcut->setContext(context);
    QObject::connect(shortcut, &QShortcut::activated, owner, std::move(refresh));
    return shortcut;
}

} // namespace tavik
