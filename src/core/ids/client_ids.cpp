/*
 * Builds identifiers from a clock reading and a random number, both taken from injected sources so
 * that fixed ones give repeatable results.
 */
#include "core/ids/client_ids.h"

#include <QRandomGenerator>

namespace tavik {

namespace {

class SystemRandomSource final : public RandomSource {
public:
    // The upper end of bounded is exclusive, as the contract of below requires.
    quint64 below(quint64 bound) override { return QRandomGenerator::system()->bounded(quint64(0), bound); }
};

constexpr quint64 EventRandomBound = 999999;
constexpr quint64 NonceBound = quint64(1) << 32;

} // namespace

std::shared_ptr<RandomSource> RandomSource::system()
{
    static const std::shared_ptr<RandomSource> source = std::make_shared<SystemRandomSource>();
    return source;
}

// A null clock or random source is replaced by the system one, so the methods can use both
// pointers unchecked.
ClientIds::ClientIds(std::shared_ptr<Clock> clock, std::shared_ptr<RandomSource> random)
    : m_clock(clock ? std::move(clock) : Clock::system()), m_random(random ? std::move(random) : RandomSource::system())
{
}

QString ClientIds::eventId(const QString &kind, qint64 userId) const
{
    return eventId(kind, userId, m_clock->nowMicros());
}

QString ClientIds::eventId(const QString &kind, qint64 userId, qint64 micros) const
{
    // The remainder keeps n in range even if an injected source ignores the bound: 1000000 becomes
    // 1.
    const quint64 n = m_random->below(EventRandomBound) % EventRandomBound;
    return QStringLiteral("%1-%2-%3-%4").arg(kind).arg(userId).arg(micros).arg(n);
}

QString ClientIds::hexId(const QString &prefix) const
{
    const quint64 value = m_random->below(NonceBound) % NonceBound;
    // Width 8, base 16 and the fill '0' write 255 as "000000ff".
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(m_clock->nowMicros()).arg(value, 8, 16, QLatin1Char('0'));
}

quint32 ClientIds::nonce32() const
{
    return quint32(m_random->below(NonceBound) % NonceBound);
}

} // namespace tavik
