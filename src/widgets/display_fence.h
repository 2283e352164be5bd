#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tavik {

// Work made in slices after a frame waits, without blocking, until the display server has
// handled what was sent before it. On X11 showing a widget under the pointer asks the server
// where the pointer is and blocks until the answer, which comes only after the server has
// taken the frame sent just before; a fence (a request with an answer, sent and looked for on
// later turns) lets the slice start once the server is idle instead. Elsewhere nothing waits.
class DisplayFence : public QObject {
    Q_OBJECT
public:
    explicit DisplayFence(QObject *parent = nullptr);
    ~DisplayFence() override;

    // False when the caller may go ahead now: the fence sent by the previous call has been
    // answered, or there is no display server to wait for. Otherwise a fence is on its way and
    // `resume` runs once it is answered (or after MaxWaitMs, so that a slow server only delays).
    bool hold(std::function<void()> resume);
    bool waiting() const { return m_sequence != 0; }
    // Whether the last fence was answered, rather than given up after MaxWaitMs.
    bool lastAnswered() const { return m_lastAnswered; }

    static constexpr int MaxWaitMs = 100;

private:
    void poll();
    void release();

    void *m_connection = nullptr;
    unsigned int m_sequence = 0;
    bool m_answered = false;
    bool m_lastAnswered = false;
    std::function<void()> m_resume;
    QTimer m_poll;
    QElapsedTimer m_sent;
};

} // namespace tavik
