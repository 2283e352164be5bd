#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/workforce/workforce_records.h"
#include "features/workforce/hr_approval.h"
#include "widgets/kit_dialog.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tavik {

class Text;

namespace detail {

// The decision on an HR request: an optional comment.
class HrDecisionDialog : public KitDialog {
    Q_OBJECT
public:
    HrDecisionDialog(bool approve, QWidget *parent = nullptr);
    QString comment() const;

private:
    QPlainTextEdit *m_comment;
};

// A dialog whose accept() runs a check and closes with a JSON body only when it passes.
class HrBodyDialog : public KitDialog {
    Q_OBJECT
public:
    using KitDialog::KitDialog;
    const Json &body() const { return m_body; }
    void accept() override;

protected:
    // The body, or none when the input is refused (the dialog stays open).
    virtual std::optional<Json> check() = 0;
    QLabel *errorLabel(const QString &name);

private:
    Json m_body;
};

// The manual correction of one attendance record; the body goes to an approval.
class AttendanceCorrectionDialog : public HrBodyDialog {
    Q_OBJECT
public:
    // Shows and reads the times in the computer's time zone.
    explicit AttendanceCorrectionDialog(const AttendanceView &record, QWidget *parent = nullptr);

protected:
    std::optional<Json> check() override;

private:
    AttendanceView m_record;
    QTimeZone m_zone;
    QLineEdit *m_clockIn;
    QLineEdit *m_clockOut;
    QLineEdit *m_clockInLocation;
    QLineEdit *m_clockOutLocation;
    QPlainTextEdit *m_reason;
    QLabel *m_error;
};

// A one-off bonus or deduction.
class WageDialog : public HrBodyDialog {
    Q_OBJECT
public:
    WageDialog(const PayrollView &record, const QDate &today, QWidget *parent = nullptr);

protected:
    std::optional<Json> check() override;

private:
    PayrollView m_record;
    QDate m_today;
    QComboBox *m_type;
    QLineEdit *m_amount;
    QPlainTextEdit *m_reason;
};

// A new wage mode with its rates.
class SalaryPlanDialog : public HrBodyDialog {
    Q_OBJECT
public:
    SalaryPlanDialog(const PayrollView &record, const QDate &today, QWidget *parent = nullptr);

protected:
    std::optional<Json> check() override;

private:
    PayrollView m_record;
    QDate m_today;
    QComboBox *m_mode;
    QLineEdit *m_fixed;
    QLineEdit *m_tripRate;
    QLineEdit *m_loadRate;
};

// Shows a body dialog; completes with its body, or none when cancelled.
QCoro::Task<std::optional<Json>> showBodyDialog(QWidget *context, HrBodyDialog *dialog);

// The search and grouped list of transfer targets; closes with the chosen id.
class TransferOrganizationPicker : public KitDialog {
    Q_OBJECT
public:
    TransferOrganizationPicker(const QList<hr::TransferOrganization> &organizations, std::optional<qint64> chosen,
                               QWidget *parent = nullptr);
    std::optional<qint64> picked() const { return m_picked; }
    QString query() const { return m_query; }

private:
    void rebuild();

    QList<hr::TransferOrganization> m_organizations;
    std::optional<qint64> m_chosen;
    std::optional<qint64> m_picked;
    QString m_query;
    QLineEdit *m_search;
    QVBoxLayout *m_list;
    QWidget *m_listHost;
};

QCoro::Task<std::optional<qint64>> showTransferOrganizationPicker(QWidget *context,
                                                                  QList<hr::TransferOrganization> organizations,
                                                                  std::optional<qint64> chosen);

// The form of a leave, transfer or resignation request. Closes with true after a request was
// sent or queued.
class HrRequestFormPage : public QWidget {
    Q_OBJECT
public:
    static const QString Path; // "/api/v1/field-operations/hr/requests"

    HrRequestFormPage(ApiClient *api, QString type, QList<hr::TransferOrganization> organizations,
                      QWidget *parent = nullptr);

    const QDateTime &startAt() const { return m_startAt; }
    const QDateTime &endAt() const { return m_endAt; }
    std::optional<qint64> targetOrgUnitId() const { return m_targetOrgUnitId; }
    const QString &targetShiftCode() const { return m_targetShiftCode; }
    bool isSaving() const { return m_saving; }
    // Sets a leave day as a picked day would (its local midnight).
    void setStartDay(const QDate &day);
    void setEndDay(const QDate &day);

private:
    std::optional<hr::TransferOrganization> targetOrganization() const;
    void refresh();
    QCoro::Task<> pickDay(bool start);
    QCoro::Task<> selectTargetOrganization();
    QCoro::Task<> save();

    QPointer<ApiClient> m_api;
    QString m_type;
    QList<hr::TransferOrganization> m_organizations;
    QDateTime m_startAt;
    QDateTime m_endAt;
    QDateTime m_now;
    std::optional<qint64> m_targetOrgUnitId;
    QString m_targetShiftCode = QStringLiteral("DAY");
    bool m_saving = false;

    QPushButton *m_startRow = nullptr;
    QPushButton *m_endRow = nullptr;
    QLabel *m_endError = nullptr;
    QPushButton *m_target = nullptr;
    QWidget *m_shiftBox = nullptr;
    QComboBox *m_shift = nullptr;
    QWidget *m_workshopNote = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QPushButton *m_submit = nullptr;
};

} // namespace detail
} // namespace tavik
