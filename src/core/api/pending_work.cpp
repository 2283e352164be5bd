/*
 * Keeps one process-wide registry of operations under way. A Scope enters its operation at the
 * start and removes it at the end, both under the mutex, while the counters are atomic so that
 * count() and progress() can be polled without the lock.
 */
#include "core/api/pending_work.h"

#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <mutex>

namespace tavik {

namespace {

struct Entry {
    QString what;
    qint64 startedMs;
};

struct Registry {
    std::mutex mutex;
    std::map<quint64, Entry> entries; // by id: the oldest first
    quint64 nextId = 1;
    QElapsedTimer clock;
    std::atomic<int> count{0};
    std::atomic<quint64> progress{0};

    Registry() { clock.start(); }
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void PendingWork::watch()
{
    // Creates the registry, and so starts its clock, before the flag lets any Scope use it.
    registry();
    s_watched.store(true, std::memory_order_relaxed);
}

int PendingWork::count()
{
    return registry().count.load(std::memory_order_acquire);
}

quint64 PendingWork::progress()
{
    return registry().progress.load(std::memory_order_acquire);
}

QStringList PendingWork::underWay()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    const qint64 now = r.clock.elapsed();
    QStringList out;
    for (const auto &[id, entry] : r.entries)
        out << QStringLiteral("%1 (%2 ms)").arg(entry.what).arg(now - entry.startedMs);
    return out;
}

void PendingWork::Scope::start(const QString &what)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    // Ids begin at 1, so an m_id of 0 marks a Scope that was never counted, such as one made
    // before watch(); its destructor then skips finish() and the count cannot drop below zero.
    m_id = r.nextId++;
    r.entries.emplace(m_id, Entry{what, r.clock.elapsed()});
    r.count.fetch_add(1, std::memory_order_acq_rel);
    r.progress.fetch_add(1, std::memory_order_acq_rel);
}

void PendingWork::Scope::finish()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.entries.erase(m_id);
    r.count.fetch_sub(1, std::memory_order_acq_rel);
    r.progress.fetch_add(1, std::memory_order_acq_rel);
}

QString PendingWork::caller(const char *function)
{
    // "QCoro::Task<T> tavik::OfflineStore::failedCount(qint64)" or "failedCount" -> the name
    QString name = QString::fromLatin1(function ? function : "");
    // The parameter list goes first, as its blanks would mislead the search for the last word.
    // "Task tavik::OfflineStore::failedCount(qint64)" ends as "OfflineStore::failedCount".
    const qsizetype open = name.indexOf(QLatin1Char('('));
    if (open > 0) name.truncate(open);
    name = name.section(QLatin1Char(' '), -1);
    if (name.startsWith(QLatin1String("tavik::"))) name.remove(0, 7);
    return name;
}

} // namespace tavik
