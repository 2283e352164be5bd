#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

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

} // namespace tavik::test
