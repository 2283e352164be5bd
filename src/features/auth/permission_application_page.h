#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QPlainTextEdit;

namespace tavik {

class ApiClient;

// Asks for permissions beyond the user's roles, with a data scope and a reason, and lists the
// user's own applications. Online only.
class PermissionApplicationPage : public AdminPageFrame {
    Q_OBJECT
public:
    explicit PermissionApplicationPage(ApiClient *api, QWidget *parent = nullptr);

    // The label of an action code (else the code).
    static QString actionLabel(const QString &code);
    // The label of an application status (else the status).
    static QString statusLabel(const QString &status);

    const std::optional<Json> &options() const { return m_options; }
    const std::optional<QList<Json>> &applications() const { return m_mine; }
    // The ticked codes in tick order.
    const QStringList &selection() const { return m_selected; }
    QString moduleFilter() const { return m_filter; }
    QString requestedScope() const { return m_scope; }
    const std::optional<QString> &errorText() const { return m_error; }
    // The module codes of the permissions not yet granted, each once, in first order.
    QStringList modules() const;

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> submit();
    QString scopeLabel(const QString &code) const;
    QWidget *permissionTile(const Json &permission);
    QWidget *applicationCard(const Json &application) const;
    QWidget *formCard();
    void rebuild();

    QPointer<ApiClient> m_api;
    std::optional<Json> m_options;
    std::optional<QList<Json>> m_mine;
    QStringList m_selected;
    QString m_filter = QStringLiteral("ALL");
    QString m_scope = QStringLiteral("SELF");
    bool m_submitting = false;
    std::optional<QString> m_error;
    QPlainTextEdit *m_reason;
};

} // namespace tavik
