#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;

namespace tavik {

class ApiClient;

// The backend's log of sensitive operations, newest 200, optionally for one module.
class AuthorizationAuditPage : public AdminPageFrame {
    Q_OBJECT
public:
    static constexpr int Limit = 200;

    explicit AuthorizationAuditPage(ApiClient *api, QWidget *parent = nullptr);

    // The request path for a module filter (none: all modules).
    static QString path(const std::optional<QString> &module);
    static QStringList moduleCodes();
    static QString moduleLabel(const Json &entry);
    static QString actionLabel(const Json &entry);

    const std::optional<QList<Json>> &entries() const { return m_entries; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    void chooseModule(const std::optional<QString> &module);
    QWidget *entryCard(const Json &entry);
    void rebuild();

    QPointer<ApiClient> m_api;
    QComboBox *m_filter;
    std::optional<QList<Json>> m_entries;
    std::optional<QString> m_error;
    std::optional<QString> m_module;
    quint64 m_generation = 0; // answers of an older load are dropped
};

} // namespace tavik
