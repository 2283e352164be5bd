#pragma once

#include "core/api/api_client.h"
#include "core/api/records/archive_procurement_records.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QStackedWidget;
class QScrollArea;
class QToolButton;

namespace tavik {

class OpsAppBar;

// Relation candidates: the materials without the record itself and those already related.
QList<MaterialSummary> relationCandidates(const QList<MaterialSummary> &materials, qint64 selfId,
                                          const QList<ArchiveRecordSummary> &relations);
// The record a relation row opens when it is not equipment: the type word stands for the category.
MaterialSummary materialOfRelation(const ArchiveRecordSummary &relation);

// The archive record of one material, spare part, consumable or equipment catalogue entry:
// photos, master data, procurement, other names and relations.
class MaterialArchiveDetailPage : public QWidget {
    Q_OBJECT
public:
    MaterialArchiveDetailPage(ApiClient *api, SessionController *session, MaterialSummary material,
                              QWidget *parent = nullptr);

    const MaterialSummary &material() const { return m_material; }
    // State, for tests and the screenshots.
    bool isLoading() const { return m_loading; }
    const QList<ArchiveRecordSummary> &relations() const { return m_relations; }
    const QList<MaterialSummary> &materials() const { return m_materials; }
    std::optional<QString> errorText() const { return m_error; }

    QCoro::Task<> load();

private:
    QCoro::Task<> addRelation();
    QCoro::Task<> addAlias();
    QCoro::Task<> addProcurement();
    QCoro::Task<> open(ArchiveRecordSummary relation);
    QCoro::Task<> openProcurementOrder(qint64 requestId);
    QCoro::Task<> showBarcode();
    void rebuild();
    QWidget *buildBody();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    const MaterialSummary m_given;
    MaterialSummary m_material;
    QList<ArchiveRecordSummary> m_relations;
    QList<MaterialSummary> m_materials;
    std::optional<ArchiveProcurementOverview> m_overview;
    bool m_loading = true;
    std::optional<QString> m_error;
    LatestLoadGuard m_loads;

    OpsAppBar *m_bar = nullptr;
    QToolButton *m_print = nullptr;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace tavik
