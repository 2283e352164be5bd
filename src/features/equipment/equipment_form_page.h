#pragma once

#include "core/api/api_client.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/option_records.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tavik {

class BusinessLocationPicker;
class SegmentedButton;

// The id of the first option with exactly this name, else none.
std::optional<qint64> findIdByName(const QList<EquipmentMasterOption> &options, const QString &name);
// The id of the first location with this name in this workshop; none for no name.
std::optional<qint64> findLocationIdByName(const QList<EquipmentLocationOption> &locations,
                                           const std::optional<QString> &name, std::optional<qint64> workshopId);

// The edit form of an equipment archive: everything but its number, sent in one update. Pops
// with the saved EquipmentDetail, or without a result when left or saved into the sync queue.
class EquipmentFormPage : public QWidget {
    Q_OBJECT
public:
    EquipmentFormPage(ApiClient *api, SessionController *session, EquipmentDetail equipment, QWidget *parent = nullptr);

    const EquipmentDetail &equipment() const { return m_equipment; }
    // State for tests.
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    qint64 siteId() const { return m_siteId; }
    std::optional<qint64> categoryId() const { return m_categoryId; }
    std::optional<qint64> workshopId() const { return m_workshopId; }
    std::optional<qint64> usageLocationId() const { return m_usageLocationId; }
    std::optional<qint64> locationId() const { return m_locationId; }
    QString mobilityType() const { return m_mobilityType; }
    const std::optional<EquipmentArchiveOptions> &options() const { return m_options; }

    // The update body of the form's current input.
    Json updateBody() const;

private:
    QCoro::Task<> loadOptions();
    void applyOptions(EquipmentArchiveOptions options, bool initializeFromEquipment);
    QCoro::Task<> addMasterData();
    QCoro::Task<> submit();
    void rebuild();
    void refillCategory();
    void refillWorkshop();
    void refillLocation();
    bool validate();
    void updateSaveButton();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    EquipmentDetail m_equipment;

    std::optional<EquipmentArchiveOptions> m_options;
    qint64 m_siteId = 0;
    std::optional<qint64> m_categoryId;
    std::optional<qint64> m_workshopId;
    std::optional<qint64> m_usageLocationId;
    std::optional<qint64> m_locationId;
    QString m_mobilityType;
    QString m_status;
    QString m_archiveType;
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_error;

    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_formView = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_nameError = nullptr;
    QComboBox *m_category = nullptr;
    QLabel *m_categoryError = nullptr;
    QComboBox *m_workshop = nullptr;
    QLabel *m_workshopError = nullptr;
    QComboBox *m_location = nullptr;
    QLabel *m_locationError = nullptr;
    BusinessLocationPicker *m_picker = nullptr;
    SegmentedButton *m_mobility = nullptr;
    QLineEdit *m_model = nullptr;
    QLineEdit *m_manufacturer = nullptr;
    QPlainTextEdit *m_technical = nullptr;
    QPlainTextEdit *m_lubricant = nullptr;
    QPlainTextEdit *m_cycle = nullptr;
    QPlainTextEdit *m_position = nullptr;
    QLineEdit *m_manualUrl = nullptr;
    QLineEdit *m_videoUrl = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QComboBox *m_statusBox = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace tavik
