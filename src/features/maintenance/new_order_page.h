#pragma once

#include "core/api/api_client.h"
#include "core/api/queue_entry_edit_hold.h"
#include "core/api/queued_write_outcome.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/maintenance_records.h"
#include "core/api/records/option_records.h"
#include "core/offline/sync_queue_entry.h"
#include "widgets/pickers/mixed_text.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tavik {

class BusinessLocationPicker;
class ImagePicker;
class SearchableEquipmentField;
class SegmentedButton;
class Text;

// The one form of maintenance orders: a new order (optionally for a preset equipment), an
// edit of a published order, or an edit of an order still waiting in the sync queue (whose
// row is held out of replay while the form is open). Closes with true after a save.
class NewOrderPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxPhotos = 9;
    static constexpr int MaxTitleLength = 180;

    explicit NewOrderPage(ApiClient *api, std::optional<EquipmentDetail> equipment = std::nullopt,
                          std::optional<SyncQueueEntry> queuedEntry = std::nullopt,
                          std::optional<MaintenanceOrderSummary> order = std::nullopt, QWidget *parent = nullptr);

    const std::optional<SyncQueueEntry> &queuedEntry() const { return m_queuedEntry; }
    bool editingOffline() const { return m_queuedEntry.has_value(); }
    bool editingPublished() const;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    std::optional<qint64> area() const { return m_area; }
    std::optional<qint64> equipmentId() const { return m_equipmentId; }
    std::optional<qint64> locationId() const { return m_locationId; }
    std::optional<qint64> assigneeId() const { return m_assigneeId; }
    QString priority() const { return m_priority; }
    QString assignmentMode() const { return m_assignmentMode; }
    const QStringList &photos() const { return m_photos; }

    // The choices as shown now: areas (id and label), equipment and workers of the area.
    QList<QPair<qint64, QString>> areas() const;
    QList<EquipmentSummary> equipmentChoices() const;
    QList<UserSummary> workerChoices() const;
    // The payload the save hands on.
    Json payload() const;

    // User changes, as the form's fields make them.
    void chooseArea(qint64 siteId);
    void chooseEquipment(const std::optional<EquipmentSummary> &equipment);
    void chooseLocation(const std::optional<BusinessLocationOption> &location);
    void chooseAssignmentMode(const QString &mode);
    void chooseWorker(qint64 id);

    void setImagePicker(ImagePicker *picker) { m_picker = picker; }

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> loadOptions();
    QCoro::Task<> recoverLostImages();
    QCoro::Task<> takePhoto();
    QCoro::Task<> pickGallery();
    QCoro::Task<> submit();
    QCoro::Task<> showResult(QueuedWriteOutcome outcome);

    void buildForm();
    void refresh();
    bool validate();
    // The place and the equipment of the verification, names as the lists give them.
    MixedText::Piece locationPiece() const;
    MixedText::Piece equipmentPiece() const;
    ImagePicker &picker() const;

    QPointer<ApiClient> m_api;
    std::optional<EquipmentDetail> m_equipment;
    std::optional<SyncQueueEntry> m_queuedEntry;
    std::optional<MaintenanceOrderSummary> m_order;
    QueueEntryEditHold m_hold; // keeps the row out of replay while the form is open
    ImagePicker *m_picker = nullptr;

    QList<EquipmentSummary> m_equipmentOptions;
    QList<UserSummary> m_workerOptions;
    std::optional<qint64> m_area;
    std::optional<qint64> m_equipmentId;
    std::optional<qint64> m_locationId;
    std::optional<qint64> m_initialLocationId;
    std::optional<QString> m_chosenLocationPath;
    std::optional<qint64> m_assigneeId;
    QString m_priority = QStringLiteral("NORMAL");
    QString m_assignmentMode = QStringLiteral("TASK_HALL");
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_loadError;
    QStringList m_photos;

    QStackedWidget *m_body = nullptr;
    Text *m_errorText = nullptr;
    QWidget *m_areaSection = nullptr;
    QComboBox *m_areaCombo = nullptr;
    QLabel *m_areaError = nullptr;
    SearchableEquipmentField *m_equipmentField = nullptr;
    BusinessLocationPicker *m_locationPicker = nullptr;
    QPushButton *m_galleryButton = nullptr;
    QWidget *m_photoGrid = nullptr;
    QLineEdit *m_title = nullptr;
    QLabel *m_titleCounter = nullptr;
    QLabel *m_titleError = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_descriptionError = nullptr;
    SegmentedButton *m_prioritySegments = nullptr;
    SegmentedButton *m_modeSegments = nullptr;
    QWidget *m_workerBox = nullptr;
    QComboBox *m_workerCombo = nullptr;
    QLabel *m_workerError = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace tavik
