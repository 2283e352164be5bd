#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QPushButton;

namespace tavik {
class ApiClient;
}

namespace tavik::detail {

// One role's permissions grouped by module: ticks, a data scope per permission and, for a
// custom scope, the organisation nodes it covers; saved as one list.
class RolePermissionEditorPage : public AdminPageFrame {
    Q_OBJECT
public:
    // Permission code and scope code, in the order they are sent.
    using Selection = QList<std::pair<QString, QString>>;

    // `lock` says why a holder of the edit right may still not change this role.
    RolePermissionEditorPage(ApiClient *api, Json role, QList<Json> modules, QList<Json> organizations,
                             bool canEdit, std::optional<QString> lock = std::nullopt, QWidget *parent = nullptr);

    const std::optional<Selection> &selection() const { return m_selection; }
    QList<qint64> customNodes(const QString &permission) const { return m_customNodes.value(permission); }
    bool isSaving() const { return m_saving; }

private:
    QCoro::Task<> load();
    QCoro::Task<> save();
    void tick(const QString &code, bool ticked);
    void chooseScope(const QString &code, const QString &scope);
    void toggleNode(const QString &code, qint64 node, bool selected);
    std::optional<QString> scopeOf(const QString &code) const;
    QWidget *moduleCard(const Json &module);
    QWidget *permissionTile(const Json &permission);
    void rebuild();

    QPointer<ApiClient> m_api;
    Json m_role;
    QList<Json> m_modules;
    QList<Json> m_organizations;
    bool m_canEdit;
    std::optional<QString> m_lock;
    QPushButton *m_save;
    std::optional<Selection> m_selection;
    QHash<QString, QList<qint64>> m_customNodes;
    QSet<QString> m_expanded; // codes of the modules shown open
    std::optional<QString> m_error;
    bool m_saving = false;
};

} // namespace tavik::detail
