#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QPushButton;
#include <optional>

namespace tavik {

class ApiClient;

// The organisation tree: company, sites, departments, teams and business locations, indented
// by depth. Holders of "system.organization.manage" add, rename and switch nodes; a super
// administrator may delete an empty node after typing its full name.
class OrganizationAdminPage : public AdminPageFrame {
    Q_OBJECT
public:
    static constexpr int MaxDepth = 4;
    static constexpr int IndentStep = 13;
    static constexpr int SiteNameLimit = 120;
    static constexpr int NameLimit = 160;

    OrganizationAdminPage(ApiClient *api, bool canManage, bool superAdmin, QWidget *parent = nullptr);

    // Label of a unit type ("未知" when absent, the code itself when unknown).
    static QString typeLabel(const QString &type);
    // The types the create dialog offers, in order, and their wording there.
    static QStringList createTypes();
    static QString createLabel(const QString &type);
    // The business-location types.
    static bool isLocationType(const QString &type);
    // Depth of a node by its path code, clamped to 0..MaxDepth.
    static int depth(const Json &node);
    // The nodes that may be the parent of a new node of the type, in the given order.
    static QList<Json> parentsForType(const QList<Json> &nodes, const QString &type);

    const std::optional<QList<Json>> &nodes() const { return m_nodes; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> run(QString path, Json body, QString success, bool renewSnapshot);
    QCoro::Task<> create();
    QCoro::Task<> rename(Json node);
    QCoro::Task<> remove(Json node);
    QWidget *row(const Json &node);
    void rebuild();

    QPointer<ApiClient> m_api;
    bool m_canManage;
    bool m_superAdmin;
    QPushButton *m_add;
    std::optional<QList<Json>> m_nodes;
    std::optional<QString> m_error;
};

} // namespace tavik
