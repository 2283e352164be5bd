// The sync strip: its states and texts, and following the client against the test backend.
#include "support/signed_in_client.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/sync_status_bar.h"
#include "core/storage/secure_storage.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "widgets/elide_filter.h"
#include "l10n/template_text.h"

#include <QBackingStore>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// A void task as one with a result, so that test::start can watch it.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    // A task can be moved but not copied. If it throws, the exception leaves through this await,
    // so true means that it ended normally.
    co_await std::move(task);
    co_return true;
}

} // namespace

// Checks the strip's text and colour rules first as plain functions over a table, then on a real
// strip fed by a signed-in client. The live tests queue writes offline and look at the strip's
// state; one goes on to replay them against the test backend, the other cuts a long translation
// and clicks it.
class TestSyncStatusBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix which state wins. For the text a running replay beats failed rows, and failed
    // rows beat being offline. The colour does not depend on the replay at all: failed rows give
    // red, otherwise offline gives grey and the rest blue.
    void stateTable_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("colour");
        const QRgb red = SyncStatusBar::FailedColour, grey = SyncStatusBar::OfflineColour,
                   blue = SyncStatusBar::PendingColour;
        QTest::newRow("online, empty") << false << false << 0 << 0 << QString() << blue;
        QTest::newRow("offline, empty") << true << false << 0 << 0 << QStringLiteral("离线模式 · 0 项等待联网同步") << grey;
        QTest::newRow("online, 2 waiting") << false << false << 2 << 0 << QStringLiteral("2 项数据等待同步") << blue;
        // The pending count includes failed rows: 4 pending with 1 failed leaves 3 waiting, and
        // the text names just the failed one.
        QTest::newRow("1 failed, 3 waiting") << false << false << 4 << 1 << QStringLiteral("1 项同步失败，点击处理") << red;
        QTest::newRow("offline with a failed row") << true << false << 2 << 2 << QStringLiteral("2 项同步失败，点击处理")
                                                   << red;
        // Text and colour come from different inputs here: syncing picks the words, the failed
        // count of 1 picks red.
        QTest::newRow("replay with a failed row") << false << true << 1 << 1 << QStringLiteral("正在同步离线数据…") << red;
        QTest::newRow("replay, nothing counted") << false << true << 0 << 0 << QStringLiteral("正在同步离线数据…") << blue;
    }

    void stateTable()
    {
        QFETCH(bool, offline);
        QFETCH(bool, syncing);
        QFETCH(int, pending);
        QFETCH(int, failed);
        QFETCH(QString, text);
        QFETCH(QRgb, colour);
        QCOMPARE(TemplateText::plain(SyncStatusBar::messageFor(offline, syncing, pending, failed)), text);
        // An empty text means that there is nothing to show, so the colour given in that row is
        // not compared.
        if (!text.isEmpty()) QCOMPARE(SyncStatusBar::colourFor(offline, failed).rgb(), colour);
    }

    void followsTheClient()
    {
        // Declared before the window, so it is destroyed after it: the strip holds plain pointers
        // to this client and session.
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new SyncStatusBar(c.client.get(), c.session.get(), &window);
        layout->addWidget(bar);
        window.resize(400, 300);
        window.show();
        // isHidden tells whether the widget itself was hidden, whatever the window's state, so it
        // can be checked before the window is exposed. A layout gives no space to a hidden widget.
        QVERIFY(bar->isHidden()); // online, nothing queued: no space taken
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The strip's fill as the window last drew it.
        const auto drawn = [&] {
            // The backing store can be read as an image only where the platform draws into a
            // QImage. Elsewhere this yields 0, which does not match the strip's colours.
            const auto *image = dynamic_cast<const QImage *>(window.backingStore()->paintDevice());
            return image ? image->pixelColor(bar->mapTo(&window, QPoint(1, 1))).rgb() : QRgb(0);
        };

        const QString path = QStringLiteral("/api/v1/warehouse/orders");
        c.queueOffline(path, Json{{"type", "OUTBOUND"}});
        QVERIFY(!bar->isHidden());
        QCOMPARE(TemplateText::plain(bar->message()), QStringLiteral("离线模式 · 1 项等待联网同步"));
        QCOMPARE(bar->colour().rgb(), QRgb(SyncStatusBar::OfflineColour));
        // The colour property changes at once but painting waits for the event loop, so the pixel
        // is polled.
        QTRY_COMPARE(drawn(), QColor(SyncStatusBar::OfflineColour).rgb());
        QVERIFY(!bar->showsSpinner());

        // While the replay runs the strip shows the spinner (seen when the backend receives the
        // write, the client being mid-replay then); once sent it disappears.
        bool spinnerWhileSending = false;
        QString messageWhileSending;
        const auto seen = connect(&c.backend, &TestBackend::requestReceived, bar, [&](const TestRequest &request) {
            // Other requests may arrive during the replay; just the queued write marks the moment
            // to sample the strip.
            if (request.method != "POST" || request.path != path) return;
            spinnerWhileSending = bar->showsSpinner();
            messageWhileSending = TemplateText::plain(bar->message());
        });
        // Started without blocking here, then polled, so that the event loop serves both the
        // client and the handler above. The wrapper turns the void task into one whose end can be
        // watched.
        auto replay = test::start(finished(c.client->syncPending(true)));
        QTRY_VERIFY(replay->done);
        // The handler writes to locals by reference, so it is cut off as soon as the replay is
        // over.
        disconnect(seen);
        QVERIFY(spinnerWhileSending);
        QCOMPARE(messageWhileSending, QStringLiteral("正在同步离线数据…"));
        QVERIFY(bar->isHidden());
        QCOMPARE(c.queue.writesTo(path).size(), 1);

        // A row that cannot be sent stays as a failed row: red strip.
        c.queueRowWithMissingFile();
        c.queueOffline(path, Json{{"type", "OUTBOUND"}});
        test::awaitTask(c.client->syncPending(true));
        // Two rows were queued and one ends as failed. That one is enough to turn the strip red.
        QCOMPARE(c.client->failedCount(), qint64(1));
        QCOMPARE(TemplateText::plain(bar->message()), QStringLiteral("1 项同步失败，点击处理"));
        QCOMPARE(bar->colour().rgb(), QRgb(SyncStatusBar::FailedColour));
        QTRY_COMPARE(drawn(), QColor(SyncStatusBar::FailedColour).rgb());
    }

    // In French at a pane's width the strip keeps one line, cut with an ellipsis; a click opens
    // what its page gave it to open.
    void longTextIsCutAndTheClickOpensTheCentre()
    {
        // Outlives both the client and the window below, which use its language while it is
        // installed.
        LocaleController locale(std::make_shared<InMemorySecureStorage>(), QStringLiteral("fr"));
        test::awaitTask(locale.ready());
        LocaleScope::install(&locale);
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        {
            // The inner block destroys the window and its strip before the locale is uninstalled.
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            auto *bar = new SyncStatusBar(c.client.get(), c.session.get(), &window);
            layout->addWidget(bar);
            layout->addStretch(1);
            window.resize(240, 200);
            window.show();
            // Twelve rows put a two-digit count into the text, which the check below looks for.
            for (int i = 0; i < 12; ++i) c.queueOffline(QStringLiteral("/api/v1/warehouse/orders"), Json{{"n", i}});
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto *text = window.findChild<Text *>(QStringLiteral("syncStatusText"));
            QTRY_VERIFY(text->isVisible());
            // The count must have been filled in, and the text must differ from its source string,
            // which shows that the translation was applied.
            QVERIFY2(text->text().contains(QStringLiteral("12")) && text->text() != text->source(), qPrintable(text->text()));
            const QStringList shown = ElideFilter::shownLines(text);
            QCOMPARE(shown.size(), 1);
            // 0x2026 is the ellipsis character, so the single line must really have been cut and
            // not just happen to fit.
            QVERIFY2(shown.first().endsWith(QChar(0x2026)), qPrintable(shown.first()));
            QVERIFY(text->fontMetrics().horizontalAdvance(shown.first()) <= text->contentsRect().width());
            // Bounds the height below two lines plus 14: with a line spacing of 16 the strip must
            // stay under 46.
            QVERIFY(bar->height() < text->fontMetrics().lineSpacing() * 2 + 14);

            int opened = 0;
            // The coroutine captures a local by reference, which holds because it has no
            // suspension point: it runs to its end during the call itself.
            bar->setCentreOpener([&opened](QWidget *, ApiClient *, SessionController *,
                                           std::function<void()> done) -> QCoro::Task<> {
                ++opened;
                done();
                co_return;
            });
            QTest::mouseClick(bar, Qt::LeftButton);
            // Polled, as the click may reach the opener through the event loop; one click must
            // count exactly once.
            QTRY_COMPARE(opened, 1);
        }
        // The locale is a local of this test, so it is taken out of the scope before it is
        // destroyed and later tests do not reach it.
        LocaleScope::install(nullptr);
    }
};

QTEST_MAIN(TestSyncStatusBar)
#include "tst_sync_status_bar.moc"
