#pragma once

#include "support/test_waits.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tavik::test {

// What an awaited task produced, filled in when it completes.
template <typename T>
struct Outcome {
    bool done = false;
    T value{};
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    out->value = co_await std::move(task);
    out->done = true;
}

// Starts a task and returns where its result will appear.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> &&task)
{
    auto out = std::make_shared<Outcome<T>>();
    capture(std::move(task), out);
    return out;
}

// Sends a mouse event with the left button held (QTest's move does not carry buttons).
inline void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

// Scrolls the form that holds an add button to its end, then presses the button `times` times at
// one point of its window, as a user does without moving the mouse. True when every press adds a
// line (`lines` lists them) that comes to lie in view just above the button, and the button
// stays under that point.
inline bool addsKeepTheButtonUnderThePointer(QAbstractButton *button, const std::function<QList<QWidget *>()> &lines,
                                             int times)
{
    QScrollArea *area = nullptr;
    for (QWidget *w = button->parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea *>(w);
    if (!area || !QTest::qWaitFor([area] { return area->verticalScrollBar()->maximum() > 0; }, ::tavik::testing::kHangGuardMs)) return false;
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QWidget *window = button->window();
    const QPoint at = button->mapTo(window, button->rect().center());
    for (int i = 0; i < times; ++i) {
        if (window->childAt(at) != button) return false;
        const qsizetype before = lines().size();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->mapFrom(window, at));
        const bool placed = QTest::qWaitFor([&] {
            const QList<QWidget *> now = lines();
            if (now.size() != before + 1) return false;
            const int bottom = now.last()->mapTo(area->viewport(), QPoint(0, now.last()->height())).y();
            const int buttonTop = button->mapTo(area->viewport(), QPoint(0, 0)).y();
            return bottom > 0 && bottom <= buttonTop && window->childAt(at) == button;
        }, ::tavik::testing::kHangGuardMs);
        if (!placed) return false;
    }
    return true;
}

} // namespace tavik::test
