#pragma once

#include <QProperty>
#include <QTimer>

namespace tavik::testing {

// Counts the starts of a timer, restarts of a running one included (a restart does not show in
// isActive()), so a test sees whether each event started the wait afresh.
class TimerStarts {
public:
    explicit TimerStarts(QTimer *timer)
        : m_notifier(timer->bindableActive().addNotifier([this, timer] {
              if (timer->isActive()) ++m_count;
          }))
    {
    }
    TimerStarts(const TimerStarts &) = delete;
    TimerStarts &operator=(const TimerStarts &) = delete;

    int count() const { return m_count; }

private:
    int m_count = 0;
    QPropertyNotifier m_notifier;
};

} // namespace tavik::testing
