/*
 * Builds the sign-in form in code and runs the sign-in as a coroutine. A click or Enter goes
 * through submit() to login(), which checks the fields, locks the form and calls the backend. When
 * the backend asks for an e-mail code, verifyNewDevice() requests one, shows the dialog and signs
 * in again with the code. Failures of either step end in setErrorText(), and setSubmitting() is
 * the one switch for the locked state. After a suspension the page may be gone, so the coroutines
 * test a QPointer to it before they touch its members.
 */
#include "features/auth/login_page.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "features/auth/new_device_verification_dialog.h"
#include "core/api/failure_text.h"
#include "features/auth/registration_page.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_catalog.h"
#include "l10n/ui/input_decoration.h"
#include "widgets/language_selector.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/navigator.h"
#include "widgets/logo_tile.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QDateTime>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace tavik {

namespace {

constexpr int IconSize = 18;
// Both values are ARGB. The style sheets take them through QColor::name(), which writes only the
// colour part, so the background becomes #fdecec.
constexpr QRgb ErrorBackground = 0xFFFDECEC;
constexpr QRgb ErrorInk = 0xFFB3261E;

// Runs `draw` on a transparent pixmap of twice the size, so that icons stay sharp on dense
// screens. The callback gets the logical size and needs no knowledge of the ratio.
QPixmap paintedIcon(int size, const std::function<void(QPainter &, double)> &draw)
{
    // For a size of 18 the buffer is 36 by 36 pixels. The ratio is set before the painter opens,
    // so the drawing code still works in coordinates from 0 to 18.
    const qreal ratio = 2.0;
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels, so it is cleared first; this has to happen before a
    // painter is active on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, size);
    return pixmap;
}

// An arrow entering a door frame.
QIcon signInIcon(const QColor &colour)
{
    return QIcon(paintedIcon(IconSize, [&](QPainter &p, double s) {
        // Pen and points are fractions of the icon size, so the picture scales as a whole. At 18
        // the pen is 1.8 wide.
        QPen pen(colour, s / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath frame;
        frame.moveTo(s * 0.55, s * 0.15);
        frame.lineTo(s * 0.85, s * 0.15);
        frame.lineTo(s * 0.85, s * 0.85);
        frame.lineTo(s * 0.55, s * 0.85);
        p.drawPath(frame);
        p.drawLine(QPointF(s * 0.12, s * 0.5), QPointF(s * 0.62, s * 0.5));
        QPainterPath head;
        head.moveTo(s * 0.45, s * 0.32);
        head.lineTo(s * 0.63, s * 0.5);
        head.lineTo(s * 0.45, s * 0.68);
        p.drawPath(head);
    }));
}

// An open eye, or a crossed one while the password is hidden.
QIcon eyeIcon(bool crossed)
{
    const QColor colour(Theme::Muted);
    return QIcon(paintedIcon(20, [&](QPainter &p, double s) {
        p.setPen(QPen(colour, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath lid;
        // Two curves between the same corners form the lid. A quadratic curve goes only half way
        // to its control point, so the lid reaches from 0.3 to 0.7 of the height, not from 0.1 to
        // 0.9.
        lid.moveTo(s * 0.08, s * 0.5);
        lid.quadTo(s * 0.5, s * 0.1, s * 0.92, s * 0.5);
        lid.quadTo(s * 0.5, s * 0.9, s * 0.08, s * 0.5);
        p.drawPath(lid);
        p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.13, s * 0.13);
        if (crossed) p.drawLine(QPointF(s * 0.15, s * 0.85), QPointF(s * 0.85, s * 0.15));
    }));
}

// The logo in its rounded white frame, the brand word and the tagline.
class BrandHeader : public QWidget {
public:
    explicit BrandHeader(QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        auto *frame = createLogoTile(QStringLiteral("brandLogoFrame"), 24, 8, 0.16, this);
        layout->addWidget(frame, 0, Qt::AlignHCenter);
        layout->addSpacing(18);

        auto *word = new RawText(QStringLiteral("Orvanta"), this);
        word->setObjectName(QStringLiteral("brandWord"));
        word->setAlignment(Qt::AlignCenter);
        Theme::setTextSize(word, Theme::textStyle(TextStyle::DisplayLarge).size, 900);
        word->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Ink).name()));
        layout->addWidget(word);
        layout->addSpacing(6);

        auto *tagline = new Text(QStringLiteral("矿山与选厂运营协同平台"), this);
        tagline->setObjectName(QStringLiteral("brandTagline"));
        tagline->setAlignment(Qt::AlignCenter);
        tagline->setWordWrap(true);
        Theme::setTextSize(tagline, 14);
        tagline->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
        layout->addWidget(tagline);
    }
};

// The label is returned without text. The caller binds it as the Label part of a field's
// InputDecoration, next to the text meant for it.
QLabel *fieldLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    Theme::setTextSize(label, 13, 600);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Ink).name()));
    return label;
}

} // namespace

// Creates the widgets from top to bottom, then the timer and the connections. The first
// setSubmitting() call stays near the end because it uses the fields, both buttons and the timer.
LoginPage::LoginPage(ApiClient *api, LocaleController *locale, QWidget *parent)
    : QWidget(parent), m_api(api), m_locale(locale)
{
    setObjectName(QStringLiteral("loginPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Automatic background filling paints the palette's Window colour, so the two settings work
    // only together.
    pal.setColor(QPalette::Window, QColor(Theme::PageBackground));
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the page colour set above show through the scroll area and the canvas in it.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto *canvas = new QWidget;
    auto *centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24, 20, 24, 28);
    auto *column = new QWidget(canvas);
    column->setObjectName(QStringLiteral("loginColumn"));
    column->setMaximumWidth(MaxContentWidth);
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The factors 1, 100 and 1 give the column nearly all the width until it reaches its maximum;
    // the stretches then share the rest. With 952 inside the margins, the column takes 430 and
    // each side 261.
    centring->addStretch(1);
    centring->addWidget(column, 100);
    centring->addStretch(1);
    scroll->setWidget(canvas);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_languageSelector = new LanguageSelector(locale, true, column);
    m_languageSelector->setObjectName(QStringLiteral("loginLanguageSelector"));
    layout->addWidget(m_languageSelector, 0, Qt::AlignRight);
    layout->addSpacing(20);

    layout->addWidget(new BrandHeader(column));
    layout->addSpacing(34);

    // Employee number.
    auto *employeeLabel = fieldLabel(column);
    employeeLabel->setObjectName(QStringLiteral("employeeNoLabel"));
    layout->addWidget(employeeLabel);
    layout->addSpacing(6);
    m_employeeNo = new QLineEdit(column);
    m_employeeNo->setObjectName(QStringLiteral("employeeNoField"));
    // These are hints for on-screen keyboards and do not limit what can be typed.
    m_employeeNo->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    InputDecoration::of(m_employeeNo)->setLabelText(QStringLiteral("工号"))->bind(InputDecoration::Part::Label,
                                                                                  employeeLabel);
    layout->addWidget(m_employeeNo);
    layout->addSpacing(14);

    // Password, with the eye button laid over its right end (a sibling, so it works while the
    // field is disabled).
    auto *passwordLabel = fieldLabel(column);
    passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    layout->addWidget(passwordLabel);
    layout->addSpacing(6);
    auto *passwordCell = new QWidget(column);
    auto *passwordGrid = new QGridLayout(passwordCell);
    passwordGrid->setContentsMargins(0, 0, 0, 0);
    m_password = new QLineEdit(passwordCell);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    // Keeps typed text out from under the eye button, whose 20 wide icon and padding of 4 on each
    // side take 28 of these 34.
    m_password->setTextMargins(0, 0, 34, 0);
    InputDecoration::of(m_password)->setLabelText(QStringLiteral("密码"))->bind(InputDecoration::Part::Label,
                                                                                passwordLabel);
    passwordGrid->addWidget(m_password, 0, 0);
    m_eye = new QToolButton(passwordCell);
    m_eye->setObjectName(QStringLiteral("passwordVisibilityButton"));
    m_eye->setAutoRaise(true);
    m_eye->setCursor(Qt::PointingHandCursor);
    // Tab reaches it after the password; Space shows or hides the password.
    m_eye->setFocusPolicy(Qt::TabFocus);
    m_eye->setIconSize(QSize(20, 20));
    m_eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"));
    // Field and button share one grid cell. The button is created after the field and so lies
    // above it; in the other order the field would cover it and take its clicks.
    passwordGrid->addWidget(m_eye, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(passwordCell);
    layout->addSpacing(14);

    // Error box.
    m_errorBox = new QFrame(column);
    m_errorBox->setObjectName(QStringLiteral("loginErrorBox"));
    // The rule names the box by its id, so the label inside does not get a background and round
    // corners of its own.
    m_errorBox->setStyleSheet(QStringLiteral("#loginErrorBox { background: %1; border-radius: 12px; }")
                                  .arg(QColor(ErrorBackground).name()));
    auto *errorLayout = new QVBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(14, 10, 14, 10);
    m_errorLabel = new Text(m_errorBox);
    m_errorLabel->setObjectName(QStringLiteral("loginErrorText"));
    m_errorLabel->setWordWrap(true);
    Theme::setTextSize(m_errorLabel, 13);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(ErrorInk).name()));
    errorLayout->addWidget(m_errorLabel);
    m_errorBox->hide();
    layout->addWidget(m_errorBox);
    layout->addSpacing(14);

    m_loginButton = new QPushButton(column);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    Theme::setButtonVariant(m_loginButton, ButtonVariant::Filled);
    m_loginButton->setCursor(Qt::PointingHandCursor);
    // Matches the size that the icons are painted for, so the button does not scale them.
    m_loginButton->setIconSize(QSize(IconSize, IconSize));
    m_loginButton->setMinimumHeight(50);
    layout->addWidget(m_loginButton);
    layout->addSpacing(10);

    m_registrationButton = new QPushButton(column);
    m_registrationButton->setObjectName(QStringLiteral("registrationButton"));
    m_registrationButton->setCursor(Qt::PointingHandCursor);
    TranslatedProperty::bind(m_registrationButton, "text", QStringLiteral("申请注册账号"));
    layout->addWidget(m_registrationButton);
    layout->addSpacing(18);

    auto *note = new Text(QStringLiteral("首次登录需要联网。登录成功后，设备、维修、仓库和采购的已缓存功能可在断网时继续使用。"),
                          column);
    note->setObjectName(QStringLiteral("loginNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    Theme::setTextSize(note, 12.5);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
    layout->addWidget(note);
    layout->addStretch(1);

    // The timer only runs while a sign-in is under way; setSubmitting() starts and stops it. At 33
    // ms it gives about 30 frames a second.
    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(SpinnerFrameMs);
    connect(m_spinnerTimer, &QTimer::timeout, this, &LoginPage::updateSpinner);

    // Enter moves on to the password instead of submitting. With the Tab reason a line edit also
    // selects its text, so typing replaces an earlier password.
    connect(m_employeeNo, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(Qt::TabFocusReason); });
    connect(m_password, &QLineEdit::returnPressed, this, &LoginPage::submit);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginPage::submit);
    connect(m_registrationButton, &QPushButton::clicked, this, &LoginPage::openRegistration);
    connect(m_eye, &QToolButton::clicked, this, &LoginPage::togglePasswordHidden);

    // Sets by hand the look that belongs to the initial m_passwordHidden, which is true. From then
    // on togglePasswordHidden() keeps icon, name and echo mode in step.
    m_eye->setIcon(eyeIcon(true));
    TranslatedProperty::bind(m_eye, "accessibleName", QStringLiteral("显示密码"));
    // Gives the sign-in button its first text and icon, which are set nowhere else in the
    // constructor.
    setSubmitting(false);
    // Sent here because the backend forgot the session: say so.
    if (m_api) {
        // An empty reason must not reach setErrorText(), which would show an empty box for it.
        if (const QString reason = m_api->takeSignOutReason(); !reason.isEmpty()) setErrorText(reason);
    }
}

LoginPage::~LoginPage() = default;

bool LoginPage::fieldsPass(const QString &employeeNo, const QString &password)
{
    // Seven characters fail and eight spaces pass. The trimmed copy serves this test only; login()
    // sends the employee number as typed.
    return !employeeNo.trimmed().isEmpty() && password.size() >= MinPasswordLength;
}

// A reply that is no object, has no such member or holds null gives an empty string, and the
// dialog then opens with an empty field.
QString LoginPage::prefilledEmailCode(const Json &deviceCodeReply)
{
#ifdef TAVIK_DEVELOPMENT_BUILD
    // The backend returns the code for debugging; only development builds show it.
    if (deviceCodeReply.is_object()) {
        const auto it = deviceCodeReply.find("debugCode");
        if (it != deviceCodeReply.end() && !it->is_null()) return jsonTextForm(*it);
    }
#else
    Q_UNUSED(deviceCodeReply);
#endif
    return {};
}

// Starts from the fallback and replaces it only when the reply names a destination. The backend's
// text goes in as data and the fallback as interface text, so the two are kept apart in the
// template.
QString LoginPage::destinationLine(const Json &deviceCodeReply)
{
    // Without an address from the backend, the interface's words for it.
    TemplateText::Arg destination = TemplateText::ui(QStringLiteral("账号邮箱"));
    if (deviceCodeReply.is_object()) {
        const auto it = deviceCodeReply.find("destination");
        if (it != deviceCodeReply.end() && !it->is_null()) destination = TemplateText::data(jsonTextForm(*it));
    }
    return TemplateText::fill(QStringLiteral("验证码已发送至 %1。"), QList<TemplateText::Arg>{destination});
}

QString LoginPage::languageCode() const
{
    // Without a locale controller, or once it has been destroyed, the backend is addressed in
    // Chinese.
    const QLocale locale = m_locale ? m_locale->locale() : QLocale(QLocale::Chinese, QLocale::China);
    return TranslationCatalog::normalizeLanguageCode(locale.bcp47Name());
}

void LoginPage::submit()
{
    // A public slot can be called while the buttons are disabled, so the flag is tested here too.
    // login() runs at once up to its first suspension, so the flag is already set when a second
    // call arrives.
    if (m_submitting) return;
    startDetached(login());
}

QCoro::Task<> LoginPage::login()
{
    const QString employeeNo = m_employeeNo->text();
    const QString password = m_password->text();
    // This return and the next come before the form is locked, so neither has anything to unlock.
    if (!fieldsPass(employeeNo, password)) {
        setErrorText(QStringLiteral("请输入工号和至少 8 位密码"));
        co_return;
    }
    if (!m_api) co_return;
    setSubmitting(true);
    setErrorText(std::nullopt);

    // Taken before the first suspension. It turns null when the page is destroyed, whereas `this`
    // would be left dangling.
    const QPointer<LoginPage> self(this);
    const QPointer<ApiClient> api = m_api;
    // The handlers only record the outcome, because C++ does not allow co_await inside a catch
    // block. The verification therefore starts after the try statement.
    bool verify = false;
    std::optional<QString> error;
    try {
        co_await api->login(employeeNo, password, languageCode());
    } catch (const ApiException &e) {
        if (e.code() == kEmailVerificationRequired)
            verify = true;
        else
            error = e.message();
    } catch (...) {
        error = failureText(std::current_exception());
    }
    // Applies to success as well: a filled session makes the root application replace this page,
    // possibly before this line runs.
    if (!self) co_return;
    if (verify) {
        // The form stays locked while the code is requested and the dialog is open.
        // verifyNewDevice() reports its own failures, so no error is handed back.
        co_await verifyNewDevice();
        if (!self) co_return;
    } else if (error) {
        setErrorText(error);
    }
    // Success, failure and a cancelled dialog all come through here, so a page that still exists
    // does not stay locked.
    setSubmitting(false);
}

QCoro::Task<> LoginPage::verifyNewDevice()
{
    const QPointer<LoginPage> self(this);
    const QPointer<ApiClient> api = m_api;
    // The fields still hold what login() sent, since they have been disabled from then on.
    const QString employeeNo = m_employeeNo->text();
    const QString password = m_password->text();
    // Read once, so that both requests carry the same language. The language selector stays usable
    // during a sign-in and could change it in between.
    const QString code = languageCode();
    std::optional<QString> error;
    try {
        const Json reply = co_await api->requestLoginDeviceCode(employeeNo, password, code);
        if (!self) co_return;
        const std::optional<QString> emailCode =
            co_await NewDeviceVerificationDialog::ask(this, destinationLine(reply), prefilledEmailCode(reply));
        // The dialog can stay open for long, so both pointers are tested again before the client
        // is used.
        if (!self || !api) co_return;
        // Cancelling and confirming an empty field both end without an error message.
        if (!emailCode || emailCode->isEmpty()) co_return;
        co_await api->login(employeeNo, password, code, *emailCode);
    } catch (...) {
        // One handler covers both requests. After a refused code the dialog does not return: the
        // message appears on the page, and the next attempt starts again in login().
        error = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (error) setErrorText(error);
}

void LoginPage::openRegistration()
{
    if (m_submitting) return;
    Navigator *navigator = Navigator::of(this);
    // Outside a Navigator there is nowhere to push the page, and the click has no effect.
    if (!navigator) return;
    startDetached(navigator->push(new RegistrationPage(m_api, m_locale)));
}

void LoginPage::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    m_password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(eyeIcon(m_passwordHidden));
    // The icon shows the present state, but the name tells what a press will do: while the
    // password is hidden it reads "显示密码".
    TranslatedProperty::bind(m_eye, "accessibleName", m_passwordHidden ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
}

// Locks or unlocks the fields and both buttons together with the flag, so what isSubmitting()
// reports matches what the user can operate.
void LoginPage::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_employeeNo->setEnabled(!submitting);
    m_password->setEnabled(!submitting);
    m_loginButton->setEnabled(!submitting);
    m_registrationButton->setEnabled(!submitting);
    TranslatedProperty::bind(m_loginButton, "text",
                             submitting ? QStringLiteral("正在登录") : QStringLiteral("登录"));
    if (submitting) {
        m_spinnerTimer->start();
        // Draws the first frame at once; the timer alone would leave the old icon for another 33
        // ms.
        updateSpinner();
    } else {
        // The timer stops before the icon is set, as a later tick would paint the spinner over it.
        m_spinnerTimer->stop();
        m_loginButton->setIcon(signInIcon(Qt::white));
    }
}

void LoginPage::updateSpinner()
{
    // The angle comes from the clock and not from a counter, so late ticks skip frames but do not
    // slow the turn. A quarter of TurnMs gives 0.25. The cast comes before the division, since
    // whole numbers would always give 0.
    const double phase =
        double(QDateTime::currentMSecsSinceEpoch() % CircularProgressIndicator::TurnMs) / CircularProgressIndicator::TurnMs;
    m_loginButton->setIcon(QIcon(paintedIcon(IconSize, [phase](QPainter &p, double s) {
        // Leaves a margin of 1 on each side, so the ring gets a 16 by 16 rectangle in the 18 wide
        // icon.
        CircularProgressIndicator::paintFrame(p, QRectF(1, 1, s - 2, s - 2), phase, Qt::white, Qt::transparent, 2.0);
    })));
}

// No value hides the box, and the label keeps its old text unseen. An empty string counts as a
// value and would show the box.
void LoginPage::setErrorText(std::optional<QString> text)
{
    m_errorText = std::move(text);
    if (m_errorText) m_errorLabel->setText(*m_errorText);
    m_errorBox->setVisible(m_errorText.has_value());
}

} // namespace tavik
