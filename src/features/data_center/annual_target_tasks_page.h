#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tavik {

class ApiClient;
class SessionController;

// A site's annual production target plans, one year at a time. For now its frame only.
class AnnualTargetTasksPage : public QWidget {
    Q_OBJECT
public:
    AnnualTargetTasksPage(ApiClient *api, SessionController *session, std::optional<int> siteId = std::nullopt,
                          QWidget *parent = nullptr);

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<int> m_requestedSiteId;
};

} // namespace tavik
