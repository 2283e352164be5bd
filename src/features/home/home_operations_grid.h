#pragma once

#include <QPointer>
#include <QWidget>

namespace tavik {

class ApiClient;
class SessionController;
struct OperationEntry;

// The home page's entries into the field-operations modules, in rows of three, each shown to
// users who hold its key (all of them to a super administrator). Reads nothing.
class HomeOperationsGrid : public QWidget {
    Q_OBJECT
public:
    HomeOperationsGrid(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    static constexpr QRgb OddRowTint = 0xFFEAF3FE;  // pale blue
    static constexpr QRgb EvenRowTint = 0xFFFFF3E6; // pale orange

    // Rebuilds the entries from the session's current permissions.
    void rebuild();

private:
    QWidget *button(const QString &key, const QString &icon, const QString &title, const QString &subtitle);
    void open(const QString &key);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
};

} // namespace tavik
