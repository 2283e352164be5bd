#include "widgets/scroll_keeper.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QEvent>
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

int viewTop(const QScrollArea *area, const QWidget *w)
{
    return w->mapTo(area->viewport(), QPoint(0, 0)).y();
}

namespace {

// How long a kept place follows the layout: the form's content settles within a few turns of
// the event loop after a line is added.
constexpr int KeepPlaceMs = 1000;

// Puts an anchor back at its place in the view each time the content is laid out anew (its range
// changes or its layout runs), until the user scrolls or the moment has passed.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QScrollArea *area, std::function<const QWidget *()> anchor, int top)
        : QObject(area), m_area(area), m_anchor(std::move(anchor)), m_top(top)
    {
        QScrollBar *bar = area->verticalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, &PlaceKeeper::apply);
        // The user's own scrolling ends the keeping.
        connect(bar, &QScrollBar::actionTriggered, this, &QObject::deleteLater);
        area->viewport()->installEventFilter(this);
        if (area->widget()) area->widget()->installEventFilter(this);
        m_viewport = area->viewport();
        m_content = area->widget();
        QTimer::singleShot(0, this, &PlaceKeeper::apply);
        QTimer::singleShot(KeepPlaceMs, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the watched widgets are compared, the area is not asked: while the area is being
        // destroyed its content's own destruction passes events through here.
        const QEvent::Type type = event->type();
        if (watched == m_viewport && (type == QEvent::Wheel || type == QEvent::MouseButtonPress))
            deleteLater();
        else if (watched == m_content && (type == QEvent::LayoutRequest || type == QEvent::Resize))
            QTimer::singleShot(0, this, &PlaceKeeper::apply);
        return false;
    }

private:
    void apply()
    {
        const QWidget *w = m_anchor();
        if (!w) return;
        QScrollBar *bar = m_area->verticalScrollBar();
        bar->setValue(bar->value() + viewTop(m_area, w) - m_top);
    }

    QScrollArea *m_area;
    const QObject *m_viewport = nullptr;
    const QObject *m_content = nullptr;
    std::function<const QWidget *()> m_anchor;
    int m_top;
};

} // namespace

void keepAt(QScrollArea *area, std::function<const QWidget *()> anchor, int top)
{
    if (area && anchor) new PlaceKeeper(area, std::move(anchor), top);
}

void addAbove(QWidget *button, const std::function<void()> &add)
{
    QScrollArea *area = nullptr;
    for (QWidget *w = button ? button->parentWidget() : nullptr; w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    const bool inView = area && button->isVisible();
    const int top = inView ? viewTop(area, button) : 0;
    add();
    if (!inView) return;
    QPointer<QWidget> kept(button);
    keepAt(area, [kept]() -> const QWidget * { return kept; }, top);
}

} // namespace tavik::scrollkeeper
