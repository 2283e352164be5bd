#include "app/tavik_ops_app.h"

#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/auth/login_page.h"
#include "features/shell/app_shell.h"
#include "features/shell/desktop_app_shell.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_catalog.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/desktop_typography_scope.h"
#include "widgets/navigator.h"
#include "widgets/logo_tile.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

namespace tavik {

namespace {


// Shown while the stored session is read: the logo, a turning indicator and one line. Its
// content is made when it is first shown: a restore that ends before the window shows never
// needs it.
class StartupPage : public QWidget {
public:
    explicit StartupPage(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("startupPage"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(Theme::PageBackground));
        setPalette(pal);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        if (!layout()) build();
        QWidget::showEvent(event);
    }

private:
    void build()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setSpacing(0);
        layout->addStretch(1);

        auto *frame = createLogoTile(QStringLiteral("startupLogoFrame"), 28, 10, 0.18, this);
        layout->addWidget(frame, 0, Qt::AlignHCenter);
        layout->addSpacing(26);

        auto *indicator = new CircularProgressIndicator(32, this);
        indicator->setObjectName(QStringLiteral("startupProgress"));
        indicator->setStrokeWidth(3.5);
        layout->addWidget(indicator, 0, Qt::AlignHCenter);
        layout->addSpacing(18);

        auto *line = new Text(QStringLiteral("正在读取本机工作数据…"), this);
        line->setObjectName(QStringLiteral("startupText"));
        line->setAlignment(Qt::AlignCenter);
        Theme::setTextSize(line, 14);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
        layout->addWidget(line);
        layout->addStretch(1);
        // Children added to a visible widget are shown by hand.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) child->show();
    }
};

} // namespace

QRect TavikOpsApp::openingGeometry(const QRect &available)
{
    const QSize room = (available.size() - kFrameAllowance).expandedTo(QSize(0, 0));
    const QSize size = kPreferredSize.boundedTo(room).expandedTo(kMinimumSize);
    // The frame around it: a border on each side, the title bar above.
    const int border = kFrameAllowance.width() / 2;
    const int titleBar = kFrameAllowance.height() - border;
    const QSize framed = size + kFrameAllowance;
    const int left = available.left() + std::max(0, (available.width() - framed.width()) / 2) + border;
    const int top = available.top() + std::max(0, (available.height() - framed.height()) / 2) + titleBar;
    return QRect(QPoint(left, top), size);
}

QString TavikOpsApp::defaultApplicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

TavikOpsApp::TavikOpsApp(TavikOpsAppOptions options, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tavikOpsApp"));
    setWindowTitle(kTitle);
    setWindowIcon(logoIcon());

    std::shared_ptr<SecureStorage> storage =
        options.secureStorage ? options.secureStorage : makeDefaultSecureStorage();
    // A keychain that fails or does not answer: the user hears that the sign-in lasts for this
    // run only (after the current step, which may be a rebuild).
    const QPointer<TavikOpsApp> app(this);
    const auto notice = [app] {
        if (app && !app->m_disposed) SnackBar::showMessage(app, kKeychainNotice, kKeychainNoticeMs);
    };
    storage->setFallbackObserver([app, notice] {
        if (app) QTimer::singleShot(0, app.data(), notice);
    });
    if (storage->fellBackToMemory()) QTimer::singleShot(0, this, notice);
    ApiClientOptions apiOptions = std::move(options.api);
    if (!apiOptions.secureStorage) apiOptions.secureStorage = storage;
    if (!apiOptions.applicationSupportDirectory)
        apiOptions.applicationSupportDirectory = &TavikOpsApp::defaultApplicationSupportDirectory;

    // In this order: the session starts its restore, the client its initialisation and timer,
    // the locale controller the restore of the display language and the overrides.
    m_session = std::make_unique<SessionController>(storage, apiOptions.clock);
    m_api = std::make_unique<ApiClient>(m_session.get(), std::move(apiOptions));
    m_ownsLocaleController = true;
    m_locale = options.systemLanguage ? std::make_unique<LocaleController>(storage, *options.systemLanguage)
                                      : std::make_unique<LocaleController>(storage);
    LocaleScope::install(m_locale.get());

    connect(m_session.get(), &SessionController::changed, this, [this] { scheduleLocaleSync(); });
    connect(m_locale.get(), &LocaleController::changed, this, [this] { scheduleLocaleSync(); });
    connect(m_session.get(), &SessionController::changed, this, [this] { rebuild(); });
    connect(m_locale.get(), &LocaleController::changed, this, [this] { rebuild(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_host = new QWidget;
    m_host->setObjectName(QStringLiteral("appHost"));
    m_hostLayout = new QVBoxLayout(m_host);
    m_hostLayout->setContentsMargins(0, 0, 0, 0);
    m_scope = new DesktopTypographyScope(m_host, this);
    outer->addWidget(m_scope);

    rebuild();
}

TavikOpsApp::~TavikOpsApp()
{
    dispose();
}

void TavikOpsApp::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    // The pages go first, so that none of them reacts to the controllers ending.
    delete m_scope;
    m_scope = nullptr;
    m_host = nullptr;
    m_api->dispose();
    disconnect(m_session.get(), nullptr, this, nullptr);
    disconnect(m_locale.get(), nullptr, this, nullptr);
    m_api.reset();
    m_session.reset();
    if (LocaleScope::find() == m_locale.get()) LocaleScope::install(nullptr);
    if (m_ownsLocaleController) m_locale.reset();
    if (m_qtTranslator) QCoreApplication::removeTranslator(m_qtTranslator.get());
}

void TavikOpsApp::rebuild()
{
    if (m_disposed) return;
    applyLocale();

    const bool signedIn = m_session->isSignedIn();
    const Screen wanted = m_session->isRestoring() ? Screen::Startup : signedIn ? Screen::Shell : Screen::Login;
    const bool keyChanged = signedIn != m_signedInKey;
    if (m_navigator && !keyChanged && wanted == m_screen) return;

    if (!m_navigator || keyChanged) {
        // The whole application object anew: the navigator, every page on it and their state.
        // The old one is deleted once control returns to the event loop, since the change may
        // be announced from inside one of its pages.
        if (QWidget *old = m_navigator) {
            m_hostLayout->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
        auto *navigator = new Navigator(m_host);
        navigator->setObjectName(QStringLiteral("appNavigator"));
        navigator->setFirstPage(makeFirstScreen(wanted, navigator->pageParent()));
        m_hostLayout->addWidget(navigator);
        m_navigator = navigator;
        m_signedInKey = signedIn;
    } else {
        m_navigator->setFirstPage(makeFirstScreen(wanted, m_navigator->pageParent()));
    }
    m_screen = wanted;
    if (m_showWithFirstPage && wanted != Screen::Startup) {
        m_showWithFirstPage = false;
        // The first page is made, styled and measured while the window is hidden; showing it
        // is then little more than its first paint.
        // A window never sized takes its size when shown.
        if (auto *shell = qobject_cast<AppShell *>(m_navigator->currentPage()); shell && testAttribute(Qt::WA_Resized))
            shell->prepareLayout(width());
        ensurePolished();
        if (layout()) layout()->activate();
        // On the next turn: the step that made the page (the restore, with everything waiting
        // for it) ends first, and the window's first frame is not held behind it.
        QTimer::singleShot(0, this, [this] {
            if (!m_disposed && !isVisible()) show();
        });
    }
    if (m_screenObserver) m_screenObserver(wanted);
}

void TavikOpsApp::showWithFirstPage(int startupPageDelayMs)
{
    if (m_screen != Screen::Startup) {
        show();
        return;
    }
    m_showWithFirstPage = true;
    QTimer::singleShot(startupPageDelayMs, this, [this] {
        if (!m_showWithFirstPage) return;
        m_showWithFirstPage = false;
        show();
    });
}

QWidget *TavikOpsApp::makeFirstScreen(Screen screen, QWidget *parent)
{
    switch (screen) {
    case Screen::Startup: return new StartupPage(parent);
    case Screen::Login: return new LoginPage(m_api.get(), m_locale.get(), parent);
    case Screen::Shell: return new AppShell(m_session.get(), m_api.get(), parent);
    case Screen::None: break;
    }
    return new QWidget;
}

void TavikOpsApp::applyLocale()
{
    const QLocale locale = m_locale->locale();
    if (QLocale() != locale) QLocale::setDefault(locale);

    // The toolkit's own texts, where its translations are installed.
    const QString code = m_locale->languageCode();
    if (code == m_qtTranslationCode) return;
    m_qtTranslationCode = code;
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator.get());
        m_qtTranslator.reset();
    }
    if (code == QStringLiteral("en")) return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        m_qtTranslator = std::move(translator);
    }
}

void TavikOpsApp::scheduleLocaleSync()
{
    if (m_disposed) return;
    if (!m_session->isSignedIn()) {
        m_lastLocaleSyncKey.reset();
        return;
    }
    const QString key = QString::number(m_session->userId()) + QLatin1Char(':') + m_locale->languageCode();
    if (m_lastLocaleSyncKey == key) return;
    m_lastLocaleSyncKey = key;
    // After the current notification, never inside it.
    QTimer::singleShot(0, this, [this, key] { startDetached(synchronizeLocale(key)); });
}

QCoro::Task<> TavikOpsApp::synchronizeLocale(QString key)
{
    const QPointer<TavikOpsApp> self(this);
    bool failed = false;
    try {
        Json body = Json::object();
        body["locale"] = toStd(m_locale->languageCode());
        co_await m_api->postOnlineJson(kPreferencePath, body);
        if (!self || m_disposed) co_return;
        const QString code = m_locale->languageCode();
        const Json reply = co_await m_api->getJson(LocaleController::overridesPath(code));
        if (!self || m_disposed) co_return;
        const TranslationOverrides overrides = LocaleController::parseApprovedOverrides(reply);
        co_await m_locale->replaceApprovedOverrides(code, overrides);
    } catch (...) {
        // Nothing is shown; the next notification tries again.
        failed = true;
    }
    if (!self || m_disposed) co_return;
    if (failed && m_lastLocaleSyncKey == key) m_lastLocaleSyncKey.reset();
    ++m_localeSyncsEnded;
}

} // namespace tavik
