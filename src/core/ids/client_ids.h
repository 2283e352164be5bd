#pragma once

#include "core/time/clock.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace tavik {

// Source of random integers for client-made identifiers and nonces. The system one is the
// operating system's cryptographically secure generator; tests give fixed values.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A value at least 0 and below `bound` (bound > 0).
    virtual quint64 below(quint64 bound) = 0;

    static std::shared_ptr<RandomSource> system();
};

// The identifiers that the client makes for its own writes, from an injectable clock and
// random source. Every number is written in decimal without sign or leading zeros unless said.
class ClientIds {
public:
    explicit ClientIds(std::shared_ptr<Clock> clock = Clock::system(),
                       std::shared_ptr<RandomSource> random = RandomSource::system());

    qint64 nowMicros() const { return m_clock->nowMicros(); }
    const std::shared_ptr<Clock> &clock() const { return m_clock; }

    // "{kind}-{userId}-{micros}-{n}" with n below 999999.
    QString eventId(const QString &kind, qint64 userId) const;
    // The same at a given time (the time of the event it names).
    QString eventId(const QString &kind, qint64 userId, qint64 micros) const;
    // "{prefix}-{micros}-{hex}": hex a 32-bit random value in lowercase, left-filled to 8 digits.
    QString hexId(const QString &prefix) const;
    // A random value at least 0 and below 2^32.
    quint32 nonce32() const;

private:
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<RandomSource> m_random;
};

} // namespace tavik
