#pragma once

#include "core/api/api_client.h"
#include "core/api/records/equipment_records.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavik {

// The equipment id a label payload, a link or a path names, or none: "TAVIK:EQUIPMENT:{id}[:code]"
// as the whole text, "/equipment/{id}" anywhere, or the query parameter "equipmentId". Letter
// case is ignored; digits that do not fit a 64-bit integer give none.
std::optional<qint64> equipmentIdFromScan(const QString &text);

// Looks an equipment up by the text of its label, a link, or its code or name, and replaces
// itself by the equipment's detail page.
class EquipmentScanPage : public QWidget {
    Q_OBJECT
public:
    EquipmentScanPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    QString message() const;

private:
    QCoro::Task<> resolve(QString text);
    QCoro::Task<std::optional<EquipmentSummary>> findEquipment(QString text);
    void setBusy(bool busy, const QString &message);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    QLineEdit *m_field = nullptr;
    QPushButton *m_search = nullptr;
    QLabel *m_message = nullptr;
    bool m_busy = false;
};

} // namespace tavik
