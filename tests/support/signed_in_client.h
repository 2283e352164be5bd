#pragma once

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "core/time/clock.h"
#include "support/api_test_fixture.h"
#include "support/await_task.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"

#include <QTemporaryDir>

#include <memory>

namespace tavik::testing {

// The client fixture with the write journal, today's date on its clock, no periodic tick and no
// preload of the client's own (a read that ends late would mark the client online in the middle
// of an offline step), for widget tests of signed-in screens.
struct SignedInClient : ApiTestFixture {
    SignedInClient()
        : ApiTestFixture([](ApiClientOptions &o) {
              o.tickIntervalMs = 3'600'000; // the periodic tick never runs during a test
              withoutAutomaticPreload(o);
          })
    {
        clock->setMicros(QDateTime::currentMSecsSinceEpoch() * 1000); // screens show today's dates
        waitReady();
    }

    // An account with exactly these modules and permissions (password "pw").
    void addAccount(qint64 id, const QString &employeeNo, const QStringList &modules,
                    const QStringList &permissions = {})
    {
        TestAccount a;
        a.id = id;
        a.employeeNo = employeeNo;
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("测试 ") + employeeNo;
        a.roleNames = {QStringLiteral("普通员工")};
        a.modules = modules;
        a.permissions = permissions;
        auth.addAccount(a);
    }

    void signIn(const QString &employeeNo, const QString &password = QStringLiteral("pw"))
    {
        if (!ApiTestFixture::signIn(employeeNo, password)) qFatal("signing in as %s failed", qPrintable(employeeNo));
    }

    // Queues a write while the backend is away; the client is then offline with the row waiting.
    void queueOffline(const QString &path, const Json &body)
    {
        backend.stop();
        try {
            test::awaitTask(client->postJson(path, body));
        } catch (const OfflineQueuedException &) {
            // Stored for later sending.
        } catch (const std::exception &e) {
            qWarning("queueOffline: the write was not queued: %s", e.what());
        }
        if (!backend.resume()) qFatal("the test backend did not serve again");
    }

    // Stores a bug report whose staged photo is missing; the next replay marks it failed.
    qint64 queueRowWithMissingFile()
    {
        const Json body{{"_payload", Json{{"title", "闪退"}}},
                        {"_localFiles", Json::array({toStd(supportDir.filePath(QStringLiteral("gone.jpg")))})},
                        {"_uploadedUrls", Json::array()}};
        return test::awaitTask(client->offlineStore().enqueue(session->userId(), QStringLiteral("BUG_REPORT_CREATE"),
                                                              QStringLiteral("/api/v1/support/bug-reports"), body,
                                                              std::nullopt, std::nullopt));
    }

    QList<SyncQueueEntry> rows() { return test::awaitTask(client->queueEntries()); }

    TestBackendQueue queue{backend, auth};
};

} // namespace tavik::testing
