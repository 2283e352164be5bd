/*
 * Reads the system clock in whole microseconds and shares one instance, created on first use with
 * thread-safe static initialization.
 */
#include "core/time/clock.h"

#include <chrono>

namespace tavik {

qint64 SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<Clock> Clock::system()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace tavik
