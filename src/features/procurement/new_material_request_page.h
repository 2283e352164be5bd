#pragma once

#include "core/api/api_client.h"
#include "core/api/queued_record_actions.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/option_records.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/session/session_controller.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace tavik {

namespace detail {

// "物料", "设备", "备件" or "耗材"; any other code is a material.
QString archiveTypeLabel(const QString &code);
bool isPhysicalArchiveType(const QString &code);
// Why an alias cannot be added to the list (none: it can); the alias is already trimmed.
std::optional<QString> aliasRefusal(const QStringList &aliases, const QString &alias);
// Whether an archive matches a relation search: every piece of the lower-cased query is found
// in its name, code, specification, category, type label and aliases.
bool relationMatches(const MaterialSummary &archive, const QString &query);
// The message for a category code (none when it is 1 to 12 ASCII letters or digits).
std::optional<QString> categoryCodeError(const QString &code);

} // namespace detail

// The request for a new archive record (equipment, spare part, material or consumable), which
// goes to review, with the archive requests of the area below it. It never closes with a result.
class NewMaterialRequestPage : public QWidget {
    Q_OBJECT
public:
    NewMaterialRequestPage(ApiClient *api, SessionController *session,
                           std::optional<EquipmentDetail> equipment, QString archiveType,
                           QWidget *parent = nullptr);
    ~NewMaterialRequestPage() override;

    const std::optional<EquipmentDetail> &equipment() const { return m_equipment; }
    const QString &archiveType() const { return m_archiveType; }

    // State, for the owner and for tests.
    bool isLoading() const { return m_loading; }
    std::optional<QString> loadError() const { return m_error; }
    std::optional<qint64> siteId() const { return m_siteId; }
    const QStringList &aliases() const { return m_aliases; }
    const QList<qint64> &relatedArchiveIds() const { return m_related; }
    std::optional<qint64> categoryId() const { return m_categoryId; }
    std::optional<qint64> workshopId() const { return m_workshopId; }
    std::optional<qint64> usageLocationId() const { return m_locationId; }
    QString categoryText() const { return m_categoryText; }
    const std::optional<EquipmentArchiveOptions> &options() const { return m_options; }
    QList<MaterialSummary> visibleArchives() const;
    QList<NewMaterialRequestSummary> visibleRequests() const;
    // The user's decision on a request that waits in the sync queue ("approve" or "reject").
    QString queuedDecision(qint64 requestId) const { return m_queued.value(requestId); }
    Json submissionBody() const;

    // What the form's controls do.
    void changeType(const QString &type);
    void chooseArea(std::optional<qint64> siteId);
    void chooseCategory(std::optional<qint64> id);
    void chooseWorkshop(std::optional<qint64> id);
    void chooseLocation(std::optional<qint64> id);
    void addAlias();
    void removeAlias(int index);
    QCoro::Task<> chooseRelations();
    QCoro::Task<> submit();
    QCoro::Task<> operate(qint64 requestId, bool approve);
    QCoro::Task<> manageCategories();
    QCoro::Task<> editCategory(std::optional<EquipmentMasterOption> category);

private:
    QCoro::Task<> load();
    void rebuild();
    QWidget *buildForm();
    QWidget *requestCard(const NewMaterialRequestSummary &request);
    void selectCategoryByName(const QString &name);
    bool validate();
    void message(const QString &text);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<EquipmentDetail> m_equipment;
    QString m_archiveType;

    QLineEdit *m_name;
    QLineEdit *m_specification;
    QString m_categoryText = QStringLiteral("通用物料");
    QLineEdit *m_unit;
    QLineEdit *m_manufacturer;
    QLineEdit *m_aliasInput;
    QPlainTextEdit *m_reason;
    QStringList m_aliases;
    QList<qint64> m_related;
    QList<MaterialSummary> m_archives;
    QList<NewMaterialRequestSummary> m_requests;
    QHash<qint64, QString> m_queued;  // request id to the user's decision waiting in the queue
    QSet<qint64> m_deciding;          // requests whose decision is being sent
    QueueRowsWatch m_queuedRows;      // the rows of those decisions, until one of them leaves the queue
    std::optional<EquipmentArchiveOptions> m_options;
    std::optional<qint64> m_categoryId;
    std::optional<qint64> m_workshopId;
    std::optional<qint64> m_locationId;
    std::optional<qint64> m_siteId;
    bool m_loading = true;
    bool m_submitting = false;
    std::optional<QString> m_error;
    QStringList m_fieldErrors; // object names of the required fields that failed

    QWidget *m_keep; // holds the fields while the form is rebuilt
    QScrollArea *m_scroll = nullptr;
};

} // namespace tavik
