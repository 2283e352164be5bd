#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik {

class ApiClient;
class SessionController;

// The entry into the administration of access rights and the organisation tree: six counters
// and the administration entries the user holds a right for. Reloads when an opened page closes.
class AuthorizationAdminPage : public AdminPageFrame {
    Q_OBJECT
public:
    // One administration entry: its key (object names "hubEntry_<key>"), texts and rights.
    struct Entry {
        QString key;
        QString title;
        QString subtitle;
        QString permission;
        QString alternative; // empty: none
    };
    static const QList<Entry> &entries();

    AuthorizationAdminPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    // The keys of the entries shown to the signed-in user, in order.
    QStringList visibleEntryKeys() const;
    const std::optional<Json> &overview() const { return m_overview; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> open(QString key);
    bool canAny(const QString &permission, const QString &alternative) const;
    QWidget *makePage(const QString &key) const;
    void rebuild();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<Json> m_overview;
    std::optional<QString> m_error;
};

} // namespace tavik
