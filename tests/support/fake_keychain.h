#pragma once

#include "core/storage/secure_storage.h"

#include <QHash>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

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
    // Calls still held are answered now: a keychain service answers after its client has gone,
    // and a call never resumed would leave its coroutines behind.
    ~FakeKeychain() override { answerLate(); }
    FakeKeychain(const FakeKeychain &) = delete;
    FakeKeychain &operator=(const FakeKeychain &) = delete;

    QCoro::Task<ReadResult> read(QString key) override
    {
        count();
        if (silent) co_await Held{this};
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
        if (silent) co_await Held{this};
        if (failing || value.toUtf8().size() > maxBytes) co_return Outcome::Failed;
        if (!keepsNothing) entries.insert(key, value);
        co_return Outcome::Ok;
    }
    QCoro::Task<Outcome> remove(QString key) override
    {
        count();
        if (silent) co_await Held{this};
        if (failing || failingRemovals) co_return Outcome::Failed;
        if (entries.remove(key) || m_service != Service::SecretService) co_return Outcome::Ok;
        co_return Outcome::NotFound;
    }

    // A silent keychain answers the calls it holds now, long after anybody waits for them.
    void answerLate()
    {
        for (std::coroutine_handle<> call : std::exchange(m_held, {})) call.resume();
    }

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

    struct Held {
        FakeKeychain *keychain;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> call) { keychain->m_held.push_back(call); }
        void await_resume() const noexcept {}
    };

    Service m_service;
    std::vector<std::coroutine_handle<>> m_held;
};

} // namespace tavik::testing
