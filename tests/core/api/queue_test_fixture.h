#pragma once

#include "support/await_task.h"
#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "core/time/clock.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tavik::testing {

// A test backend with the sample accounts, write journal and attachments; a session and client
// pointed at it over an in-memory secure storage, a temporary support folder and a fake clock.
struct QueueTestFixture {
    using Adjust = std::function<void(ApiClientOptions &)>;

    explicit QueueTestFixture(Adjust adjust = {}) : adjustOptions(std::move(adjust))
    {
        auth.addSampleAccounts();
        backend.start();
        restart();
    }
    ~QueueTestFixture()
    {
        if (client) client->dispose();
        client.reset();
        session.reset();
    }

    ApiClientOptions options() const
    {
        ApiClientOptions o;
        o.backendOrigin = backend.origin();
        o.secureStorage = storage;
        const QString dir = supportDir.path();
        o.applicationSupportDirectory = [dir] { return dir; };
        o.clock = clock;
        o.connectTimeoutMs = 3'000;
        o.openTimeoutMs = 3'000;
        o.headTimeoutMs = 3'000;
        o.bodyTimeoutMs = 3'000;
        o.transferTimeoutMs = 5'000;
        o.uploadOpenTimeoutMs = 3'000;
        o.uploadHeadTimeoutMs = 3'000;
        o.uploadBodyTimeoutMs = 3'000;
        o.tickIntervalMs = 3'600'000; // the tick never runs during a test
        if (adjustOptions) adjustOptions(o);
        return o;
    }

    // A new session over the same storage and a new client; the old ones are disposed.
    void restart()
    {
        if (client) client->dispose();
        client.reset();
        session.reset();
        session = std::make_unique<SessionController>(storage, clock);
        client = std::make_unique<ApiClient>(session.get(), options());
        test::awaitTask(client->ready());
    }

    void signIn(const QString &employeeNo = QStringLiteral("maint01"),
                const QString &password = QStringLiteral("dev-password-2"))
    {
        test::awaitTask(client->login(employeeNo, password, QStringLiteral("zh-CN")));
        // The sign-in starts a forced replay; let it end before the test goes on.
        test::awaitTask(client->syncPending(false));
    }
    qint64 userId() const { return session->userId(); }

    QList<SyncQueueEntry> rows() { return test::awaitTask(client->offlineStore().allEntries(userId())); }

    Adjust adjustOptions;
    TestBackend backend;
    TestBackendAuth auth{backend};
    TestBackendSystem system{backend, auth};
    TestBackendQueue queue{backend, auth};
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentMSecsSinceEpoch() * 1000);
    QTemporaryDir supportDir;
    std::unique_ptr<SessionController> session;
    std::unique_ptr<ApiClient> client;
};

} // namespace tavik::testing
