#pragma once

// What the screenshot programs share: a client signed in against a test backend the program
// starts itself (never a server named by the environment), and pictures of a window saved into
// TAVIK_SCREENSHOT_DIR (or only grabbed when it is unset). Header-only: the support
// library does not link Qt Widgets, the programs do.

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "l10n/translation_runtime.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace tavik::testing {

// The language of the pictures: TAVIK_SCREENSHOT_LANGUAGE ("en", "fr"), Chinese when unset.
inline QString screenshotLanguage()
{
    const QString language = qEnvironmentVariable("TAVIK_SCREENSHOT_LANGUAGE");
    return language.isEmpty() ? QStringLiteral("zh-CN") : language;
}

// Grabs windows and saves the pictures when TAVIK_SCREENSHOT_DIR names a folder.
class ScreenshotDir {
public:
    ScreenshotDir()
        : m_path(qEnvironmentVariable("TAVIK_SCREENSHOT_DIR"))
    {
    }

    // Applies the theme and makes the folder; `instantOverlays` drops the overlays' transitions.
    void prepare(bool instantOverlays) const
    {
        Theme::apply(*qApp);
        // Hints and other translated properties follow the active language, which the
        // application sets at start; pictures are in Chinese unless a program or
        // TAVIK_SCREENSHOT_LANGUAGE picks another.
        TranslationRuntime::setActiveLocale(QLocale(screenshotLanguage()));
        if (instantOverlays) ModalBarrier::animationMs = 0;
        if (!m_path.isEmpty()) QDir().mkpath(m_path);
    }

    // Lets layouts and animations settle, then grabs `window` and saves it as `name`.
    void save(QWidget *window, const QString &name) const
    {
        QTest::qWait(150);
        const QPixmap picture = window->grab();
        QVERIFY(!picture.isNull());
        if (!m_path.isEmpty()) QVERIFY(picture.save(QDir(m_path).filePath(name)));
    }

private:
    QString m_path;
};

// Clicks the button of `window` named `name`.
inline void clickButton(QWidget *window, const QString &name)
{
    auto *button = window->findChild<QAbstractButton *>(name);
    QVERIFY2(button, qPrintable(name));
    button->click();
}

// Shows `window` at `width` x `height` with `first` as its first page; false when it never shows.
[[nodiscard]] inline bool showNavigator(Navigator &window, QWidget *first, int width, int height)
{
    window.setFirstPage(first);
    window.resize(width, height);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Clicks the shell's rail button of `section` in `window`; false when there is none.
[[nodiscard]] inline bool clickRail(QWidget *window, const QString &section)
{
    auto *rail = window->findChild<QAbstractButton *>(QStringLiteral("railButton_") + section);
    if (!rail) return false;
    QTest::mouseClick(rail, Qt::LeftButton);
    return true;
}

// The routes every program needs (sign-in with the sample accounts, system, write queue); the
// programs add their areas' modules on `backend` and `auth`.
struct ScreenshotBackend {
    ScreenshotBackend() { auth.addSampleAccounts(); }

    TestBackend backend;
    TestBackendAuth auth{backend};
    TestBackendSystem system{backend, auth};
    TestBackendQueue queue{backend, auth};
};

// A client with its own support folder and in-memory secrets. The backend's routes and sample
// data are added before useBackend(); open() makes the session and the client, signIn() logs in.
class ScreenshotClient {
public:
    explicit ScreenshotClient(bool automaticPreload = false)
    {
        options.secureStorage = std::make_shared<InMemorySecureStorage>();
        const QString dir = support.path();
        options.applicationSupportDirectory = [dir] { return dir; };
        options.tickIntervalMs = 3'600'000;
        options.automaticPreload = automaticPreload;
        // Generous, as in the API tests: the backend answers in this process, so a loaded machine
        // that starves the event loop would otherwise time requests out and show their pages
        // from the offline cache, or an error where nothing was cached.
        options.connectTimeoutMs = 30'000;
        options.openTimeoutMs = 30'000;
        options.headTimeoutMs = 30'000;
        options.bodyTimeoutMs = 30'000;
        options.transferTimeoutMs = 60'000;
    }
    ScreenshotClient(const ScreenshotClient &) = delete;
    ScreenshotClient &operator=(const ScreenshotClient &) = delete;
    ~ScreenshotClient()
    {
        dispose();
        if (m_ownsScope) LocaleScope::install(nullptr);
    }

    // Starts `backend` and talks to it, and to nothing else, whatever the environment names.
    [[nodiscard]] bool useBackend(TestBackend &backend)
    {
        if (!backend.start()) return false;
        options.backendOrigin = backend.origin();
        return true;
    }

    void open()
    {
        session = std::make_unique<SessionController>(options.secureStorage);
        api = std::make_unique<ApiClient>(session.get(), options);
        test::awaitTask(api->ready());
    }

    void signIn(const QString &employeeNo, const QString &password, const QString &language = screenshotLanguage())
    {
        if (!api) open();
        // A language asked for by the environment holds for every screen of the program.
        if (!locale && qEnvironmentVariableIsSet("TAVIK_SCREENSHOT_LANGUAGE")) {
            installLocale(language);
            m_ownsScope = true;
        }
        test::awaitTask(api->login(employeeNo, password, language));
    }

    // Opens the client with the interface in `language` (installed for every screen), then signs in.
    void signInWithLocale(const QString &employeeNo, const QString &password,
                          const QString &language = screenshotLanguage())
    {
        if (!api) open();
        installLocale(language);
        signIn(employeeNo, password, language);
    }

    void installLocale(const QString &language)
    {
        locale = std::make_unique<LocaleController>(options.secureStorage, language);
        test::awaitTask(locale->ready());
        LocaleScope::install(locale.get());
    }

    void dispose()
    {
        if (api && !m_disposed) api->dispose();
        m_disposed = true;
    }

    QTemporaryDir support;
    ApiClientOptions options;
    std::unique_ptr<SessionController> session;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<LocaleController> locale;

private:
    bool m_disposed = false;
    bool m_ownsScope = false; // the locale installed for TAVIK_SCREENSHOT_LANGUAGE
};

} // namespace tavik::testing
