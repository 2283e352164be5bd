#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik {

class ApiClient;

// The permission applications the account is to decide, at the superior's or the final stage.
// An application of the signed-in user is listed without decision buttons. Online only.
class PermissionApplicationApprovalPage : public AdminPageFrame {
    Q_OBJECT
public:
    explicit PermissionApplicationApprovalPage(ApiClient *api, QWidget *parent = nullptr);

    const std::optional<QList<Json>> &applications() const { return m_items; }
    const std::optional<QString> &loadError() const { return m_error; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> decide(Json application, bool approve);
    bool isOwn(const Json &application) const;
    QWidget *applicationCard(const Json &application);
    void rebuild();

    QPointer<ApiClient> m_api;
    std::optional<QList<Json>> m_items;
    std::optional<QString> m_error;
};

} // namespace tavik
