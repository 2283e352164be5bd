#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace tavik {

// Injectable source of the current time (microseconds since the epoch).
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMicros() const = 0;

    qint64 nowMillis() const { return floorDiv(nowMicros(), 1000); }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMillis()); }
    QDateTime nowUtc() const { return QDateTime::fromMSecsSinceEpoch(nowMillis(), Qt::UTC); }

    // The process's real clock.
    static std::shared_ptr<Clock> system();

    static qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
};

class SystemClock final : public Clock {
public:
    qint64 nowMicros() const override;
};

// A clock that only moves when told to; for tests. The offline store's worker thread reads it
// while the test moves it, so the time is atomic.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMicros = 1'700'000'000'000'000) : m_micros(startMicros) {}
    qint64 nowMicros() const override { return m_micros.load(); }
    void setMicros(qint64 micros) { m_micros = micros; }
    void setMillis(qint64 millis) { m_micros = millis * 1000; }
    void advanceMillis(qint64 millis) { m_micros += millis * 1000; }
    void advanceSeconds(qint64 seconds) { m_micros += seconds * 1'000'000; }

private:
    std::atomic<qint64> m_micros;
};

} // namespace tavik
