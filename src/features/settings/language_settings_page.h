#pragma once

#include "core/json/json.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tavik {

class ApiClient;
class LocaleController;
class SessionController;

// Language and translation: the display language, corrections proposed by any user (queued
// while offline), the interface texts this device showed untranslated, the review of proposed
// corrections for approvers (online only) and the user's own proposals. Object names:
// "correctionLocale", "correctionSource", "correctionProposed", "correctionReason",
// "correctionSubmit", "languageError", "untranslatedHeader", "untranslatedRow",
// "untranslatedTake", "reviewHeader", "reviewEmpty", "mineEmpty", "correctionCard",
// "correctionApprove", "correctionReturn", "decisionDialog", "decisionComment",
// "decisionConfirm", "decisionCancel".
class LanguageSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int UntranslatedShown = 40;
    static inline const QString kApprovePermission = QStringLiteral("translation.correction.approve");

    LanguageSettingsPage(ApiClient *client, SessionController *session, LocaleController *locale,
                         QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }
    std::optional<QString> errorText() const { return m_errorText; }
    QString correctionLocale() const { return m_correctionLocale; }

    static QString languageName(const QString &locale);
    static QString statusText(const QString &status);

Q_SIGNALS:
    // A load has ended.
    void loaded();

private:
    QCoro::Task<> load();
    QCoro::Task<> submit();
    QCoro::Task<> decide(Json correction, bool approve);
    QCoro::Task<> reloadOverrides();
    void takeUntranslated(const QString &source);
    void setCorrectionLocale(const QString &code);
    bool canReview() const;
    QString displayLanguage() const;
    void render();
    void renderError();
    QWidget *correctionCard(const Json &correction, bool review);

    QPointer<ApiClient> m_client;
    QPointer<SessionController> m_session;
    QPointer<LocaleController> m_locale;

    QPlainTextEdit *m_source;
    QPlainTextEdit *m_proposed;
    QPlainTextEdit *m_reason;
    QList<Json> m_mine;
    QList<Json> m_actionable;
    bool m_loading = true;
    bool m_submitting = false;
    std::optional<QString> m_errorText;
    QString m_correctionLocale;

    QComboBox *m_localeCombo;
    QPushButton *m_submit;
    QLabel *m_error;
    QVBoxLayout *m_dynamic;
};

} // namespace tavik
