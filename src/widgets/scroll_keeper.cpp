#include "widgets/scroll_keeper.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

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

namespace {

// Runs `apply` on the next turn of the event loop and again after the first change of either
// range: the content's widgets have their places only after the pass that resized it.
void afterLayout(QScrollArea *area, const std::function<void()> &apply)
{
    QTimer::singleShot(0, area, apply);
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    auto once = [area, apply, connections] {
        for (const QMetaObject::Connection &c : *connections) QObject::disconnect(c);
        QTimer::singleShot(0, area, apply);
    };
    connections->push_back(QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, area, once));
    connections->push_back(QObject::connect(area->horizontalScrollBar(), &QScrollBar::rangeChanged, area, once));
}

} // namespace

void settle(QScrollArea *area, std::function<int()> value)
{
    if (!area || !value) return;
    QPointer<QScrollArea> guard(area);
    afterLayout(area, [guard, value] {
        if (guard) guard->verticalScrollBar()->setValue(value());
    });
}

void reveal(QScrollArea *area, QWidget *target, int xMargin, int yMargin)
{
    if (!area || !target) return;
    QPointer<QScrollArea> guard(area);
    QPointer<QWidget> shown(target);
    afterLayout(area, [guard, shown, xMargin, yMargin] {
        if (guard && shown) guard->ensureWidgetVisible(shown, xMargin, yMargin);
    });
}

} // namespace tavik::scrollkeeper
