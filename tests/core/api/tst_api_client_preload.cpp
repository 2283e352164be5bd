#include "core/media/app_media_cache.h"
#include "queue_test_fixture.h"
#include "support/test_backend_preload.h"

#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

// A reports user at a site whose name holds 矿 (a mine site) with only the plant view.
TestAccount reportAccount()
{
    TestAccount a;
    a.id = 900;
    a.employeeNo = QStringLiteral("report01");
    a.password = QStringLiteral("report-pass");
    a.displayName = QStringLiteral("报表员");
    a.modules = {QStringLiteral("HOME"), QStringLiteral("EQUIPMENT"), QStringLiteral("WAREHOUSE"),
                 QStringLiteral("PROCUREMENT"), QStringLiteral("REPORT")};
    a.permissions = {QStringLiteral("plant.data.view"), QStringLiteral("equipment.archive.view")};
    return a;
}

struct PreloadFixture : QueueTestFixture {
    // Small lists unless a test looks at the count limits. The client starts its own preloads.
    explicit PreloadFixture(bool fullSizes = false)
        : QueueTestFixture([](ApiClientOptions &o) { o.automaticPreload = true; })
    {
        if (!fullSizes) preload.sizes() = {3, 2, 3, 2, 2, 3};
        // 2026-03-05 10:00 local time.
        clock->setMillis(QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch());
        auth.addAccount(reportAccount());
    }
    void signInReports()
    {
        signIn(QStringLiteral("report01"), QStringLiteral("report-pass"));
        awaitTask(client->preloadOfflineData(false)); // joins the run that sign-in started
    }
    int gets(const QString &path) const { return backend.count("GET", path); }
    int getsWithPrefix(const QString &prefix) const
    {
        int n = 0;
        for (const TestRequest &r : backend.journal())
            if (r.method == "GET" && r.target.startsWith(prefix)) ++n;
        return n;
    }
    Json storedVersions()
    {
        return awaitTask(client->offlineStore().readMetadata(QStringLiteral("offline-manifest::900"))).value_or(Json());
    }
    std::optional<CachedJson> cached(const QString &path)
    {
        return awaitTask(client->offlineStore().readCache(ApiClient::cacheKey(900, path)));
    }

    TestBackendPreload preload{backend, auth};
};

} // namespace

class TestApiClientPreload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manifestVersionsDecideWhatIsLoaded()
    {
        PreloadFixture f;
        f.signInReports();
        QCOMPARE(f.storedVersions(), (Json{{"LOCATION", "1"}, {"EQUIPMENT", "1"}, {"WAREHOUSE", "1"},
                                           {"PROCUREMENT", "1"}, {"REPORT", "1"}}));
        QVERIFY(f.client->lastOfflineRefresh().has_value());
        const QDateTime firstRefresh = f.client->lastOfflineRefresh().value_or(QDateTime());

        // Nothing changed: only the manifest is asked for, nothing is recorded.
        f.backend.clearJournal();
        f.clock->advanceSeconds(5);
        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.backend.journal().size(), 1);
        QCOMPARE(f.backend.journal().first().path, QStringLiteral("/api/v1/offline/manifest"));
        QCOMPARE(f.client->lastOfflineRefresh().value_or(QDateTime()), firstRefresh);

        // The number 2 against the stored text "1": only that module is loaded, and recorded as
        // text; the number 2 then equals the stored "2".
        f.system.setModuleVersion(QStringLiteral("EQUIPMENT"), 2);
        f.backend.clearJournal();
        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.gets(QStringLiteral("/api/v1/equipment/offline-package")), 1);
        QCOMPARE(f.gets(QStringLiteral("/api/v1/warehouse/warehouses")), 0);
        QCOMPARE(f.storedVersions()["EQUIPMENT"], Json("2"));
        QVERIFY(f.client->lastOfflineRefresh().value_or(QDateTime()) > firstRefresh);
        f.backend.clearJournal();
        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.backend.journal().size(), 1);

        // A module with one failed path is loaded but not recorded, so it is due again.
        f.system.setModuleVersion(QStringLiteral("WAREHOUSE"), Json("7"));
        f.preload.setReply(QStringLiteral("/api/v1/warehouse/orders"), TestResponse::error(500, QStringLiteral("忙")));
        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.storedVersions()["WAREHOUSE"], Json("1"));
        QVERIFY(f.cached(QStringLiteral("/api/v1/warehouse/dashboard")));
        QCOMPARE(f.gets(QStringLiteral("/api/v1/warehouse/stock")), 2); // the expansion still ran
        f.preload.clearReplies();
        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.storedVersions()["WAREHOUSE"], Json("7"));

        // A manifest that fails: the stored versions stand in, nothing is fetched again.
        f.system.setModuleVersion(QStringLiteral("REPORT"), Json("9"));
        f.backend.injectFault(QStringLiteral("/api/v1/offline/manifest"),
                              TestFault::status(500, Json{{"message", "busy"}}));
        f.backend.clearJournal();
        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.backend.journal().size(), 1);

        // Unreachable: the client goes offline, nothing is recorded.
        const QDateTime before = f.client->lastOfflineRefresh().value_or(QDateTime());
        f.backend.stop();
        awaitTask(f.client->preloadOfflineData(true));
        QVERIFY(f.client->isOffline());
        QCOMPARE(f.client->lastOfflineRefresh().value_or(QDateTime()), before);

        // Reachable again with nothing due: the sync indicators are told at once.
        QVERIFY(f.backend.resume());
        f.system.setModuleVersion(QStringLiteral("REPORT"), Json("1"));
        QSignalSpy changed(f.client.get(), &ApiClient::changed);
        awaitTask(f.client->preloadOfflineData(true));
        QVERIFY(!f.client->isOffline());
        QCOMPARE(changed.size(), 1);
    }

    // A module the manifest names no version for is loaded once, then kept until a version
    // appears; the other modules' checks do not fetch it again.
    void aModuleWithoutVersionIsLoadedOnce()
    {
        PreloadFixture f;
        f.system.setVersions(Json{{"LOCATION", "1"}, {"EQUIPMENT", "1"}, {"WAREHOUSE", "1"}, {"PROCUREMENT", "1"}});
        f.signInReports();
        const QString templates = QStringLiteral("/api/v1/reports/templates");
        QCOMPARE(f.gets(templates), 1);
        QVERIFY(f.storedVersions().contains("REPORT"));
        for (int i = 0; i < 3; ++i) {
            f.clock->advanceSeconds(300);
            awaitTask(f.client->preloadOfflineData(true));
        }
        QCOMPARE(f.gets(templates), 1);
        QCOMPARE(f.gets(QStringLiteral("/api/v1/equipment/offline-package")), 1);

        f.system.setModuleVersion(QStringLiteral("REPORT"), Json("4"));
        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.gets(templates), 2);
        QCOMPARE(f.storedVersions()["REPORT"], Json("4"));
        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.gets(templates), 2);
    }

    void pathListsAndCountLimits()
    {
        PreloadFixture f(true);
        f.signInReports();
        QCOMPARE(f.client->todayText(), QStringLiteral("2026-03-05"));
        QCOMPARE(f.gets(QStringLiteral("/api/v1/market/lithium-carbonate/monthly")), 1);
        QCOMPARE(f.backend.requests("GET", QStringLiteral("/api/v1/market/lithium-carbonate/monthly")).value(0).target,
                 QStringLiteral("/api/v1/market/lithium-carbonate/monthly?month=2026-03"));
        // One area and one domain (PLANT); a mine site without the mine view has no dashboards.
        QCOMPARE(f.client->offlineDataDomains(), QStringList{QStringLiteral("PLANT")});
        QCOMPARE(f.gets(QStringLiteral("/api/v1/reports/production-dashboard")), 0);
        QCOMPARE(f.getsWithPrefix(QStringLiteral("/api/v1/reports/overview?siteId=1&period=DAY&anchor=2026-03-05&domain=ALL")), 1);

        QCOMPARE(f.getsWithPrefix(QStringLiteral("/api/v1/reports/instances/")), 40);
        int tables = 0;
        int sheets = 0;
        for (const TestRequest &r : f.backend.journal()) {
            if (!r.path.startsWith(QLatin1String("/api/v1/smart-tables/"))) continue;
            ++(r.path.contains(QLatin1String("/sheets/")) ? sheets : tables);
        }
        QCOMPARE(tables, 30);
        QCOMPARE(sheets, 30 * 40);
        // 80 scopes, the first covering all scopes.
        // Every sheet of each that the data center opens within a day of 10:00: this day's shift,
        // this date's night (worked until 05:59) and the next day's shift.
        QCOMPARE(f.gets(QStringLiteral("/api/v1/data-center/workspace")), 79 * 3);
        for (const char *sheet : {"2026-03-05&shift=DAY", "2026-03-05&shift=NIGHT", "2026-03-06&shift=DAY"})
            QVERIFY(f.cached(QStringLiteral("/api/v1/data-center/workspace?siteId=1&domain=PLANT&productionScopeId=3001"
                                            "&businessDate=%1&period=TREE")
                                 .arg(QLatin1String(sheet))));

        // Warehouses expand into stock and ledger; packages into per-item entries.
        QCOMPARE(f.gets(QStringLiteral("/api/v1/warehouse/stock")), 2);
        QCOMPARE(f.gets(QStringLiteral("/api/v1/warehouse/ledger")), 2);
        QCOMPARE(f.cached(QStringLiteral("/api/v1/equipment/124"))->data["code"], Json("EQ-124"));
        QCOMPARE(f.cached(QStringLiteral("/api/v1/procurement/equipment/100/materials"))->data[0]["materialCode"],
                 Json("M-1"));
        QCOMPARE(f.cached(QStringLiteral("/api/v1/procurement/equipment/101/materials"))->data, Json::array());
        QCOMPARE(f.cached(QStringLiteral("/api/v1/procurement/archives/501/procurement-overview"))->data["stock"],
                 Json(3));

        // Prices once per material, after every request detail.
        QStringList procurement;
        for (const TestRequest &r : f.backend.journal())
            if (r.path.startsWith(QLatin1String("/api/v1/procurement/requests/")) ||
                r.path.startsWith(QLatin1String("/api/v1/procurement/materials/")))
                procurement.append(r.path);
        QCOMPARE(procurement, (QStringList{QStringLiteral("/api/v1/procurement/requests/11"),
                                           QStringLiteral("/api/v1/procurement/requests/12"),
                                           QStringLiteral("/api/v1/procurement/requests/13"),
                                           QStringLiteral("/api/v1/procurement/materials/501/prices"),
                                           QStringLiteral("/api/v1/procurement/materials/502/prices")}));
    }

    // An expansion's detail rows go four at a time: a fifth starts only when one has been
    // answered, and every row is still cached once all are answered.
    void detailRowsGoFourAtATime()
    {
        PreloadFixture f(true);
        const QString prefix = QStringLiteral("/api/v1/reports/instances/");
        f.backend.injectFaultPrefix(prefix, TestFault::holdHead(), FaultScope::Always);
        QVERIFY(f.signIn(QStringLiteral("report01"), QStringLiteral("report-pass")));
        for (const int sent : {4, 8}) {
            QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 4, kHangGuardMs);
            QCOMPARE(f.getsWithPrefix(prefix), sent);
            if (sent == 8) f.backend.clearFaults(); // the rest is answered at once
            QCOMPARE(f.backend.releaseHeldReplies(), 4);
        }
        awaitTask(f.client->preloadOfflineData(false)); // joins the run
        QCOMPARE(f.getsWithPrefix(prefix), 40);
        for (const TestRequest &r : f.backend.journal())
            if (r.target.startsWith(prefix)) QVERIFY2(f.cached(r.target), qPrintable(r.target));
    }

    void runsAtMostOnceAndHonoursThe45SecondGuard()
    {
        PreloadFixture f;
        f.signInReports();
        const auto manifests = [&f] { return f.gets(QStringLiteral("/api/v1/offline/manifest")); };
        QCOMPARE(manifests(), 1);

        f.clock->advanceSeconds(44);
        awaitTask(f.client->preloadOfflineData(false));
        QCOMPARE(manifests(), 1);
        f.clock->advanceSeconds(2);
        awaitTask(f.client->preloadOfflineData(false));
        QCOMPARE(manifests(), 2);
        awaitTask(f.client->preloadOfflineData(false)); // 0 s after that start
        QCOMPARE(manifests(), 2);

        // A forced call during a run joins it; no second run follows.
        f.system.setModuleVersion(QStringLiteral("REPORT"), Json("2"));
        QCoro::Task<> first = f.client->preloadOfflineData(true);
        QCoro::Task<> second = f.client->preloadOfflineData(true);
        awaitTask(std::move(second));
        awaitTask(std::move(first));
        QCOMPARE(manifests(), 3);
    }

    // Detail rows of the expansions that clearing or ageing removed are fetched again by the
    // next preload, although no module version changed; an untouched cache fetches nothing.
    void removedDetailRowsAreFetchedAgain_data()
    {
        QTest::addColumn<QString>("removal");
        QTest::addColumn<bool>("refetched");
        QTest::newRow("cleared") << "clear" << true;
        QTest::newRow("aged") << "age" << true;
        QTest::newRow("untouched") << "" << false;
    }
    void removedDetailRowsAreFetchedAgain()
    {
        QFETCH(QString, removal);
        QFETCH(bool, refetched);

        PreloadFixture f;
        f.signInReports();
        const QString detail = QStringLiteral("/api/v1/equipment/100");
        const QString package = QStringLiteral("/api/v1/equipment/offline-package");
        QVERIFY(f.cached(detail));
        const Json versions = f.storedVersions();
        const int packageGets = f.gets(package);

        if (removal == QLatin1String("clear")) {
            QVERIFY(awaitTask(f.client->clearDownloadedCache()) > 0);
        } else if (removal == QLatin1String("age")) {
            f.clock->advanceSeconds(31LL * 24 * 3600);
            QVERIFY(awaitTask(f.client->optimizeOfflineStorage()) > 0);
        }
        QCOMPARE(bool(f.cached(detail)), removal.isEmpty());

        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.storedVersions(), versions);
        QCOMPARE(f.gets(package), packageGets + (refetched ? 1 : 0));
        QVERIFY(f.cached(detail));

        // Loaded again once: the check after that fetches nothing more.
        awaitTask(f.client->preloadOfflineData(true));
        QCOMPARE(f.gets(package), packageGets + (refetched ? 1 : 0));
    }

    // Each day's preload caches that day's workspaces and overviews; the maintenance at its end
    // removes those of the day before yesterday, and clearing the cache removes them too.
    void rowsOfPastDaysGo()
    {
        PreloadFixture f;
        f.signInReports();
        // The day's workspace and overview of one scope, as far as they are cached.
        const auto cachedRows = [&f](const QDate &day) {
            const QString date = day.toString(Qt::ISODate);
            return int(f.cached(QStringLiteral("/api/v1/data-center/workspace?siteId=1&domain=PLANT"
                                               "&productionScopeId=3001&businessDate=%1&shift=DAY&period=TREE")
                                    .arg(date))
                           .has_value()) +
                   int(f.cached(QStringLiteral("/api/v1/reports/overview?siteId=1&period=DAY&anchor=%1&domain=ALL")
                                    .arg(date))
                           .has_value());
        };
        const auto nextDay = [&f](int version) {
            f.clock->setMillis(f.clock->now().addDays(1).toMSecsSinceEpoch());
            f.system.setModuleVersion(QStringLiteral("REPORT"), version);
            awaitTask(f.client->preloadOfflineData(true));
        };
        const QDate first(2026, 3, 5);
        QCOMPARE(cachedRows(first), 2);
        nextDay(2);
        QCOMPARE(cachedRows(first), 2); // yesterday's night shift is still worked
        QCOMPARE(cachedRows(first.addDays(1)), 2);
        nextDay(3);
        QCOMPARE(cachedRows(first), 0);
        QCOMPARE(cachedRows(first.addDays(1)) + cachedRows(first.addDays(2)), 4);

        f.clock->setMillis(f.clock->now().addDays(2).toMSecsSinceEpoch());
        awaitTask(f.client->clearDownloadedCache());
        QCOMPARE(cachedRows(first.addDays(1)) + cachedRows(first.addDays(2)), 0);
    }

    // The dated rows a run caches follow the clock, also when no module's version changed: a
    // run from 18:00 adds the next date's night, a run in the next day shift that date's
    // overview and the day after's sheet; later runs of the same shift ask for the manifest only.
    void datedRowsFollowTheClockWithoutANewVersion()
    {
        PreloadFixture f;
        f.signInReports(); // 2026-03-05 10:00
        const auto cachedRow = [&f](const char *format, const QDate &day, const char *shift = "") {
            return f.cached(QString::fromLatin1(format).arg(day.toString(Qt::ISODate), QLatin1String(shift))).has_value();
        };
        const char *workspace = "/api/v1/data-center/workspace?siteId=1&domain=PLANT&productionScopeId=3001"
                                "&businessDate=%1&shift=%2&period=TREE";
        const char *overview = "/api/v1/reports/overview?siteId=1&period=DAY&anchor=%1&domain=ALL";
        const QDate first(2026, 3, 5);
        const QDate next = first.addDays(1);
        const auto runAt = [&f](const QDate &day, int hour) {
            f.clock->setMillis(QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch());
            f.backend.clearJournal();
            awaitTask(f.client->preloadOfflineData(true));
            return f.backend.journal().size();
        };
        QVERIFY(!cachedRow(workspace, next, "NIGHT"));
        QVERIFY(runAt(first, 22) > 1);
        QVERIFY(cachedRow(workspace, next, "NIGHT"));
        QCOMPARE(runAt(first, 23), 1);
        QVERIFY(runAt(next, 8) > 1);
        QVERIFY(cachedRow(workspace, next, "DAY") && cachedRow(overview, next));
        QCOMPARE(runAt(next, 9), 1);
        QCOMPARE(f.storedVersions()["REPORT"], Json("1"));
    }

    void coreRowsOutliveMaintenanceAndOrdinaryReads()
    {
        QTemporaryDir imageDir;
        ImageDownloadCacheSettings images = AppMediaCache::defaultSettings();
        images.fileFolder = imageDir.filePath(QStringLiteral("images"));
        images.indexFile = imageDir.filePath(QStringLiteral("index.json"));
        AppMediaCache::configure(images);

        PreloadFixture f;
        f.backend.routePrefix("GET", QStringLiteral("/files/"), [](const TestRequest &) {
            return TestResponse::text(200, "image/png", QByteArray(100, 'i'));
        });
        f.signInReports();
        awaitTask(AppMediaCache::images().getSingleFile(f.backend.origin() + QStringLiteral("/files/a.png")));
        QCOMPARE(AppMediaCache::images().entryCount(), 1);

        // An ordinary read replaces the preloaded row; it stays CORE.
        const QString list = QStringLiteral("/api/v1/warehouse/dashboard");
        awaitTask(f.client->getJson(list));
        QVERIFY(awaitTask(f.client->optimizeOfflineStorage()) >= 0);
        QCOMPARE(AppMediaCache::images().entryCount(), 0);
        const qint64 cleared = awaitTask(f.client->clearDownloadedCache());
        QVERIFY(cleared > 0); // the DETAIL rows of the expansions

        f.backend.stop();
        QCOMPARE(awaitTask(f.client->getJson(list))["path"], Json("/api/v1/warehouse/dashboard"));
        QVERIFY(f.client->isOffline());
        QVERIFY(!f.cached(QStringLiteral("/api/v1/equipment/100")));
        const OfflineStorageStats stats = awaitTask(f.client->offlineStorageStats());
        QVERIFY(stats.cacheItemCount > 0);
    }
};

QTEST_GUILESS_MAIN(TestApiClientPreload)
#include "tst_api_client_preload.moc"
