// The report endpoints of the test backend, as the client's integration tests and the
// development backend rely on them: generation taken once per request id (also on replay),
// the review workflow's transitions and refusals, and reopening into a new version.
#include "core/api/api_exception.h"
#include "support/api_test_fixture.h"
#include "support/await_task.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_reports.h"

#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Each generation request goes to this one route. Requests about an existing report use
// instancePath instead.
const QString kGenerate = QStringLiteral("/api/v1/reports/generate");

QString instancePath(qint64 id, const char *tail)
{
    return QStringLiteral("/api/v1/reports/instances/") + QString::number(id) + QString::fromLatin1(tail);
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each data row, so the eleven
// workflow rows share no reports and can run singly or in any order.
class TestTestBackendReports : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestFixture> f;
    // Declared after f because it is built from f's backend and auth. Members are destroyed in
    // reverse order, so f would outlive both parts even without cleanup.
    std::unique_ptr<TestBackendQueue> queue;
    std::unique_ptr<TestBackendReports> reports;

    // Sends through the real client and waits for the task to end. Failures arrive here as
    // exceptions: ApiException for a refusal, OfflineQueuedException when the client stored the
    // write instead of delivering it.
    Json post(const QString &path, const Json &body = Json())
    {
        return test::awaitTask(f->client->postJson(path, body));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ApiTestFixture>(withoutAutomaticPreload);
        // Both backend parts are set up before the sign-in below, so they exist before a test
        // sends its first request.
        queue = std::make_unique<TestBackendQueue>(f->backend, f->auth);
        reports = std::make_unique<TestBackendReports>(f->backend, f->auth, QDate(2026, 3, 7));
        f->waitReady();
        // A failed check in init makes Qt Test skip the test function, so no test runs without a
        // session.
        QVERIFY(f->signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
    }
    void cleanup()
    {
        // Reverse order of init: the two parts were built from objects inside f, so f goes last.
        reports.reset();
        queue.reset();
        f.reset();
    }

    void generationIsTakenOncePerRequestId()
    {
        const Json body{{"templateId", 2}, {"siteId", 1}, {"businessDate", "2026-03-07"}, {"shift", nullptr},
                        {"domain", "PLANT"}, {"clientRequestId", "report-1-100"}};
        const Json first = post(kGenerate, body);
        const Json again = post(kGenerate, body);
        // Equal ids show that the second post got the first report back, and the size check below
        // shows that nothing was added for it.
        QCOMPARE(again["report"]["id"], first["report"]["id"]);
        QCOMPARE(reports->generated().size(), 1);
        QCOMPARE(first["report"]["status"], Json("DRAFT"));
        QCOMPARE(first["report"]["domain"], Json("PLANT"));
        QCOMPARE(first["report"]["generatedByName"], Json("系统管理员"));
        QCOMPARE(reports->reportIds(1).first(), first["report"]["id"].get<qint64>());

        // A write queued while the backend was away is replayed with its request id: taken once more only.
        f->backend.stop();
        // The new request id matters: with report-1-100 the replay would match the report made
        // above and the count would stay at 1.
        Json queued = body;
        queued["clientRequestId"] = "report-1-200";
        try {
            // Reaching the next line means that the post returned normally, so the test fails
            // there. The expected path is the exception.
            post(kGenerate, queued);
            QFAIL("the write was not queued");
        } catch (const OfflineQueuedException &) {
        }
        QVERIFY(f->backend.resume());
        // Waits for the replay to end, so that the count below, up from 1 to 2, is read after the
        // queued write arrived.
        test::awaitTask(f->client->syncPending(true));
        QCOMPARE(reports->generated().size(), 2);
        QCOMPARE(reports->generated().last()["clientRequestId"], Json("report-1-200"));

        // Refusals.
        Json unknown = body;
        unknown["templateId"] = 99;
        // A fresh id keeps this from being answered as a repeat of the first request, so the
        // refusal has to come from template 99.
        unknown["clientRequestId"] = "report-1-300";
        QVERIFY_THROWS_EXCEPTION(ApiException, post(kGenerate, unknown));
    }

    void workflowTransitions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("after"); // empty: refused with 409
        QTest::newRow("draft refresh") << "DRAFT" << "REFRESH" << "DRAFT";
        QTest::newRow("draft submit") << "DRAFT" << "SUBMIT" << "SUBMITTED";
        QTest::newRow("returned submit") << "RETURNED" << "SUBMIT" << "SUBMITTED";
        QTest::newRow("submitted review") << "SUBMITTED" << "REVIEW" << "REVIEWED";
        QTest::newRow("submitted return") << "SUBMITTED" << "RETURN" << "RETURNED";
        QTest::newRow("reviewed approve") << "REVIEWED" << "APPROVE" << "LOCKED";
        QTest::newRow("reviewed return") << "REVIEWED" << "RETURN" << "RETURNED";
        QTest::newRow("draft approve") << "DRAFT" << "APPROVE" << "";
        QTest::newRow("submitted submit") << "SUBMITTED" << "SUBMIT" << "";
        QTest::newRow("locked refresh") << "LOCKED" << "REFRESH" << "";
        // An action that the workflow does not know is expected to give the same 409 and message
        // as one the status forbids.
        QTest::newRow("unknown action") << "DRAFT" << "PUBLISH" << "";
    }
    void workflowTransitions()
    {
        QFETCH(QString, status);
        QFETCH(QString, action);
        QFETCH(QString, after);
        // The report is placed directly in the starting status, so a row does not depend on
        // earlier transitions working.
        const qint64 id = reports->addReport(1, status);
        const Json body{{"action", toStd(action)}, {"comment", action == QLatin1String("RETURN") ? Json("缺数据") : Json(nullptr)}};
        try {
            const Json reply = post(instancePath(id, "/action"), body);
            // Guards the success path: for "draft approve" after is empty, so any normal reply
            // fails here.
            QVERIFY2(!after.isEmpty(), "an action the status does not allow was taken");
            QCOMPARE(reply["report"]["status"], Json(toStd(after)));
            // Reads the backend's own record too, since a right reply alone would not show that
            // the new status was stored.
            QCOMPARE(reports->detail(id)["report"]["status"], Json(toStd(after)));
            if (action == QLatin1String("RETURN")) QCOMPARE(reply["returnComment"], Json("缺数据"));
        } catch (const ApiException &e) {
            QVERIFY2(after.isEmpty(), qPrintable(e.message()));
            QCOMPARE(e.statusCode(), 409);
            QCOMPARE(e.message(), QStringLiteral("报表当前状态不能执行该操作"));
            // A refusal must leave the report as it was: after DRAFT with APPROVE it still reads
            // DRAFT.
            QCOMPARE(reports->detail(id)["report"]["status"], Json(toStd(status)));
        }
    }

    void reopenMakesACorrectionVersion()
    {
        const qint64 locked = reports->addReport(1, QStringLiteral("LOCKED"));
        const Json reply = post(instancePath(locked, "/reopen"));
        const qint64 correction = reply["report"]["id"].get<qint64>();
        QVERIFY(correction != locked);
        QCOMPARE(reply["report"]["correctsReportId"], Json(locked));
        QCOMPARE(reply["report"]["version"], Json(2));
        QCOMPARE(reply["report"]["status"], Json("DRAFT"));
        QCOMPARE(reports->detail(locked)["report"]["status"], Json("LOCKED"));
        // The correction was added last and is expected first, so the list runs from newest to
        // oldest.
        QCOMPARE(reports->reportIds(1).first(), correction);
        // Only a locked report reopens.
        QVERIFY_THROWS_EXCEPTION(ApiException, post(instancePath(correction, "/reopen")));
    }
};

// Runs the tests under a QCoreApplication, which gives the awaited tasks an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestTestBackendReports)
#include "tst_test_backend_reports.moc"
