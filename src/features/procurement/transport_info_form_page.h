#pragma once

#include "core/api/api_client.h"
#include "core/api/records/procurement_records.h"
#include "core/json/json.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavik {

class Text;

// How the goods of a procurement task travel. Saving puts a completed purchase into transit or
// updates the transport of one in transit. Pops with true after a save that was sent or queued.
class TransportInfoFormPage : public QWidget {
    Q_OBJECT
public:
    static const QDate FirstDay; // 2020-01-01
    static const QDate LastDay;  // 2040-01-01

    TransportInfoFormPage(ApiClient *api, ProcurementRequestSummary request, QWidget *parent = nullptr);

    QString mode() const { return m_mode; }
    void setMode(const QString &mode);
    std::optional<QDate> loadingDate() const { return m_loadingDate; }
    std::optional<QDate> arrivalDate() const { return m_arrivalDate; }
    // A day as the picker sets it; a day outside the picker's range is ignored.
    void setLoadingDate(const QDate &day);
    void setArrivalDate(const QDate &day);
    bool isSaving() const { return m_saving; }
    Json body() const;

    QCoro::Task<> save();
    // Opens the date picker for the loading date (true) or the estimated arrival date.
    QCoro::Task<> pick(bool loading);

private:
    void refresh();

    QPointer<ApiClient> m_api;
    ProcurementRequestSummary m_request;
    QString m_mode;
    std::optional<QDate> m_loadingDate;
    std::optional<QDate> m_arrivalDate;
    bool m_saving = false;

    QComboBox *m_modeField = nullptr;
    QLineEdit *m_carrier = nullptr;
    QLineEdit *m_tracking = nullptr;
    QLineEdit *m_bill = nullptr;
    QLineEdit *m_vessel = nullptr;
    QLineEdit *m_voyage = nullptr;
    QLineEdit *m_container = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QWidget *m_seaFields = nullptr;
    Text *m_loadingTitle = nullptr;
    QPushButton *m_loadingButton = nullptr;
    QPushButton *m_arrivalButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace tavik
