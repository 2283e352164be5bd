#pragma once

#include <Qt>

#include <functional>

class QShortcut;
class QWidget;

namespace tavik {

// F5, the desktop's pull-to-refresh: runs `refresh` while the focus is inside `owner`
// (`context` widens that, e.g. to the owner's whole window). The shortcut belongs to `owner`.
QShortcut *addRefreshShortcut(QWidget *owner, std::function<void()> refresh,
                              Qt::ShortcutContext context = Qt::WidgetWithChildrenShortcut);

} // namespace tavik
