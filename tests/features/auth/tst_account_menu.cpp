// The account menu: its header and entries per user and queue, the unforced sync with its
// outcome, the confirmed sign-out, and the pages it opens.
#include "features/settings/settings_fixture.h"

#include "features/auth/account_menu.h"
#include "features/settings/language_settings_page.h"
#include "features/settings/offline_storage_page.h"
#include "l10n/ui/text.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/bottom_sheet.h"
#include "widgets/elide_filter.h"
#include "widgets/input_rules.h"
#include "widgets/modal_barrier.h"
#include "l10n/template_text.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Opens the account menu over the fixture's home widget and works it by mouse and keyboard, then
// looks at the texts, the offline queue, the session and the navigator. The menu is a coroutine:
// openMenu() starts it through menuTask() and keeps its Outcome, whose done flag tells the tests
// that the menu has ended. What an entry sets off, such as a page, a message or the sign-out, may
// come later and is waited for separately. A test signs in, fills the queue if it needs one, and
// opens the menu last, so that the menu is built from the final state.
class TestAccountMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> f;
    std::shared_ptr<test::Outcome<bool>> menu;

    // Awaits the menu and then returns true, which gives test::start() a value to put into the
    // Outcome<bool>. The value itself says nothing about what the user chose.
    static QCoro::Task<bool> menuTask(QWidget *place, ApiClient *api, SessionController *session)
    {
        co_await showAccountMenu(place, api, session);
        co_return true;
    }
    QWidget *home() const { return f->find<QWidget>(QStringLiteral("home")); }
    // Returns as soon as the menu is in the widget tree. It may not be laid out yet, so tests that
    // measure sizes wait for visibility and width themselves.
    void openMenu()
    {
        menu = test::start(menuTask(home(), f->client.get(), f->session.get()));
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("accountMenu")));
    }
    // Reads the source text of a label and not the text it displays, trying the mixed kind of
    // label before the plain one. If neither exists, the result is "(none)", so the comparison
    // fails with a readable value and no null pointer is used.
    QString source(const char *name)
    {
        if (auto *mixed = f->find<MixedText>(QString::fromLatin1(name))) return mixed->sourceText();
        auto *text = f->find<Text>(QString::fromLatin1(name));
        return text ? text->source() : QStringLiteral("(none)");
    }
    // Leaves the fixture offline, even for a count of 0, so a test that needs the backend has to
    // call goOnline() afterwards.
    void queueRows(int count)
    {
        f->goOffline();
        for (int i = 0; i < count; ++i) {
            try {
                test::awaitTask(f->client->postJson(QStringLiteral("/api/v1/work-feed/posts"), Json{{"content", i}}));
            } catch (const OfflineQueuedException &) {
            }
        }
    }
    void click(const char *name) { QTest::mouseClick(f->button(QString::fromLatin1(name)), Qt::LeftButton); }

private Q_SLOTS:
    void initTestCase() { InputRules::install(); }

    void init()
    {
        // Both settings are global and outlive a fixture, so they are set again before each row.
        // The short delay keeps the waits after a confirmed sign-out brief.
        accountmenu::signOutDelayMs = 20;
        SnackBar::defaultDurationMs = 60000; // a message stays until the test has read it
        f = std::make_unique<SettingsFixture>();
    }
    void cleanup()
    {
        // The outcome is let go after the fixture, so it still exists while the window, perhaps
        // with a menu left open by the test, is destroyed.
        f.reset();
        menu.reset();
    }

    void header_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("accountLine");
        QTest::addColumn<QString>("syncLine");
        QTest::addColumn<QString>("phoneLine");
        // The administrator has no phone number and an empty queue, which brings up the
        // replacement sentences. The worker's row shows the same lines with real values, and an
        // account entry that offers the password alone.
        QTest::newRow("administrator, empty queue") << "admin" << "dev-password-1" << 0 << "密码与账号管理"
                                                    << "当前没有待同步数据" << "手机号：待补充";
        QTest::newRow("worker with three queued rows") << "worker41" << "dev-password-41" << 3 << "修改登录密码"
                                                       << "本机待同步数据：3" << "手机号：13800000002";
    }
    void header()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, password);
        QFETCH(int, queued);
        QFETCH(QString, accountLine);
        QFETCH(QString, syncLine);
        QFETCH(QString, phoneLine);
        TestAccount worker;
        worker.id = 41;
        worker.employeeNo = QStringLiteral("worker41");
        worker.password = QStringLiteral("dev-password-41");
        worker.displayName = QStringLiteral("维修工 周强");
        worker.role = QStringLiteral("MAINTENANCE_WORKER");
        worker.phoneNumber = QStringLiteral("13800000002");
        worker.modules = {QStringLiteral("HOME")};
        worker.permissions = {QStringLiteral("home.dashboard.view")};
        // Added in both rows, though just the second signs in with it.
        f->auth.addAccount(worker);
        f->signIn(employeeNo, password);
        queueRows(queued);
        openMenu();
        // value_or() keeps the test from reading an empty optional if the sign-in failed.
        QCOMPARE(f->find<QLabel>(QStringLiteral("accountMenuName"))->text(), f->session->user().value_or(SessionUser()).displayName);
        QCOMPARE(source("accountMenuRoleLine"),
                 f->session->effectiveRoleLabel() + QStringLiteral(" · ") + f->session->user().value_or(SessionUser()).employeeNo);
        QCOMPARE(source("accountMenuPhoneLine"), phoneLine);
        QCOMPARE(source("accountMenuAccountDetail"), accountLine);
        // The sync line carries a number inside its template, so it is flattened first: three
        // queued rows read "本机待同步数据：3".
        QCOMPARE(TemplateText::plain(source("accountMenuSyncDetail")), syncLine);
        for (const char *name : {"accountMenuLanguage", "accountMenuUpdate", "accountMenuStorage", "accountMenuSignOut"})
            QVERIFY2(f->button(QString::fromLatin1(name)), name);
    }

    void sync_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("message");
        // The two rows differ in the message and in what stays behind: offline the row remains
        // pending, online the queue is empty.
        QTest::newRow("offline with a queued row") << true << "网络不可用，数据已保存在本机，联网后会继续同步";
        QTest::newRow("online, queue emptied") << false << "同步完成";
    }
    void sync()
    {
        QFETCH(bool, offline);
        QFETCH(QString, message);
        f->signIn();
        // Queued offline in both rows; the online row brings the backend back afterwards.
        queueRows(1);
        if (!offline) {
            f->goOnline();
            // A write never retries on a kept-alive connection that the stopped backend closed;
            // a probe first lets the client notice the restart, as its timer would.
            test::awaitTask(f->client->probeConnectivity());
        }
        openMenu();
        click("accountMenuSync");
        QTRY_VERIFY(menu->done);
        // Under a loaded machine the replay can take a while; the message must still come.
        QTRY_COMPARE_WITH_TIMEOUT(f->snackText(), message, ::tavik::testing::kHangGuardMs);
        // Checks the queue itself, so a message of success over a row still pending would fail.
        QCOMPARE(f->client->pendingCount(), offline ? 1 : 0);
    }

    // Asks twice in one menu. Cancelling must lead back to the open sheet with the session and the
    // coroutine untouched; the second question, confirmed, ends both.
    void signOutNeedsConfirmation()
    {
        f->signIn();
        queueRows(1);
        // The backend has to be reachable again for the logout request that is counted at the end.
        f->goOnline();
        openMenu();
        click("accountMenuSignOut");
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("signOutDialog")));
        click("signOutCancel");
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("signOutDialog")));
        QVERIFY(f->window->findChild<BottomSheet *>()->isOpen());
        QVERIFY(f->session->isSignedIn());
        QVERIFY(!menu->done);

        click("accountMenuSignOut");
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("signOutDialog")));
        click("signOutConfirm");
        QTRY_VERIFY(menu->done);
        // A wait of its own, because the end of the menu does not mean that the session has ended
        // yet.
        QTRY_VERIFY(!f->session->isSignedIn());
        QCOMPARE(f->backend.count("POST", QStringLiteral("/api/v1/auth/logout")), 1);
        // The queue stays on the device for the next sign-in of the same user.
        QCOMPARE(test::awaitTask(f->client->offlineStore().allEntries(2)).size(), 1);
    }

    // Enter on the question signs out: the focus starts on the confirming button.
    void enterConfirmsSignOut()
    {
        f->signIn();
        openMenu();
        click("accountMenuSignOut");
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("signOutDialog")));
        QTRY_COMPARE(QApplication::focusWidget(), f->find<QWidget>(QStringLiteral("signOutConfirm")));
        // Sent to whatever has the focus and not to the button by name, so the test follows the
        // path of a real key press.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(menu->done);
        QTRY_VERIFY(!f->session->isSignedIn());
    }

    // In English and at a compact width: no title covered by its second line, long second lines
    // cut with an ellipsis, every icon drawn, the sheet no wider than its content.
    void entriesFitTheirTexts_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1000;
        QTest::newRow("compact") << 360;
    }
    void entriesFitTheirTexts()
    {
        QFETCH(int, width);
        // Width and language are set before the menu opens, so the sheet is laid out with its
        // final size and texts.
        f->window->resize(width, 900);
        test::awaitTask(f->locale->setLanguage(QStringLiteral("en")));
        f->signIn();
        openMenu();
        auto *sheet = f->window->findChild<BottomSheet *>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible() && sheet->height() > 0);
        // The sheet takes its width in the layout that its showing posts.
        QTRY_COMPARE(sheet->width(), std::min(520, width));
        // Remembers whether any second line was shortened. Without it the compact row would also
        // pass if no text ever needed cutting, and the ellipsis check would prove nothing.
        bool someCut = false;
        for (const char *name : {"accountMenuAccount", "accountMenuSync", "accountMenuLanguage", "accountMenuUpdate",
                                 "accountMenuStorage", "accountMenuSignOut"}) {
            const QString entry = QString::fromLatin1(name);
            auto *title = f->find<QLabel>(entry + QStringLiteral("Title"));
            auto *icon = f->find<QLabel>(entry + QStringLiteral("Icon"));
            QVERIFY2(title && icon, name);
            QVERIFY2(!icon->pixmap().isNull() && icon->text().isEmpty(), name);
            // A label squeezed below the height of one line of its font would cut its letters.
            QVERIFY2(title->height() >= title->fontMetrics().height(), name);
            const QStringList titleShown = ElideFilter::shownLines(title);
            QCOMPARE(titleShown.size(), 1);
            QCOMPARE(titleShown.first(), title->text()); // titles are short: shown whole
            // The second line is optional, so entries without one skip these checks.
            if (auto *detail = f->find<QLabel>(entry + QStringLiteral("Detail"))) {
                // QRect::bottom() is the last row inside the rectangle: a title at 10 with height
                // 20 ends at 29, and a detail placed right under it starts at 30.
                QVERIFY2(detail->geometry().top() >= title->geometry().bottom(), name);
                QVERIFY2(detail->height() >= detail->fontMetrics().height(), name);
                const QString shown = ElideFilter::shownLines(detail).first();
                if (shown != detail->text()) {
                    QVERIFY2(shown.endsWith(QChar(0x2026)), name);
                    someCut = true;
                }
                // Measured against contentsRect(), which leaves out the margins, so the text has
                // to fit the room it is really drawn in.
                QVERIFY(detail->fontMetrics().horizontalAdvance(shown) <= detail->contentsRect().width());
            }
        }
        // At the compact width the longer second lines do not fit.
        if (width < 400) QVERIFY(someCut);
    }

    // The sign-out question fits its panel: its text and both buttons lie inside it.
    void signOutQuestionFitsItsPanel_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::newRow("desktop, Chinese") << 1000 << "zh";
        QTest::newRow("compact, French") << 360 << "fr";
    }
    void signOutQuestionFitsItsPanel()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        f->window->resize(width, 900);
        test::awaitTask(f->locale->setLanguage(language));
        f->signIn();
        openMenu();
        click("accountMenuSignOut");
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("signOutDialog")));
        auto *dialog = f->find<QWidget>(QStringLiteral("signOutDialog"));
        ModalBarrier *barrier = ModalBarrier::of(dialog);
        QVERIFY(barrier);
        QTRY_VERIFY(dialog->isVisible());
        const QRect panel = barrier->panelRect();
        // The dialog is mapped into the barrier's coordinates, the ones panelRect() uses. The wait
        // gives the layout time to bring the dialog to the panel's place and size.
        QTRY_COMPARE(QRect(dialog->mapTo(barrier, QPoint()), dialog->size()), panel);
        for (const char *name : {"promptTitle", "promptText", "signOutCancel", "signOutConfirm"}) {
            auto *part = dialog->findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(part, name);
            // A part's own geometry is relative to its parent, so it is mapped to the barrier
            // before it is compared with the panel.
            const QRect inBarrier(part->mapTo(barrier, QPoint()), part->size());
            QVERIFY2(panel.contains(inBarrier), name);
            // Lying inside the panel is not enough: a part pressed below its minimum width would
            // still be contained.
            QVERIFY2(part->width() >= part->minimumSizeHint().width(), name);
        }
        click("signOutCancel");
    }

    // Enter on the focused entry opens it, as a click does.
    void enterActivatesTheFocusedEntry()
    {
        f->signIn();
        openMenu();
        QWidget *entry = f->button(QStringLiteral("accountMenuStorage"));
        entry->setFocus();
        // Focus can arrive after the call, once the window is active, and the key must not be sent
        // earlier.
        QTRY_VERIFY(entry->hasFocus());
        QTest::keyClick(entry, Qt::Key_Return);
        QTRY_VERIFY(menu->done);
        // Two pages: the home page and the one the entry opened on top of it.
        QTRY_COMPARE(f->navigator->depth(), 2);
        QCOMPARE(f->navigator->currentPage()->objectName(), QStringLiteral("offlineStoragePage"));
    }

    void entriesOpenTheirPages_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::newRow("language") << "accountMenuLanguage" << "languageSettingsPage";
        QTest::newRow("update") << "accountMenuUpdate" << "updateFeedbackPage";
        QTest::newRow("storage") << "accountMenuStorage" << "offlineStoragePage";
    }
    void entriesOpenTheirPages()
    {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        f->signIn();
        openMenu();
        QTest::mouseClick(f->button(entry), Qt::LeftButton);
        QTRY_VERIFY(menu->done);
        QTRY_COMPARE(f->navigator->depth(), 2);
        QCOMPARE(f->navigator->currentPage()->objectName(), page);
        // The sheet can outlive the end of the coroutine, so its removal from the window is
        // awaited too.
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("accountMenu")));
    }
};

QTEST_MAIN(TestAccountMenu)
#include "tst_account_menu.moc"
