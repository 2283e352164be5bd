#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/field_operations/operations_overview.h"
#include "core/safety/support_records.h"
#include "core/session/session_controller.h"
#include "core/session/session_data_area.h"
#include "widgets/kit_dialog.h"
#include "widgets/latest_load_guard.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace tavik {

class Clock;

namespace support {

// "晚班" for "NIGHT", any other shift unchanged.
QString shiftLabel(const QString &shift);
// The menu of the first plan dated today (local) at the site (any site when none); none when missing.
std::optional<QString> tonightMenu(const QList<MealPlanView> &plans, std::optional<qint64> siteId, const QDate &today);
// Only pending complaints react to a tap, and only for holders of the complaint right.
bool complaintHandleable(const ComplaintView &complaint, bool canHandle);
// The pill of a complaint's stage: only a complaint to handle reads "待处理", as the home counts.
QString complaintStageLabel(ComplaintView::Stage stage);
// The first day the menu date picker offers, its last day, and where it starts for a date.
QDate firstMenuDate(const QDate &today);
QDate lastMenuDate(const QDate &today);
QDate menuPickerStart(const QDate &date, const QDate &today);
QStringList complaintCategories();

} // namespace support

// The site services: tonight's menu and meal count, ordering night-shift meals, filing
// complaints, a week of menus, the orders and the complaints, with site chips.
class SupportServicesPage : public QWidget {
    Q_OBJECT
public:
    SupportServicesPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<FieldOperationsOverview> &overview() const { return m_overview; }
    int tab() const { return m_tab; }
    void selectTab(int tab);
    std::optional<qint64> selectedSite() const { return m_site; }
    void selectSite(std::optional<qint64> siteId);
    bool canEditMenu() const;
    bool canHandle() const;
    // A handling of the complaint waits in the sync queue.
    bool isHandleQueued(qint64 complaintId) const { return m_queuedHandles.contains(complaintId); }

    void reload();
    QCoro::Task<> editMenu(std::optional<MealPlanView> plan);
    QCoro::Task<> orderMeal();
    QCoro::Task<> complain();
    QCoro::Task<> handle(ComplaintView complaint);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<std::optional<qint64>> targetSiteId();
    // The queue row when the write was queued.
    QCoro::Task<std::optional<qint64>> post(QString path, Json body);
    void rebuild();
    QWidget *summary();
    QWidget *actions();
    QWidget *list();
    QWidget *menuCard(const MealPlanView &plan);
    QWidget *orderCard(const MealOrderView &order);
    QWidget *complaintCard(const ComplaintView &complaint);
    bool passes(std::optional<qint64> siteId) const;
    const Clock &clock() const;

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<FieldOperationsOverview> m_overview;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_tab = 0;
    std::optional<qint64> m_site;
    LatestLoadGuard m_loads;
    // Complaints whose handling waits in the sync queue, read with each load.
    QSet<qint64> m_queuedHandles;
    QueueRowsWatch m_queuedRows; // the rows of those handlings, until one of them leaves the queue

    QToolButton *m_refreshButton = nullptr;
    QScrollArea *m_area = nullptr;
};

namespace detail {

// Publishes or edits the night-shift menu of a day.
class MealPlanDialog : public KitDialog {
    Q_OBJECT
public:
    MealPlanDialog(const std::optional<MealPlanView> &plan, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    QDate date() const { return m_date; }
    const std::optional<Json> &result() const { return m_result; }
    QCoro::Task<> pickDate();

private:
    void showDate();

    std::shared_ptr<Clock> m_clock;
    QDate m_date;
    QPushButton *m_dateButton = nullptr;
    QPlainTextEdit *m_menu = nullptr;
    std::optional<Json> m_result;
};

class MealOrderDialog : public KitDialog {
    Q_OBJECT
public:
    MealOrderDialog(std::shared_ptr<Clock> clock, QWidget *parent = nullptr);
    const std::optional<Json> &result() const { return m_result; }

private:
    std::shared_ptr<Clock> m_clock;
    QComboBox *m_quantity = nullptr;
    QLineEdit *m_remark = nullptr;
    std::optional<Json> m_result;
};

class ComplaintDialog : public KitDialog {
    Q_OBJECT
public:
    explicit ComplaintDialog(QWidget *parent = nullptr);
    const std::optional<Json> &result() const { return m_result; }

private:
    QComboBox *m_category = nullptr;
    QPlainTextEdit *m_content = nullptr;
    std::optional<Json> m_result;
};

} // namespace detail
} // namespace tavik
