/*
 * Runs the image download cache against two test HTTP servers, one configured as the authorized
 * origin and the other standing for any foreign host. Request journals show what really went over
 * the network, and a fake clock shared through the settings lets days pass at once. Tests take
 * their settings under a name of their own, which gives them separate folders below one temporary
 * directory; building a second cache from the same settings imitates a restart. Downloads are
 * awaited through awaitTask, which also delivers their exceptions to the test.
 */
#include "core/api/api_exception.h"
#include "core/media/app_media_cache.h"
#include "core/media/image_download_cache.h"
#include "core/media/image_picking_limits.h"
#include "support/await_task.h"
#include "support/streaming_http_server.h"
#include "support/test_backend.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

// One day is 86,400,000 ms. The 64-bit type matters for multiples: 25 days already exceed a 32-bit
// int.
constexpr qint64 kDayMillis = 24LL * 3600 * 1000;

// The request path is part of the body, so comparing bytes also proves that the file belongs to
// the requested URL. The content is no decodable image.
QByteArray imageBytes(const QString &name)
{
    return QByteArray("\x89PNG-") + name.toUtf8() + QByteArray(200, 'p');
}

} // namespace

class TestImageDownloadCache : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    TestBackend m_backend;
    TestBackend m_foreign;
    std::shared_ptr<FakeClock> m_clock;

    // Call this from within a test: it needs the started backend for the origin and takes the
    // clock that init has just created. Limits not set here keep their defaults, which the tests
    // for age and count rely on. The same name leads to the same folder and index file.
    ImageDownloadCacheSettings settings(const QString &name)
    {
        ImageDownloadCacheSettings s;
        s.cacheName = QStringLiteral("tavik-image-cache-v1");
        s.fileFolder = m_dir.filePath(name + QStringLiteral("/tmp/tavik-image-cache-v1"));
        s.indexFile = m_dir.filePath(name + QStringLiteral("/support/tavik-image-cache-v1.json"));
        s.authorizedOrigin = m_backend.origin();
        s.clock = m_clock;
        return s;
    }
    QString imageUrl(int i) const { return m_backend.origin() + QStringLiteral("/files/img-%1.png").arg(i); }
    // Counts every regular file, including partial downloads, and gives 0 when the folder doesn't
    // exist.
    static int filesIn(const QString &folder) { return int(QDir(folder).entryList(QDir::Files).size()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_backend.start());
        QVERIFY(m_foreign.start());
        auto serveImage = [](const TestRequest &request) {
            return TestResponse::text(200, "image/png", imageBytes(request.path));
        };
        m_backend.routePrefix("GET", QStringLiteral("/files/"), serveImage);
        m_foreign.routePrefix("GET", QStringLiteral("/files/"), serveImage);
        m_backend.routePrefix("GET", QStringLiteral("/big/"), [](const TestRequest &) {
            // 1 MiB, well above the 64 KiB limit that the failure test sets.
            return TestResponse::text(200, "image/png", QByteArray(1024 * 1024, 'b'));
        });
        // Sends the client from the authorized origin to the foreign one, which is what the
        // redirect checks need.
        m_backend.routePrefix("GET", QStringLiteral("/away/"), [this](const TestRequest &) {
            return TestResponse::redirect(302, m_foreign.origin() + QStringLiteral("/files/moved.png"));
        });
    }

    void init()
    {
        // A new clock for each test keeps time advanced in one from ageing entries in another.
        // Routes are registered once in initTestCase and stay in use.
        m_clock = std::make_shared<FakeClock>();
        m_backend.clearJournal();
        m_foreign.clearJournal();
        m_backend.clearFaults();
    }

    void applicationSettings()
    {
        const ImageDownloadCacheSettings s = AppMediaCache::defaultSettings();
        QCOMPARE(s.cacheName, QStringLiteral("tavik-image-cache-v1"));
        QCOMPARE(s.stalePeriodMillis, 14 * kDayMillis);
        QCOMPARE(s.maxNrOfCacheObjects, 250);
        // Both paths are cleaned first, so that a difference in separators alone doesn't fail the
        // comparison.
        QCOMPARE(QDir::cleanPath(s.fileFolder), QDir::cleanPath(QDir(QDir::tempPath()).filePath(s.cacheName)));
        QVERIFY(s.indexFile.endsWith(QStringLiteral("/tavik-image-cache-v1.json")));
        // The index must lie outside the temporary folder, so that emptying that folder leaves the
        // index in place.
        QVERIFY(!s.indexFile.startsWith(QDir::tempPath()));
    }

    void fetchesOnceAndSurvivesRestart()
    {
        const ImageDownloadCacheSettings s = settings(QStringLiteral("restart"));
        QString first;
        {
            // The inner block destroys the first cache before the second opens. saveIndex isn't
            // called here, so the entry has to be on disk by the time the destructor is done.
            ImageDownloadCache cache(s);
            first = awaitTask(cache.getSingleFile(imageUrl(1)));
            QCOMPARE(awaitTask(cache.getSingleFile(imageUrl(1))), first);
            QCOMPARE(awaitTask(cache.getBytes(imageUrl(1))), imageBytes(QStringLiteral("/files/img-1.png")));
        }
        // Three reads, two for the path and one for the bytes, cost a single request.
        QCOMPARE(m_backend.count("GET", QStringLiteral("/files/img-1.png")), 1);
        ImageDownloadCache reopened(s);
        QCOMPARE(reopened.cachedFile(imageUrl(1)), std::optional<QString>(first));
        // The system emptied the temporary folder: the image is fetched again.
        QVERIFY(QFile::remove(first));
        // An index entry alone isn't enough: with the file gone, the lookup has to report nothing.
        QVERIFY(!reopened.cachedFile(imageUrl(1)));
        awaitTask(reopened.getSingleFile(imageUrl(1)));
        QCOMPARE(m_backend.count("GET", QStringLiteral("/files/img-1.png")), 2);
    }

    void staleEntriesGoAtCleanUp()
    {
        const ImageDownloadCacheSettings s = settings(QStringLiteral("stale"));
        ImageDownloadCache cache(s);
        const QString old = awaitTask(cache.getSingleFile(imageUrl(1)));
        m_clock->advanceMillis(2 * kDayMillis);
        const QString recent = awaitTask(cache.getSingleFile(imageUrl(2)));
        m_clock->advanceMillis(13 * kDayMillis); // the first is 15 days unused, the second 13
        // cleanUp returns how many entries it removed. With the default period of 14 days, 15 days
        // is too old and 13 is not.
        QCOMPARE(cache.cleanUp(), 1);
        QVERIFY(!cache.contains(imageUrl(1)));
        QVERIFY(!QFile::exists(old));
        QVERIFY(cache.contains(imageUrl(2)));
        QVERIFY(QFile::exists(recent));
        // A use renews an entry.
        m_clock->advanceMillis(10 * kDayMillis);
        // This lookup is the use that renews. It happens on day 25, 23 days after the download,
        // and still succeeds because no clean-up ran in between. On day 35 the entry is then only
        // 10 days unused; without the renewal it would be 33.
        QVERIFY(cache.cachedFile(imageUrl(2)));
        m_clock->advanceMillis(10 * kDayMillis);
        QCOMPARE(cache.cleanUp(), 0);
    }

    void keepsThe250MostRecentlyUsed()
    {
        const ImageDownloadCacheSettings s = settings(QStringLiteral("count"));
        ImageDownloadCache cache(s);
        for (int i = 0; i < 250; ++i) {
            awaitTask(cache.getSingleFile(imageUrl(i)));
            // Gives each entry its own time of last use, so that the oldest one is unambiguous.
            m_clock->advanceMillis(1);
        }
        QCOMPARE(cache.entryCount(), 250);
        awaitTask(cache.getSingleFile(imageUrl(0))); // shown again: now the most recent
        m_clock->advanceMillis(1);
        // The 251st image pushes out one entry. Image 0 was just used again, so image 1 is now the
        // oldest and has to go, along with its file.
        awaitTask(cache.getSingleFile(imageUrl(250)));
        QCOMPARE(cache.entryCount(), 250);
        QVERIFY(cache.contains(imageUrl(0)));
        QVERIFY(!cache.contains(imageUrl(1)));
        QVERIFY(cache.contains(imageUrl(250)));
        QCOMPARE(filesIn(s.fileFolder), 250);
        // Needed because the first cache is still alive when the second reads the index, so its
        // destructor can't have saved anything yet.
        cache.saveIndex();
        ImageDownloadCache reopened(s);
        QCOMPARE(reopened.entryCount(), 250);
        QVERIFY(!reopened.contains(imageUrl(1)));
    }

    void authorizationOnlyToTheBackendOrigin()
    {
        ImageDownloadCache cache(settings(QStringLiteral("auth")));
        // Two credentials and one harmless header: the foreign server may receive only the last.
        const ImageDownloadCache::Headers headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer secret")},
                                                  {QStringLiteral("Cookie"), QStringLiteral("s=1")},
                                                  {QStringLiteral("X-Trace"), QStringLiteral("t")}};
        awaitTask(cache.getSingleFile(imageUrl(7), headers));
        awaitTask(cache.getSingleFile(m_foreign.origin() + QStringLiteral("/files/f.png"), headers));
        QCOMPARE(m_backend.journal().size(), 1);
        QCOMPARE(m_backend.journal().first().header("authorization"), QByteArray("Bearer secret"));
        QCOMPARE(m_foreign.journal().size(), 1);
        QVERIFY(!m_foreign.journal().first().hasHeader("authorization"));
        QVERIFY(!m_foreign.journal().first().hasHeader("cookie"));
        QCOMPARE(m_foreign.journal().first().header("x-trace"), QByteArray("t"));

        // A redirect must not carry the token to another origin.
        m_foreign.clearJournal();
        try {
            awaitTask(cache.getSingleFile(m_backend.origin() + QStringLiteral("/away/a.png"), headers));
            QFAIL("a redirect to another origin was followed with the token");
        } catch (const ApiException &e) {
            // The redirect response itself surfaces as the error, with its own status, instead of
            // being followed.
            QCOMPARE(e.statusCode(), 302);
        }
        QVERIFY(m_foreign.journal().isEmpty());
        // Without a token the same redirect is followed.
        awaitTask(cache.getSingleFile(m_backend.origin() + QStringLiteral("/away/b.png")));
        QCOMPARE(m_foreign.journal().size(), 1);
    }

    void failedDownloadsKeepNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << "404" << 404;
        // The server answers 200 in this case, so the 400 comes from the client side when the
        // limit is exceeded.
        QTest::newRow("declared length over the limit") << "declared" << 400;
        QTest::newRow("undeclared length over the limit") << "streamed" << 400;
        // -1 is no HTTP status; the test uses it for a NetworkFailure, which is caught separately
        // from ApiException.
        QTest::newRow("connection dropped mid-body") << "dropped" << -1;
    }

    void failedDownloadsKeepNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        ImageDownloadCacheSettings s = settings(QStringLiteral("fail-") + kind);
        s.maxDownloadBytes = 64 * 1024;
        ImageDownloadCache cache(s);
        // 8 MiB is 128 times the download limit, which separates stopping at the limit from
        // reading to the end.
        StreamingHttpServer stream(8 * 1024 * 1024);
        QVERIFY(stream.start());

        QString url = m_backend.origin() + QStringLiteral("/big/a.png");
        if (kind == QLatin1String("404")) url = m_backend.origin() + QStringLiteral("/missing.png");
        if (kind == QLatin1String("streamed")) url = stream.origin() + QStringLiteral("/endless.png");
        if (kind == QLatin1String("dropped")) {
            url = imageUrl(9);
            m_backend.injectFault(QStringLiteral("/files/img-9.png"), TestFault::dropMidBody());
        }

        // Stays 0 if nothing is thrown; no row expects 0, so a download that wrongly succeeds
        // fails the comparison.
        int caught = 0;
        try {
            awaitTask(cache.getSingleFile(url));
        } catch (const ApiException &e) {
            caught = e.statusCode();
        } catch (const NetworkFailure &) {
            caught = -1;
        }
        QCOMPARE(caught, status);
        QCOMPARE(cache.entryCount(), 0);
        QCOMPARE(filesIn(s.fileFolder), 0); // no ".part" left behind
        if (kind == QLatin1String("streamed")) {
            // The download stopped at the limit instead of reading the whole stream.
            QTRY_VERIFY(stream.bytesWritten() < 8 * 1024 * 1024);
            QVERIFY(!stream.finishedStreaming());
        }
    }

    void emptyCacheRemovesEveryFile()
    {
        const ImageDownloadCacheSettings s = settings(QStringLiteral("empty"));
        ImageDownloadCache cache(s);
        for (int i = 0; i < 3; ++i) awaitTask(cache.getSingleFile(imageUrl(i)));
        cache.emptyCache();
        QCOMPARE(cache.entryCount(), 0);
        QCOMPARE(filesIn(s.fileFolder), 0);
        // Opened while the first cache still exists and without saveIndex, so this sees the index
        // as emptyCache left it.
        ImageDownloadCache reopened(s);
        QCOMPARE(reopened.entryCount(), 0);
    }

    void pickingLimits()
    {
        QCOMPARE(ImagePickingLimits::maxWidth, 1440);
        QCOMPARE(ImagePickingLimits::maxHeight, 1440);
        QCOMPARE(ImagePickingLimits::imageQuality, 68);
        QVERIFY(ImagePickingLimits::isSingleImagePick(1));
        QVERIFY(!ImagePickingLimits::isSingleImagePick(3));
        // Zero is an invalid argument and throws, whereas 3 is a valid count that simply gives
        // false.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ImagePickingLimits::isSingleImagePick(0));
        QCOMPARE(ImagePickingLimits::fileDialogFilter(),
                 QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)"));
    }
};

QTEST_GUILESS_MAIN(TestImageDownloadCache)
#include "tst_image_download_cache.moc"
