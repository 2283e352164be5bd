#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tavik {

class ApiClient;
class SessionController;
class Text;

// The signed-in frame until the module shells are in place: who is signed in, and the way out.
//
// Object names: "shellUserName", "shellEmployeeNo", "shellRole", "signOutButton".
class PlaceholderShell : public QWidget {
    Q_OBJECT
public:
    PlaceholderShell(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    bool isSigningOut() const { return m_signingOut; }

public Q_SLOTS:
    void signOut();

private:
    void refresh();

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    QLabel *m_name = nullptr;
    QLabel *m_employeeNo = nullptr;
    Text *m_role = nullptr;
    QPushButton *m_signOut = nullptr;
    bool m_signingOut = false;
};

} // namespace tavik
