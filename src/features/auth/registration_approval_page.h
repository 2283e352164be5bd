#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik {

class ApiClient;

// The pending self-registrations: each is approved with all the roles it asked for (and the
// ticked modules of the former way of applying) or returned with a reason. Online only.
class RegistrationApprovalPage : public AdminPageFrame {
    Q_OBJECT
public:
    explicit RegistrationApprovalPage(ApiClient *api, QWidget *parent = nullptr);

    static QString jobLevelLabel(const QString &code);
    static QString roleLabel(const QString &code);
    static QString moduleLabel(const QString &code);

    const std::optional<QList<Json>> &applications() const { return m_items; }
    const std::optional<QString> &loadError() const { return m_error; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> decide(Json application, bool approve);
    QWidget *applicationCard(const Json &application);
    void rebuild();

    QPointer<ApiClient> m_api;
    std::optional<QList<Json>> m_items;
    std::optional<QString> m_error;
};

} // namespace tavik
