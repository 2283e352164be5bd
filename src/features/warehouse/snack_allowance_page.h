#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/session/session_controller.h"
#include "features/warehouse/side_request_kit.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace tavik {

class Text;

// The monthly snack allowance: a request form (one shopping list within a personal amount) and
// the requests the backend lists, which a second person with the right approves or rejects.
class SnackAllowancePage : public QWidget {
    Q_OBJECT
public:
    static const QString ListPath; // "/api/v1/warehouse/snack-allowances"

    SnackAllowancePage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);
    ~SnackAllowancePage() override;

    bool isLoading() const { return m_state.loading; }
    bool isSubmitting() const { return m_submitting; }
    const std::optional<QString> &error() const { return m_state.error; }
    const std::vector<Json> &requests() const { return m_state.items; }
    int itemCount() const { return int(m_items.size()); }
    // Quantity times unit price over the lines; a text that is not a number counts as 0.
    double total() const;
    QTabWidget *tabs() const { return m_tabs; }

    void reload();

private:
    // One snack line of the form.
    struct SnackDraft {
        QWidget *card = nullptr;
        Text *heading = nullptr;
        QPushButton *remove = nullptr;
        QLineEdit *name = nullptr;
        QLineEdit *specification = nullptr;
        QLineEdit *quantity = nullptr;
        QLineEdit *unitPrice = nullptr;
    };

    QWidget *form();
    void addItem();
    void removeItem(QWidget *card);
    void refreshItems();
    void refreshSummary();
    bool runChecks();
    QCoro::Task<> submit();
    void rebuildList();
    QWidget *orderCard(const Json &request);
    bool canApprove() const;
    QCoro::Task<> review(Json request, bool approved);
    void message(const QString &text);
    QCoro::Task<> load();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    sidereq::ListState m_state;
    bool m_submitting = false;

    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_month = nullptr;
    QComboBox *m_currency = nullptr;
    QLineEdit *m_amount = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QWidget *m_summaryHolder = nullptr;
    QVBoxLayout *m_itemsLayout = nullptr;
    std::vector<SnackDraft> m_items;
    QPushButton *m_submit = nullptr;
    QScrollArea *m_list = nullptr;
};

} // namespace tavik
