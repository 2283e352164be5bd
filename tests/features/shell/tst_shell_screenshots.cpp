// Renders both shells signed in, with queued work, and saves the pictures when
// TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb against the
// development backend). Without it, it only checks that every view renders.
#include "core/async/async.h"
#include "features/auth/registration_page.h"
#include "features/settings/bug_report_page.h"
#include "features/settings/language_settings_page.h"
#include "features/settings/offline_storage_page.h"
#include "features/settings/update_feedback_page.h"
#include "features/shell/app_shell.h"
#include "features/shell/desktop_app_shell.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend_localization.h"
#include "support/test_backend_settings.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "widgets/bottom_sheet.h"
#include "widgets/desktop_typography_scope.h"
#include "widgets/labels/archive_barcode_dialog.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/pickers/equipment_picker.h"
#include "features/sync/sync_centre.h"
#include "widgets/sync_status_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Drives the real shell widgets against a test backend and takes a picture at each stop. shells()
// goes through the desktop layout at two widths and then the compact one, while frameScreens()
// opens overlays and pages one after another in several languages. Each test builds its own
// backend, client and window; they share the picture folder, which initTestCase() prepares before
// the first save. Both put a report that cannot be sent into the offline queue, so that the sync
// widgets have a failure and waiting work to show. Overlays and pages are closed again before the
// next stop, since the lookups go by object name over the whole window.
class TestShellScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }

    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(false);
    }

    void shells()
    {
        ScreenshotBackend core;
        ScreenshotClient client(true);
        QVERIFY(client.useBackend(core.backend));
        client.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        SessionController &session = *client.session;
        ApiClient &api = *client.api;
        const QTemporaryDir &support = client.support;
        // Awaited here so that this pass is over before the entries below are queued.
        test::awaitTask(api.syncPending(false));

        // Queued work: a report whose photo went missing (it fails), then two orders.
        const qint64 user = session.userId();
        // Nothing in this test writes gone.jpg into the temporary folder, so the path names a file
        // that does not exist.
        const Json report{{"_payload", Json{{"title", "扫码闪退"}}},
                          {"_localFiles", Json::array({toStd(support.filePath(QStringLiteral("gone.jpg")))})},
                          {"_uploadedUrls", Json::array()}};
        test::awaitTask(api.offlineStore().enqueue(user, QStringLiteral("BUG_REPORT_CREATE"),
                                                   QStringLiteral("/api/v1/support/bug-reports"), report, std::nullopt,
                                                   std::nullopt));
        // Runs between the report and the orders on purpose: the report is tried and fails, while
        // the two orders queued afterwards are still waiting when the pictures are taken.
        test::awaitTask(api.syncPending(true));
        test::awaitTask(api.offlineStore().enqueue(
            user, QStringLiteral("POST"), QStringLiteral("/api/v1/warehouse/orders"),
            Json{{"type", "OUTBOUND"}, {"items", Json::array({Json::object(), Json::object(), Json::object()})}},
            std::nullopt, std::nullopt));
        test::awaitTask(api.offlineStore().enqueue(
            user, QStringLiteral("MAINTENANCE_CREATE"), QStringLiteral("/api/v1/maintenance-orders"),
            Json{{"_payload", Json{{"title", "2号破碎机皮带跑偏"}, {"priority", "HIGH"}, {"assignmentMode", "DIRECT"}}}},
            std::nullopt, std::nullopt));
        // Set directly on the session; no cart entries are made for it.
        session.setProcurementCartCount(5);

        // Declared after the backend and the client, so it is destroyed before them, also when a
        // failed check returns early. The shell inside holds pointers to the client's session and
        // API.
        Navigator window;
        auto *shell = new AppShell(&session, &api);
        QVERIFY(showNavigator(window, shell, 1440, 900));
        // Guards the picture names: a compact layout at this width would otherwise be saved as
        // desktop.
        QVERIFY(shell->isDesktopLayout());
        save(&window, QStringLiteral("desktop-home.png"));

        QVERIFY(clickRail(&window, QStringLiteral("WAREHOUSE")));
        save(&window, QStringLiteral("desktop-warehouse.png"));
        QVERIFY(clickRail(&window, QStringLiteral("LOGISTICS")));
        save(&window, QStringLiteral("desktop-logistics.png"));

        window.resize(1600, 900);
        // The rail still stands on LOGISTICS, so the wide picture has to go back to HOME first.
        QVERIFY(clickRail(&window, QStringLiteral("HOME")));
        save(&window, QStringLiteral("desktop-wide.png"));

        window.resize(420, 860);
        // The switch of layout may come after resize() has returned, so it is polled for.
        QTRY_VERIFY(!shell->isDesktopLayout());
        window.resize(420, 860); // again, now that the narrow layout allows it
        // Runs the event loop so that the second resize is laid out and painted before the
        // picture.
        QTest::qWait(50);
        save(&window, QStringLiteral("compact-home.png"));

        // Both layouts live on; the compact one's bar is the one shown.
        SyncStatusBar *bar = nullptr;
        for (SyncStatusBar *candidate : window.findChildren<SyncStatusBar *>())
            if (candidate->isVisible()) bar = candidate;
        QVERIFY(bar);
        QTest::mouseClick(bar, Qt::LeftButton);
        // The sync centre is looked up only after the click on the bar, and may take a few turns
        // of the event loop to appear.
        QTRY_VERIFY(window.findChild<SyncCentre *>());
        QTest::qWait(400); // the sheet slides up
        save(&window, QStringLiteral("compact-sync-centre.png"));
        client.dispose();
    }

    // The frame's own screens: the account menu, a prompt, the label dialog, the registration
    // and settings pages and the equipment sheet, in the languages where they went wrong.
    void frameScreens()
    {
        ScreenshotBackend core;
        // Both are built on the same backend before the client connects to it. Being declared
        // after core, they are also destroyed before it.
        TestBackendLocalization localization(core.backend, core.auth);
        TestBackendSettings settings(core.backend, core.auth);
        ScreenshotClient client;
        QVERIFY(client.useBackend(core.backend));
        client.signInWithLocale(QStringLiteral("admin"), QStringLiteral("dev-password-1"), QStringLiteral("en"));
        LocaleController &locale = *client.locale;
        SessionController &session = *client.session;
        ApiClient &api = *client.api;
        const QTemporaryDir &support = client.support;
        // A static setting, so it holds for the rest of the process and not just for this test. It
        // lets the overlays below be opened and closed without waiting for animations.
        ModalBarrier::animationMs = 0;

        // As the root application lays it out: the navigator inside the desktop text floor.
        auto *navigator = new Navigator;
        // The scope is the top-level window here and the navigator sits inside it, so the lookups
        // through window also find the pages and overlays the navigator shows.
        DesktopTypographyScope window(navigator);
        navigator->setFirstPage(new AppShell(&session, &api));
        window.resize(1280, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Works on the list findChildren() returned, so barriers that go away during the loop do
        // not disturb it. It then waits until none is left, because a barrier may outlive the call
        // that closes it, and a leftover one could cover the next button to be clicked.
        const auto closeOverlays = [&] {
            for (ModalBarrier *barrier : window.findChildren<ModalBarrier *>()) barrier->closeBarrier();
            QTRY_VERIFY(window.findChildren<ModalBarrier *>().isEmpty());
        };
        // Awaits the change and then delivers the pending events, so that widgets can take up the
        // new texts before the next click or picture.
        const auto setLanguage = [&](const QString &code) {
            test::awaitTask(locale.setLanguage(code));
            QCoreApplication::processEvents();
        };

        // Account menu in English, then the sign-out question in Chinese.
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("personalCentreButton")), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("accountMenu")));
        save(&window, QStringLiteral("frame-account-menu-en.png"));
        closeOverlays();
        setLanguage(QStringLiteral("zh"));
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("personalCentreButton")), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("accountMenuSignOut")));
        QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("accountMenuSignOut")), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("signOutDialog")));
        save(&window, QStringLiteral("frame-sign-out.png"));
        // The question is closed without confirming it, as the steps below still need the
        // signed-in session.
        closeOverlays();

        // The archive label dialog.
        startDetached(showArchiveBarcodeDialog(navigator, QStringLiteral("EQ-2024-0017"), QStringLiteral("2号破碎机"),
                                               QStringLiteral("orvanta://equipment/17")));
        // The dialog was started detached because awaiting it here would hold up the test until
        // someone closed it. Its appearance is therefore polled for.
        QTRY_VERIFY(window.findChild<QDialog *>(QStringLiteral("archiveBarcodeDialog")));
        auto *labelDialog = window.findChild<QDialog *>(QStringLiteral("archiveBarcodeDialog"));
        // The dialog is a window of its own, so it is waited for separately and saved by itself
        // instead of through the main window.
        QVERIFY(QTest::qWaitForWindowExposed(labelDialog));
        save(labelDialog, QStringLiteral("frame-label-dialog.png"));
        // Closed through QDialog, since closeOverlays() handles modal barriers only. The wait
        // below keeps it from lasting into the next step.
        labelDialog->reject();
        QTRY_VERIFY(!window.findChild<QDialog *>(QStringLiteral("archiveBarcodeDialog")));

        // The multiple equipment sheet with its bottom bar.
        QList<EquipmentSummary> equipment;
        for (int i = 1; i <= 4; ++i) {
            EquipmentSummary e;
            e.id = i;
            e.name = QStringLiteral("%1号球磨机").arg(i);
            // The number is padded with zeros to four digits, so 1 becomes EQ-0001 and 4 becomes
            // EQ-0004.
            e.code = QStringLiteral("EQ-%1").arg(i, 4, 10, QLatin1Char('0'));
            equipment << e;
        }
        startDetached(showSearchableEquipmentMultiPicker(navigator, equipment, {2}));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("equipmentSearchSheet")));
        save(&window, QStringLiteral("frame-equipment-sheet.png"));
        closeOverlays();

        // Pages, each pushed on the window's navigator.
        const auto page = [&](QWidget *shown, const QString &name, const QString &language, bool toEnd = false) {
            // The language is set before the push, so the page is first shown in it and not
            // switched while its reads are running.
            setLanguage(language);
            startDetached(navigator->push(shown));
            QTest::qWait(600); // its reads come back
            // With toEnd the picture shows the foot of a long page. A page without a "pageScroll"
            // area is saved as it stands.
            if (auto *scroll = shown->findChild<QScrollArea *>(QStringLiteral("pageScroll")); scroll && toEnd)
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            save(&window, name);
            // Goes back to the shell, so that each page is pushed onto the same stack and
            // clickRail() later finds the rail in view.
            navigator->popToFirst();
        };
        page(new RegistrationPage(&api, &locale), QStringLiteral("frame-registration.png"), QStringLiteral("zh"));
        // A second, new registration page, this time scrolled to its end; the one above shows the
        // top.
        page(new RegistrationPage(&api, &locale), QStringLiteral("frame-registration-end.png"), QStringLiteral("zh"), true);
        page(new LanguageSettingsPage(&api, &session, &locale), QStringLiteral("frame-language-settings-en.png"),
             QStringLiteral("en"));
        page(new OfflineStoragePage(&api), QStringLiteral("frame-offline-storage.png"), QStringLiteral("zh"));
        page(new UpdateFeedbackPage(&api), QStringLiteral("frame-update-feedback.png"), QStringLiteral("zh"));
        page(new BugReportPage(&api), QStringLiteral("frame-bug-report.png"), QStringLiteral("zh"), true);

        // Queued work in French: the sync strip at the module pane's width and in the compact
        // shell. A report whose photo went missing fails first and holds the rows behind it.
        const Json report{{"_payload", Json{{"title", "扫码闪退"}}},
                          {"_localFiles", Json::array({toStd(support.filePath(QStringLiteral("gone.jpg")))})},
                          {"_uploadedUrls", Json::array()}};
        test::awaitTask(api.offlineStore().enqueue(session.userId(), QStringLiteral("BUG_REPORT_CREATE"),
                                                   QStringLiteral("/api/v1/support/bug-reports"), report, std::nullopt,
                                                   std::nullopt));
        // Queued after the report, so the sync pass below meets the report first with twelve
        // orders behind it, thirteen entries in all. In shells() the pass runs before the orders
        // are queued. The counter n makes each order's body different.
        for (int i = 0; i < 12; ++i) {
            test::awaitTask(api.offlineStore().enqueue(session.userId(), QStringLiteral("POST"),
                                                       QStringLiteral("/api/v1/warehouse/orders"),
                                                       Json{{"type", "OUTBOUND"}, {"n", i}}, std::nullopt, std::nullopt));
        }
        test::awaitTask(api.syncPending(true));
        setLanguage(QStringLiteral("fr"));
        window.resize(1280, 860);
        QVERIFY(clickRail(&window, QStringLiteral("WAREHOUSE")));
        save(&window, QStringLiteral("frame-desktop-fr.png"));
        // Without this the top-level layout would go on imposing its own minimum size, and the
        // window could not shrink to the compact width. The explicit minimum of 360 by 560 below
        // leaves room for 380 by 760.
        window.layout()->setSizeConstraint(QLayout::SetNoConstraint); // the desktop layout's minimum
        window.setMinimumSize(360, 560);
        window.resize(380, 760);
        // Gives the shell time to change to its compact layout, which the second resize depends
        // on.
        QTest::qWait(50);
        window.resize(380, 760); // again, now that the narrow layout allows it
        QTest::qWait(50);
        save(&window, QStringLiteral("frame-compact-fr.png"));

        // The locale controller belongs to the client, so the installed scope is cleared before
        // the client is disposed of.
        LocaleScope::install(nullptr);
        client.dispose();
    }
};

// Creates the QApplication and runs the slots in the order of their declaration, so shells() comes
// before frameScreens() changes the animation time.
QTEST_MAIN(TestShellScreenshots)
#include "tst_shell_screenshots.moc"
