#pragma once

#include "core/api/api_client.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/option_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/session/session_controller.h"
#include "features/equipment/archive_list_rows.h"
#include "widgets/latest_load_guard.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace tavik {

class ArchiveCardDelegate;
class ArchiveListModel;
class OpsSearchBox;
class OpsSectionHeader;

// The archive directory of the equipment module: equipment, spare parts, materials and
// consumables from the server's keyword search, filtered by archive class and workshop, with
// pinned equipment first. Records open in the detail pane.
class EquipmentListPage : public QWidget {
    Q_OBJECT
public:
    // Wait after the last keystroke before searching.
    static constexpr int SearchDebounceMs = 350;

    EquipmentListPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    // State for tests and the shells.
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    // The notices of a half of the list that could not be read while the other half was.
    const std::optional<QString> &equipmentNotice() const { return m_equipmentNotice; }
    const std::optional<QString> &materialsNotice() const { return m_materialsNotice; }
    QString archiveFilterKey() const { return m_filterKey; }
    QString selectedWorkshop() const { return m_workshop; }
    const QList<EquipmentSummary> &equipment() const { return m_equipment; }
    const QList<MaterialSummary> &materials() const { return m_materials; }
    const std::optional<EquipmentArchiveOptions> &options() const { return m_options; }
    int loadCount() const { return m_loadCount; }
    // Loads whose reads have ended, superseded ones included.
    int endedLoadCount() const { return m_endedLoads; }
    ArchiveListModel *listModel() const { return m_model; }
    QListView *listView() const { return m_list; }

    // Runs a load now (the refresh control, F5 and "重新加载").
    void reload();
    void selectArchiveFilter(const QString &key);
    void selectWorkshop(const QString &workshop);

private:
    QCoro::Task<> load();
    void onSearchChanged();
    QCoro::Task<> openArchive(int row);
    QCoro::Task<> openCreate();
    QCoro::Task<> manageCategories();
    QCoro::Task<> editCategory(std::optional<EquipmentMasterOption> category);
    QCoro::Task<> togglePin(qint64 equipmentId);
    void rebuild();
    void rebuildFilters();
    QWidget *filterRow(const QString &title, const QStringList &values, const QString &selected,
                       const std::function<QString(const QString &)> &label, const QString &name,
                       const std::function<void(const QString &)> &onSelected, QWidget *trailing);

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;

    OpsSearchBox *m_search = nullptr;
    QTimer *m_debounce = nullptr;
    QWidget *m_filters = nullptr;
    OpsSectionHeader *m_section = nullptr;
    QWidget *m_sectionSlot = nullptr;
    QLabel *m_noticeLabel = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_emptyView = nullptr;
    QListView *m_list = nullptr;
    ArchiveListModel *m_model = nullptr;
    ArchiveCardDelegate *m_delegate = nullptr;

    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_equipmentNotice;
    std::optional<QString> m_materialsNotice;
    QList<EquipmentSummary> m_equipment;
    QList<MaterialSummary> m_materials;
    std::optional<EquipmentArchiveOptions> m_options;
    QString m_workshop = kAllWorkshops;
    QString m_filterKey = kAllArchivesKey;
    LatestLoadGuard m_loads;
    int m_loadCount = 0;
    // Back from a record opened from the list: the list takes the focus once read anew.
    bool m_focusListAfterLoad = false;
    int m_endedLoads = 0;
};

} // namespace tavik
