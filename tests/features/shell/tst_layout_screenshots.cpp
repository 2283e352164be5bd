// Pictures of the screens that must hold at laptop sizes and in every language: the alarm
// dialog, the English home pane, the French warehouse hub, a maintenance order with a long
// comment, the task hall's finished orders, the equipment list's actions, an organisation tree
// with a long name, a chat bubble with a long word, the task hall with long order titles, the
// data center's navigation pane and a user's rights.
#include "features/auth/admin/organization_admin_page.h"
#include "features/auth/admin/user_authorization_detail_page.h"
#include "features/communication/conversation_page.h"
#include "features/procurement/procurement_task_hall_page.h"
#include "features/safety/hse_page.h"
#include "features/settings/language_settings_page.h"
#include "features/sync/sync_centre.h"
#include "features/workforce/human_resources_page.h"
#include "widgets/sync_status_bar.h"
#include "features/shell/layout_faults.h"
#include "features/shell/layout_sweep_fixture.h"
#include "support/test_backend_admin.h"
#include "support/test_backend_field_operations.h"

#include <QPlainTextEdit>

#include <functional>

#include <QScrollArea>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Brings the shell to a given window size, language and module, opens the page or dialog under
// test, waits until its content is there, and saves a picture of it through `m_shots`. All tests
// work on the one window, client and backend in `f`, so each calls `showShell` before it takes a
// picture, and backend data that a test edits stays edited for the tests after it. `atSizes`
// repeats a test's steps for its sizes and languages and takes the picture after each round. Where
// `verifyFits` is called, layout faults fail the test; the other tests check only that the screen
// arrives.
class TestLayoutScreenshots : public QObject {
    Q_OBJECT

    ScreenshotDir m_shots;
    // Null until `initTestCase` and null again after `cleanupTestCase`, so only the test slots in
    // between may use it.
    std::unique_ptr<LayoutSweepFixture> f;

    // The screen shown fits its room: nothing wider than its pane, no text cut without "…".
    static void verifyFits(QWidget *screen)
    {
        // A failed `QVERIFY` returns from this helper only, not from the test that called it. A
        // caller with steps after this one has to look at `QTest::currentTestFailed()` itself.
        QVERIFY(screen);
        QStringList faults;
        // Layout may still be moving when this is called, so the checks are repeated for up to two
        // seconds and one round without faults is enough. `faults` is replaced in each round, so
        // the message below lists what the last round found, not a sum of all rounds.
        const bool fits = QTest::qWaitFor([&] {
            faults = layoutFaults(screen) + roomFaults(screen) + markFaults(screen);
            return faults.isEmpty();
        }, 2000);
        // At most twelve faults are printed; a shorter list is printed whole.
        QVERIFY2(fits, qPrintable(faults.mid(0, 12).join(QStringLiteral("\n  "))));
    }

    // Each at a laptop and a narrow window, in English and French.
    void atSizes(const QString &name, const std::function<void(const QSize &, const QString &)> &shoot)
    {
        // Four rounds: 1366x690 in en and fr, then 600x620 in en and fr.
        for (const QSize size : {QSize(1366, 690), QSize(600, 620)}) {
            for (const QString &language : {QStringLiteral("en"), QStringLiteral("fr")}) {
                shoot(size, language);
                // A `QVERIFY` that fails inside `shoot` leaves only the lambda. Without this check
                // a picture of the broken state would be saved and the remaining rounds would
                // still run.
                if (QTest::currentTestFailed()) return;
                // The two-argument `arg` fills %1 and %2 in one pass, then the numbers take %3 and
                // %4: "equipment-list" in English gives layout-equipment-list-en-1366x690.png.
                m_shots.save(f->window.get(), QStringLiteral("layout-%1-%2-%3x%4.png")
                                                  .arg(name, language)
                                                  .arg(size.width())
                                                  .arg(size.height()));
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
        f = std::make_unique<LayoutSweepFixture>();
    }

    void cleanupTestCase() { f.reset(); }

    // The alarm dialog opens at its top, at laptop height and in the narrow window.
    void alarmDialog()
    {
        // Two chosen pairs instead of the full grid of `atSizes`: Chinese at laptop size, French
        // in the narrow window.
        const QList<std::pair<QSize, QString>> cases{{QSize(1366, 690), QStringLiteral("zh")},
                                                      {QSize(600, 620), QStringLiteral("fr")}};
        for (const auto &[size, language] : cases) {
            f->showShell(size, language, QStringLiteral("HOME"));
            QWidget *dialog = f->openAlarmDialog();
            QVERIFY(dialog);
            QTRY_VERIFY_WITH_TIMEOUT(settled(dialog), ::tavik::testing::kHangGuardMs);
            // The Chinese picture carries no language in its name:
            // layout-alarm-dialog-1366x690.png beside layout-alarm-dialog-fr-600x620.png.
            m_shots.save(dialog->window(), QStringLiteral("layout-alarm-dialog%1-%2x%3.png")
                                               .arg(language == QLatin1String("zh") ? QString() : QLatin1Char('-') + language)
                                               .arg(size.width())
                                               .arg(size.height()));
            // The second case uses the same window, so the dialog has to be gone before
            // `showShell` is called again.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), ::tavik::testing::kHangGuardMs);
        }
    }

    void englishHome()
    {
        f->showShell(QSize(1366, 690), QStringLiteral("en"), QStringLiteral("HOME"));
        // `modulePage()` is tested first because it can still be null while the shell is being
        // built; `settled` is then asked only about a real page.
        QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && settled(f->modulePage()), ::tavik::testing::kHangGuardMs);
        m_shots.save(f->window.get(), QStringLiteral("layout-home-en-1366x690.png"));
    }

    void frenchWarehouse()
    {
        f->showShell(QSize(1366, 690), QStringLiteral("fr"), QStringLiteral("WAREHOUSE"));
        // The object name is part of the condition so that a settled page of some other module
        // cannot end the wait.
        QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && f->modulePage()->objectName() == QLatin1String("warehousePage")
                                     && settled(f->modulePage()),
                                 ::tavik::testing::kHangGuardMs);
        m_shots.save(f->window.get(), QStringLiteral("layout-warehouse-fr-1366x690.png"));
    }

    void orderWithLongComment()
    {
        // The order is changed before the shell is shown and before its summary is read below, so
        // both start from the long comment. An id of 0 counts as failure.
        const qint64 id = f->lengthenFirstOrder();
        QVERIFY(id);
        f->showShell(QSize(1366, 690), QStringLiteral("zh"), QStringLiteral("HOME"));
        // The summary is built from the backend's own record, so the test need not find the order
        // in a list first.
        const auto order = MaintenanceOrderSummary::fromJson(*f->dev->maintenance().order(id));
        QVERIFY(f->openDetail(new MaintenanceOrderDetailPage(order, f->client->session.get(), f->client->api.get())));
        m_shots.save(f->window.get(), QStringLiteral("layout-order-long-comment-1366x690.png"));
    }

    void taskHallPosts()
    {
        f->showShell(QSize(1366, 690), QStringLiteral("zh"), QStringLiteral("HOME"));
        auto *hall = new TaskHallPage(f->client->session.get(), f->client->api.get());
        QVERIFY(f->openDetail(hall));
        // Without the toggle the hall is pictured as it opened. With it, the finished rows are
        // looked for only after the click, hence the wait for at least one.
        if (auto *toggle = hall->findChild<QAbstractButton *>(QStringLiteral("completedToggle"))) {
            toggle->click();
            QTRY_VERIFY_WITH_TIMEOUT(!hall->findChildren<QWidget *>(QStringLiteral("completedOrderRow")).isEmpty(), ::tavik::testing::kHangGuardMs);
            if (auto *row = hall->findChild<QWidget *>(QStringLiteral("completedOrderRow"))) {
                // Climbs from the first finished row to the nearest scroll area around it and
                // stops there, so scroll areas further out keep their position. The vertical
                // margin of 200 pixels brings some of the surroundings into the picture and not
                // just the row's edge.
                for (QWidget *p = row->parentWidget(); p; p = p->parentWidget())
                    if (auto *area = qobject_cast<QScrollArea *>(p)) {
                        area->ensureWidgetVisible(row, 0, 200);
                        break;
                    }
            }
        }
        m_shots.save(f->window.get(), QStringLiteral("layout-task-hall-posts-1366x690.png"));
    }

    void equipmentList()
    {
        atSizes(QStringLiteral("equipment-list"), [this](const QSize &size, const QString &language) {
            f->showShell(size, language, QStringLiteral("EQUIPMENT"));
            // The task hall control has to exist as well as the page being settled, since a page
            // can be at rest before its actions are there. A timeout leaves only the lambda;
            // `atSizes` then ends the test.
            QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && f->modulePage()->findChild<QWidget *>(QStringLiteral("archiveTaskHall"))
                                         && settled(f->modulePage()),
                                     ::tavik::testing::kHangGuardMs);
        });
    }

    void organizationLongName()
    {
        // The loop variable is a reference, so the backend's own node is renamed, and this happens
        // before any page loads the tree. The `break` limits it to the first unit that is not a
        // company.
        for (Json &node : f->dev->development->admin().organizations)
            if (node["unitType"] != "COMPANY") {
                // The name has 130 characters: 20 Chinese ones, 60 times "W" without a place to
                // break, then a phrase of 10 repeated five times. It tries both text that can wrap
                // anywhere and a run that cannot wrap between words.
                node["unitName"] = QStringLiteral("北山一号采坑东侧边坡临时排水与加固作业区").toStdString()
                                   + std::string(60, 'W') + QStringLiteral("北山一号采坑东侧边坡").repeated(5).toStdString();
                break;
            }
        atSizes(QStringLiteral("organization-long-name"), [this](const QSize &size, const QString &language) {
            f->showShell(size, language, QStringLiteral("HOME"));
            auto *page = new OrganizationAdminPage(f->client->api.get(), true, true);
            QVERIFY(f->openDetail(page));
            // `nodes()` holds no value until the tree has loaded; a picture taken earlier would
            // lack the long name.
            QTRY_VERIFY_WITH_TIMEOUT(page->nodes().has_value(), ::tavik::testing::kHangGuardMs);
        });
    }

    // Orders of the user's own with titles as long as people write them.
    void taskHallLongTitles()
    {
        // Only replies that are arrays are touched, and in them only objects with both a title and
        // an order number, so other lists pass unchanged. The text is appended, which keeps the
        // orders' titles distinct.
        f->dev->backend.setJsonReplyFilter([](Json &reply) {
            if (!reply.is_array()) return;
            for (Json &order : reply)
                if (order.is_object() && order.contains("title") && order.contains("orderNo"))
                    order["title"] = order["title"].get<std::string>()
                                     + "：一号球磨机主电机轴承温度持续偏高并伴随异常振动，需要停机检查润滑系统和联轴器对中情况";
        });
        atSizes(QStringLiteral("task-hall-long-titles"), [this](const QSize &size, const QString &language) {
            f->showShell(size, language, QStringLiteral("HOME"));
            auto *hall = new TaskHallPage(f->client->session.get(), f->client->api.get());
            QVERIFY(f->openDetail(hall));
            // Opening the page does not mean its orders have come; checking the fit before a card
            // exists would pass without testing a long title.
            QTRY_VERIFY_WITH_TIMEOUT(hall->findChild<QWidget *>(QStringLiteral("mineOrderCard")), ::tavik::testing::kHangGuardMs);
            verifyFits(hall);
        });
        // `atSizes` returns here after a failed round too, so the filter is taken off either way
        // and the later tests get ordinary titles.
        f->dev->backend.setJsonReplyFilter({});
    }

    // The navigation pane of the data center beside its workspace (the desktop layout only).
    void dataCenterNavigation()
    {
        // `atSizes` does not suit here because its narrow window has no navigation pane; two
        // desktop sizes are looped over by hand.
        for (const QSize size : {QSize(1366, 690), QSize(1400, 900)}) {
            for (const QString &language : {QStringLiteral("en"), QStringLiteral("fr")}) {
                f->showShell(size, language, QStringLiteral("HOME"));
                DesktopAppShell *desktop = f->shell->desktopShell();
                QVERIFY(desktop);
                f->shell->selectModule(QStringLiteral("REPORT"), desktop->moduleCodes());
                // The whole window is waited for, not just the module page, because the pane
                // checked next lies beside that page.
                QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && f->modulePage()->isVisible() && settled(f->window.get()), ::tavik::testing::kHangGuardMs);
                // If the pane is not found, the null pointer fails the test inside `verifyFits`.
                verifyFits(f->window->findChild<QWidget *>(QStringLiteral("desktopDataCenterNavigation")));
                if (QTest::currentTestFailed()) return;
                m_shots.save(f->window.get(), QStringLiteral("layout-data-center-navigation-%1-%2x%3.png")
                                                  .arg(language)
                                                  .arg(size.width())
                                                  .arg(size.height()));
            }
        }
    }

    // One user's profile, roles and personal rights.
    void userAuthorization()
    {
        atSizes(QStringLiteral("user-authorization"), [this](const QSize &size, const QString &language) {
            f->showShell(size, language, QStringLiteral("HOME"));
            // The signed-in user is opened as the subject too, so the test needs no second
            // account.
            const qint64 id = f->client->session->user()->id;
            auto *page = new detail::UserAuthorizationDetailPage(f->client->api.get(), id, f->client->session.get());
            QVERIFY(f->openDetail(page));
            QTRY_VERIFY_WITH_TIMEOUT(page->detail().has_value(), ::tavik::testing::kHangGuardMs);
            verifyFits(page);
        });
    }

    void conversationLongWord()
    {
        Json contact;
        // Keeps the first contact: once it is copied, `contact` is no longer null and the rest are
        // passed over.
        for (const Json &c : TestBackendFieldOperations::contacts())
            if (contact.is_null()) contact = c;
        // Lives outside the lambda so that the message is sent in the first of the four rounds
        // only; the later rounds show it from the loaded conversation, without adding another copy
        // each time.
        bool sent = false;
        atSizes(QStringLiteral("conversation-long-word"), [&](const QSize &size, const QString &language) {
            f->showShell(size, language, QStringLiteral("HOME"));
            auto *page = new ConversationPage(f->client->api.get(), f->client->session.get(), contact);
            QVERIFY(f->openDetail(page));
            QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > 0, ::tavik::testing::kHangGuardMs);
            if (!sent) {
                // After "Manual: " come 118 characters without a space, 28 of address and 90 times
                // "x", so wrapping between words cannot make the bubble fit.
                page->field()->setPlainText(QStringLiteral("Manual: https://example.com/manuals/")
                                                .append(QString(90, QLatin1Char('x'))));
                test::awaitTask(page->send());
                // The wait above asked for a first load; a count above one means the page has
                // loaded again, which the picture needs in order to show the message.
                QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > 1, ::tavik::testing::kHangGuardMs);
                sent = true;
            }
        });
    }

    // Only with TAVIK_SCREENSHOT_LANGUAGE ("en", "fr"), for a person to look over: every module
    // of the shell and the screens opened from them at both window sizes in that language.
    void tourInTheLanguage()
    {
        const QString language = screenshotLanguage();
        if (language.startsWith(u"zh")) QSKIP("the tour is rendered in another language only on request");
        ApiClient *api = f->client->api.get();
        SessionController *session = f->client->session.get();
        // Functions instead of finished widgets, because each page is opened once per window size
        // and needs a new instance, built after `showShell` has set the language.
        const QList<std::pair<QString, std::function<QWidget *()>>> pages{
            {QStringLiteral("procurement-hall"), [=] { return new ProcurementTaskHallPage(api, session, QStringLiteral("ALL")); }},
            {QStringLiteral("human-resources"), [=] { return new HumanResourcesPage(api, session); }},
            {QStringLiteral("safety"), [=] { return new HsePage(api, session); }},
            {QStringLiteral("security"), [=] { return new SecurityPage(api, session); }},
            {QStringLiteral("language-settings"), [=, this] { return new LanguageSettingsPage(api, session, f->client->locale.get()); }},
        };
        for (const QSize size : {QSize(1366, 690), QSize(600, 620)}) {
            const QString suffix = QStringLiteral("-%1-%2x%3.png").arg(language).arg(size.width()).arg(size.height());
            QVERIFY(f->showShell(size, language, QStringLiteral("HOME")));
            // The shell's own modules come first, then those only the desktop shell lists; the
            // `contains` check keeps a module from being toured twice. In a layout without a
            // desktop shell the first list stands alone.
            QStringList modules = f->shell->moduleCodes();
            if (DesktopAppShell *desktop = f->shell->desktopShell())
                for (const QString &code : desktop->moduleCodes())
                    if (!modules.contains(code)) modules << code;
            for (const QString &module : std::as_const(modules)) {
                // Going back to HOME gives each module the same starting point, whatever the one
                // before left open.
                QVERIFY(f->showShell(size, language, QStringLiteral("HOME")));
                // The codes passed along must come from the layout in use: the desktop shell's
                // list where there is one, otherwise the shell's.
                if (DesktopAppShell *desktop = f->shell->desktopShell()) f->shell->selectModule(module, desktop->moduleCodes());
                else f->shell->selectModule(module, f->shell->moduleCodes());
                QTRY_VERIFY_WITH_TIMEOUT(f->modulePage(), ::tavik::testing::kHangGuardMs);
                QVERIFY2(awaitData(f->modulePage()), qPrintable(module));
                // REPORT in English at laptop size becomes tour-report-en-1366x690.png.
                m_shots.save(f->window.get(), QStringLiteral("tour-") + module.toLower() + suffix);
                DesktopAppShell *desktop = f->shell->desktopShell();
                // Only the data center in the desktop layout has a second display to picture; the
                // others go on to the next module.
                if (module != QLatin1String("REPORT") || !desktop) continue;
                // The data center's grid beside its navigation, then back to the cards.
                desktop->dataCenterController()->setMode(DataCenterDisplayMode::excel);
                QVERIFY(awaitData(f->modulePage()));
                // In grid mode the detail navigator's page has data of its own to wait for,
                // besides the module page.
                QVERIFY(awaitData(desktop->detailNavigator()->currentPage()));
                m_shots.save(f->window.get(), QStringLiteral("tour-data-center-grid") + suffix);
                desktop->dataCenterController()->setMode(DataCenterDisplayMode::visualization);
            }
            for (const auto &[name, make] : pages) {
                QVERIFY(f->showShell(size, language, QStringLiteral("HOME")));
                QWidget *page = make();
                QVERIFY2(f->openDetail(page), qPrintable(name));
                m_shots.save(f->window.get(), QStringLiteral("tour-") + name + suffix);
            }
            QVERIFY(f->showShell(size, language, QStringLiteral("HOME")));
            SyncStatusBar *bar = nullptr;
            // The window may hold several status bars, so visibility decides; if more than one is
            // visible, the last one found is used.
            for (SyncStatusBar *candidate : f->window->findChildren<SyncStatusBar *>())
                if (candidate->isVisible()) bar = candidate;
            // With no visible bar there is nothing to click, and this size goes without a sync
            // centre picture.
            if (!bar) continue;
            QTest::mouseClick(bar, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(f->window->findChild<SyncCentre *>(), ::tavik::testing::kHangGuardMs);
            QTRY_VERIFY_WITH_TIMEOUT(settled(f->window.get()), ::tavik::testing::kHangGuardMs);
            m_shots.save(f->window.get(), QStringLiteral("tour-sync-centre") + suffix);
            // Closes what the click opened, so that the next window size does not start underneath
            // it.
            for (ModalBarrier *barrier : f->window->findChildren<ModalBarrier *>()) barrier->closeBarrier();
        }
    }
};

// Qt Test runs `initTestCase`, the test slots in the order they are declared, then
// `cleanupTestCase`. The .moc include after it is needed because a class with `Q_OBJECT` is
// defined in a source file, not in a header.
QTEST_MAIN(TestLayoutScreenshots)
#include "tst_layout_screenshots.moc"
