#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik {

class ApiClient;

// The modules with their operation permissions; a whole module is switched on or off here
// (never "SYSTEM").
class ModuleAdminPage : public AdminPageFrame {
    Q_OBJECT
public:
    ModuleAdminPage(ApiClient *api, bool canManage, QWidget *parent = nullptr);

    const std::optional<QList<Json>> &modules() const { return m_modules; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> toggle(Json module);
    QWidget *moduleCard(const Json &module);
    void rebuild();

    QPointer<ApiClient> m_api;
    bool m_canManage;
    std::optional<QList<Json>> m_modules;
    std::optional<QString> m_error;
};

} // namespace tavik
