#pragma once

#include "core/api/api_client.h"
#include "core/storage/secure_storage.h"
#include "widgets/navigator.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QTranslator;
class QVBoxLayout;

namespace tavik {

class DesktopTypographyScope;
class LocaleController;
class SessionController;

struct TavikOpsAppOptions {
    // Secure storage of the session, the device identifier and the language settings; the
    // operating system's keychain when unset.
    std::shared_ptr<SecureStorage> secureStorage;
    // The backend client's settings; its secure storage and application-support directory are
    // filled in when unset.
    ApiClientOptions api;
    // The language the display starts in before the stored one is read; the operating
    // system's when unset.
    std::optional<QString> systemLanguage;
};

// The application window. It owns the session, the backend client and the locale controller
// for the life of the process, and shows the start-up page while the stored session is read,
// the login page while nobody is signed in, and the shell otherwise. A change between signed
// out and signed in replaces everything below it, so no page survives a change of user. It
// keeps the backend's record of the display language and the approved overrides in step
// with the signed-in user and the chosen language.
class TavikOpsApp : public QWidget {
public:
    enum class Screen { None, Startup, Login, Shell };

    static inline const QString kTitle = QStringLiteral("Orvanta");
    // Said once when the secure storage keeps the secrets in memory only.
    static inline const QString kKeychainNotice =
        QStringLiteral("系统钥匙串无法使用：登录信息只保留到本次退出，下次启动需要重新登录");
    static constexpr int kKeychainNoticeMs = 10000;
    static inline const QString kPreferencePath = QStringLiteral("/api/v1/localization/preference");

    explicit TavikOpsApp(TavikOpsAppOptions options = {}, QWidget *parent = nullptr);
    ~TavikOpsApp() override;

    SessionController *session() const { return m_session.get(); }
    ApiClient *api() const { return m_api.get(); }
    LocaleController *localeController() const { return m_locale.get(); }

    // The navigator of the current application object and the first screen it shows.
    Navigator *navigator() const { return m_navigator; }
    Screen screen() const { return m_screen; }
    // The key of the last locale synchronisation started: user id, ":", language code.
    const std::optional<QString> &lastLocaleSyncKey() const { return m_lastLocaleSyncKey; }
    // Language preference exchanges that have ended, answered or not.
    int localeSyncsEnded() const { return m_localeSyncsEnded; }

    // Shows the window with its first real page (login or shell). The start-up page appears
    // only when restoring the stored session takes longer than startupPageDelayMs, instead of
    // flashing for a moment before the page that follows it.
    void showWithFirstPage(int startupPageDelayMs);

    // Called after each change of the first screen.
    void setScreenObserver(std::function<void(Screen)> observer) { m_screenObserver = std::move(observer); }


    // The application-support directory of the offline store.
    static QString defaultApplicationSupportDirectory();

    // The window's size when the screen has room for it, and its least size.
    static constexpr QSize kPreferredSize{1200, 780};
    static constexpr QSize kMinimumSize{360, 560};
    // Room kept for the frame and the title bar, which are not known before the window shows.
    static constexpr QSize kFrameAllowance{16, 40};
    // Where the window opens on a screen whose available area (without task bars) is
    // `available`: the preferred size cut to the area with its frame, centred in it.
    static QRect openingGeometry(const QRect &available);

private:
    void rebuild();
    // Made under the navigator's page parent, so that its widgets get their style and fonts once.
    QWidget *makeFirstScreen(Screen screen, QWidget *parent);
    void applyLocale();
    void scheduleLocaleSync();
    QCoro::Task<> synchronizeLocale(QString key);
    void dispose();

    std::unique_ptr<SessionController> m_session;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<LocaleController> m_locale;
    bool m_ownsLocaleController = false;
    std::optional<QString> m_lastLocaleSyncKey;
    int m_localeSyncsEnded = 0;

    DesktopTypographyScope *m_scope = nullptr;
    QWidget *m_host = nullptr;
    QVBoxLayout *m_hostLayout = nullptr;
    QPointer<Navigator> m_navigator;
    Screen m_screen = Screen::None;
    bool m_signedInKey = false;
    bool m_disposed = false;
    bool m_showWithFirstPage = false;
    QString m_qtTranslationCode;
    std::unique_ptr<QTranslator> m_qtTranslator;
    std::function<void(Screen)> m_screenObserver;
};

} // namespace tavik
