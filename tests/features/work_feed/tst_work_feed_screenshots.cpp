// Renders the work feed (chips, images, comments), its gallery and comment sheet, the contacts
// page with a contact card, and a conversation with waiting and failed messages, and saves the
// pictures when TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb
// against the development backend). Without it, it only checks that every view renders.
#include "core/media/app_media_cache.h"
#include "features/communication/contacts_page.h"
#include "features/communication/conversation_page.h"
#include "features/work_feed/work_feed_gallery.h"
#include "features/work_feed/work_feed_page.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_work_feed.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/network_image_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

class TestWorkFeedScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }

    // A signed-in client of feed01 against the development backend or a local one.
    struct Client : ScreenshotBackend {
        Client()
        {
            TestBackendWorkFeed::addSampleAccount(auth);
            static_cast<void>(client.useBackend(backend)); // a backend that did not start fails the sign-in
            ImageDownloadCacheSettings images = AppMediaCache::defaultSettings();
            images.fileFolder = cache.filePath(QStringLiteral("images"));
            images.indexFile = cache.filePath(QStringLiteral("index.json"));
            images.authorizedOrigin = client.options.backendOrigin;
            AppMediaCache::configure(images);
            client.signIn(QStringLiteral("feed01"), QStringLiteral("dev-password-6"));
        }

        QTemporaryDir cache;
        TestBackendFieldOperations fieldOps{backend, auth};
        TestBackendWorkFeed feed{backend, auth};
        ScreenshotClient client;
    };

    // Waits until every image view of `root` has ended its load.
    static void waitForImages(QWidget *root)
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            [root] {
                for (NetworkImageView *v : root->findChildren<NetworkImageView *>())
                    if (v->isVisible() && v->state() == NetworkImageView::State::Loading) return false;
                return true;
            }(),
            ::tavik::testing::kHangGuardMs);
    }

    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void workFeed()
    {
        Client c;
        Navigator window;
        auto *page = new WorkFeedPage(c.client.api.get(), c.client.session.get());
        QVERIFY(showNavigator(window, page, 760, 1180));
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > 0 && !page->isLoading(), ::tavik::testing::kHangGuardMs);
        waitForImages(&window);
        save(&window, QStringLiteral("work-feed.png"));

        // The post with seven comments and its images.
        QWidget *card = page->showPost(QStringLiteral("MAINTENANCE"), TestBackendWorkFeed::SevenCommentsMaintenanceId);
        QVERIFY(card);
        waitForImages(&window);
        save(&window, QStringLiteral("work-feed-comments.png"));

        auto *more = card->findChild<QAbstractButton *>(QStringLiteral("moreCommentsLink"));
        QVERIFY(more);
        more->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("allCommentsSheet")), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("work-feed-comment-sheet.png"));
        clickButton(&window, QStringLiteral("allCommentsClose"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<QWidget *>(QStringLiteral("allCommentsSheet")), ::tavik::testing::kHangGuardMs);

        // A post with more than nine images and its gallery.
        std::optional<WorkFeedItem> many;
        for (const WorkFeedItem &p : page->posts())
            if (p.imageUrls.size() > 9 && !many) many = p;
        QVERIFY(many);
        card = page->showPost(many->sourceType, many->sourceId);
        QVERIFY(card);
        waitForImages(&window);
        save(&window, QStringLiteral("work-feed-images.png"));
        page->openGallery(many->imageUrls, 2);
        auto *gallery = window.findChild<detail::WorkFeedGallery *>(QStringLiteral("workFeedGallery"));
        QVERIFY(gallery);
        QTRY_VERIFY_WITH_TIMEOUT(gallery->currentView() && gallery->currentView()->state() != NetworkImageView::State::Loading,
                                 ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("work-feed-gallery.png"));
        gallery->dismiss();
    }

    void contacts()
    {
        Client c;
        Navigator window;
        auto *page = new ContactsPage(c.client.api.get(), c.client.session.get());
        QVERIFY(showNavigator(window, page, 560, 980));
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > 0, ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("contacts.png"));
        QVERIFY(page->contacts() && page->contacts()->size() > 1);
        QCoro::Task<> sheet = page->openContact(page->contacts()->at(1));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("contactSheet")), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("contact-card.png"));
    }

    void conversation()
    {
        Client c;
        // Two messages of this machine wait in the queue; the second was refused at replay.
        const qint64 user = c.client.session->userId();
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
        auto queued = [&](const char *text, const char *suffix) {
            const Json body{{"receiverId", 2},
                            {"content", text},
                            {"clientMessageId", toStd(QStringLiteral("%1-%2%3").arg(user).arg(run, QLatin1String(suffix)))},
                            {"clientSentAt", "2026-12-14T09:00:00.000Z"}};
            return test::awaitTask(c.client.api->offlineStore().enqueue(user, QStringLiteral("POST"),
                                                                         QStringLiteral("/api/v1/communication/messages"), body,
                                                                         std::nullopt, std::nullopt));
        };
        const qint64 waiting = queued("衬板我这边已经签收了", "1");
        const qint64 failed = queued("明早七点到现场复查", "2");
        test::awaitTask(c.client.api->offlineStore().markFailed(failed, QStringLiteral("对方账号已停用")));
        // The replay that a successful read starts stops in front of a held row: it stays waiting.
        const QueueEntryEditHold hold = c.client.api->holdQueueEntry(waiting);

        Json contact;
        for (const Json &p : TestBackendFieldOperations::contacts())
            if (p["id"] == 2) contact = p;
        Navigator window;
        auto *page = new ConversationPage(c.client.api.get(), c.client.session.get(), contact);
        QVERIFY(showNavigator(window, page, 560, 900));
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > 0, ::tavik::testing::kHangGuardMs);
        QVERIFY(page->messages());
        save(&window, QStringLiteral("conversation.png"));
    }
};

QTEST_MAIN(TestWorkFeedScreenshots)
#include "tst_work_feed_screenshots.moc"
