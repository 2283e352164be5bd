#pragma once

#include "core/json/json.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tavik {

class ApiClient;
class LocaleController;

// The account application of a person without an account: contact details proven by an e-mail
// code, company, site, job level, workforce origin and one role, and a reason. All three calls
// are unsigned. Object names: "registrationName", "registrationEmployeeNo", "registrationEmail",
// "registrationPhone", "registrationCode", "registrationPassword", "registrationReason",
// "registrationCompany", "registrationSite", "registrationLevel", "registrationOrigin",
// "registrationRole", "registrationSendCode", "registrationSubmit", "registrationError",
// "registrationDebugCode", "registrationRetry".
class RegistrationPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kExecutiveLevel = QStringLiteral("EXECUTIVE");

    RegistrationPage(ApiClient *client, LocaleController *locale, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }
    bool isSendingCode() const { return m_sendingCode; }
    std::optional<QString> errorText() const { return m_errorText; }

    // The leadership roles that are not offered to local staff.
    static bool isLeadershipRole(const QString &code);

private:
    struct Option {
        QString name;
        QString value; // id or code in its text form
        QString group; // "companyId" of a site, "jobLevelCode" of a role
    };

    QCoro::Task<> loadOptions();
    QCoro::Task<> sendCode();
    QCoro::Task<> submit();

    QWidget *buildForm();
    QWidget *buildErrorView();
    // Reads one option list; items without a usable value are left out.
    QList<Option> list(const char *key, const char *valueKey, const char *groupKey = nullptr) const;
    void showState();
    void revealError();
    void refreshChoices();
    // Backend options are business data, shown as given; `interfaceTexts` marks fixed choices.
    void fillCombo(QComboBox *combo, const QList<Option> &items, const std::optional<QString> &selected,
                   bool interfaceTexts = false);
    void setErrorText(std::optional<QString> text);
    QString languageCode() const;

    void chooseCompany(int index);
    void chooseSite(int index);
    void chooseLevel(int index);
    void chooseOrigin(int index);
    void chooseRole(int index);

    QPointer<ApiClient> m_client;
    QPointer<LocaleController> m_locale;

    // Inputs.
    QLineEdit *m_name;
    QLineEdit *m_employeeNo;
    QLineEdit *m_email;
    QLineEdit *m_phone;
    QLineEdit *m_code;
    QLineEdit *m_password;
    QPlainTextEdit *m_reason;

    // State.
    std::optional<Json> m_options;
    std::optional<qint64> m_company;
    std::optional<qint64> m_site;
    std::optional<QString> m_jobLevel;
    std::optional<QString> m_role;
    std::optional<QString> m_workforceOrigin;
    bool m_loading = true;
    bool m_submitting = false;
    bool m_sendingCode = false;
    std::optional<QString> m_debugCode;
    std::optional<QString> m_errorText;

    // Views.
    QStackedWidget *m_stack;
    QWidget *m_progress;
    QWidget *m_errorView;
    QLabel *m_errorViewText;
    QWidget *m_form;
    QComboBox *m_companyCombo;
    QComboBox *m_siteCombo;
    QComboBox *m_levelCombo;
    QComboBox *m_originCombo;
    QComboBox *m_roleCombo;
    QWidget *m_originBox;
    QLabel *m_debugLine;
    QLabel *m_formError;
    QString m_shownError; // the error text shown under the form, to scroll to a new one
    QPushButton *m_sendCodeButton;
    QPushButton *m_submitButton;
};

} // namespace tavik
