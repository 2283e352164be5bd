#pragma once

#include "core/async/async.h"
#include "core/storage/secure_storage.h"

#include <QHash>

#include <memory>

namespace tavik::testing {

// A keychain service in memory that answers for a missing entry as one of the real services
// does, with a per-entry size limit, and that can be made to fail or to stop answering. Its
// entries can be shared with a later instance, as the system keychain outlives a process.
class FakeKeychain final : public KeychainBackend {
public:
    enum class Service {
        SecretService, // a missing entry is not found
        KdeWalletError, // the KDE wallet: a missing entry reads as another error; removing it succeeds
        KdeWalletEmpty, // the KDE wallet: a missing entry reads as an empty value; removing it succeeds
    };

    explicit FakeKeychain(Service service = Service::SecretService,
                          std::shared_ptr<QHash<QString, QString>> shared = std::make_shared<QHash<QString, QString>>())
        : store(std::move(shared)), m_service(service)
    {
    }

    QCoro::Task<ReadResult> read(QString key) override
    {
        count();
        if (silent) co_await qCoro(&m_late, &detail::FlightNotifier::finished);
        if (failing || keepsNothing) co_return ReadResult{Outcome::Failed, {}};
        if (entries.contains(key)) co_return ReadResult{Outcome::Ok, entries.value(key)};
        if (!valueOfEveryKey.isEmpty()) co_return ReadResult{Outcome::Ok, valueOfEveryKey};
        switch (m_service) {
        case Service::SecretService: co_return ReadResult{Outcome::NotFound, {}};
        case Service::KdeWalletError: co_return ReadResult{Outcome::Failed, {}};
        case Service::KdeWalletEmpty: co_return ReadResult{Outcome::Ok, {}};
        }
        co_return ReadResult{};
    }
    QCoro::Task<Outcome> write(QString key, QString value) override
    {
        count();
        if (silent) co_await qCoro(&m_late, &detail::FlightNotifier::finished);
        if (failing || value.toUtf8().size() > maxBytes) co_return Outcome::Failed;
        if (!keepsNothing) entries.insert(key, value);
        co_return Outcome::Ok;
    }
    QCoro::Task<Outcome> remove(QString key) override
    {
        count();
        if (silent) co_await qCoro(&m_late, &detail::FlightNotifier::finished);
        if (failing || failingRemovals) co_return Outcome::Failed;
        if (entries.remove(key) || m_service != Service::SecretService) co_return Outcome::Ok;
        co_return Outcome::NotFound;
    }

    // A silent keychain answers the calls it holds now, long after anybody waits for them.
    void answerLate() { Q_EMIT m_late.finished(); }

    std::shared_ptr<QHash<QString, QString>> store;
    QHash<QString, QString> &entries = *store;
    bool failing = false;
    bool failingRemovals = false;
    bool keepsNothing = false;  // reports writes as done, keeps nothing and refuses every read
    QString valueOfEveryKey;    // when set, the answer for every entry it does not hold
    bool silent = false; // holds every call until answerLate()
    int maxBytes = 2560;
    int calls = 0;

private:
    // A storage that asks without end never returns to the event loop: stop the test instead.
    void count()
    {
        if (++calls > 10000) qFatal("the keychain was asked 10000 times");
    }

    Service m_service;
    detail::FlightNotifier m_late;
};

} // namespace tavik::testing
