/*
 * Runs an API client's offline queue against a local test backend and compares three things: the
 * rows the queue holds, the views the client builds from them, and the writes the backend
 * receives. Each test builds its own fixture and signs in. Where a test needs queued rows, it
 * either plants them in the store or stops the backend first, so that the client's own calls leave
 * rows behind. Replay tests then resume the backend, call syncPending(true) and compare the
 * recorded writes with the remaining rows. The last test covers manual downloads, which go to disk
 * and not through the queue.
 */
#include "queue_test_fixture.h"
#include "support/idempotent_writes.h"
#include "core/api/record_check.h"
#include "support/streaming_http_server.h"
#include "l10n/template_text.h"

#include <QDir>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

// The status and message of an ApiException thrown by a task (0 and empty when none).
template <typename T>
QPair<int, QString> apiFailure(QCoro::Task<T> task)
{
    // The task's result is dropped and only an ApiException becomes a value; an exception of an
    // unrelated type passes through and fails the test. Callers read status 0 as "the call
    // succeeded".
    try {
        awaitTask(std::move(task));
    } catch (const ApiException &e) {
        return {e.statusCode(), e.message()};
    }
    return {0, QString()};
}

// The QFile closes when the function returns, so the bytes are on disk before a caller hands the
// path to the client. The file lives only as long as the caller's QTemporaryDir.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

// Counts plain files directly in the staging folder, without subfolders. A folder that does not
// exist yet also gives 0, because entryList is then empty.
int stagedFiles(QueueTestFixture &f)
{
    return int(QDir(f.client->offlineStore().stagedAttachmentFolderPath()).entryList(QDir::Files).size());
}

// Writes the row straight to the store for the signed-in user and returns its id. This skips the
// client's post methods, so a test chooses the method, path and body freely, including ones the
// views must ignore.
qint64 enqueue(QueueTestFixture &f, const QString &method, const QString &path, const Json &body)
{
    return awaitTask(f.client->offlineStore().enqueue(f.userId(), method, path, body, 1, QStringLiteral("hash")));
}

} // namespace

class TestApiClientQueueViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Plants matching rows next to near misses, then checks that each view picks only its own. The
    // expected counts depend on these near misses, so a row added here can change several
    // assertions below.
    void viewsReadTheUsersRows()
    {
        QueueTestFixture f;
        f.signIn();
        OfflineStore &store = f.client->offlineStore();
        const QString messages = QStringLiteral("/api/v1/communication/messages");
        // This message has all its fields, so the view must pass them through. The next one has
        // only a receiverId, given as the string "8", and must still be found for user 8 with the
        // missing fields filled in. The third goes to 9 and must stay out, which leaves two.
        const qint64 m1 = enqueue(f, QStringLiteral("POST"), messages,
                                  Json{{"receiverId", 8}, {"content", "你好"}, {"clientMessageId", "c-1"},
                                       {"clientSentAt", "2026-03-05T01:02:03.000Z"}});
        const qint64 m2 = enqueue(f, QStringLiteral("POST"), messages, Json{{"receiverId", "8"}});
        enqueue(f, QStringLiteral("POST"), messages, Json{{"receiverId", 9}, {"content", "别人"}});
        awaitTask(store.markFailed(m2, QStringLiteral("拒绝")));
        enqueue(f, QStringLiteral("POST"), QStringLiteral("/api/v1/field-operations/driver-haul-events"), Json{{"n", 1}});
        // Shares the "driver-" start of the path with the row above but must not appear among the
        // driver operations, so the view cannot match on that prefix alone.
        enqueue(f, QStringLiteral("POST"), QStringLiteral("/api/v1/field-operations/driver-other"), Json{{"n", 2}});
        enqueue(f, QStringLiteral("POST"), QStringLiteral("/api/v1/equipment/5/images/31/delete"), Json::object());
        // A failed deletion is left out of the pending ids, unlike a failed chat message, which
        // stays visible with a flag. Of the deletions for equipment 5, image 31 counts, 32 is
        // failed, "abc" is not a number, and manual 4 belongs to the other set.
        const qint64 failedDeletion =
            enqueue(f, QStringLiteral("POST"), QStringLiteral("/api/v1/equipment/5/images/32/delete"), Json::object());
        awaitTask(store.markFailed(failedDeletion, QStringLiteral("x")));
        enqueue(f, QStringLiteral("POST"), QStringLiteral("/api/v1/equipment/5/images/abc/delete"), Json::object());
        enqueue(f, QStringLiteral("POST"), QStringLiteral("/api/v1/equipment/5/manuals/4/delete"), Json::object());
        // One row with three local files must come out as three pending images, in file order. It
        // has no imageKind, so the view reports GENERAL.
        enqueue(f, QStringLiteral("ARCHIVE_IMAGE_ADD"), QStringLiteral("/api/v1/equipment/5/images"),
                Json{{"_localFiles", {"/s/a.jpg", "/s/b.jpg", "/s/c.jpg"}}});
        enqueue(f, QStringLiteral("EQUIPMENT_IMAGE_ADD"), QStringLiteral("/api/v1/warehouse/materials/6/images"),
                Json{{"_localFiles", {"/s/m.jpg"}}, {"imageKind", "STORAGE_LOCATION"}});
        // The size 12.7 is cut to the whole number 12, and the absent file name is replaced by a
        // default title.
        enqueue(f, QStringLiteral("EQUIPMENT_MANUAL_ADD"), QStringLiteral("/api/v1/equipment/5/manuals"),
                Json{{"_localFiles", {"/s/manual.pdf"}}, {"fileSizeBytes", 12.7}});

        const QList<Json> chat = awaitTask(f.client->pendingChatMessages(8));
        QCOMPARE(chat.size(), 2);
        // A pending message takes its id from the negated row id, so row 1 shows as -1. Without a
        // clientMessageId the view builds one from the same row id, such as "queued-2".
        QCOMPARE(chat[0]["id"], Json(-m1));
        QCOMPARE(chat[0]["content"], Json("你好"));
        QCOMPARE(chat[0]["sentAt"], Json("2026-03-05T01:02:03.000Z"));
        QCOMPARE(chat[0]["_pending"], Json(true));
        QCOMPARE(chat[1]["clientMessageId"], Json(toStd(QStringLiteral("queued-%1").arg(m2))));
        QCOMPARE(chat[1]["content"], Json(""));
        QVERIFY(chat[1]["sentAt"].get<std::string>().ends_with("Z"));
        QCOMPARE(chat[1]["_failed"], Json(true));

        const QList<Json> driver = awaitTask(f.client->pendingDriverOperations());
        QCOMPARE(driver.size(), 1);
        QCOMPARE(driver[0]["body"], (Json{{"n", 1}}));

        QCOMPARE(awaitTask(f.client->pendingEquipmentImageDeletionIds(5)), QSet<qint64>{31});
        QCOMPARE(awaitTask(f.client->pendingEquipmentManualDeletionIds(5)), QSet<qint64>{4});
        const QList<PendingArchiveImage> photos = awaitTask(f.client->pendingEquipmentImages(5));
        QCOMPARE(photos.size(), 3);
        QCOMPARE(photos[1].localPath, QStringLiteral("/s/b.jpg"));
        QCOMPARE(photos[1].imageKind, QStringLiteral("GENERAL"));
        QCOMPARE(awaitTask(f.client->pendingMaterialImages(6)).value(0).imageKind, QStringLiteral("STORAGE_LOCATION"));
        const QList<PendingEquipmentManual> manuals = awaitTask(f.client->pendingEquipmentManuals(5));
        QCOMPARE(manuals.size(), 1);
        QCOMPARE(manuals[0].fileName, QStringLiteral("维修手册"));
        QCOMPARE(manuals[0].fileSizeBytes, qint64(12));

        // Checks what the client returns once nobody is signed in; it does not look into the store
        // to see whether the rows still exist.
        awaitTask(f.client->logout());
        QVERIFY(awaitTask(f.client->queueEntries()).isEmpty());
    }

    void withdrawingQueuedRecords()
    {
        QueueTestFixture f;
        f.signIn();
        // With the backend down, postJson stores the write and reports that by throwing
        // OfflineQueuedException, so the exception is the expected result here.
        f.backend.stop();
        const QString edit = QStringLiteral("/api/v1/maintenance-orders/7/edit");
        QVERIFY_THROWS_EXCEPTION(OfflineQueuedException, awaitTask(f.client->postJson(edit, Json{{"title", "改"}})));
        QList<SyncQueueEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        const qint64 change = rows.last().id;
        // The queued row is an edit of order 7, which already exists on the server, so dropping
        // the edit would not withdraw the order. A second row for /7/withdraw is added behind it,
        // and the edit is marked with _withdrawQueued.
        awaitTask(f.client->withdrawPendingOrder(change, QStringLiteral("重复")));
        rows = f.rows();
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].body && rows[1].body);
        QCOMPARE((*rows[0].body)["_withdrawQueued"], Json(true));
        QCOMPARE(rows[1].path, QStringLiteral("/api/v1/maintenance-orders/7/withdraw"));
        QCOMPARE(withoutBookkeeping(*rows[1].body), (Json{{"reason", "重复"}}));
        // Checked against the order when an attempt of it may have reached the backend.
        QCOMPARE((*rows[1].body)["_mayHaveReached"], Json(false));
        // The check must be stored in a form that RecordCheck can parse back, even while
        // _mayHaveReached is false.
        QVERIFY(RecordCheck::fromJson((*rows[1].body)["_recordCheck"]));

        // A queued maintenance order carries the withdrawal in its payload.
        awaitTask(f.client->postMaintenanceOrder(Json{{"title", "泵漏"}}, {}));
        rows = f.rows();
        QCOMPARE(rows.size(), 3);
        const qint64 order = rows.last().id;
        // This order has no server id yet, so no withdraw path can be built for it. The flag and
        // the reason go into the _payload of its own row instead.
        awaitTask(f.client->withdrawPendingOrder(order, QStringLiteral("误报")));
        rows = f.rows();
        QVERIFY(!rows.isEmpty() && rows.last().body);
        const Json payload = (*rows.last().body)["_payload"];
        QCOMPARE(payload["withdrawn"], Json(true));
        QCOMPARE(payload["withdrawalReason"], Json("误报"));

        QVERIFY_THROWS_EXCEPTION(OfflineQueuedException,
                                 awaitTask(f.client->postJson(QStringLiteral("/api/v1/communication/messages"),
                                                              Json{{"receiverId", 3}})));
        rows = f.rows();
        QVERIFY(!rows.isEmpty());
        // Two different refusals: a row that exists but is not a withdrawable record gives 400,
        // and an id with no row gives 404.
        QCOMPARE(apiFailure(f.client->withdrawPendingOrder(rows.last().id, QStringLiteral("r"))),
                 qMakePair(400, QStringLiteral("这条离线业务记录不能撤回")));
        QCOMPARE(apiFailure(f.client->withdrawPendingOrder(99999, QStringLiteral("r"))),
                 qMakePair(404, QStringLiteral("这张离线工单已同步或不存在")));

        // Replay sends the change without its marks, then the withdrawal.
        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));
        // At least two, not exactly two, because the queue also holds the new order and the chat
        // message. Only the order of the first two matters: the withdrawal must follow the edit it
        // was queued behind.
        const QList<ReceivedWrite> writes = f.queue.writes();
        QVERIFY(writes.size() >= 2);
        QCOMPARE(writes[0].path, edit);
        QVERIFY(!writes[0].body.contains("_withdrawQueued"));
        QCOMPARE(writes[1].path, QStringLiteral("/api/v1/maintenance-orders/7/withdraw"));
    }

    void editHoldKeepsARowOutOfReplay()
    {
        QueueTestFixture f;
        f.signIn();
        f.backend.stop();
        const QString orders = QStringLiteral("/api/v1/warehouse/orders");
        QVERIFY_THROWS_EXCEPTION(OfflineQueuedException, awaitTask(f.client->postJson(orders, Json{{"qty", 1}})));
        const qint64 row = f.rows().value(0).id;
        QVERIFY(row > 0);
        QVERIFY(f.backend.resume());

        try {
            // The hold is tied to this object's lifetime. It must stay a named local: a temporary
            // would end at the semicolon and the row could be replayed before the edit.
            const QueueEntryEditHold hold = f.client->holdQueueEntry(row);
            QVERIFY(f.client->isQueueEntryHeld(row));
            awaitTask(f.client->syncPending(true));
            QVERIFY(f.queue.writes().isEmpty()); // held: not sent
            // The holder may change the row while replay skips it. The path argument must match
            // the row's own path, otherwise the update is refused with 400 and the body stays as
            // it was.
            awaitTask(f.client->updatePendingJsonEntry(Json{{"qty", 2}}, row, orders));
            QCOMPARE(apiFailure(f.client->updatePendingJsonEntry(Json::object(), row, QStringLiteral("/api/v1/other"))),
                     qMakePair(400, QStringLiteral("离线工单类型不匹配，不能修改")));
            // Leaves the block by an exception to show that the hold is released during unwinding
            // and not only on a normal exit.
            throw std::runtime_error("the edit page failed");
        } catch (const std::runtime_error &) {
        }
        // The hold went with the unwinding; its end started a forced replay.
        QVERIFY(!f.client->isQueueEntryHeld(row));
        // A POST never retries on a kept-alive connection that the stopped backend closed, so
        // under load the first send after the restart can fail; the next forced run sends it.
        for (int run = 0; run < 3 && f.queue.writes().isEmpty(); ++run) awaitTask(f.client->syncPending(true));
        // The replay started by the end of the hold runs on its own, so the result is polled.
        // Exactly one write with qty 2 shows that the edited body was sent and the original qty 1
        // was not.
        QTRY_COMPARE(f.queue.writes().size(), 1);
        QCOMPARE(f.queue.writes().value(0).body["qty"], Json(2));
        // Polled as well, since the backend records a write before the client has handled the
        // answer and removed the row.
        QTRY_VERIFY(f.rows().isEmpty());

        // Sent rows can no longer be changed.
        QCOMPARE(apiFailure(f.client->updatePendingJsonEntry(Json{{"qty", 3}}, row, orders)),
                 qMakePair(404, QStringLiteral("这张离线工单已同步或不存在")));
    }

    void producersStoreThenSend()
    {
        QueueTestFixture f;
        f.signIn();
        QTemporaryDir dir;
        const QString a = writeFile(dir, QStringLiteral("a.jpg"), "photo-a");
        const QString b = writeFile(dir, QStringLiteral("b.png"), "photo-b");

        // Online: uploaded and posted before the producer returns.
        awaitTask(f.client->postMaintenanceOrder(Json{{"title", "皮带跑偏"}}, {a, b}, {QStringLiteral("https://old/1.jpg")}));
        QVERIFY(!f.client->isOffline());
        QCOMPARE(f.client->pendingCount(), 0);
        const QList<ReceivedWrite> sent = f.queue.writesTo(QStringLiteral("/api/v1/maintenance-orders"));
        QCOMPARE(sent.size(), 1);
        // The URL passed in comes first and the uploaded photos follow in the order given: 1 old +
        // 2 new = 3, with urls[1] for a.jpg.
        const Json urls = sent.first().body["issueImageUrls"];
        QCOMPARE(urls.size(), size_t(3));
        QCOMPARE(urls[0], Json("https://old/1.jpg"));
        QCOMPARE(f.queue.uploads().size(), 2);
        QCOMPARE(toQString(urls[1].get<std::string>()), f.queue.uploads()[0].url);
        QCOMPARE(f.queue.uploads()[1].bytes, QByteArray("photo-b"));
        QCOMPARE(stagedFiles(f), 0);

        // Offline: stored, no exception; the caller sees the pending row.
        f.backend.stop();
        // Unlike postJson, this producer returns normally when offline, so the pending count and
        // the staged copy are the only signs that the images were not sent.
        awaitTask(f.client->postEquipmentImages(5, QStringLiteral("GENERAL"), {a}));
        QVERIFY(f.client->isOffline());
        QCOMPARE(f.client->pendingCount(), 1);
        QCOMPARE(stagedFiles(f), 1);

        // A vanished file stores nothing and leaves no copy.
        QVERIFY_THROWS_EXCEPTION(OfflineFileSystemError,
                                 awaitTask(f.client->postBugReport(Json{{"title", "崩溃"}},
                                                                   {b, dir.filePath(QStringLiteral("gone.jpg"))})));
        // The first file, b, exists and the second does not, so a copy of b may already have been
        // made when the call fails. Both counts must stay at 1, from the equipment image above.
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(stagedFiles(f), 1);

        // The limit is 15 × 1024 × 1024 = 15,728,640 bytes, inclusive: one byte more is refused
        // and the exact value is accepted on the next call. The size checked is the argument,
        // since the file itself holds only 7 bytes.
        QCOMPARE(apiFailure(f.client->postEquipmentManual(5, QStringLiteral("m.pdf"), a, 15'728'641)),
                 qMakePair(400, QStringLiteral("单份维修手册不能超过 15MB")));
        awaitTask(f.client->postEquipmentManual(5, QStringLiteral("m.pdf"), a, 15'728'640));
        QList<SyncQueueEntry> rows = f.rows();
        QVERIFY(!rows.isEmpty() && rows.last().body);
        const Json manual = *rows.last().body;
        QCOMPARE(manual["contentType"], Json("application/pdf"));
        QVERIFY(manual["clientRequestId"].get<std::string>().starts_with("manual-"));

        // An edit of a queued maintenance order replaces its photos.
        awaitTask(f.client->postMaintenanceOrder(Json{{"title", "旧"}}, {a}));
        rows = f.rows();
        QVERIFY(!rows.isEmpty() && rows.last().body);
        const SyncQueueEntry order = rows.last();
        QCOMPARE((*order.body)["_localFiles"].size(), size_t(1));
        // The staged path is kept from before the edit, because afterwards the row lists only the
        // new copies and the old file could not be checked for removal.
        const QString oldCopy = toQString((*order.body)["_localFiles"][0].get<std::string>());
        awaitTask(f.client->updatePendingMaintenanceOrder(Json{{"title", "新"}}, order.id, {a, b}));
        rows = f.rows();
        QVERIFY(!rows.isEmpty() && rows.last().body);
        const Json edited = *rows.last().body;
        QCOMPARE(edited["_payload"]["title"], Json("新"));
        QCOMPARE(edited["_localFiles"].size(), size_t(2));
        QVERIFY(!QFile::exists(oldCopy));
        // The first row is the equipment image upload, so the id is valid but of the wrong kind,
        // which gives 400 and not 404.
        QCOMPARE(apiFailure(f.client->updatePendingMaintenanceOrder(Json::object(), rows.first().id, {})),
                 qMakePair(400, QStringLiteral("这条数据不是可编辑的离线维修工单")));
    }

    // An edit or withdrawal that meets its row while the replay sends it waits for the send to
    // end, then finds the row sent (404) or still there (and changes it).
    void rowBeingSentWaitsForTheSend_data()
    {
        // Crosses both actions with both outcomes of the send: 200 removes the row, 503 leaves it
        // in the queue.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        QTest::newRow("edit, row sent") << "edit" << 200;
        QTest::newRow("edit, row kept") << "edit" << 503;
        QTest::newRow("withdrawal, row sent") << "withdraw" << 200;
        QTest::newRow("withdrawal, row kept") << "withdraw" << 503;
    }
    void rowBeingSentWaitsForTheSend()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);

        QueueTestFixture f([](ApiClientOptions &o) { o.automaticPreload = false; });
        f.signIn();
        const QString orders = QStringLiteral("/api/v1/warehouse/orders");
        f.backend.stop();
        QVERIFY_THROWS_EXCEPTION(OfflineQueuedException, awaitTask(f.client->postJson(orders, Json{{"qty", 1}})));
        f.backend.resume();
        const qint64 row = f.rows().first().id;
        // For 200 the fixture's own answer is used; only the failing case replaces the route.
        if (answer != 200) {
            f.backend.route("POST", orders, [answer](const TestRequest &) {
                return TestResponse::error(answer, QStringLiteral("忙"));
            });
        }
        // Holds back the answer so that the send is still open when the edit or withdrawal starts.
        // It must be set before the replay begins, or the send could finish first and the test
        // would not meet the overlap.
        f.backend.injectFault(orders, TestFault::delayHead(1'500));

        // A QCoro task starts running when it is called, so the replay is already under way here.
        // It is kept in a variable and awaited only after the competing call.
        QCoro::Task<> replay = f.client->syncPending(true);
        QTRY_COMPARE(f.backend.count("POST", orders), 1); // the send is under way
        const QPair<int, QString> failure =
            action == QLatin1String("edit")
                ? apiFailure(f.client->updatePendingJsonEntry(Json{{"qty", 2}}, row, orders))
                : apiFailure(f.client->withdrawPendingOrder(row, QStringLiteral("重复")));
        awaitTask(std::move(replay));

        // The request already on its way must carry the old body; a change may only reach the
        // stored row.
        QCOMPARE(f.backend.requests("POST", orders).first().json()["qty"], Json(1));
        if (answer == 200) {
            QCOMPARE(failure, qMakePair(404, QStringLiteral("这张离线工单已同步或不存在")));
            QVERIFY(f.rows().isEmpty());
        } else {
            // Status 0 means that the change went through. The count of one shows that it was made
            // in the existing row: a new body for the edit, a top-level "withdrawn" flag for the
            // withdrawal, and no separate withdraw row.
            QCOMPARE(failure.first, 0);
            const QList<SyncQueueEntry> rows = f.rows();
            QCOMPARE(rows.size(), 1);
            QVERIFY(rows.first().body.has_value());
            if (action == QLatin1String("edit"))
                QCOMPARE((*rows.first().body)["qty"], Json(2));
            else
                QCOMPARE((*rows.first().body)["withdrawn"], Json(true));
        }
    }

    void manualDownload()
    {
        QueueTestFixture f([](ApiClientOptions &o) { o.manualBodyTimeoutMs = 20'000; });
        f.signIn();
        f.backend.route("GET", QStringLiteral("/files/manual.pdf"), [](const TestRequest &) {
            return TestResponse::text(200, "application/pdf", QByteArray("%PDF-manual"));
        });
        f.backend.route("GET", QStringLiteral("/files/locked.pdf"), [](const TestRequest &) {
            return TestResponse::error(401, QStringLiteral("expired"));
        });

        const QString file = awaitTask(f.client->downloadEquipmentManual(3, QStringLiteral("/files/manual.pdf"),
                                                                         QStringLiteral("泵 手册.pdf")));
        // The stored name joins the equipment id and the given title, with the space turned into
        // an underscore: 3 and "泵 手册.pdf" give "equipment-manual-3_泵_手册.pdf".
        QVERIFY(file.endsWith(QStringLiteral("/equipment-manual-3_泵_手册.pdf")));
        QVERIFY(f.session->accessToken());
        QCOMPARE(f.backend.requests("GET", QStringLiteral("/files/manual.pdf")).value(0).header("authorization"),
                 "Bearer " + f.session->accessToken().value_or(QString()).toUtf8());
        // On disk: returned again without a request, also offline.
        f.backend.stop();
        // The backend is down, so an equal path can only come from disk. The count of 1 after the
        // restart confirms that no second request was made.
        QCOMPARE(awaitTask(f.client->downloadEquipmentManual(3, QStringLiteral("/files/manual.pdf"),
                                                             QStringLiteral("泵 手册.pdf"))),
                 file);
        QVERIFY(f.backend.resume());
        QCOMPARE(f.backend.count("GET", QStringLiteral("/files/manual.pdf")), 1);

        // 401 is not renewed.
        const int refreshes = f.auth.refreshCalls();
        // The message is the client's own text, not the backend's "expired". The unchanged refresh
        // count shows that the token was left alone.
        QCOMPARE(apiFailure(f.client->downloadEquipmentManual(4, QStringLiteral("/files/locked.pdf"),
                                                              QStringLiteral("x.pdf"))),
                 qMakePair(401, QStringLiteral("维修手册下载失败")));
        QCOMPARE(f.auth.refreshCalls(), refreshes);

        // Another host: no token; a stream beyond 20 MiB without a declared length stops and
        // leaves no ".part" file. The stream is far longer than the limit plus what loopback
        // socket buffers can take (tens of MiB), so reading it to the end shows no stop.
        StreamingHttpServer stream(256LL * 1024 * 1024, 512 * 1024);
        QVERIFY(stream.start());
        QCOMPARE(apiFailure(f.client->downloadEquipmentManual(5, stream.origin() + QStringLiteral("/big.pdf"),
                                                              QStringLiteral("big.pdf"))),
                 qMakePair(400, QStringLiteral("维修手册文件过大，无法下载")));
        QCOMPARE(stream.requestCount(), 1);
        // Lower-cased before the search because HTTP header names are case-insensitive.
        QVERIFY(!stream.heads().value(0).toLower().contains("authorization"));
        const QDir folder(QFileInfo(file).absolutePath());
        // Compares the whole folder with the one finished manual, so a partial file under another
        // name would also be caught.
        QCOMPARE(folder.entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
        QVERIFY(!stream.finishedStreaming());

        // A dropped connection leaves no ".part" file either and marks the client offline.
        f.backend.route("GET", QStringLiteral("/files/drop.pdf"), [](const TestRequest &) {
            return TestResponse::text(200, "application/pdf", QByteArray(4096, 'd'));
        });
        f.backend.injectFault(QStringLiteral("/files/drop.pdf"), TestFault::dropMidBody());
        const auto dropped = apiFailure(f.client->downloadEquipmentManual(6, QStringLiteral("/files/drop.pdf"),
                                                                          QStringLiteral("d.pdf")));
        // The route answers 200, so this 503 is set by the client for the broken transfer. Only
        // the start of the message is compared; the detail after the colon is left open.
        QCOMPARE(dropped.first, 503);
        QVERIFY(TemplateText::plain(dropped.second).startsWith(QStringLiteral("当前网络不可用，且这份手册尚未下载到本机：")));
        QVERIFY(f.client->isOffline());
        QCOMPARE(folder.entryList(QDir::Files).size(), 1);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below must
// stay, because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestApiClientQueueViews)
#include "tst_api_client_queue_views.moc"
