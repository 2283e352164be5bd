#pragma once

#include "support/api_test_fixture.h"
#include "support/await_task.h"
#include "support/test_backend_queue.h"

#include <QDateTime>

namespace tavik::testing {

// The client fixture with the write journal and attachments of the test backend, generous upload
// limits, no periodic tick and no preload of the client's own during a test (its reads would
// mark the client online in the middle of an offline test), and a fake clock that starts at the
// real time (the backend's permission snapshots expire an hour after the real time).
struct QueueTestFixture : ApiTestFixture {
    explicit QueueTestFixture(Adjust adjust = {})
        : ApiTestFixture([adjust](ApiClientOptions &o) {
              withoutAutomaticPreload(o);
              o.uploadOpenTimeoutMs = 30'000;
              o.uploadHeadTimeoutMs = 30'000;
              o.uploadBodyTimeoutMs = 30'000;
              o.tickIntervalMs = 3'600'000;
              if (adjust) adjust(o);
          })
    {
        clock->setMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
        test::awaitTask(client->ready());
    }

    // Signs in and lets the replay that sign-in starts end before the test goes on.
    void signInAndSettle()
    {
        test::awaitTask(client->login(QStringLiteral("maint01"), QStringLiteral("dev-password-2"), QStringLiteral("zh-CN")));
        test::awaitTask(client->syncPending(false));
    }
    qint64 userId() const { return session->userId(); }
    QList<SyncQueueEntry> rows() { return test::awaitTask(client->offlineStore().allEntries(userId())); }

    TestBackendQueue queue{backend, auth};
};

} // namespace tavik::testing
