#pragma once

#include <QPointer>
#include <QWidget>

namespace tavik {

class ApiClient;
class LocaleController;

// Stands where the self-registration page goes, opened from the login page; its app bar
// leads back.
class RegistrationPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    RegistrationPlaceholderPage(ApiClient *api, LocaleController *locale, QWidget *parent = nullptr);

private:
    QPointer<ApiClient> m_api;
    QPointer<LocaleController> m_locale;
};

} // namespace tavik
