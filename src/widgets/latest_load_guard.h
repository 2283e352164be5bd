#pragma once

#include <QtGlobal>

#include <memory>

namespace tavik {

// "Latest load wins" for pages and views that reload while an earlier load still runs: each
// load takes a ticket when it starts and, after every wait, goes on only while its ticket is
// current. A ticket also goes stale when the guard (and so the page holding it) is gone, so
// one check covers both a closed page and a superseded load.
class LatestLoadGuard {
public:
    class Ticket {
    public:
        Ticket() = default;
        bool isCurrent() const
        {
            const std::shared_ptr<quint64> latest = m_latest.lock();
            return latest && *latest == m_serial;
        }
        explicit operator bool() const { return isCurrent(); }

    private:
        friend class LatestLoadGuard;
        Ticket(std::weak_ptr<quint64> latest, quint64 serial) : m_latest(std::move(latest)), m_serial(serial)
        {
        }
        std::weak_ptr<quint64> m_latest;
        quint64 m_serial = 0;
    };

    LatestLoadGuard() = default;
    LatestLoadGuard(const LatestLoadGuard &) = delete;
    LatestLoadGuard &operator=(const LatestLoadGuard &) = delete;

    // Starts a load; every earlier ticket goes stale.
    Ticket begin() { return Ticket(m_latest, ++*m_latest); }
    // Makes every running load stale without starting one.
    void cancel() { ++*m_latest; }

private:
    std::shared_ptr<quint64> m_latest = std::make_shared<quint64>(0);
};

} // namespace tavik
