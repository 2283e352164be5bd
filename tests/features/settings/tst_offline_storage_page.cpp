// The offline storage page: its figures after a preload and with queued work, its commands and
// their messages, and the size and time forms.
#include "settings_fixture.h"
#include "fake_host.h"

#include "features/settings/offline_storage_page.h"
#include "l10n/ui/text.h"
#include "support/test_backend_preload.h"
#include "l10n/template_text.h"

#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Each test starts signed in and with a cache already filled by a preload. The page is then
// opened, and its labels are compared with figures asked directly from the client or with fixed
// texts. Commands are run through their buttons and judged by the message, the backend's request
// counts and the figures read again afterwards.
class TestOfflineStoragePage : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> f;
    std::unique_ptr<TestBackendPreload> preload;
    OfflineStoragePage *page = nullptr;
    QTemporaryDir images;

    // The figures arrive after the page is built, so the wait is for stats() to hold a value.
    // Without it the labels could be read before they are filled.
    void openPage()
    {
        page = f->open(new OfflineStoragePage(f->client.get()));
        QVERIFY(QTest::qWaitFor([this] { return page->stats().has_value(); }, ::tavik::testing::kHangGuardMs));
    }
    // Labels come in two kinds: a Text is read by its source, which does not depend on the display
    // language, any other label by what it displays.
    QString shown(const char *name)
    {
        auto *label = f->find<QLabel>(QString::fromLatin1(name));
        if (auto *text = qobject_cast<Text *>(label)) return TemplateText::plain(text->source());
        return label->text();
    }
    // Runs a command button and waits until the page is idle again.
    void run(const char *button)
    {
        // For "storageClear" this returns with the dialog still open, because asking for
        // confirmation does not make the page busy; the caller then answers the dialog.
        QTest::mouseClick(f->button(QString::fromLatin1(button)), Qt::LeftButton);
        QTRY_VERIFY(!page->isBusy());
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SettingsFixture>();
        // Built on the fixture's backend and accounts, so it comes after the fixture, and it has
        // to be in place before the client preloads.
        preload = std::make_unique<TestBackendPreload>(f->backend, f->auth);
        f->signIn();
        test::awaitTask(f->client->preloadOfflineData(false));
    }
    void cleanup()
    {
        f.reset();
        preload.reset();
        page = nullptr;
    }

    void bytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("last byte count") << qint64(1023) << "1023 B";
        QTest::newRow("kilobytes") << qint64(1536) << "1.5 KB";
        // The unit is picked before rounding: 1048575 / 1024 is 1023.999, still below a megabyte,
        // and one decimal turns it into 1024.0 KB.
        QTest::newRow("one short of a megabyte") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
        // Megabytes are the largest unit, so 5 * 1024 of them stay 5120.0 MB. Starting with qint64
        // keeps the product, 5368709120, from overflowing an int.
        QTest::newRow("large") << qint64(5) * 1024 * 1048576 << "5120.0 MB";
    }
    void bytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(OfflineStoragePage::bytesText(bytes), text);
        // A figure that is not known yet reads like zero.
        QCOMPARE(OfflineStoragePage::bytesText(std::nullopt), QStringLiteral("0 B"));
    }

    void time()
    {
        QCOMPARE(OfflineStoragePage::timeText(QDateTime(QDate(2026, 3, 7), QTime(9, 5))), QStringLiteral("03-07 09:05"));
    }

    void figuresAfterPreloadAndQueuedWork()
    {
        test::awaitTask(f->client->preloadOfflineData(true));
        QVERIFY(f->client->lastOfflineRefresh().has_value());
        // Queued work: one plain write and one report with a staged picture.
        f->goOffline();
        try {
            // Offline, a queued write is reported by this exception, so catching it is the
            // expected course. Any other exception still fails the test, and the count of 2 below
            // proves that the write was kept.
            test::awaitTask(f->client->postJson(QStringLiteral("/api/v1/work-feed/posts"), Json{{"content", "离线"}}));
        } catch (const OfflineQueuedException &) {
        }
        const QStringList picture = makeImages(images, 1);
        test::awaitTask(f->client->postBugReport(Json{{"title", "t"}}, picture));

        openPage();
        // Asked from the client independently of the page, so the labels are checked against a
        // second reading and not against the page's own copy.
        const OfflineStorageStats stats = test::awaitTask(f->client->offlineStorageStats());
        QVERIFY(stats.cacheItemCount > 10);
        QCOMPARE(stats.queuedItemCount, 2);
        // The one staged picture accounts for all the staged bytes, so the sum must equal the size
        // of its file.
        QCOMPARE(stats.stagedAttachmentBytes, QFileInfo(picture.first()).size());
        QCOMPARE(shown("storageCacheValue"), OfflineStoragePage::bytesText(stats.cacheBytes));
        QCOMPARE(shown("storageCacheDetail"), QString::number(stats.cacheItemCount) + QStringLiteral(" 份缓存"));
        QCOMPARE(shown("storageStagedValue"), OfflineStoragePage::bytesText(stats.stagedAttachmentBytes));
        QCOMPARE(shown("storageStagedDetail"), QStringLiteral("2 项待同步操作"));
        QCOMPARE(shown("storageLastRefresh"),
                 QStringLiteral("最近数据更新：") + OfflineStoragePage::timeText(f->client->lastOfflineRefresh().value_or(QDateTime()).toLocalTime()));

        // Clearing keeps queued work and its staged picture.
        run("storageClear");
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("storageClearDialog")));
        QTest::mouseClick(f->button(QStringLiteral("storageClearConfirm")), Qt::LeftButton);
        // Only the beginning and end of the message are compared; the number between them depends
        // on how much the preload has stored.
        QTRY_VERIFY(f->snackText().startsWith(QStringLiteral("已清理 ")));
        QTRY_VERIFY(!page->isBusy());
        QVERIFY(f->snackText().endsWith(QStringLiteral(" 份可重新下载的缓存")));
        // The page reads its figures again after clearing, hence the wait. The queued count has to
        // be 2 as before.
        QTRY_COMPARE(page->stats()->queuedItemCount, 2);
        QCOMPARE(page->stats()->stagedAttachmentBytes, stats.stagedAttachmentBytes);
        QVERIFY(page->stats()->cacheItemCount <= stats.cacheItemCount);
    }

    void commands()
    {
        openPage();
        // Accepts either form, depending on whether the preload in init() has left a refresh time
        // behind.
        QCOMPARE(shown("storageLastRefresh"), f->client->lastOfflineRefresh()
                                                  ? QStringLiteral("最近数据更新：")
                                                        + OfflineStoragePage::timeText(f->client->lastOfflineRefresh().value_or(QDateTime()).toLocalTime())
                                                  : QStringLiteral("尚未记录最近的数据更新"));
        // The cache was filled moments ago, so nothing in it has expired and the count in the
        // message is 0.
        run("storageOptimize");
        QCOMPARE(f->snackText(), QStringLiteral("优化完成，清理了 0 份过期缓存；待同步数据未受影响"));

        // Compared with "greater than" below, since what matters is that the manifest was read
        // again, not how often.
        const int manifestReads = f->backend.count("GET", QStringLiteral("/api/v1/offline/manifest"));
        run("storageRefreshNow");
        QCOMPARE(f->snackText(), QStringLiteral("检查完成，有变化的数据已经更新"));
        QVERIFY(f->backend.count("GET", QStringLiteral("/api/v1/offline/manifest")) > manifestReads);
        QVERIFY(f->client->lastOfflineRefresh().has_value());
        QVERIFY(shown("storageLastRefresh").startsWith(QStringLiteral("最近数据更新：")));

        // A cancelled clear runs nothing and leaves the buttons enabled.
        const QString before = f->snackText();
        QTest::mouseClick(f->button(QStringLiteral("storageClear")), Qt::LeftButton);
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("storageClearDialog")));
        // An open question is not work in progress; the page turns busy only after the
        // confirmation.
        QVERIFY(!page->isBusy());
        QTest::mouseClick(f->button(QStringLiteral("storageClearCancel")), Qt::LeftButton);
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("storageClearDialog")));
        QVERIFY(f->button(QStringLiteral("storageRefreshNow"))->isEnabled());
        QCOMPARE(f->snackText(), before);
    }
};

QTEST_MAIN(TestOfflineStoragePage)
#include "tst_offline_storage_page.moc"
