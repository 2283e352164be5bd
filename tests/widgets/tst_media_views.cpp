// The network image view, the photo preview and the latest-load guard.
#include "core/media/app_media_cache.h"
#include "support/signed_in_client.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/latest_load_guard.h"
#include "widgets/network_image_view.h"
#include "widgets/photo_preview.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Encodes a one-colour image as PNG in memory. The buffer writes straight into the byte array and
// has to be open before the image is saved to it. Tests tell the served images apart by their
// sizes.
QByteArray pngBytes(int width, int height, QColor colour = Qt::darkGreen)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The signed-in client with image routes and a fresh image cache that sends the backend's
// headers to the backend.
struct MediaFixture : SignedInClient {
    // The base and cacheDir exist before this body runs, so the backend's origin and the folder
    // paths can be used here. The cache is set up through a static call and is shared by the whole
    // process; each fixture points it at a new temporary folder, so a test does not start with
    // images stored by the one before. Signing in comes last, when the cache and the routes are
    // ready.
    MediaFixture()
    {
        ImageDownloadCacheSettings images = AppMediaCache::defaultSettings();
        images.fileFolder = cacheDir.filePath(QStringLiteral("images"));
        images.indexFile = cacheDir.filePath(QStringLiteral("index.json"));
        images.authorizedOrigin = backend.origin();
        images.headTimeoutMs = 5'000;
        AppMediaCache::configure(images);
        backend.route("GET", QStringLiteral("/files/wide.png"), [](const TestRequest &) {
            return TestResponse::text(200, "image/png", pngBytes(320, 160));
        });
        backend.route("GET", QStringLiteral("/files/tall.png"), [](const TestRequest &) {
            return TestResponse::text(200, "image/png", pngBytes(90, 180));
        });
        // Status and content type both claim a good image, so only decoding the body can reveal
        // the failure.
        backend.route("GET", QStringLiteral("/files/broken.png"), [](const TestRequest &) {
            return TestResponse::text(200, "image/png", QByteArray("not a png"));
        });
        signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
    }

    QString url(const QString &path) const { return backend.origin() + path; }

    QTemporaryDir cacheDir;
};

// Turns a task without a result into one that gives true at its end, so its outcome has a value
// like the others. The task is taken by value and therefore lives in this coroutine's frame for
// the whole wait.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

class TestMediaViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void latestLoadGuard()
    {
        // Held by pointer so that the guard can be destroyed while one of its tickets is still in
        // use.
        auto guard = std::make_unique<LatestLoadGuard>();
        const LatestLoadGuard::Ticket first = guard->begin();
        QVERIFY(first.isCurrent());
        const LatestLoadGuard::Ticket second = guard->begin();
        // Beginning a second load is enough to make the first ticket stale; nobody has to cancel
        // it.
        QVERIFY(!first.isCurrent());
        QVERIFY(second.isCurrent());
        guard->cancel();
        QVERIFY(!second.isCurrent());
        const LatestLoadGuard::Ticket third = guard->begin();
        QVERIFY(third);
        guard.reset(); // the page is gone
        QVERIFY(!third.isCurrent());
        // A ticket that came from no guard is never current.
        QVERIFY(!LatestLoadGuard::Ticket().isCurrent());
    }

    void networkImageLoadsWithTheBackendHeaders()
    {
        MediaFixture f;
        NetworkImageView view;
        view.resize(200, 120);
        view.show();
        // The address is a path without an origin, and 100 is the decode width in logical pixels,
        // independent of the view's own width of 200.
        view.setUrl(QStringLiteral("/files/wide.png"), f.client.get(), 100);
        QCOMPARE(view.state(), NetworkImageView::State::Loading);
        QTRY_COMPARE_WITH_TIMEOUT(view.state(), NetworkImageView::State::Loaded, ::tavik::testing::kHangGuardMs);
        // Decoded at the decode width in device pixels, never wider than the file.
        QCOMPARE(view.image().width(), qMin(320, int(std::ceil(100 * view.devicePixelRatioF()))));
        const QList<TestRequest> requests = f.backend.requests("GET", QStringLiteral("/files/wide.png"));
        // Exactly one request may reach the backend, and it has to carry the access token of the
        // session.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().bearerToken(), *f.session->accessToken());

        // Offline the cached copy is shown.
        f.backend.stop();
        // This view asks with the full address where the first one gave only the path, and both
        // must lead to the same cached entry. It names no decode width and gets the full 320 by
        // 160, although the first view decoded for a width of 100.
        NetworkImageView again;
        again.setUrl(f.url(QStringLiteral("/files/wide.png")), f.client.get());
        QTRY_COMPARE_WITH_TIMEOUT(again.state(), NetworkImageView::State::Loaded, ::tavik::testing::kHangGuardMs);
        QCOMPARE(again.image().size(), QSize(320, 160));
    }

    void brokenImages_data()
    {
        QTest::addColumn<QString>("path");
        // The fixture has no route for this path, so here the request itself fails, while in the
        // next row the download succeeds and the decoding fails.
        QTest::newRow("missing") << "/files/missing.png";
        QTest::newRow("not an image") << "/files/broken.png";
        QTest::newRow("no address") << "";
    }

    void brokenImages()
    {
        QFETCH(QString, path);
        MediaFixture f;
        NetworkImageView view;
        view.resize(120, 120);
        view.show();
        view.setUrl(path, f.client.get());
        QTRY_COMPARE_WITH_TIMEOUT(view.state(), NetworkImageView::State::Broken, ::tavik::testing::kHangGuardMs);
        // A broken view must hold no image, so a caller cannot take a leftover picture for a
        // loaded one.
        QVERIFY(view.image().isNull());
        QVERIFY(!view.grab().isNull()); // draws its broken-image icon
    }

    // A view that is tapped (a thumbnail) takes the focus and answers Enter and Space as a tap;
    // one nobody taps stays out of the way of the keys.
    void tappedViewAnswersTheKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("taps");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        QTest::newRow("A") << int(Qt::Key_A) << 0;
    }
    void tappedViewAnswersTheKeys()
    {
        QFETCH(int, key);
        QFETCH(int, taps);
        NetworkImageView plain;
        QCOMPARE(plain.focusPolicy(), Qt::NoFocus);
        NetworkImageView view;
        // The spy's connection to clicked is what makes this view focusable: the plain one above
        // has no listener and keeps NoFocus. The spy therefore has to exist before the focus
        // policy is checked.
        QSignalSpy tapped(&view, &NetworkImageView::clicked);
        QVERIFY(view.focusPolicy() & Qt::TabFocus);
        QTest::keyClick(&view, Qt::Key(key));
        QCOMPARE(tapped.size(), taps);
    }

    void theLatestSourceWins()
    {
        MediaFixture f;
        // The delay keeps the wide image under way while the tall one is requested and shown. At
        // 1500 it stays below the fixture's head timeout of 5000, so the earlier load arrives late
        // but still succeeds.
        f.backend.injectFault(QStringLiteral("/files/wide.png"), TestFault::delayHead(1500));
        NetworkImageView view;
        view.resize(120, 120);
        view.setUrl(f.url(QStringLiteral("/files/wide.png")), f.client.get());
        view.setUrl(f.url(QStringLiteral("/files/tall.png")), f.client.get());
        QTRY_COMPARE_WITH_TIMEOUT(view.state(), NetworkImageView::State::Loaded, ::tavik::testing::kHangGuardMs);
        QCOMPARE(view.image().size(), QSize(90, 180));

        // The earlier load ends later and is dropped.
        QTRY_VERIFY_WITH_TIMEOUT(AppMediaCache::images().contains(f.url(QStringLiteral("/files/wide.png"))),
                                 ::tavik::testing::kHangGuardMs);
        // A decode width of 0 gives the image in its full size.
        const QImage late = test::awaitTask(
            NetworkImageView::fetchImage(f.url(QStringLiteral("/files/wide.png")), f.client.get(), 0));
        QCOMPARE(late.size(), QSize(320, 160));
        // Lets a late delivery that is still queued reach the view before its image is checked
        // again.
        QCoreApplication::processEvents();
        QCOMPARE(view.image().size(), QSize(90, 180));
        QCOMPARE(view.source(), f.url(QStringLiteral("/files/tall.png")));

        // A view that goes away while loading is not touched.
        auto *gone = new NetworkImageView;
        // The query makes this address differ from the one already in the cache.
        gone->setUrl(f.url(QStringLiteral("/files/wide.png")) + QStringLiteral("?v=2"), f.client.get());
        delete gone;
        view.clear();
        QCOMPARE(view.state(), NetworkImageView::State::Empty);
    }

    void photoPreviewZoomsAndCloses()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("photo.png"));
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QVERIFY(photo.save(file));

        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The preview is looked up right after this call without waiting, so it must be created
        // before the task first suspends. No client is passed, as the photo comes from a local
        // file.
        auto closed = test::start(finished(PhotoPreview::showPreview(
            &window, nullptr, PhotoPreview::Source::file(file), QStringLiteral("储存位置照片"))));
        auto *preview = window.findChild<PhotoPreview *>();
        QVERIFY(preview);
        QCOMPARE(preview->geometry(), window.rect());
        NetworkImageView *image = preview->imageView();
        QTRY_COMPARE_WITH_TIMEOUT(image->state(), NetworkImageView::State::Loaded, ::tavik::testing::kHangGuardMs);
        auto *chip = preview->findChild<QLabel *>(QStringLiteral("photoPreviewChip"));
        QVERIFY(chip);
        QVERIFY(chip->isVisible());

        // The wheel zooms in up to five times and back out to the fitted size.
        const QPoint centre = image->rect().center();
        // Each event is one wheel notch of 120. Twenty of them go past the limit, so the scale has
        // to stop exactly at maxZoom.
        for (int i = 0; i < 20; ++i) {
            QWheelEvent in(QPointF(centre), image->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(image, &in);
        }
        QCOMPARE(image->scale(), PhotoPreview::maxZoom);
        // A request for 0.2 is raised to 1.0, the fitted size, which is the lower bound.
        image->zoomTo(0.2, QPointF(centre));
        QCOMPARE(image->scale(), 1.0);

        // Resizing the window resizes the preview; the close button ends it.
        window.resize(640, 480);
        QTRY_COMPARE(preview->geometry(), window.rect());
        auto *close = preview->findChild<QToolButton *>(QStringLiteral("photoPreviewClose"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(closed->done);
        // The first preview must be gone before the next one opens, or the lookup by type below
        // could return the old one.
        QTRY_VERIFY(!window.findChild<PhotoPreview *>());

        // Escape closes too; no chip without a text.
        auto again = test::start(
            finished(PhotoPreview::showPreview(&window, nullptr, PhotoPreview::Source::file(file))));
        auto *second = window.findChild<PhotoPreview *>();
        QVERIFY(second);
        QVERIFY(!second->findChild<QLabel *>(QStringLiteral("photoPreviewChip")));
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_VERIFY(again->done);
    }
};

QTEST_MAIN(TestMediaViews)
#include "tst_media_views.moc"
