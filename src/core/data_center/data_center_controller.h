#pragma once

#include "core/api/queued_record_actions.h"
#include "core/data_center/data_center_records.h"
#include "core/data_center/data_center_shift.h"
#include "core/data_center/period_table_recompute.h"
#include "core/json/json.h"
#include "core/time/clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace tavik {

class ApiClient;
class SessionController;
struct SessionDataArea;

// What the field dialog hands to saveField.
struct DataCenterFieldDraft {
    QString aggregationType = QStringLiteral("SUM");
    std::optional<qint64> aggregationWeightFieldId;
    Json formAssignments = Json::array();
    QString formula;
    std::optional<qint64> id; // none for a new field
    QString key;              // "" for a new field
    QString name;
    QStringList options;
    bool progressVisible = false;
    bool required = false;
    QString targetMode = QStringLiteral("ACHIEVEMENT");
    bool targetTaskRequired = false;
    QString type = QStringLiteral("NUMBER");
    QString unit;
    bool visible = true;
};

// The data center's state holder: the selection (domain, site, scope, date, shift, view, open
// period rows), what was loaded for it, the load state and the outcome of the last write. The
// desktop shell keeps one per signed-in user. Notifies with changed(); never throws to callers:
// load failures end in `error`, write outcomes in `message`.
class DataCenterController : public QObject {
    Q_OBJECT
public:
    DataCenterController(ApiClient *api, SessionController *session, QObject *parent = nullptr);
    ~DataCenterController() override;

    ApiClient *api() const { return m_api; }
    SessionController *session() const { return m_session; }

    QString domain;
    qint64 siteId = 0;
    std::optional<qint64> selectedScopeId;
    QDateTime date;
    QString shift;
    QStringList expandedKeys; // insertion order, each key once
    DataCenterDisplayMode mode = DataCenterDisplayMode::visualization;
    QList<DataCenterScope> scopes;
    std::optional<DataCenterWorkspace> workspace;
    std::optional<DataCenterAnnualTargetPlanList> annualTargets;
    std::optional<Json> marketSeries;
    bool loading = false;
    std::optional<QString> error;
    std::optional<QString> message;

    // A cell edit of the loaded sheet that the backend refused (another user changed the cell
    // first): it stays in the queue, failed, as it was refused, until the user overwrites the
    // stored value with it or discards it; a retry meets the same refusal. `storedValue` and
    // `storedVersion` are what the sheet holds now.
    // Later offline edits of the cell that built on the refused one are held with it (never
    // sent on their own): `chainRowIds` lists the refused row and then theirs, `value` is the
    // newest value; the user's one choice overwrites with it or discards them all.
    struct RefusedCell {
        qint64 queueRowId = 0;
        QList<qint64> chainRowIds;
        QString rowKey;
        qint64 rowId = 0;
        qint64 fieldId = 0;
        QString value;
        QString storedValue;
        qint64 storedVersion = 0;
        QString error;
    };
    QList<RefusedCell> refusedCells;
    const RefusedCell *refusedCellOf(const DataCenterRow &row, qint64 fieldId) const;
    // The message once a queued cell edit was refused.
    static QString refusedEditText();
    // The body of a refused cell edit sent again to overwrite the stored value: the same value
    // (the chain's newest one where the body notes it) against `storedVersion`, under a new client
    // request id of `userId` made at `micros`, no longer built on a queued edit of the cell.
    static Json overwriteBody(Json refused, qint64 storedVersion, qint64 userId, qint64 micros);
    // The rows (of `rows`, in queue order) held behind the refused cell edit `refusedRowId`: the
    // later edits of the same cell that built on it; an overwrite replaces them, a discard drops them.
    static QList<qint64> heldBehind(const QList<SyncQueueEntry> &rows, qint64 refusedRowId);
    // The user's choice on a refused cell: overwrite the value stored now with the refused one
    // (a new write: answers whether the backend took it or stored it for later), or drop it.
    QCoro::Task<bool> overwriteRefusedCell(RefusedCell cell);
    QCoro::Task<> discardRefusedCell(RefusedCell cell);

    bool isInitialized() const { return m_initialized; }

    // The offered data domains (code, label), in order; the plant domain when none is granted.
    QList<QPair<QString, QString>> availableDomains() const;

    // Brings the site in line with the session's data areas: with none, or when the site is
    // one of them, nothing changes; otherwise the first area's site is taken and everything
    // loaded for the old site is dropped, so the next initialize() loads again. Does not notify.
    void synchronizeSession();

    // The first load; does nothing once it has been started.
    QCoro::Task<> initialize();
    // Scopes (keeping the selected one when still offered), workspace and plans, and beside them
    // the market series.
    QCoro::Task<> refresh();
    // The workspace and the target plans of the current selection.
    QCoro::Task<> loadWorkspace();

    // Selection; each does nothing for the current value.
    QCoro::Task<> setDomain(QString code);
    QCoro::Task<> setSite(qint64 id);
    QCoro::Task<> setScope(qint64 id);
    QCoro::Task<> setDate(QDateTime value);
    void setMode(DataCenterDisplayMode value);

    // Period tree.
    void togglePeriodRow(const DataCenterPeriodRow &row);
    QCoro::Task<> drillTo(DataCenterPeriodRow row);
    void collapseAllRows();
    void expandSelectedDatePath();
    // The period rows shown: each row whose chain of parents is open, in table order.
    QList<DataCenterPeriodRow> visiblePeriodRows() const;

    // Derived values.
    QString dateText() const;
    std::optional<DataCenterScope> selectedScope() const;
    bool isAggregateScope() const;
    QString scopeName() const;
    QList<SessionDataArea> sites() const;
    QString domainLabel() const;
    QString siteName() const;

    // Read paths of the current selection.
    QString scopesPath() const;
    QString workspacePath() const;
    QString annualTargetPlansPath() const;
    QString marketSeriesPath() const;

    // Writes: true when sent or stored for later sending, false otherwise; the outcome text is
    // left in `message`.
    QCoro::Task<bool> saveCell(DataCenterRow row, DataCenterField field, QString value);
    QCoro::Task<bool> createRow();
    QCoro::Task<bool> saveField(DataCenterFieldDraft draft);
    QCoro::Task<bool> archiveField(DataCenterField field);
    QCoro::Task<bool> saveMyLayout(QList<DataCenterVisualPreference> preferences);
    QCoro::Task<bool> saveAdministratorLayout(QList<DataCenterVisualPreference> preferences);
    QCoro::Task<bool> saveExcelZoom(int percent);
    QCoro::Task<bool> createCollectionForm(QString description, QString fieldLabel, QString fieldType,
                                           QString frequency, QString name, QString unit);
    QCoro::Task<bool> saveAnnualTargetPlan(DataCenterAnnualTargetPlan plan, QString targetValue, QString note,
                                           QString allocationMethod, bool submit = false);
    QCoro::Task<bool> reviewAnnualTargetPlan(DataCenterAnnualTargetPlan plan, bool approved, QString comment);
    QCoro::Task<bool> adjustTargetPeriod(DataCenterAnnualTargetPlan plan, DataCenterTargetPeriod period,
                                         QString targetValue, QString note, QString transferMode);

    // The texts of the write outcomes.
    static QString missingWorkspaceMessage(); // "智能总表尚未加载，无法保存"
    static QString noScopeMessage();
    // A workspace read offline that finds no copy of its date and shift.
    static QString offlineSheetMissingText();

    // The local patch of an offline cell edit, without the write: the row's cell replaced, the
    // period table recomputed, the copy cached under the workspace path.
    QCoro::Task<> patchCellLocally(const DataCenterRow &row, const DataCenterField &field, const QString &value);
    // Builds the local recompute's index for the current workspace on a pool thread, so that the
    // first offline edit after a load does not build it on the UI thread. Started after every
    // workspace reply; completes when the index is in place (or no longer wanted).
    QCoro::Task<> prepareLocalRecompute();

Q_SIGNALS:
    void changed();

private:
    qint64 nowMicros() const;
    QString requestId(const QString &prefix) const;
    QString fieldKey(const QString &label) const;
    qint64 userId() const;
    qint64 preferredSiteFor(const QString &code) const;
    std::optional<DataCenterScope> defaultScope() const;

    // Starts a load that overtakes any running one and answers its serial.
    qint64 beginLoad();
    // Ends the latest load, showing its failure if any.
    void finishLoad(const std::exception_ptr &failure);
    QCoro::Task<> loadScopesAndWorkspace(bool preserveScope);
    // Throws the read's failure; drops a reply of an overtaken load.
    QCoro::Task<> loadWorkspaceFor(qint64 serial);
    QCoro::Task<> loadAnnualTargetPlans(qint64 serial);
    // Takes the refused cell edits of the loaded sheet from the queue rows and notes beside each
    // (never in what is sent) the value and version the sheet holds now.
    QCoro::Task<> takeRefusedCells(QList<SyncQueueEntry> rows);
    QCoro::Task<> loadLithiumTrend();

    // The workspace with its table and master sheet, or none (the message is then set).
    bool requireSheet();
    bool requireTable();
    // Replaces the master sheet's rows, recomputes the period table, caches the copy, notifies.
    QCoro::Task<> replaceLocalRows(QList<DataCenterRow> rows);
    // After a sheet write was stored for later sending: once the replay has sent every queued
    // write of the sheet, the workspace is read again with the open rows kept.
    void awaitReplayOf(const QString &path);
    QCoro::Task<> reloadWhenReplayed();
    // The plain write: sent, stored or failed.
    QCoro::Task<bool> mutate(QString path, Json body);
    // Another domain or site: forgets the scopes and the workspace and reads them again.
    QCoro::Task<> reloadScopes();
    // Sends a sheet write. Sent: shows `sentText`, reloads the workspace and answers true; failed:
    // shows the failure and answers false; queued: answers nothing and the caller goes on offline.
    QCoro::Task<std::optional<bool>> writeAndReload(QString path, Json body, QString sentText);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::shared_ptr<Clock> m_clock;
    bool m_initialized = false;
    qint64 m_requestSerial = 0;
    // The index of the local recompute; replaced by a prepared one until a local edit uses it.
    std::shared_ptr<PeriodTableRecompute> m_recompute = std::make_shared<PeriodTableRecompute>();
    qint64 m_recomputeGeneration = 0;
    // What the prepared index computed from the loaded period table: the first edit continues
    // from it, so only the period rows over the edited raw row are computed on the UI thread.
    std::optional<DataCenterPeriodTable> m_preparedFrom;
    std::optional<DataCenterPeriodTable> m_preparedTable;
    // The sheet whose queued writes a reload waits for (a path prefix), and the workspace path
    // that the local patch was made for; empty when nothing waits.
    QString m_replayPrefix;
    QString m_replayWorkspacePath;
    bool m_checkingReplay = false;
    bool m_recheckReplay = false;
    bool m_keepOpenRows = false; // the next workspace read keeps the open rows
    // Cell writes are stored in the order they were made and leave in that order, each once the one
    // before has its outcome (each one's "baseVersion" counts on the one before): the last one's
    // turn, and per cell the version that an edit still being sent or queued gives it.
    struct WriteTurn;
    std::shared_ptr<WriteTurn> m_lastWriteTurn;
    QHash<QString, qint64> m_cellVersionsInFlight;
    // The cells (row key or "#" id, "/", field id) that a queued edit is laid over: a later edit
    // of one builds on it.
    QSet<QString> m_queuedCells;
    // The refused cell edits' rows: once one is retried, sent or discarded the sheet is read again.
    QueueRowsWatch m_refusedRows;
    QSet<qint64> m_reportedRefusals;
};

} // namespace tavik
