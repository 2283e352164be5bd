// Faults on the connection itself: answers lost on kept-alive connections, slow uploads,
// limits of one exchange against the client-wide ones, and the HTTP version in use.
#include "queue_test_fixture.h"
#include "core/api/record_check.h"
#include "support/fault_proxy.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

enum class Ended { Value, Queued, Api, Network, Other };

struct Result {
    Ended ended = Ended::Value;
    int status = 0;
    QString message;
};

template <typename T>
Result resultOf(QCoro::Task<T> task)
{
    Result r;
    try {
        awaitTask(std::move(task));
    } catch (const OfflineQueuedException &) {
        r.ended = Ended::Queued;
    } catch (const ApiException &e) {
        r.ended = Ended::Api;
        r.status = e.statusCode();
        r.message = e.message();
    } catch (const NetworkFailure &e) {
        r.ended = Ended::Network;
        r.message = e.message();
    } catch (const std::exception &e) {
        r.ended = Ended::Other;
        r.message = QString::fromUtf8(e.what());
    }
    return r;
}

QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(name));
    return file.fileName();
}

// The running time limit of that name of an exchange in flight, if any.
QTimer *runningLimit(ApiClient *client, const char *name)
{
    for (QNetworkReply *reply : client->findChildren<QNetworkReply *>())
        if (auto *timer = reply->findChild<QTimer *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
            timer && timer->isActive())
            return timer;
    return nullptr;
}

// Ends, as if `ms` had passed without progress, every running limit of the exchange that is no
// longer than that.
void runOutLimits(QObject *exchange, int ms)
{
    for (QTimer *timer : exchange->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->objectName().endsWith(QLatin1String("Limit")) && timer->isActive() && timer->interval() <= ms)
            timer->start(0);
}

// The queue fixture reached through a proxy that can break its connections.
struct ProxiedFixture {
    explicit ProxiedFixture(QueueTestFixture::Adjust adjust = {})
        : proxyStarted(proxy.start()), f([this, adjust](ApiClientOptions &o) {
              o.backendOrigin = proxy.origin();
              o.automaticPreload = false;
              if (adjust) adjust(o);
          })
    {
        proxy.setUpstreamPort(f.backend.port());
    }

    FaultProxy proxy;
    bool proxyStarted;
    QueueTestFixture f;
};

// What the backend of the write families below has applied.
struct Ledger {
    QStringList applied;
    bool liked = false;
    QString orderStatus = QStringLiteral("ACCEPTED");           // maintenance order 5
    QString warehouseStatus = QStringLiteral("PENDING_APPROVAL"); // warehouse order 9
};

Json maintenanceOrder(const Ledger &l)
{
    return Json{{"id", 5}, {"status", toStd(l.orderStatus)}, {"updates", Json::array({Json{{"id", 7}, {"likedByCurrentUser", l.liked}}})}};
}

// Routes of the families, each noting what it applied; state changes refuse with 409 as the
// backend does when the record is no longer where the change starts.
void routeFamilies(TestBackend &backend, const std::shared_ptr<Ledger> &ledger)
{
    const auto note = [&backend, ledger](const char *path, const char *name) {
        backend.route("POST", QString::fromLatin1(path), [ledger, name](const TestRequest &) {
            ledger->applied.append(QString::fromLatin1(name));
            return TestResponse::json(200, maintenanceOrder(*ledger));
        });
    };
    note("/api/v1/maintenance-orders/5/updates", "progress post");
    note("/api/v1/maintenance-orders/updates/7/comments", "comment");
    note("/api/v1/equipment/3/images", "photo post");
    note("/api/v1/warehouse/materials/4/aliases", "alias");
    note("/api/v1/warehouse/snack-allowances", "side-request submit");
    note("/api/v1/work-feed/posts", "work-feed post");
    backend.route("POST", QStringLiteral("/api/v1/maintenance-orders/updates/7/like"), [ledger](const TestRequest &) {
        ledger->applied.append(QStringLiteral("like"));
        ledger->liked = !ledger->liked;
        return TestResponse::json(200, maintenanceOrder(*ledger));
    });
    backend.route("GET", QStringLiteral("/api/v1/maintenance-orders/5"),
                  [ledger](const TestRequest &) { return TestResponse::json(200, maintenanceOrder(*ledger)); });
    backend.route("POST", QStringLiteral("/api/v1/maintenance-orders/5/start"), [ledger](const TestRequest &) {
        if (ledger->orderStatus != QLatin1String("ACCEPTED"))
            return TestResponse::error(409, QStringLiteral("当前状态不能开始维修"));
        ledger->applied.append(QStringLiteral("transition"));
        ledger->orderStatus = QStringLiteral("IN_PROGRESS");
        return TestResponse::json(200, maintenanceOrder(*ledger));
    });
    backend.route("GET", QStringLiteral("/api/v1/warehouse/orders/9"), [ledger](const TestRequest &) {
        return TestResponse::json(200, Json{{"id", 9}, {"status", toStd(ledger->warehouseStatus)}});
    });
    backend.route("POST", QStringLiteral("/api/v1/warehouse/orders/9/approve"), [ledger](const TestRequest &) {
        if (ledger->warehouseStatus != QLatin1String("PENDING_APPROVAL"))
            return TestResponse::error(409, QStringLiteral("只有待审批的工单可以审批"));
        ledger->applied.append(QStringLiteral("approval"));
        ledger->warehouseStatus = QStringLiteral("APPROVED");
        return TestResponse::json(200, Json{{"id", 9}, {"status", "APPROVED"}});
    });
}

struct Family {
    QString dropPrefix; // where the first attempt's answer is lost
    std::function<Result(QueueTestFixture &)> write;
};

Family familyNamed(const QString &name)
{
    const auto plain = [](QString path, Json body, std::optional<RecordCheck> check = std::nullopt) {
        return Family{path, [path, body, check](QueueTestFixture &f) {
                          return resultOf(f.client->postJson(path, check ? check->attachTo(body) : body));
                      }};
    };
    if (name == QLatin1String("progress post"))
        return Family{QStringLiteral("/api/v1/maintenance-orders/5/updates"), [](QueueTestFixture &f) {
                          const QueuedWriteOutcome o = awaitTask(f.client->postMaintenanceUpdate(QStringLiteral("换了轴承"), {}, 5));
                          return Result{o.isWaiting() ? Ended::Queued : Ended::Value, 0, {}};
                      }};
    if (name == QLatin1String("photo post"))
        return Family{QStringLiteral("/api/v1/equipment/3/images"), [](QueueTestFixture &f) {
                          const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("pump.png"), "png bytes");
                          const QueuedWriteOutcome o =
                              awaitTask(f.client->postEquipmentImages(3, QStringLiteral("GENERAL"), {file}));
                          return Result{o.isWaiting() ? Ended::Queued : Ended::Value, 0, {}};
                      }};
    if (name == QLatin1String("comment"))
        return plain(QStringLiteral("/api/v1/maintenance-orders/updates/7/comments"), Json{{"content", "收到"}});
    if (name == QLatin1String("like"))
        return plain(QStringLiteral("/api/v1/maintenance-orders/updates/7/like"), Json(),
                     RecordCheck::toggle(QStringLiteral("/api/v1/maintenance-orders/5"), QStringLiteral("/likedByCurrentUser"), true)
                         .inList(QStringLiteral("/updates"), 7));
    if (name == QLatin1String("alias"))
        return plain(QStringLiteral("/api/v1/warehouse/materials/4/aliases"), Json{{"alias", "轴承"}});
    if (name == QLatin1String("approval"))
        return plain(QStringLiteral("/api/v1/warehouse/orders/9/approve"), Json{{"approveAll", true}, {"lines", Json::array()}},
                     RecordCheck::state(QStringLiteral("/api/v1/warehouse/orders/9"), QStringLiteral("/status"),
                                        Json::array({"APPROVED", "PARTIALLY_APPROVED"})));
    if (name == QLatin1String("transition"))
        return plain(QStringLiteral("/api/v1/maintenance-orders/5/start"), Json(),
                     RecordCheck::state(QStringLiteral("/api/v1/maintenance-orders/5"), QStringLiteral("/status"),
                                        Json("IN_PROGRESS")));
    if (name == QLatin1String("side-request submit"))
        return plain(QStringLiteral("/api/v1/warehouse/snack-allowances"), Json{{"amount", 30}});
    return plain(QStringLiteral("/api/v1/work-feed/posts"), Json{{"text", "早班交接"}});
}

} // namespace

class TestApiExchangeFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Lets Qt offer HTTP/2 on plain connections, as it does on TLS ones by default.
        qputenv("QT_NETWORK_H2C_ALLOWED", "1");
    }

    // The backend read the write and closed the kept-alive connection without answering: the
    // write reached it once, and the caller sees a lost answer (queued, or a network failure).
    void lostAnswerIsNotSentAgain_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("ended");
        QTest::newRow("queued write") << "postJson" << "/api/v1/localization/corrections" << int(Ended::Queued);
        QTest::newRow("unsigned write") << "postPublicJson" << "/api/v1/registration/applications"
                                        << int(Ended::Network);
        QTest::newRow("online-only write") << "postOnlineJson" << "/api/v1/admin/users" << int(Ended::Network);
        QTest::newRow("attachment upload") << "postBugReport" << "/api/v1/attachments" << int(Ended::Value);
    }
    void lostAnswerIsNotSentAgain()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(int, ended);

        ProxiedFixture p;
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        f.signInAndSettle();
        QVERIFY(f.session->isSignedIn());
        // The connection has carried requests; from now on a write on it loses its answer.
        awaitTask(f.client->getOnlineJson(QStringLiteral("/api/v1/users/me/permissions")));
        p.proxy.setCloseReusedWrites(true);
        f.backend.clearJournal();

        const Json body{{"text", "一次"}};
        Result r;
        if (call == QLatin1String("postJson")) {
            r = resultOf(f.client->postJson(path, body));
        } else if (call == QLatin1String("postPublicJson")) {
            f.backend.route("POST", path, [](const TestRequest &) { return TestResponse::json(200, Json::object()); });
            r = resultOf(f.client->postPublicJson(path, body));
        } else if (call == QLatin1String("postOnlineJson")) {
            r = resultOf(f.client->postOnlineJson(path, body));
        } else {
            const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("shot.png"), "png bytes");
            r = resultOf(f.client->postBugReport(Json{{"title", "崩溃"}}, {file}));
        }
        QCOMPARE(int(r.ended), ended);
        QCOMPARE(p.proxy.closedWrites(), 1);
        QCOMPARE(f.backend.count("POST", path), 1);
        if (call == QLatin1String("postJson") || call == QLatin1String("postBugReport")) {
            // Kept for the replay, which is the client's own next attempt.
            QCOMPARE(f.rows().size(), 1);
            QCOMPARE(f.rows().first().status, QStringLiteral("PENDING"));
        }
    }

    // The backend applied the first attempt of a write and its answer was lost: the replay is
    // the same write to it. Against a backend that ignores the key, a toggle is read before it
    // is sent again and a refused state change is read back.
    void lostAnswerIsAppliedOnce_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("keysHonoured");
        for (const char *family : {"progress post", "comment", "like", "photo post", "alias", "approval", "transition",
                                   "side-request submit", "work-feed post"})
            QTest::newRow(family) << QString::fromLatin1(family) << true;
        for (const char *family : {"like", "approval", "transition"})
            QTest::newRow(qPrintable(QStringLiteral("%1, key ignored").arg(QLatin1String(family))))
                << QString::fromLatin1(family) << false;
    }
    void lostAnswerIsAppliedOnce()
    {
        QFETCH(QString, family);
        QFETCH(bool, keysHonoured);

        ProxiedFixture p;
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        auto ledger = std::make_shared<Ledger>();
        routeFamilies(f.backend, ledger);
        f.backend.setHonoursIdempotencyKeys(keysHonoured);
        f.signInAndSettle();

        const Family write = familyNamed(family);
        p.proxy.dropWriteAnswers(write.dropPrefix);
        QCOMPARE(int(write.write(f).ended), int(Ended::Queued));
        QCOMPARE(p.proxy.closedWrites(), 1);
        QCOMPARE(ledger->applied.count(family), 1);

        awaitTask(f.client->syncPending(true));
        QCOMPARE(ledger->applied.count(family), 1);
        QVERIFY(ledger->liked == (family == QLatin1String("like")));
        QCOMPARE(f.rows().size(), 0);
        // Both attempts went out under one key.
        const QList<TestRequest> attempts = f.backend.requests("POST", write.dropPrefix);
        QVERIFY(attempts.size() <= 2);
        QVERIFY(!attempts.first().header("idempotency-key").isEmpty());
        if (attempts.size() == 2)
            QCOMPARE(attempts.at(1).header("idempotency-key"), attempts.first().header("idempotency-key"));
    }

    // A refused replay whose record went elsewhere meanwhile stays refused.
    void conflictWithAnotherStateFails()
    {
        ProxiedFixture p;
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        auto ledger = std::make_shared<Ledger>();
        routeFamilies(f.backend, ledger);
        f.backend.setHonoursIdempotencyKeys(false);
        f.signInAndSettle();

        const Family write = familyNamed(QStringLiteral("approval"));
        p.proxy.dropWriteAnswers(write.dropPrefix);
        QCOMPARE(int(write.write(f).ended), int(Ended::Queued));
        ledger->warehouseStatus = QStringLiteral("REJECTED");
        awaitTask(f.client->syncPending(true));
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.rows().first().status, QStringLiteral("FAILED"));
        QCOMPARE(f.rows().first().lastError, std::optional<QString>(QStringLiteral("只有待审批的工单可以审批")));
    }

    // A creation withdrawn while it waited, sent to a backend that ignores "withdrawn" and
    // "withdrawalReason" (it publishes the record): the record is withdrawn right after.
    void withdrawnCreationIsNotLeftLive_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("records"); // where the created record lives
        QTest::newRow("warehouse order") << QStringLiteral("/api/v1/warehouse/orders") << QStringLiteral("/api/v1/warehouse/orders");
        QTest::newRow("maintenance order") << QStringLiteral("/api/v1/maintenance-orders")
                                           << QStringLiteral("/api/v1/maintenance-orders");
        QTest::newRow("procurement application") << QStringLiteral("/api/v1/procurement/draft/submit")
                                                 << QStringLiteral("/api/v1/procurement/requests");
    }
    void withdrawnCreationIsNotLeftLive()
    {
        QFETCH(QString, path);
        QFETCH(QString, records);
        QueueTestFixture f;
        f.signInAndSettle();
        auto statuses = std::make_shared<QHash<qint64, QString>>();
        f.backend.route("POST", path, [statuses](const TestRequest &) {
            const qint64 id = 70 + statuses->size();
            statuses->insert(id, QStringLiteral("PENDING_APPROVAL"));
            return TestResponse::json(200, Json{{"id", id}, {"status", "PENDING_APPROVAL"}});
        });
        f.backend.routePrefix("POST", records + QLatin1Char('/'), [statuses, records](const TestRequest &r) {
            const qint64 id = r.path.mid(records.size() + 1).section(QLatin1Char('/'), 0, 0).toLongLong();
            if (!r.path.endsWith(QLatin1String("/withdraw")) || !statuses->contains(id))
                return TestResponse::error(404, QStringLiteral("接口不存在"));
            if (r.json().value("reason", std::string()) != "重复提交") return TestResponse::error(400, QStringLiteral("请填写撤回原因"));
            statuses->insert(id, QStringLiteral("CANCELLED"));
            return TestResponse::json(200, Json{{"id", id}, {"status", "CANCELLED"}});
        });

        f.backend.stop();
        if (!path.contains(QLatin1String("maintenance"))) {
            QCOMPARE(int(resultOf(f.client->postJson(path, Json{{"type", "OUTBOUND"}, {"items", Json::array()}})).ended),
                     int(Ended::Queued));
        } else {
            QVERIFY(awaitTask(f.client->postMaintenanceOrder(Json{{"title", "泵漏水"}}, {})).isWaiting());
        }
        QCOMPARE(f.rows().size(), 1);
        awaitTask(f.client->withdrawPendingOrder(f.rows().first().id, QStringLiteral("重复提交")));
        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));

        QCOMPARE(f.rows().size(), 0);
        QCOMPARE(statuses->size(), 1);
        QCOMPARE(statuses->begin().value(), QStringLiteral("CANCELLED"));
        // The creation still carries the members for a backend that reads them.
        const TestRequest created = f.backend.requests("POST", path).first();
        QCOMPARE(created.json().value("withdrawn", false), true);
    }

    // The expired permission snapshot refuses photo rows as it refuses every other offline write.
    void expiredSnapshotRefusesPhotoPosts()
    {
        QueueTestFixture f;
        f.signInAndSettle();
        const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("pump.png"), "png bytes");
        f.clock->setMicros(f.clock->nowMicros() + qint64(48) * 3600 * 1'000'000);
        for (int material = 0; material < 2; ++material) {
            const Result r = material ? resultOf(f.client->postMaterialImages(QStringLiteral("GENERAL"), {file}, 4))
                                      : resultOf(f.client->postEquipmentImages(3, QStringLiteral("GENERAL"), {file}));
            QCOMPARE(int(r.ended), int(Ended::Api));
            QCOMPARE(r.status, 403);
            QCOMPARE(r.message, QStringLiteral("离线权限已超过有效期，请联网确认账号权限后继续操作"));
        }
        QCOMPARE(f.rows().size(), 0);
    }

    // The reply-head limit of an upload starts once the file has gone out; while it goes out,
    // only a stall without any progress ends it. The proxy holds the client's sending, and the
    // test runs out every limit that time would have ended meanwhile, so nothing hangs on the
    // machine's speed.
    void slowUploadLimits_data()
    {
        QTest::addColumn<int>("headMs");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("sent");
        QTest::newRow("sending longer than the head limit") << 30'000 << 120'000 << true;
        QTest::newRow("sending stalls beyond its limit") << 120'000 << 30'000 << false;
    }
    void slowUploadLimits()
    {
        QFETCH(int, headMs);
        QFETCH(int, stallMs);
        QFETCH(bool, sent);

        ProxiedFixture p([headMs, stallMs](ApiClientOptions &o) {
            o.uploadOpenTimeoutMs = 60'000;
            o.uploadHeadTimeoutMs = headMs;
            o.uploadBodyTimeoutMs = 60'000;
            o.uploadStallTimeoutMs = stallMs;
            o.transferTimeoutMs = 60'000;
        });
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        f.signInAndSettle();
        // More than the socket buffers hold, so the client is still sending while reading is held.
        const QByteArray bytes(24 * 1024 * 1024, 'p');
        const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("scan.pdf"), bytes);
        p.proxy.setReadPause(256 * 1024, -1);

        QCoro::Task<> upload = f.client->postBugReport(Json{{"title", "扫描件"}}, {file});
        QTRY_COMPARE(p.proxy.pausedReads(), 1);
        QTRY_VERIFY(runningLimit(f.client.get(), "sendingLimit"));
        // The shorter of the two limits has passed without a byte going out.
        runOutLimits(runningLimit(f.client.get(), "sendingLimit")->parent(), std::min(headMs, stallMs) + 1);
        p.proxy.releaseReadPause();

        const Result r = resultOf(std::move(upload));
        QCOMPARE(int(r.ended), int(Ended::Value));
        if (sent) {
            QCOMPARE(f.rows().size(), 0);
            QCOMPARE(f.queue.uploads().size(), 1);
            QCOMPARE(f.queue.uploads().first().bytes.size(), bytes.size());
        } else {
            QCOMPARE(f.rows().size(), 1);
            QCOMPARE(f.rows().first().lastError, std::optional<QString>(QStringLiteral("附件上传超时")));
        }
    }

    // A manual download waits for its own head limit, not the client-wide transfer time-out.
    void manualHeadLimitIsItsOwn()
    {
        QueueTestFixture f([](ApiClientOptions &o) {
            o.transferTimeoutMs = 300;
            o.manualHeadTimeoutMs = 30'000;
        });
        f.signIn();
        const QString path = QStringLiteral("/files/slow.pdf");
        f.backend.route("GET", path, [](const TestRequest &) {
            return TestResponse::text(200, "application/pdf", QByteArray("%PDF-slow"));
        });
        f.backend.injectFault(path, TestFault::delayHead(1'500));
        const QString local = awaitTask(f.client->downloadEquipmentManual(8, path, QStringLiteral("slow.pdf")));
        QFile file(local);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF-slow"));
    }

    // Requests stay on HTTP/1.1, whose signals time the limits: none offers HTTP/2.
    void requestsStayOnHttp11()
    {
        QueueTestFixture f;
        f.signInAndSettle();
        f.backend.route("GET", QStringLiteral("/files/m.pdf"), [](const TestRequest &) {
            return TestResponse::text(200, "application/pdf", QByteArray("%PDF"));
        });
        awaitTask(f.client->getJson(QStringLiteral("/api/v1/users/me/permissions")));
        awaitTask(f.client->postJson(QStringLiteral("/api/v1/work-feed/posts"), Json{{"text", "早"}}));
        const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("a.png"), "png");
        awaitTask(f.client->postBugReport(Json{{"title", "t"}}, {file}));
        awaitTask(f.client->downloadEquipmentManual(2, QStringLiteral("/files/m.pdf"), QStringLiteral("m.pdf")));

        QVERIFY(f.backend.count("POST", QStringLiteral("/api/v1/attachments")) == 1);
        QVERIFY(f.backend.count("GET", QStringLiteral("/files/m.pdf")) == 1);
        for (const TestRequest &request : f.backend.journal()) {
            QVERIFY2(!request.hasHeader("upgrade") && !request.hasHeader("http2-settings"),
                     qPrintable(request.target));
        }
    }
};

QTEST_GUILESS_MAIN(TestApiExchangeFaults)
#include "tst_api_exchange_faults.moc"
