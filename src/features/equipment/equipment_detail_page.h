/*
 * Declares the page widget for one equipment, which draws on three separate pieces of data: the
 * record, the list of procurement materials and the procurement overview. Each piece has its own
 * start method, coroutine, loading flag, error text, result and guard, so one can still be pending
 * or have failed while another is ready to show. The section builders take the record as a
 * parameter rather than reading it from the optional member, so a record must exist before they
 * can be called. User actions are coroutines too, and they share the page's state with the loads.
 */
#pragma once

#include "core/api/api_client.h"
#include "core/api/records/archive_procurement_records.h"
#include "core/api/records/equipment_records.h"
#include "core/session/session_controller.h"
#include "features/equipment/equipment_gallery.h"
#include "features/equipment/equipment_manual_section.h"
#include "widgets/latest_load_guard.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tavik {

class OpsAppBar;

// The record of one equipment: header, operating hours, archive rows, locations, units of the
// same model, manuals, stock and procurement, other names, related archives and the
// maintenance history, with the bottom bar for procurement and maintenance orders.
class EquipmentDetailPage : public QWidget {
    Q_OBJECT
public:
    EquipmentDetailPage(qint64 equipmentId, SessionController *session, ApiClient *api,
                        QWidget *parent = nullptr);

    qint64 equipmentId() const { return m_equipmentId; }

    // State for tests.
    const std::optional<EquipmentDetail> &detail() const { return m_detail; }
    // Covers the record only; the materials and the overview report their progress through their
    // own flags.
    bool isLoading() const { return m_detailLoading; }
    bool isMaterialsLoading() const { return m_materialsLoading; }
    bool isOverviewLoading() const { return m_overviewLoading; }
    const QList<EquipmentProcurementMaterial> &materials() const { return m_materials; }
    const std::optional<ArchiveProcurementOverview> &overview() const { return m_overview; }
    // Null until a gallery has been assigned, and null again once that widget is destroyed,
    // because the member is a QPointer. The same holds for manuals().
    EquipmentGallery *gallery() const { return m_gallery; }
    EquipmentManualSection *manuals() const { return m_manuals; }

Q_SIGNALS:
    void detailSettled();
    void materialsSettled();

private:
    void startDetailLoad();
    void startMaterialsLoad();
    void startOverviewLoad();
    // As member coroutines, these keep only a plain this pointer while suspended. The page can be
    // destroyed during a co_await, so a resumed body must know it still exists before touching a
    // member.
    QCoro::Task<> load();
    QCoro::Task<> loadProcurementMaterials();
    QCoro::Task<> loadProcurementOverview();
    void showDetail(EquipmentDetail detail);

    void rebuild();
    QWidget *content(const EquipmentDetail &detail);
    QWidget *headerCard(const EquipmentDetail &detail);
    QWidget *operatingSection(const EquipmentDetail &detail);
    QWidget *archiveSection(const EquipmentDetail &detail);
    QWidget *locationSection(const EquipmentDetail &detail);
    QWidget *sameModelSection(const EquipmentDetail &detail);
    QWidget *procurementCard(const EquipmentDetail &detail);
    QWidget *aliasSection(const EquipmentDetail &detail);
    QWidget *relatedSection(const EquipmentDetail &detail);
    QWidget *historySection(const EquipmentDetail &detail);
    // The photo album (first block) and the manuals (seventh block) keep their state across
    // rebuilds.
    QWidget *galleryBlock(const EquipmentDetail &detail);
    QWidget *manualBlock(const EquipmentDetail &detail);
    QWidget *bottomActions(const EquipmentDetail &detail);

    QCoro::Task<> editEquipment();
    QCoro::Task<> showEquipmentQr();
    QCoro::Task<> openMaintenanceOrder(qint64 orderId);
    QCoro::Task<> addAlias();
    QCoro::Task<> recordOperatingHours();
    QCoro::Task<> openProcurementOrder(qint64 requestId);
    // The material is passed by value so that the coroutine frame holds its own copy. A reference
    // into m_materials could dangle if the list were replaced while the coroutine is suspended.
    QCoro::Task<> openRelatedArchive(EquipmentProcurementMaterial material);
    QCoro::Task<> quickAddRelation();
    QCoro::Task<> addToDraft(EquipmentProcurementMaterial material);
    QCoro::Task<> openProcurementSheet();
    QCoro::Task<> openNewMaterial();
    QCoro::Task<> openSameModelUnit(qint64 id);
    QCoro::Task<> openNewOrder();

    qint64 m_equipmentId;
    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;

    OpsAppBar *m_appBar = nullptr;
    QToolButton *m_edit = nullptr;
    QToolButton *m_print = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QScrollArea *m_contentArea = nullptr;
    QVBoxLayout *m_bottomSlot = nullptr;
    QWidget *m_bottomBar = nullptr;
    QPointer<EquipmentGallery> m_gallery;
    QPointer<EquipmentManualSection> m_manuals;

    std::optional<EquipmentDetail> m_detail;
    // Starts true, so the page counts as loading from construction, even before a request has gone
    // out.
    bool m_detailLoading = true;
    std::optional<QString> m_detailError;
    bool m_materialsLoading = true;
    std::optional<QString> m_materialsError;
    // An empty list alone is ambiguous: it can mean no materials, a load still running or a failed
    // one. Read it together with m_materialsLoading and m_materialsError.
    QList<EquipmentProcurementMaterial> m_materials;
    bool m_overviewLoading = true;
    std::optional<QString> m_overviewError;
    std::optional<ArchiveProcurementOverview> m_overview;
    LatestLoadGuard m_detailLoads;
    LatestLoadGuard m_materialLoads;
    LatestLoadGuard m_overviewLoads;
    // A flag rather than a counter: however many requests arrive during the wait, it can remember
    // only that one is due.
    bool m_overviewAfterDetail = false; // the overview waits for the running record load
    bool m_sheetAfterMaterials = false; // the procurement sheet waits for the running list load
};

} // namespace tavik
