// Renders the equipment album with photos and the storage-location chip, an empty album, the
// preview, the manual section with stored, waiting and failed entries, and a material album,
// and saves the pictures when TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it
// under Xvfb against the development backend). Without it, it only checks that every view renders.
#include "core/media/app_media_cache.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/warehouse/archive_photo_gallery.h"
#include "widgets/archive_glyphs.h"
#include "l10n/translation_runtime.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend.h"
#include "support/test_backend_archive_media.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_equipment.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "widgets/navigator.h"
#include "widgets/network_image_view.h"
#include "widgets/photo_preview.h"

#include <QAbstractButton>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {


} // namespace

// Each test builds its own Client, which bundles a test backend, its data modules and a signed-in
// client, and then shows one page in a Navigator. Equipment views go through openDetail(), which
// returns after the record, overview and gallery are there; the material album is shown as a bare
// gallery. In every test the Client is declared before the window, so the pages are destroyed
// before the client and session they point to.
class TestArchiveAlbumScreenshots : public QObject {
    Q_OBJECT

    struct Client {
        Client()
        {
            auth.addSampleAccounts();
            static_cast<void>(client.useBackend(backend)); // a backend that did not start fails the sign-in
            ImageDownloadCacheSettings images = AppMediaCache::defaultSettings();
            // Images and their index go into the temporary folder, so pictures cached by an
            // earlier run cannot affect this one.
            images.fileFolder = cache.filePath(QStringLiteral("images"));
            images.indexFile = cache.filePath(QStringLiteral("index.json"));
            images.authorizedOrigin = client.options.backendOrigin;
            // The cache is configured before the sign-in and before a page exists, so the first
            // image request already uses the temporary folder and the test backend's origin.
            AppMediaCache::configure(images);
            client.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        }
        // The first sample equipment whose photos number `count`.
        qint64 equipmentWith(int count)
        {
            for (const Json &e : assets.data().equipmentList(std::nullopt)) {
                const qint64 id = e["id"].get<qint64>();
                if (int(assets.data().equipmentRecord(id)->at("images").size()) == count) return id;
            }
            // With no match the result is 0, and openDetail() then fails to find a record and
            // returns null at its wait.
            return 0;
        }

        // Declared first and therefore destroyed last: the folder outlives the client and the
        // backend that may still use files in it.
        QTemporaryDir cache;
        TestBackend backend;
        TestBackendAuth auth{backend};
        TestBackendSystem system{backend, auth};
        TestBackendQueue queue{backend, auth};
        TestBackendAssets assets{backend, auth};
        TestBackendEquipment equipment{backend, auth, assets};
        TestBackendArchiveMedia media{backend, auth, assets, &queue};
        ScreenshotClient client;
    };

    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }
    ScreenshotDir m_shots;

    // Returns null when the window is not exposed or the page does not finish in time, so callers
    // must check the pointer. A QVERIFY in here would leave just this helper and not the calling
    // test.
    EquipmentDetailPage *openDetail(Client &c, Navigator &window, qint64 id)
    {
        auto *page = new EquipmentDetailPage(id, c.client.session.get(), c.client.api.get());
        window.setFirstPage(page);
        window.resize(760, 980);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
        // The gallery is part of the condition because callers use page->gallery() straight away.
        if (!QTest::qWaitFor([page] { return page->detail() && !page->isOverviewLoading() && page->gallery(); }, Wait))
            return nullptr;
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
        // The locale is fixed, so the pictures do not depend on the language of the machine.
        TranslationRuntime::setActiveLocale(QLocale(QLocale::Chinese, QLocale::China));
    }

    void equipmentAlbum()
    {
        Client c;
        Navigator window;
        // The sample record with a full album of five, the storage photo in view.
        EquipmentDetailPage *page = openDetail(c, window, c.equipmentWith(5));
        QVERIFY(page);
        auto *next = window.findChild<QAbstractButton *>(QStringLiteral("albumNext"));
        QVERIFY(next);
        next->click();
        // The storage photo is the second in the album, index 1, so one click on next brings it
        // into view.
        QTRY_VERIFY_WITH_TIMEOUT(page->gallery()->indexInView() == 1, Wait);
        // A short pause lets the picture settle, since the index can change before the new photo
        // is drawn.
        QTest::qWait(400);
        save(&window, QStringLiteral("equipment-album.png"));

        auto *storage = window.findChild<QAbstractButton *>(QStringLiteral("albumStorageButton"));
        QVERIFY(storage);
        storage->click();
        PhotoPreview *preview = nullptr;
        // The assignment inside the condition repeats the lookup on each poll and leaves the found
        // preview in the variable.
        QTRY_VERIFY_WITH_TIMEOUT((preview = window.findChild<PhotoPreview *>()) != nullptr, Wait);
        // A preview that exists may still be loading its image, and the picture would then show a
        // placeholder.
        QTRY_VERIFY_WITH_TIMEOUT(preview->imageView()->state() == NetworkImageView::State::Loaded, Wait);
        save(&window, QStringLiteral("equipment-album-preview.png"));
        preview->dismiss();
    }

    void emptyAlbum()
    {
        Client c;
        Navigator window;
        QVERIFY(openDetail(c, window, c.equipmentWith(0)));
        save(&window, QStringLiteral("equipment-album-empty.png"));
    }

    // Stored manuals, one upload waiting (held in the queue) and one refused.
    void manuals()
    {
        Client c;
        qint64 id = 0;
        // The !id test keeps the first equipment with manuals; a further match does not replace
        // it.
        for (const Json &e : c.assets.data().equipmentList(std::nullopt))
            if (!c.assets.data().equipmentRecord(e["id"].get<qint64>())->at("manuals").empty() && !id) id = e["id"].get<qint64>();
        QVERIFY(id);
        ApiClient *api = c.client.api.get();
        const qint64 user = c.client.session->userId();
        const QString path = QStringLiteral("/api/v1/equipment/%1/manuals").arg(id);
        // This file is never created, so the upload that names it cannot read its content and ends
        // up as the failed entry.
        const QString gone = c.cache.filePath(QStringLiteral("gone.pdf"));
        const QString kept = c.cache.filePath(QStringLiteral("液压系统图.pdf"));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1,258,291 bytes are about 1.2 MiB, the same size the queued row states below.
        file.write(QByteArray(1'258'291, 'x'));
        file.close();
        // Builds a queue row in the form of a manual upload. The request id is made of user,
        // equipment and size, so the two rows differ by their sizes, 40960 and 1258291; equal
        // sizes would give equal ids.
        const auto row = [&](const QString &name, const QString &local, qint64 size) {
            return Json{{"fileName", toStd(name)}, {"fileSizeBytes", size}, {"contentType", "application/pdf"},
                        {"description", nullptr}, {"clientRequestId", toStd(QStringLiteral("manual-%1-%2-%3").arg(user).arg(id).arg(size))},
                        {"_localFiles", Json::array({toStd(local)})}, {"_uploadedUrls", Json::array()}};
        };
        test::awaitTask(api->offlineStore().enqueue(user, QStringLiteral("EQUIPMENT_MANUAL_ADD"), path,
                                                    row(QStringLiteral("旧版保养规程.pdf"), gone, 40'960), std::nullopt, std::nullopt));
        const qint64 waiting = test::awaitTask(api->offlineStore().enqueue(
            user, QStringLiteral("EQUIPMENT_MANUAL_ADD"), path, row(QStringLiteral("液压系统图.pdf"), kept, 1'258'291),
            std::nullopt, std::nullopt));
        // The hold is taken before the sync and kept in a variable until the test ends, so the
        // second upload is still waiting when the page is drawn.
        const auto hold = api->holdQueueEntry(waiting);
        try {
            test::awaitTask(api->syncPending(true));
        } catch (...) {
            // The refused row is what this picture shows.
        }
        Navigator window;
        EquipmentDetailPage *page = openDetail(c, window, id);
        QVERIFY(page);
        // Both queued rows must have reached the section, the failed one and the held one, before
        // the picture is taken.
        QTRY_VERIFY_WITH_TIMEOUT(page->manuals() && page->manuals()->pending().size() == 2, Wait);
        auto *area = page->findChild<QScrollArea *>(QStringLiteral("equipmentContent"));
        QVERIFY(area);
        QTest::qWait(300);
        area->ensureWidgetVisible(page->manuals(), 0, 0);
        // ensureWidgetVisible() may stop with the section at the lower edge, so the bar is then
        // set to put its top 12 pixels below the upper edge.
        area->verticalScrollBar()->setValue(page->manuals()->y() - 12);
        save(&window, QStringLiteral("equipment-manuals.png"));
    }

    void materialAlbum()
    {
        Client c;
        Navigator window;
        const qint64 id = c.assets.data().materials(std::nullopt)[0]["id"].get<qint64>();
        auto *gallery = new ArchivePhotoGallery(c.client.api.get(), c.client.session.get(), id, QStringLiteral("还没有物料照片"),
                                                archiveGlyphIcon(ArchiveGlyph::Box, 56, Qt::white));
        window.setFirstPage(gallery);
        window.resize(760, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // This gallery is the first page itself, without a detail page around it, so its own
        // loading state is what has to end.
        QTRY_VERIFY_WITH_TIMEOUT(!gallery->isLoading(), Wait);
        QTest::qWait(400);
        save(&window, QStringLiteral("material-album.png"));
    }
};

// Provides main() with an application object; the moc file is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestArchiveAlbumScreenshots)
#include "tst_archive_album_screenshots.moc"
