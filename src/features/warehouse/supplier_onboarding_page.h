#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/session/session_controller.h"
#include "features/warehouse/side_request_kit.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QPushButton;
class QScrollArea;
class QTabWidget;

namespace tavik {

// Supplier onboarding: an application form (contact, business and bank data) and the
// applications the backend lists, which a second person with the right approves or rejects.
class SupplierOnboardingPage : public QWidget {
    Q_OBJECT
public:
    static const QString ListPath; // "/api/v1/warehouse/supplier-applications"

    SupplierOnboardingPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    bool isLoading() const { return m_state.loading; }
    bool isSubmitting() const { return m_submitting; }
    const std::optional<QString> &error() const { return m_state.error; }
    const std::vector<Json> &applications() const { return m_state.items; }
    QTabWidget *tabs() const { return m_tabs; }

    void reload();

private:
    struct Field {
        QString label;
        const char *key;
        bool required;
        QWidget *edit; // QLineEdit, or QPlainTextEdit for the business scope
    };

    QWidget *form();
    QString textOf(const Field &field) const;
    bool runChecks();
    QCoro::Task<> submit();
    void rebuildList();
    QWidget *applicationCard(const Json &application);
    bool canApprove() const;
    QCoro::Task<> review(Json application, bool approved);
    QCoro::Task<> load();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    sidereq::ListState m_state;
    bool m_submitting = false;

    QTabWidget *m_tabs = nullptr;
    std::vector<Field> m_fields;
    QPushButton *m_submit = nullptr;
    QScrollArea *m_list = nullptr;
};

} // namespace tavik
