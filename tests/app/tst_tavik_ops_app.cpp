// The root window lives in the executable's sources, which no library carries: compile them here.
#include "app/tavik_ops_app.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_catalog.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"

#include "core/session/session_controller.h"
#include "features/auth/login_page.h"
#include "features/home/home_page.h"
#include "features/shell/app_shell.h"
#include "features/shell/desktop_app_shell.h"
#include "l10n/translation_runtime.h"
#include "support/await_task.h"
#include "support/fake_keychain.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_localization.h"
#include "widgets/desktop_typography_scope.h"
#include "widgets/logo_tile.h"
#include "widgets/modal_barrier.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QBackingStore>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

// Each locale sync posts the language to this path first and reads the overrides only after the
// post has succeeded. Several tests rely on that order: once a read is in the journal, the
// matching post is there too.
const QString kPreference = QStringLiteral("/api/v1/localization/preference");
const QString kOverrides = QStringLiteral("/api/v1/localization/overrides");

// One character between U+3400 and U+9FFF is enough, so mixed text counts as Chinese while "Sign
// In" does not. The pattern is static and compiled only on the first call.
bool hasChinese(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{9FFF}]"));
    return text.contains(han);
}

// Holds every read back until it is opened, so the restore can be watched while it runs.
class Gate : public QObject {
    Q_OBJECT
public:
    // Looked at before the wait begins, so a read that starts after open() passes straight through
    // instead of waiting for a signal that has already gone out.
    bool isOpen = true;
    void open()
    {
        // Set before the signal: whatever the signal wakes may start another read at once, and
        // that read must find the gate open.
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// Wraps another store and delays only its reads; writes and removals go straight through, even
// with the gate closed. The inner store is shared, so the test can hold on to the same contents.
class GatedStorage final : public SecureStorage {
public:
    explicit GatedStorage(std::shared_ptr<InMemorySecureStorage> inner) : m_inner(std::move(inner)) {}
    Gate gate;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Suspends the coroutine and leaves the event loop running, so the test can look at the
        // window meanwhile. One open() wakes every waiting read. The storage must outlive a
        // suspended read, which still uses the gate and the inner store afterwards.
        if (!gate.isOpen) co_await qCoro(&gate, &Gate::opened);
        co_return co_await m_inner->read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { co_await m_inner->write(key, value); }
    QCoro::Task<> remove(QString key) override { co_await m_inner->remove(key); }

private:
    std::shared_ptr<InMemorySecureStorage> m_inner;
};

// The largest difference of one colour or alpha channel between two pictures of one size, in
// straight (not premultiplied) colour; 255 when the sizes differ.
int worstChannelDifference(const QImage &first, const QImage &second)
{
    // 255 is the greatest difference a channel can have, so pictures of unequal size fail whatever
    // tolerance the caller allows, and the loop below never reads outside the smaller one.
    if (first.size() != second.size()) return 255;
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The result is the single worst channel of the single worst pixel, not a sum or an
            // average. With red 10 against 11 and alpha 255 against 253, this pixel gives 2.
            worst = qMax(worst, qMax(qMax(qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q))),
                                     qMax(qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q)))));
        }
    return worst;
}

} // namespace

// The first screen of the application at the moment its window is shown.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(TavikOpsApp *app) : m_app(app) { app->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter sees the event before the window handles it, so this is the screen chosen by
        // the time of showing. Only the first Show is recorded; a later one must not overwrite it.
        // Returning false lets the event go on to the window.
        if (watched == m_app && event->type() == QEvent::Show && !shownWith) shownWith = m_app->screen();
        return false;
    }
    // Empty until the window is first shown, which lets a test tell "never shown" from any screen.
    std::optional<TavikOpsApp::Screen> shownWith;

private:
    TavikOpsApp *m_app;
};

// Runs the whole client window against a local test backend and checks it from outside: the screen
// on show, the widgets found by object name, and the backend's journal of requests. Before each
// test, init() makes a fresh backend, account and secret store but no window; a test sets its
// conditions first and then calls startApp(). cleanup() takes everything down and empties the
// translation overrides, which outlive the window.
class TestTavikOpsApp : public QObject {
    Q_OBJECT

private:
    // The two helpers below are built on this backend, so it is made first and released after
    // them, both in cleanup() and by the order of the members.
    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<TestBackendAuth> auth;
    std::unique_ptr<TestBackendLocalization> localization;
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<InMemorySecureStorage> memory;
    // What startApp() hands the client by default. It stays the same through one test, so a second
    // client started there finds the sign-in the first one stored.
    std::shared_ptr<GatedStorage> storage;
    std::unique_ptr<TavikOpsApp> app;

    // Builds a client on the current backend, directory and store. The assignment makes the new
    // window before it destroys an old one, so a test that starts the client twice resets `app`
    // first, as signInInAnEarlierRun() does.
    void startApp(bool showNow = true, std::shared_ptr<SecureStorage> secrets = {})
    {
        TavikOpsAppOptions options;
        options.secureStorage = secrets ? secrets : storage;
        // Fixes the starting language whatever machine runs the test. It reaches the backend as
        // "zh", which is why the expected sync keys read "7:zh".
        options.systemLanguage = QStringLiteral("zh-CN");
        options.api.backendOrigin = backend->origin();
        // The path is copied into the function, so calling it does not depend on the temporary
        // directory object.
        options.api.applicationSupportDirectory = [path = dir->path()] { return path; };
        // One hour, far longer than a test runs, so no periodic tick adds requests to the journal.
        options.api.tickIntervalMs = 3'600'000;
        options.api.automaticPreload = false; // keeps the journal to the traffic under test
        app = std::make_unique<TavikOpsApp>(std::move(options));
        app->resize(1000, 720);
        if (showNow) app->show();
    }

    // Signs in through the page and closes the window, as an earlier run of the client did.
    void signInInAnEarlierRun()
    {
        startApp();
        signInThroughThePage();
        // The override read is the last request of the sync. Waiting for it keeps the window from
        // being destroyed halfway through the sync.
        QTRY_COMPARE(overrideReads().size(), 1);
        app.reset();
        // Whatever the old client had sent is journaled before its connections close.
        QTRY_COMPARE(backend->openConnections(), 0);
    }

    QWidget *page() const { return app->navigator() ? app->navigator()->currentPage() : nullptr; }

    // The widgets below `root` whose text size differs from the one the window's typography
    // gives their requested size, or that no typography scope holds.
    static QStringList unscaledTexts(const QWidget *root)
    {
        QStringList out;
        for (const QWidget *w : root->findChildren<const QWidget *>()) {
            const double requested = Theme::requestedTextSize(w);
            // Widgets that have no requested text size have nothing to compare with and are passed
            // over.
            if (requested <= 0) continue;
            const DesktopTypographyScope *scope = DesktopTypographyScope::of(w);
            // The requested size goes through the window's scaler and is then turned from pixels
            // into points, the unit the font reports.
            const double wanted = scope ? scope->scaler().scale(requested) * Theme::PointsPerPixel : -1;
            if (std::abs(w->font().pointSizeF() - wanted) > 1e-6)
                out << QStringLiteral("%1 %2: %3 pt, not %4").arg(QString::fromLatin1(w->metaObject()->className()),
                                                                   w->objectName())
                           .arg(w->font().pointSizeF())
                           .arg(wanted);
        }
        return out;
    }
    // Looks at the bottom of the stack, so it finds the login page even with another page on top,
    // and gives null when the bottom page is the shell. It needs a navigator to exist.
    LoginPage *loginPage() const { return qobject_cast<LoginPage *>(app->navigator()->pageAt(0)); }

    // Types the account from init() into the real fields and clicks the button, so the page's own
    // path is tested. A failed check here leaves only this helper; a caller that must not go on
    // asks QTest::currentTestFailed().
    void signInThroughThePage()
    {
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
        LoginPage *login = loginPage();
        QVERIFY(login);
        login->findChild<QLineEdit *>(QStringLiteral("employeeNoField"))->setText(QStringLiteral("E007"));
        login->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("password-7"));
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Shell);
    }

    // One entry for each post that arrived, including those the backend refused, so a repeated or
    // failed sync shows up in the list.
    QStringList postedLocales() const
    {
        QStringList out;
        for (const TestRequest &r : backend->requests("POST", kPreference))
            out << QString::fromStdString(r.json()["locale"].get<std::string>());
        return out;
    }

    // The language each override read asked for. A sync whose post failed adds nothing here, which
    // is how the tests tell a finished sync from a refused one.
    QStringList overrideReads() const
    {
        QStringList out;
        for (const TestRequest &r : backend->requests("GET", kOverrides)) out << r.queryValue(QStringLiteral("locale"));
        return out;
    }

private Q_SLOTS:
    // The window opens inside the available area of its screen, frame included, at the preferred
    // size where there is room and never below its least size.
    void openingGeometryFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        // The frame takes 16 by 40 pixels: 728 − 40 leaves a height of 688, while the preferred
        // width of 1200 fits. In the last row 800 − 16 gives 784, but 570 − 40 = 530 is raised to
        // the least height of 560.
        QTest::newRow("1366x768 with a task bar") << QRect(0, 0, 1366, 728) << QSize(1200, 688);
        QTest::newRow("1366x768 without") << QRect(0, 0, 1366, 768) << QSize(1200, 728);
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << QSize(1200, 780);
        QTest::newRow("second screen, bar on the left") << QRect(1980, 0, 1220, 800) << QSize(1200, 760);
        QTest::newRow("small") << QRect(0, 30, 800, 570) << QSize(784, 560);
    }
    void openingGeometryFitsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        const QRect opened = TavikOpsApp::openingGeometry(available);
        QCOMPARE(opened.size(), size);
        // Half the width allowance is the border at the left, the right and the bottom; the rest
        // of the height allowance belongs to the title bar. With 16 by 40 that makes 8 for the
        // border and 32 for the top.
        const int border = TavikOpsApp::kFrameAllowance.width() / 2;
        const QRect framed = opened.adjusted(-border, -(TavikOpsApp::kFrameAllowance.height() - border), border, border);
        // At the least height the framed window may be taller than the area, as 560 + 40 is more
        // than 570. Then only its top left corner has to be inside, which keeps the title bar
        // within reach.
        if (size.height() > TavikOpsApp::kMinimumSize.height())
            QVERIFY2(available.contains(framed), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(framed.x()).arg(framed.y())
                                                                .arg(framed.width()).arg(framed.height())));
        else
            QVERIFY(available.contains(framed.topLeft()));
    }

    // The duration is a static value, so setting it once covers every test in this program; no
    // test then has to wait for a barrier to fade.
    void initTestCase() { ModalBarrier::animationMs = 0; }

    // The tiles' logo: 128 pixels at a device pixel ratio of 2, the same image every time.
    void logoTileImageIsPreparedOnce()
    {
        // Registers the compiled-in resources before the first image is asked for, so finding the
        // logo does not depend on the linker having kept their registration.
        Q_INIT_RESOURCE(tavik_ops_app);
        const QImage image = logoTileImage();
        QVERIFY(!image.isNull());
        QCOMPARE(qMax(image.width(), image.height()), 128);
        QCOMPARE(image.devicePixelRatio(), 2.0);
        // Equal cache keys mean both calls returned the same image data, not merely equal pixels,
        // so nothing was decoded a second time.
        QCOMPARE(logoTileImage().cacheKey(), image.cacheKey());
        // The tile's own file matches the full logo scaled down.
        const QImage scaled = logoImage().scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        const int worst = worstChannelDifference(scaled, image);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        // The window icon decodes the full logo once, when a picture of it is asked for.
        QCOMPARE(logoImage().cacheKey(), logoImage().cacheKey());
        QCOMPARE(logoImage().size(), QSize(256, 256));
        const QIcon icon = logoIcon();
        QVERIFY(!icon.isNull());
        // Only the full size is offered; the 32 pixel picture asked for further down is therefore
        // scaled from it.
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
        // The logo itself, not a rescaled copy. A pixmap holds premultiplied pixels, and the
        // round trip rounds half-transparent ones by one step, depending on the processor's
        // code path: equal within that rounding.
        const QImage iconPicture = icon.pixmap(QSize(256, 256)).toImage();
        QCOMPARE(iconPicture.size(), QSize(256, 256));
        const int iconWorst = worstChannelDifference(iconPicture, logoImage());
        QVERIFY2(iconWorst <= 2, qPrintable(QString::number(iconWorst)));
        QCOMPARE(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));

        // The rail's logo is made once and looks as the pixmap scaled on the GUI thread did.
        const int railPixels = DesktopAppShell::RailLogoPixels;
        const QImage rail = scaledLogoImage(railPixels);
        QCOMPARE(scaledLogoImage(railPixels).cacheKey(), rail.cacheKey());
        QCOMPARE(rail.size(), QSize(railPixels, railPixels));
        // The reference picture is scaled through a pixmap, which has to happen on the GUI thread.
        // One step of difference is allowed for rounding on the way through the pixmap.
        const QImage onGuiThread = QPixmap::fromImage(logoImage())
                                       .scaled(railPixels, railPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                       .toImage();
        const int railWorst = worstChannelDifference(rail, onGuiThread);
        QVERIFY2(railWorst <= 1, qPrintable(QString::number(railWorst)));
    }

    // Runs before every test function and again before every data row, so no journal, stored
    // secret or preference carries over from one row to the next.
    void init()
    {
        backend = std::make_unique<TestBackend>();
        QVERIFY(backend->start());
        auth = std::make_unique<TestBackendAuth>(*backend);
        TestAccount account;
        // The id is the first half of the expected sync keys, such as "7:zh". The number and
        // password must stay equal to those typed by signInThroughThePage().
        account.id = 7;
        account.employeeNo = QStringLiteral("E007");
        account.password = QStringLiteral("password-7");
        account.displayName = QStringLiteral("赵敏");
        account.roleNames = {QStringLiteral("维修工")};
        auth->addAccount(account);
        localization = std::make_unique<TestBackendLocalization>(*backend, *auth);
        dir = std::make_unique<QTemporaryDir>();
        memory = std::make_shared<InMemorySecureStorage>();
        storage = std::make_shared<GatedStorage>(memory);
    }

    // Runs after failed tests too. The window goes first, while the backend and the directory it
    // uses still exist; then the backend's helpers, and the backend after them.
    void cleanup()
    {
        app.reset();
        QVERIFY(!LocaleScope::find());
        // Overrides belong to the process, not to the window, so those fetched in one test would
        // change the texts of the next. A test that uses another language must add its code here.
        for (const QString &code : {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("fr")})
            TranslationRuntime::replaceOverrides(code, {});
        localization.reset();
        auth.reset();
        backend.reset();
        dir.reset();
    }

    // A keychain that never answers, or one that reports its writes as done and keeps nothing:
    // the login page comes, with a word that the sign-in lasts for this run only, and signing
    // in completes.
    void silentKeychainIsToldOfAndSignInCompletes_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("never answering") << true;
        QTest::newRow("writes reported done, nothing kept") << false;
    }
    void silentKeychainIsToldOfAndSignInCompletes()
    {
        QFETCH(bool, silent);
        auto keychain = std::make_unique<FakeKeychain>(FakeKeychain::Service::KdeWalletError);
        keychain->silent = silent;
        // Each row sets exactly one of the two faults. Both are set before the keychain is moved
        // into the storage, as the test keeps no pointer to it afterwards.
        keychain->keepsNothing = !silent;
        startApp(true, std::make_shared<KeychainSecureStorage>(std::move(keychain), QString(), std::chrono::milliseconds(50)));
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
        // Waited for separately, because the notice may come after the login page is already the
        // current screen.
        QTRY_VERIFY(SnackBar::current(app.get()));
        QCOMPARE(SnackBar::current(app.get())->message(), TavikOpsApp::kKeychainNotice);
        signInThroughThePage();
        QVERIFY(app->session()->isSignedIn());
    }

    // The window shows with its first real page; the start-up page only once the restore has
    // taken longer than the delay.
    void windowShowsWithItsFirstRealPage_data()
    {
        QTest::addColumn<bool>("slowRestore");
        QTest::newRow("restore within the delay") << false;
        QTest::newRow("restore beyond the delay") << true;
    }

    void windowShowsWithItsFirstRealPage()
    {
        QFETCH(bool, slowRestore);
        // Closed before the client is made, so even a read begun during its construction is held.
        storage->gate.isOpen = !slowRestore;
        startApp(false);
        ShowWatcher watcher(app.get());
        // Each row leaves one way for the window to appear. With a delay of 0 and the gate closed
        // it can only be the delay; with an hour's delay and the gate open it can only be the end
        // of the restore.
        app->showWithFirstPage(slowRestore ? 0 : 3'600'000);
        // Even with a delay of 0 the call itself shows nothing; the window comes up from the event
        // loop, which first runs in the waiting check below.
        QVERIFY(!app->isVisible());
        // The start-up page makes its content only once it is shown.
        QCOMPARE(page()->objectName(), QStringLiteral("startupPage"));
        QVERIFY(!page()->findChild<QWidget *>(QStringLiteral("startupText")));
        QTRY_VERIFY(app->isVisible());
        QVERIFY(watcher.shownWith);
        QCOMPARE(*watcher.shownWith, slowRestore ? TavikOpsApp::Screen::Startup : TavikOpsApp::Screen::Login);
        {
            // The window's drawing buffer holds what the window draws.
            QVERIFY(QTest::qWaitForWindowExposed(app.get()));
            // The comparison below reads pixels from the buffer, so it must be an ordinary image
            // in memory; for any other paint device the cast gives null and the test stops here.
            QVERIFY(dynamic_cast<QImage *>(app->backingStore()->paintDevice()));
            // A blinking text cursor or a turning indicator may differ, and a paint still pending
            // catches up; a buffer cleared behind the paint would not.
            int differing = -1, pixels = 0;
            // Paints the window afresh and compares that with what its buffer holds. The buffer is
            // fetched again on each try, since the window may have replaced it in between.
            const auto compare = [&] {
                const QImage drawn = app->grab().toImage().convertToFormat(QImage::Format_RGB32);
                const auto *buffer = dynamic_cast<QImage *>(app->backingStore()->paintDevice());
                const QImage held = buffer->convertToFormat(QImage::Format_RGB32);
                // The buffer may be larger than the window but not smaller. A smaller one counts
                // as not ready and is tried again; if that never changes, the failure message
                // shows the starting value of -1.
                if (held.width() < drawn.width() || held.height() < drawn.height()) return false;
                differing = 0;
                pixels = drawn.width() * drawn.height();
                for (int y = 0; y < drawn.height(); ++y)
                    for (int x = 0; x < drawn.width(); ++x) differing += held.pixel(x, y) != drawn.pixel(x, y);
                // Fewer than one pixel in a hundred may differ: a window of 1000 by 720 has
                // 720,000 pixels, so the limit is 7,200.
                return differing < pixels / 100;
            };
            QVERIFY2(QTest::qWaitFor(compare, Wait), qPrintable(QString::number(differing)));
        }
        if (slowRestore) {
            QCOMPARE(page()->objectName(), QStringLiteral("startupPage"));
            const auto *line = page()->findChild<QWidget *>(QStringLiteral("startupText"));
            QVERIFY(line);
            QTRY_VERIFY(line->isVisible());
            storage->gate.open();
            QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
            QVERIFY(app->isVisible());
        }
    }

    void startupPageShowsUntilTheRestoreEnds_data()
    {
        QTest::addColumn<bool>("signedInBefore");
        QTest::newRow("nobody signed in") << false;
        QTest::newRow("signed in from an earlier run") << true;
    }

    void startupPageShowsUntilTheRestoreEnds()
    {
        QFETCH(bool, signedInBefore);
        if (signedInBefore) {
            signInInAnEarlierRun();
            // A failed check inside the helper returns only from the helper, so this test has to
            // stop itself.
            if (QTest::currentTestFailed()) return;
            // The earlier run's requests are dropped, so the checks below count only what the
            // second client sends.
            backend->clearJournal();
        }
        storage->gate.isOpen = false;
        startApp();
        QCOMPARE(app->screen(), TavikOpsApp::Screen::Startup);
        QCOMPARE(page()->objectName(), QStringLiteral("startupPage"));
        // Gives the event loop time to do something wrong. With the restore held, the screen must
        // not change and no request may go out.
        QTest::qWait(50);
        QCOMPARE(app->screen(), TavikOpsApp::Screen::Startup);
        QVERIFY(backend->journal().isEmpty());

        // A guarded pointer turns null when its object is deleted. It tells the two outcomes
        // apart: the login page comes up in the same navigator, while the shell brings a new one.
        QPointer<Navigator> startNavigator = app->navigator();
        storage->gate.open();
        if (!signedInBefore) {
            QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
            // Only the first screen changed.
            QCOMPARE(app->navigator(), startNavigator.data());
            QVERIFY(qobject_cast<LoginPage *>(page()));
            QTest::qWait(50);
            QCOMPARE(backend->count("POST", kPreference), 0);
        } else {
            QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Shell);
            QTRY_VERIFY(!startNavigator);
            QVERIFY(qobject_cast<AppShell *>(page()));
            QTRY_COMPARE(overrideReads(), QStringList{QStringLiteral("zh")});
            QCOMPARE(postedLocales(), QStringList{QStringLiteral("zh")});
            // The key is the user's id and the language, joined by a colon. It names the last sync
            // started and not failed, so an equal key means there is nothing to send.
            QCOMPARE(app->lastLocaleSyncKey(), QStringLiteral("7:zh"));
        }
    }

    void signInAndOutReplaceEverythingBelowTheRoot()
    {
        startApp();
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
        QPointer<Navigator> loginNavigator = app->navigator();
        QPointer<LoginPage> firstLogin = loginPage();
        signInThroughThePage();
        QTRY_VERIFY(!loginNavigator);
        QVERIFY(!firstLogin);
        QCOMPARE(app->navigator()->depth(), 1);
        auto *shell = qobject_cast<AppShell *>(page());
        QVERIFY(shell);
        QCOMPARE(app->session()->user().value_or(SessionUser()).displayName, QStringLiteral("赵敏"));

        // A page opened deep inside the shell goes with it.
        QPointer<QWidget> deep = new QWidget;
        // The task is not awaited; the page is on the stack as soon as push() returns, as the
        // depth check shows. The widget has no other owner, so its end below proves that the
        // navigator took it along.
        startDetached(app->navigator()->push(deep));
        QCOMPARE(app->navigator()->depth(), 2);
        QPointer<Navigator> shellNavigator = app->navigator();
        QPointer<AppShell> firstShell = shell;
        startDetached(app->api()->logout());
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
        QTRY_VERIFY(!deep && !shellNavigator && !firstShell);
        QCOMPARE(app->navigator()->depth(), 1);
        QCOMPARE(backend->count("POST", QStringLiteral("/api/v1/auth/logout")), 1);
        // Signing out clears the key. Otherwise the same user signing in again in the same
        // language would match the old "7:zh" and no second sync would run.
        QVERIFY(!app->lastLocaleSyncKey());
        // A fresh login page: the fields are empty, and a sign-out the user asked for needs no reason.
        QVERIFY(!loginPage()->errorText());
        QVERIFY(loginPage()->findChild<QLineEdit *>(QStringLiteral("employeeNoField"))->text().isEmpty());
        QVERIFY(loginPage()->findChild<QLineEdit *>(QStringLiteral("passwordField"))->text().isEmpty());

        // Signing in again shows a shell made anew and synchronises again.
        signInThroughThePage();
        QVERIFY(qobject_cast<AppShell *>(page()));
        QTRY_COMPARE(postedLocales(), (QStringList{QStringLiteral("zh"), QStringLiteral("zh")}));
    }

    // The pages of the desktop shell, the first ones and those of a module opened later, show
    // with the text sizes of the window's typography.
    void shellPagesShowAtTheWindowsTextSizes()
    {
        TestAccount admin;
        admin.id = 8;
        admin.employeeNo = QStringLiteral("E008");
        admin.password = QStringLiteral("password-8");
        admin.displayName = QStringLiteral("钱进");
        admin.role = QStringLiteral("ADMIN");
        // Gives the account enough rights for the rail to hold more than one module, which the
        // loop at the end needs.
        admin.superAdmin = true;
        auth->addAccount(admin);
        startApp();
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
        loginPage()->findChild<QLineEdit *>(QStringLiteral("employeeNoField"))->setText(admin.employeeNo);
        loginPage()->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(admin.password);
        QTest::mouseClick(loginPage()->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Shell);
        auto *shell = qobject_cast<AppShell *>(page());
        QVERIFY(shell);
        QTRY_VERIFY(shell->desktopShell() && shell->desktopShell()->modulePage());
        DesktopAppShell *desktop = shell->desktopShell();
        auto *home = qobject_cast<HomePage *>(desktop->modulePage());
        QVERIFY(home);
        // Sections that load late add widgets of their own. Checking before they are in would
        // leave their texts out.
        QTRY_VERIFY(home->completedLoads() > 0 && !home->hasPendingSections());
        // Fetches both pages on every call, because choosing a module replaces them. A failed
        // check inside leaves only the lambda; the failure is still recorded for the test.
        const auto check = [&](const QString &code) {
            QWidget *module = desktop->modulePage();
            QWidget *detail = desktop->detailNavigator()->currentPage();
            QTRY_VERIFY2(module->isVisible() && detail->isVisible(), qPrintable(code));
            const QStringList wrong = unscaledTexts(module) + unscaledTexts(detail);
            QVERIFY2(wrong.isEmpty(), qPrintable(code + QStringLiteral(": ") + wrong.join(QStringLiteral("; "))));
        };
        check(QStringLiteral("HOME"));
        const QStringList codes = desktop->moduleCodes();
        QVERIFY(codes.size() > 1);
        // The first module is left out because HOME, the page shown after the sign-in, has just
        // been checked.
        for (const QString &code : codes.mid(1)) {
            QTest::mouseClick(app->findChild<QAbstractButton *>(QStringLiteral("railButton_") + code), Qt::LeftButton);
            QCOMPARE(desktop->selectedModule(), code);
            check(code);
        }
    }

    // The backend forgets the session: the sign-in page says why the user is back on it.
    void forgottenSessionIsExplained()
    {
        startApp();
        signInThroughThePage();
        auth->expireAccessTokens();
        // Both kinds of token have to go. With a valid refresh token the client could obtain a new
        // access token and the user would stay signed in.
        auth->revokeRefreshTokens();
        // Any request that needs a sign-in would do; its answer is not used, only the client's
        // reaction to being refused.
        startDetached(app->api()->getOnlineJson(QStringLiteral("/api/v1/users/me/permissions")));
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
        QTRY_VERIFY(loginPage());
        QCOMPARE(loginPage()->errorText(), std::optional<QString>(QStringLiteral("登录状态已失效，请重新登录")));
        // Shown once the new login page is on screen.
        QTRY_VERIFY([this] {
            auto *box = loginPage()->findChild<QWidget *>(QStringLiteral("loginErrorBox"));
            return box && box->isVisible();
        }());
    }

    void languageSwitchOnTheLoginPageChangesEveryText()
    {
        startApp();
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
        LoginPage *login = loginPage();
        QList<Text *> texts;
        // Texts that are hidden now are left out, because they need not hold anything that changes
        // with the language.
        for (Text *text : login->findChildren<Text *>())
            if (text->isVisibleTo(login)) texts << text;
        QVERIFY(texts.size() >= 2);
        const QList<QPushButton *> buttons = {login->findChild<QPushButton *>(QStringLiteral("loginButton")),
                                              login->findChild<QPushButton *>(QStringLiteral("registrationButton"))};
        QStringList before;
        for (Text *text : texts) before << text->text();
        for (QPushButton *button : buttons) {
            QVERIFY(hasChinese(button->text()));
            before << button->text();
        }

        auto *combo = login->findChild<QComboBox *>(QStringLiteral("languageSelectorCombo"));
        QVERIFY(combo);
        combo->setCurrentIndex(combo->findData(QStringLiteral("en")));
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so the test emits it itself.
        Q_EMIT combo->activated(combo->currentIndex());
        QTRY_COMPARE(app->localeController()->languageCode(), QStringLiteral("en"));

        // The same page, every text in English, the field labels too.
        QTRY_COMPARE(buttons[0]->text(), QStringLiteral("Sign In"));
        QCOMPARE(loginPage(), login);
        QStringList after;
        for (Text *text : texts) after << text->text();
        for (QPushButton *button : buttons) after << button->text();
        // Both lists hold the texts first and then the buttons, in the same order, so equal
        // positions belong to the same widget.
        for (int i = 0; i < before.size(); ++i) QVERIFY2(after[i] != before[i], qPrintable(before[i]));
        QCOMPARE(login->findChild<QLabel *>(QStringLiteral("employeeNoLabel"))->text(), QStringLiteral("Employee ID"));

        // Nobody is signed in: nothing is posted. After the sign-in, one synchronisation in English.
        QTest::qWait(50);
        QCOMPARE(backend->count("POST", kPreference), 0);
        signInThroughThePage();
        QTRY_COMPARE(overrideReads(), QStringList{QStringLiteral("en")});
        QCOMPARE(postedLocales(), QStringList{QStringLiteral("en")});
        QCOMPARE(app->lastLocaleSyncKey(), QStringLiteral("7:en"));
        QCOMPARE(localization->preference(7), QStringLiteral("en"));
    }

    // The toolkit's own texts (its file dialog's) follow the display language.
    void toolkitTextsFollowTheLanguage()
    {
        startApp();
        QTRY_COMPARE(app->screen(), TavikOpsApp::Screen::Login);
        // A function rather than a stored string: every call asks the translators installed at
        // that moment, so the waiting checks see the switch.
        const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
        const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
        QVERIFY2(hasChinese(lookIn()), qPrintable(lookIn()));
        QVERIFY2(hasChinese(cancel()), qPrintable(cancel()));

        awaitTask(app->localeController()->setLanguage(QStringLiteral("fr")));
        QTRY_COMPARE(cancel(), QStringLiteral("Annuler"));
        QVERIFY2(lookIn() != QStringLiteral("Look in:") && !hasChinese(lookIn()), qPrintable(lookIn()));

        awaitTask(app->localeController()->setLanguage(QStringLiteral("en")));
        QTRY_COMPARE(lookIn(), QStringLiteral("Look in:"));
        QCOMPARE(cancel(), QStringLiteral("Cancel"));
    }

    void localeSyncRunsOncePerKeyChange()
    {
        // Set before the client starts; it is fetched only once the user has chosen French.
        localization->setOverrides(QStringLiteral("fr"), {{QStringLiteral("我的待办"), QStringLiteral("Mes tâches")}});
        startApp();
        signInThroughThePage();
        QTRY_COMPARE(overrideReads().size(), 1);
        LocaleController *locale = app->localeController();

        awaitTask(locale->setLanguage(QStringLiteral("fr")));
        QTRY_COMPARE(overrideReads().size(), 2);
        // The approved override reaches the shell's own texts.
        const auto shows = [this](const QString &text) {
            for (const QLabel *label : page()->findChildren<QLabel *>())
                if (label->isVisibleTo(page()) && label->text() == text) return true;
            for (const QAbstractButton *button : page()->findChildren<QAbstractButton *>())
                if (button->isVisibleTo(page()) && button->text() == text) return true;
            return false;
        };
        QTRY_VERIFY(shows(QStringLiteral("Mes tâches")));

        // The same language again, the overrides' own notification and other session changes
        // start nothing.
        awaitTask(locale->setLanguage(QStringLiteral("fr-FR")));
        // The session notifies its listeners, but neither the user nor the language has changed,
        // so the key is the same.
        awaitTask(app->session()->togglePinnedEquipment(5));
        awaitTask(locale->setLanguage(QStringLiteral("zh")));
        QTRY_COMPARE(overrideReads().size(), 3);
        QTest::qWait(50);
        QCOMPARE(postedLocales(), (QStringList{QStringLiteral("zh"), QStringLiteral("fr"), QStringLiteral("zh")}));
        QCOMPARE(overrideReads(), (QStringList{QStringLiteral("zh"), QStringLiteral("fr"), QStringLiteral("zh")}));
        QCOMPARE(app->lastLocaleSyncKey(), QStringLiteral("7:zh"));
    }

    void failedSyncIsRetriedAtTheNextNotification()
    {
        // Sign-in notifies more than once, in no set order: every sync fails until the fault goes.
        backend->injectFault(kPreference, TestFault::status(500, Json{{"message", "内部错误"}}), FaultScope::Always);
        startApp();
        signInThroughThePage();
        QTRY_VERIFY(backend->count("POST", kPreference) >= 1);
        // No key: no sync is running (a running one holds its key).
        QTRY_VERIFY(!app->lastLocaleSyncKey());
        QCOMPARE(backend->count("GET", kOverrides), 0);
        backend->clearFaults();
        // Taken after the key is gone, when no sync is running, so the retry can be checked as
        // exactly one more post.
        const int posts = backend->count("POST", kPreference);

        // Pinning serves only as a notification from the session. As the failed sync left no key,
        // this is enough to start a new one.
        awaitTask(app->session()->togglePinnedEquipment(5));
        QTRY_COMPARE(backend->count("GET", kOverrides), 1);
        QCOMPARE(backend->count("POST", kPreference), posts + 1);
        QCOMPARE(app->lastLocaleSyncKey(), QStringLiteral("7:zh"));
    }

    void failedSyncKeepsANewerKey()
    {
        startApp();
        signInThroughThePage();
        QTRY_COMPARE(overrideReads().size(), 1);
        // French is refused, late: Chinese is chosen again and synchronised before the refusal.
        backend->route("POST", kPreference, [](const TestRequest &r) {
            if (r.json()["locale"] == "fr") return TestResponse::error(500, QStringLiteral("内部错误"));
            return TestResponse::json(200, Json{{"locale", r.json()["locale"]}});
        });
        backend->injectFault(kPreference, TestFault::holdHead());
        awaitTask(app->localeController()->setLanguage(QStringLiteral("fr")));
        QCOMPARE(app->lastLocaleSyncKey(), QStringLiteral("7:fr"));
        // The French post must be the one held before Chinese is chosen; otherwise the hold could
        // catch the Chinese post instead.
        QTRY_COMPARE(backend->heldReplies(), 1);
        awaitTask(app->localeController()->setLanguage(QStringLiteral("zh")));
        QCOMPARE(app->lastLocaleSyncKey(), QStringLiteral("7:zh"));
        QTRY_COMPARE(postedLocales().size(), 3);
        QTRY_COMPARE(overrideReads().size(), 2);
        // Counts the sync after the sign-in and the second Chinese one. Waiting for both makes
        // sure the newer sync is complete before the old refusal arrives.
        QTRY_COMPARE(app->localeSyncsEnded(), 2); // French is still held
        QCOMPARE(backend->releaseHeldReplies(), 1);
        QTRY_COMPARE(app->localeSyncsEnded(), 3); // the refusal has arrived; nothing may follow from it
        // A failed sync may clear the key only while the key is still its own. Clearing "7:zh"
        // here would make the next notification repeat a sync that had succeeded.
        QCOMPARE(app->lastLocaleSyncKey(), QStringLiteral("7:zh"));
        QCOMPARE(overrideReads(), (QStringList{QStringLiteral("zh"), QStringLiteral("zh")}));
        QCOMPARE(postedLocales(), (QStringList{QStringLiteral("zh"), QStringLiteral("fr"), QStringLiteral("zh")}));
    }

    void overridesReplyIsReadStrictly_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("applied");
        QTest::newRow("null translation skipped")
            << R"({"overrides":[{"sourceText":"退出登录","translatedText":null},{"sourceText":"首页","translatedText":"主页面"}]})"
            << true;
        QTest::newRow("later source wins")
            << R"({"overrides":[{"sourceText":"首页","translatedText":"甲"},{"sourceText":"首页","translatedText":"主页面"}]})"
            << true;
        // One bad entry rejects the whole reply: the good entry before it must not be applied
        // either.
        QTest::newRow("entry not an object") << R"({"overrides":[{"sourceText":"首页","translatedText":"主页面"},3]})"
                                             << false;
        QTest::newRow("reply not an object") << R"([1])" << false;
    }

    void overridesReplyIsReadStrictly()
    {
        QFETCH(QString, reply);
        QFETCH(bool, applied);
        // An older override is put in place first, so the test can tell a replaced set from one
        // left alone.
        TranslationRuntime::replaceOverrides(QStringLiteral("zh"), {{QStringLiteral("首页"), QStringLiteral("旧的")}});
        localization->setOverridesReply(parseJson(reply.toStdString()));
        startApp();
        signInThroughThePage();
        QTRY_COMPARE(backend->count("GET", kOverrides), 1);
        const QLocale zh = TranslationCatalog::localeFor(QStringLiteral("zh"));
        if (applied) {
            QTRY_COMPARE(TranslationRuntime::translate(QStringLiteral("首页"), zh), QStringLiteral("主页面"));
            // Exactly one entry in both accepted rows: the null translation is skipped in one, and
            // the two entries with the same source become one in the other.
            QCOMPARE(TranslationRuntime::overridesFor(QStringLiteral("zh")).size(), 1);
            QCOMPARE(app->lastLocaleSyncKey(), QStringLiteral("7:zh"));
        } else {
            // A rejected reply counts as a failed sync: the key goes, so a later notification
            // tries again, and the overrides already in place stay as they were.
            QTRY_VERIFY(!app->lastLocaleSyncKey());
            QCOMPARE(TranslationRuntime::translate(QStringLiteral("首页"), zh), QStringLiteral("旧的"));
        }
    }
};

// Makes a full widget application before the tests run, which the windows and pixmaps used here
// need.
QTEST_MAIN(TestTavikOpsApp)
#include "tst_tavik_ops_app.moc"
