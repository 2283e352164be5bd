#pragma once

#include "core/json/json.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace tavik {

class ApiClient;
class LanguageSelector;
class LocaleController;
class Text;

// Sign-in with employee number and password, the confirmation of a new device by an e-mail
// code, the display-language drop-down and the way to the registration page. A successful
// sign-in fills the session; the root application then replaces this page.
//
// Object names: "employeeNoField", "passwordField", "passwordVisibilityButton",
// "loginErrorBox", "loginErrorText", "loginButton", "registrationButton", "loginNote",
// "brandLogo", "brandWord", "brandTagline"; the drop-down is "languageSelectorCombo".
class LoginPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxContentWidth = 430;
    static constexpr int MinPasswordLength = 8;
    static constexpr int SpinnerFrameMs = 33;
    static inline const QString kEmailVerificationRequired = QStringLiteral("EMAIL_VERIFICATION_REQUIRED");

    LoginPage(ApiClient *api, LocaleController *locale, QWidget *parent = nullptr);
    ~LoginPage() override;

    // The field check: an employee number that is not blank and a password of at least eight
    // characters as typed (spaces count; the password is never trimmed).
    static bool fieldsPass(const QString &employeeNo, const QString &password);
    // The code that the verification dialog starts with: the reply's "debugCode" in its text
    // form in a development build, else empty.
    static QString prefilledEmailCode(const Json &deviceCodeReply);
    // The line of the verification dialog that names where the code went.
    static QString destinationLine(const Json &deviceCodeReply);

    bool isSubmitting() const { return m_submitting; }
    std::optional<QString> errorText() const { return m_errorText; }
    bool isPasswordHidden() const { return m_passwordHidden; }

public Q_SLOTS:
    // The sign-in button and Enter in the password field.
    void submit();

private:
    QCoro::Task<> login();
    // Asks for an e-mail code, shows the code dialog and signs in with the code.
    QCoro::Task<> verifyNewDevice();
    void openRegistration();
    void togglePasswordHidden();
    void setSubmitting(bool submitting);
    void setErrorText(std::optional<QString> text);
    void updateSpinner();
    QString languageCode() const;

    QPointer<ApiClient> m_api;
    QPointer<LocaleController> m_locale;

    QLineEdit *m_employeeNo = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_eye = nullptr;
    QWidget *m_errorBox = nullptr;
    Text *m_errorLabel = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_registrationButton = nullptr;
    LanguageSelector *m_languageSelector = nullptr;
    QTimer *m_spinnerTimer = nullptr;

    bool m_passwordHidden = true;
    bool m_submitting = false;
    std::optional<QString> m_errorText;
};

} // namespace tavik
