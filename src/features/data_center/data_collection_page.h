#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tavik {

class ApiClient;
class SessionController;

// Production data collection of one domain ("PLANT" or "MINE"). For now its frame only.
class DataCollectionPage : public QWidget {
    Q_OBJECT
public:
    DataCollectionPage(ApiClient *api, SessionController *session, QString domain, QWidget *parent = nullptr);

    const QString &domain() const { return m_domain; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QString m_domain;
};

} // namespace tavik
