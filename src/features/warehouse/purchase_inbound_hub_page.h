#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tavik {

// The purchase-to-inbound hub: the arrived procurement orders (for procurement executors) and
// the purchase inbound orders already made. Reads nothing itself.
class PurchaseInboundHubPage : public QWidget {
    Q_OBJECT
public:
    PurchaseInboundHubPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

private:
    void rebuild();
    QWidget *entry(int icon, std::function<void()> action, const QString &text, const QString &title,
                   const QString &name);
    void push(QWidget *page);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QWidget *m_body = nullptr;
};

} // namespace tavik
