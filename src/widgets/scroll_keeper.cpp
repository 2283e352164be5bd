#include "widgets/scroll_keeper.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace tavik::scrollkeeper {

int position(const QWidget *root, const QString &name)
{
    const auto *area = root ? root->findChild<QScrollArea *>(name) : nullptr;
    return area ? area->verticalScrollBar()->value() : -1;
}

void restore(QScrollArea *area, int position)
{
    if (!area || position <= 0) return;
    QScrollBar *bar = area->verticalScrollBar();
    if (bar->maximum() >= position) {
        bar->setValue(position);
        return;
    }
    // The range grows as the new content is laid out; the first range that holds the position
    // takes it, and no later change of range moves the bar again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, position, connection](int, int max) {
        bar->setValue(std::min(position, max));
        if (max >= position) QObject::disconnect(*connection);
    });
}

} // namespace tavik::scrollkeeper
