#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "core/time/clock.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_system.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tavik::testing {

// How a request ended, for comparing in tests.
struct RequestOutcome {
    enum class Kind { Value, Api, Undecodable, Network, Other };
    Kind kind = Kind::Value;
    Json value;
    int status = 0;
    QString message;
    std::optional<QString> code;
};

// Runs the task to its end and records its value or its failure. (QCoro::waitFor itself never
// returns when the task throws.)
RequestOutcome outcomeOf(QCoro::Task<Json> task);
RequestOutcome outcomeOf(QCoro::Task<> task);
template <typename T>
RequestOutcome outcomeOf(QCoro::Task<T> task)
{
    return outcomeOf([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)));
}

// For tests of other traffic: no preload started by the client itself runs beside them.
inline void withoutAutomaticPreload(ApiClientOptions &o) { o.automaticPreload = false; }

// A test backend with the sample accounts, an in-memory secure storage, a temporary
// application-support directory, a fake clock, and a session and client pointed at the backend.
// Time limits are generous; a test of a limit shortens it.
class ApiTestFixture {
public:
    using Adjust = std::function<void(ApiClientOptions &)>;

    explicit ApiTestFixture(Adjust adjust = {});
    ~ApiTestFixture();
    ApiTestFixture(const ApiTestFixture &) = delete;
    ApiTestFixture &operator=(const ApiTestFixture &) = delete;

    // The client's options: this backend, this storage, folder and clock, generous limits.
    ApiClientOptions options() const;
    // A new session over the same storage and a new client (the old ones are disposed).
    void restart(Adjust adjust = {});
    // The same over other secrets (a keychain storage).
    void restart(std::shared_ptr<SecureStorage> secrets, Adjust adjust = {});
    // Waits for the client's initialisation.
    void waitReady();
    // Signs in through the client; false on failure.
    bool signIn(const QString &employeeNo = QStringLiteral("maint01"),
                const QString &password = QStringLiteral("dev-password-2"));
    qint64 signedInUserId() const;

    TestBackend backend;
    TestBackendAuth auth{backend};
    TestBackendSystem system{backend, auth};
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    QTemporaryDir supportDir;
    std::unique_ptr<SessionController> session;
    std::unique_ptr<ApiClient> client;

private:
    Adjust m_adjust;
};

} // namespace tavik::testing
