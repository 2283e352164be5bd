/*
 * Runs the client's queued writes against a test backend and checks what each call reports: sent,
 * failed or waiting. The data-driven test takes five producers through success, a 400 and a 503,
 * comparing the reported outcome with the rows left in the queue. The other tests cover a producer
 * without network and the editing of a queued order, whose request id must survive the rewrite.
 * They all start from a signed-in, settled fixture, so the rows they count are their own.
 */
#include "queue_test_fixture.h"

#include <QtTest>

#include <functional>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

using Producer = std::function<QCoro::Task<QueuedWriteOutcome>(ApiClient &, const QString &photo)>;

struct ProducerCase {
    QString path; // where the row's final POST goes
    Producer run;
};

// Returns the full path of the new file. The QFile closes when the function returns, so the bytes
// are written out before a producer reads them. A file that cannot be opened ends the whole run
// through qFatal.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

// Gives an empty string when the body is not an object or has no id, so callers check for
// emptiness before they compare two ids.
QString clientRequestIdOf(const TestRequest &request)
{
    const Json body = request.json();
    return body.is_object() && body.contains("clientRequestId")
               ? toQString(body["clientRequestId"].get<std::string>())
               : QString();
}

} // namespace

// Lets QTest carry the struct, with its std::function, through a data column.
Q_DECLARE_METATYPE(ProducerCase)

class TestQueuedWriteOutcomes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void producersAnswerTheirOwnRow_data()
    {
        QTest::addColumn<ProducerCase>("producer");
        QTest::newRow("maintenance order") << ProducerCase{
            QStringLiteral("/api/v1/maintenance-orders"), [](ApiClient &api, const QString &photo) {
                return api.postMaintenanceOrder(Json{{"title", "皮带跑偏"}}, {photo});
            }};
        QTest::newRow("progress post") << ProducerCase{
            QStringLiteral("/api/v1/maintenance-orders/7/updates"), [](ApiClient &api, const QString &photo) {
                return api.postMaintenanceUpdate(QStringLiteral("已更换轴承"), {photo}, 7);
            }};
        QTest::newRow("manual") << ProducerCase{
            QStringLiteral("/api/v1/equipment/5/manuals"), [](ApiClient &api, const QString &photo) {
                // The 5 appears in the expected path; the 12 does not.
                return api.postEquipmentManual(5, QStringLiteral("泵.pdf"), photo, 12);
            }};
        QTest::newRow("equipment photos") << ProducerCase{
            QStringLiteral("/api/v1/equipment/5/images"), [](ApiClient &api, const QString &photo) {
                return api.postEquipmentImages(5, QStringLiteral("GENERAL"), {photo});
            }};
        QTest::newRow("material photos") << ProducerCase{
            QStringLiteral("/api/v1/warehouse/materials/6/images"), [](ApiClient &api, const QString &photo) {
                return api.postMaterialImages(QStringLiteral("STORAGE_LOCATION"), {photo}, 6);
            }};
    }

    void producersAnswerTheirOwnRow()
    {
        QFETCH(ProducerCase, producer);
        QueueTestFixture f;
        f.signInAndSettle();
        QTemporaryDir dir;
        const QString photo = writeFile(dir, QStringLiteral("p.jpg"), "photo");

        // Sent: the row went out and is gone.
        const QueuedWriteOutcome sent = awaitTask(producer.run(*f.client, photo));
        QVERIFY(sent.isSent());
        QCOMPARE(f.queue.writesTo(producer.path).size(), 1);
        QVERIFY(f.rows().isEmpty());

        // Refused with 400: failed, with the backend's message, although the client is online
        // and the row still counts as pending.
        f.backend.injectFault(producer.path, TestFault::status(400, Json{{"message", "照片数量已达上限"}}));
        const QueuedWriteOutcome refused = awaitTask(producer.run(*f.client, photo));
        QVERIFY(refused.isFailed());
        QCOMPARE(refused.lastError, std::optional<QString>(QStringLiteral("照片数量已达上限")));
        QVERIFY(!f.client->isOffline());

        // A server error: still waiting for a later replay.
        f.backend.injectFault(producer.path, TestFault::status(503, Json{{"message", "维护中"}}),
                              FaultScope::Always);
        const QueuedWriteOutcome waiting = awaitTask(producer.run(*f.client, photo));
        QVERIFY(waiting.isWaiting());
        const QList<SyncQueueEntry> rows = f.rows();
        // The refused row is kept beside the waiting one, in insertion order: rows[0] comes from
        // the 400 and rows[1] from the 503.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].status, QStringLiteral("FAILED"));
        QCOMPARE(rows[1].status, QStringLiteral("PENDING"));
        // Still the one write from the first step: neither faulted request was recorded as taken.
        QCOMPARE(f.queue.writesTo(producer.path).size(), 1);
    }

    void offlineProducerWaits()
    {
        QueueTestFixture f;
        f.signInAndSettle();
        QTemporaryDir dir;
        const QString photo = writeFile(dir, QStringLiteral("p.jpg"), "photo");
        f.backend.stop();
        QVERIFY(awaitTask(f.client->postEquipmentImages(5, QStringLiteral("GENERAL"), {photo})).isWaiting());
        QVERIFY(f.client->isOffline());
        // Nothing to store is no failure.
        QVERIFY(awaitTask(f.client->postMaterialImages(QStringLiteral("GENERAL"), {}, 6)).isSent());
        QCOMPARE(f.rows().size(), 1);
    }

    void rewrittenWarehouseOrderKeepsItsRequestId()
    {
        QueueTestFixture f;
        f.signInAndSettle();
        const QString orders = QStringLiteral("/api/v1/warehouse/orders");
        // The first send reaches the backend, which fails after taking it.
        f.backend.injectFault(orders, TestFault::status(502, Json{{"message", "网关超时"}}));
        const Json order{{"type", "OUTBOUND"}, {"sourceWarehouseId", 1}, {"items", Json::array()}};
        // The exception does not mean that nothing was sent: here the backend was reached, and its
        // 502 leaves the order in the queue to be repeated.
        QVERIFY_THROWS_EXCEPTION(OfflineQueuedException, awaitTask(f.client->postJson(orders, order)));
        QList<SyncQueueEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);

        {
            // The hold lasts until the end of this block and keeps the row from being sent while
            // it is edited. Letting it go starts a forced run.
            const QueueEntryEditHold hold = f.client->holdQueueEntry(rows[0].id);
            // The form writes back only its own keys.
            Json edited = order;
            // Based on the form's order, which has no clientRequestId, so the client itself must
            // carry the stored id over into the new body.
            edited["remark"] = "改为两件";
            awaitTask(f.client->updatePendingJsonEntry(edited, rows[0].id, orders));
            rows = f.rows();
            QVERIFY(rows[0].body);
            QCOMPARE((*rows[0].body)["remark"], Json("改为两件"));
        }
        // A replay started while the row was held may still be running and take the release's
        // forced run along; the next forced run sends the row.
        for (int run = 0; run < 3 && !f.rows().isEmpty(); ++run)
            awaitTask(f.client->syncPending(true));
        QVERIFY(f.rows().isEmpty());

        const QList<TestRequest> sends = f.backend.requests("POST", orders);
        // Exactly two: the send that met the 502 and the one after the edit. A third would mean
        // that the row went out more often than intended.
        QCOMPARE(sends.size(), 2);
        const QString first = clientRequestIdOf(sends[0]);
        QVERIFY(!first.isEmpty());
        // The same id on both sends marks the second as a repeat of the first, although its body
        // has changed.
        QCOMPARE(clientRequestIdOf(sends[1]), first);
        QCOMPARE(sends[1].json()["remark"], Json("改为两件"));

        // A body that names its own id keeps it.
        f.backend.injectFault(orders, TestFault::status(502, Json{{"message", "网关超时"}}));
        QVERIFY_THROWS_EXCEPTION(OfflineQueuedException, awaitTask(f.client->postJson(orders, order)));
        // The queue was empty before this post, so the first row is the new one.
        const qint64 row = f.rows().first().id;
        Json own = order;
        own["clientRequestId"] = "form-chosen-1";
        {
            const QueueEntryEditHold hold = f.client->holdQueueEntry(row);
            awaitTask(f.client->updatePendingJsonEntry(own, row, orders));
            // Checked while the hold is still in place, because the row may be sent and removed as
            // soon as it is released.
            QCOMPARE((*f.rows().first().body)["clientRequestId"], Json("form-chosen-1"));
        }
    }
};

QTEST_GUILESS_MAIN(TestQueuedWriteOutcomes)
#include "tst_queued_write_outcomes.moc"
