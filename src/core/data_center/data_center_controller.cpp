#include "core/data_center/data_center_controller.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/async/async.h"
#include "core/async/pool_task.h"
#include "core/data_center/data_center_local_edits.h"
#include "core/data_center/data_center_reading.h"
#include "core/offline/offline_store.h"
#include "core/offline/sync_queue_entry.h"
#include "core/session/session_controller.h"
#include "core/text/user_amount.h"
#include "core/time/iso_time.h"

#include <QHash>
#include <QSet>


#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include <tuple>

namespace tavik {

namespace {

const QString kSavedText = QStringLiteral("已保存");
const QString kQueuedText = OfflineQueuedException::text();

struct DomainEntry {
    const char *code;
    const char *label;
    const char *permission;
};

const DomainEntry kDomains[] = {
    {"PLANT", "选厂生产", "plant.data.view"},
    {"MINE", "矿山生产", "mine.data.view"},
    {"HSE", "安环数据", "hse.view"},
    {"SECURITY", "安保数据", "security.view"},
};

Json nullableId(const std::optional<qint64> &id) { return id ? Json(*id) : Json(nullptr); }

// A typed number under the shared rule, "," separating thousands, or null.
Json groupedNumberOrNull(const QString &text)
{
    const std::optional<double> value = readUserAmount(text, AmountForm::Grouped).value;
    return value ? Json(*value) : Json(nullptr);
}

Json textList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts) list.push_back(toStd(text));
    return list;
}

Json layoutBody(const QList<DataCenterVisualPreference> &preferences)
{
    Json items = Json::array();
    qint64 order = 0;
    for (const DataCenterVisualPreference &p : preferences) {
        Json item = Json::object();
        item["smartFieldId"] = p.smartFieldId();
        item["visible"] = p.visible();
        item["displayOrder"] = order++;
        item["visualizationSize"] =
            toStd(p.personalVisualizationSize().isEmpty() ? p.visualizationSize() : p.personalVisualizationSize());
        items.push_back(std::move(item));
    }
    return Json{{"items", std::move(items)}};
}

enum class WriteResult { sent, queued, failed };

struct WriteOutcome {
    WriteResult result = WriteResult::failed;
    QString failure;
};

// A write's body with the record the sync centre names it by: the workspace's table, and
// `detail` (a field) when given. A body already naming its record keeps it.
Json namedForTable(Json body, const std::optional<DataCenterWorkspace> &workspace, const QString &detail = {})
{
    if (body.is_object() && body.contains("_record")) return body;
    const QString table = workspace && workspace->table() ? workspace->table()->name() : QString();
    return namedForQueue(std::move(body), detail.isEmpty() || table.isEmpty() ? table + detail
                                                                              : table + QStringLiteral(" · ") + detail);
}

// One write through the queue (or online only), as an outcome instead of an exception.
QCoro::Task<WriteOutcome> send(QPointer<ApiClient> api, QString path, Json body, bool onlineOnly)
{
    WriteOutcome out;
    if (!api) {
        out.failure = ApiException::fallbackMessage();
        co_return out;
    }
    try {
        if (onlineOnly) co_await api->postJsonOnlineOnly(std::move(path), std::move(body));
        else co_await api->postJson(std::move(path), std::move(body));
        out.result = WriteResult::sent;
    } catch (const OfflineQueuedException &) {
        out.result = onlineOnly ? WriteResult::failed : WriteResult::queued;
        out.failure = kQueuedText;
    } catch (...) {
        out.failure = failureText(std::current_exception());
    }
    co_return out;
}

// A stored write sent ahead of the replay (unless it must wait for it), as an outcome.
QCoro::Task<WriteOutcome> sendStored(QPointer<ApiClient> api, qint64 rowId, QString after)
{
    WriteOutcome out{WriteResult::queued, kQueuedText};
    if (!api) co_return out; // the replay sends it
    try {
        co_await api->sendQueuedJson(rowId, std::move(after));
        out = {WriteResult::sent, {}};
    } catch (const OfflineQueuedException &) {
    } catch (...) {
        out = {WriteResult::failed, failureText(std::current_exception())};
    }
    co_return out;
}

// The workspace's row that `row` names (its key, or its id when keyless).
std::optional<DataCenterRow> currentRowOf(const std::optional<DataCenterWorkspace> &workspace, const DataCenterRow &row)
{
    if (!workspace || !workspace->masterSheet()) return std::nullopt;
    for (const DataCenterRow &r : workspace->masterSheet()->rows()) {
        if (row.key().isEmpty() ? r.id() == row.id() : r.key() == row.key()) return r;
    }
    return std::nullopt;
}

QString cellKeyOf(const QString &rowKey, qint64 rowId, qint64 fieldId)
{
    return (rowKey.isEmpty() ? QStringLiteral("#") + QString::number(rowId) : rowKey) + QLatin1Char('/')
           + QString::number(fieldId);
}

// The names a queued sheet write gives what it changes ("_chain"), under the sheet's path.
QString cellChainName(const QString &sheetPath, const QString &cellKey)
{
    return QStringLiteral("cell:") + sheetPath + cellKey;
}

QString rowChainName(const QString &sheetPath, const QString &rowKey)
{
    return QStringLiteral("row:") + sheetPath + rowKey;
}

QString textOf(const Json &body, const char *key)
{
    const Json *value = jsonread::member(body, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

DataCenterPeriodTable withLocalRawRow(const DataCenterPeriodTable &table, const DataCenterRow &raw, QStringList &open);

// A loaded workspace with the sheet edits laid over it, and the period rows to open for the rows
// made offline.
struct OverlaidWorkspace {
    DataCenterWorkspace workspace;
    QStringList opened;
};

// Lays the sheet edits (kept after sending, then queued) over a loaded workspace: rows made offline
// get their "RAW" period rows as when they were made, and the period table is recomputed. Runs on
// a pool thread.
OverlaidWorkspace withQueuedEdits(DataCenterWorkspace loaded, const QList<SyncQueueEntry> &queued,
                                  datacenteredits::NewRowContext context)
{
    if (queued.isEmpty() || !loaded.table() || !loaded.masterSheet()) return {std::move(loaded), {}};
    if (loaded.periodTable()) context.orgUnitName = loaded.periodTable()->orgUnitName();
    std::optional<DataCenterSheet> sheet =
        datacenteredits::applyQueued(*loaded.masterSheet(), loaded.table()->id(), queued, context);
    if (!sheet) return {std::move(loaded), {}};
    QStringList opened;
    std::optional<DataCenterPeriodTable> table = loaded.periodTable();
    if (table) {
        QSet<QString> keys;
        for (const DataCenterRow &row : loaded.masterSheet()->rows()) keys.insert(row.key());
        for (const DataCenterRow &row : sheet->rows())
            if (!keys.contains(row.key())) table = withLocalRawRow(*table, row, opened);
    }
    PeriodTableRecompute recompute;
    table = recompute.refresh(table, *sheet);
    return {loaded.copyWith(std::move(*sheet), table), std::move(opened)};
}

// What a row made offline takes from the controller's selection and workspace.
datacenteredits::NewRowContext newRowContextOf(const DataCenterController &c)
{
    datacenteredits::NewRowContext context;
    context.businessDate = c.dateText();
    context.shift = c.shift;
    context.orgUnitName =
        c.workspace && c.workspace->periodTable() ? c.workspace->periodTable()->orgUnitName() : QString();
    const SessionController *session = c.session();
    context.createdByName = session && session->user() ? session->user()->displayName : QString();
    return context;
}

} // namespace

DataCenterController::DataCenterController(ApiClient *api, SessionController *session, QObject *parent)
    : QObject(parent), m_api(api), m_session(session), m_clock(api ? api->options().clock : Clock::system())
{
    // The sheet worked now; the date keeps the moment's time of day, so the first setDate() counts.
    const QDateTime now = m_clock->now();
    const DataCenterShift current = DataCenterShift::at(now);
    date = now.addDays(now.date().daysTo(current.businessDate));
    shift = current.shift;
    domain = availableDomains().first().first;
    siteId = preferredSiteFor(domain);
    if (api) {
        connect(api, &ApiClient::changed, this, [this] {
            // It reports nothing; a failed check waits for the next change.
            if (!m_replayPrefix.isEmpty()) startDetached(reloadWhenReplayed());
        });
        // Its failures end in the controller's state.
        m_refusedRows.reloadWhenLeft(this, api, [this] { return loading; }, [this] {
            m_keepOpenRows = true;
            startDetached(loadWorkspace());
        });
    }
}

// A cell write's place in line: the next write is shown once this one is (stored and shown, or
// given up), and sent once this one has its outcome.
struct DataCenterController::WriteTurn {
    bool shown = false;
    bool done = false;
    detail::FlightNotifier shownNotifier;
    detail::FlightNotifier doneNotifier;

    void markShown()
    {
        if (std::exchange(shown, true)) return;
        Q_EMIT shownNotifier.finished();
    }
    void markDone()
    {
        markShown();
        if (std::exchange(done, true)) return;
        Q_EMIT doneNotifier.finished();
    }
    // Ends the turn however the write ends.
    struct End {
        std::shared_ptr<WriteTurn> turn;
        ~End() { turn->markDone(); }
    };
};

DataCenterController::~DataCenterController()
{
    // A year's workspace and the recompute's index take a while to free.
    releaseOnPool(std::make_tuple(std::move(workspace), std::move(m_recompute), std::move(m_preparedFrom),
                                  std::move(m_preparedTable)));
}

QString DataCenterController::offlineSheetMissingText()
{
    return QStringLiteral("当前无网络，本机没有所选日期和班次的总表缓存，请联网后再打开");
}

QString DataCenterController::missingWorkspaceMessage() { return QStringLiteral("智能总表尚未加载，无法保存"); }

QString DataCenterController::noScopeMessage()
{
    return QStringLiteral("当前厂区还没有建立车间或生产区域，请先在组织架构中新增。");
}

qint64 DataCenterController::nowMicros() const { return m_clock->nowMicros(); }

qint64 DataCenterController::userId() const
{
    return m_session && m_session->user() ? m_session->user()->id : 0;
}

QString DataCenterController::requestId(const QString &prefix) const
{
    return prefix + QLatin1Char('-') + QString::number(userId()) + QLatin1Char('-') + QString::number(nowMicros());
}

QString DataCenterController::fieldKey(const QString &label) const
{
    return QStringLiteral("field_") + QString::number(quint64(qHash(label, 0))) + QLatin1Char('_')
           + QString::number(nowMicros());
}

QList<QPair<QString, QString>> DataCenterController::availableDomains() const
{
    QList<QPair<QString, QString>> out;
    for (const DomainEntry &d : kDomains) {
        if (m_session && m_session->hasPermission(QString::fromLatin1(d.permission)))
            out.push_back({QString::fromLatin1(d.code), QString::fromUtf8(d.label)});
    }
    if (out.isEmpty()) out.push_back({QStringLiteral("PLANT"), QStringLiteral("选厂生产")});
    return out;
}

qint64 DataCenterController::preferredSiteFor(const QString &code) const
{
    const QList<SessionDataArea> areas = sites();
    if (areas.isEmpty()) return m_session && m_session->user() ? m_session->user()->siteId : 0;
    const auto isMine = [](const SessionDataArea &a) {
        const QString name = a.siteName.toLower();
        return name.contains(QStringLiteral("矿")) || name.contains(QLatin1String("mine"));
    };
    for (const SessionDataArea &area : areas) {
        if (code == QLatin1String("MINE") && isMine(area)) return area.siteId;
        if (code == QLatin1String("PLANT") && !isMine(area)) return area.siteId;
    }
    return areas.first().siteId;
}

void DataCenterController::synchronizeSession()
{
    const QList<SessionDataArea> areas = sites();
    if (areas.isEmpty()) return;
    for (const SessionDataArea &area : areas) {
        if (area.siteId == siteId) return;
    }
    siteId = areas.first().siteId;
    scopes.clear();
    selectedScopeId.reset();
    releaseOnPool(std::exchange(workspace, std::nullopt));
    m_initialized = false;
}

// ---- derived values ---------------------------------------------------------------------------

QString DataCenterController::dateText() const
{
    const QDate d = date.date();
    return QString::number(d.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'))
           + QLatin1Char('-') + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<DataCenterScope> DataCenterController::selectedScope() const
{
    if (!selectedScopeId) return std::nullopt;
    for (const DataCenterScope &scope : scopes) {
        if (scope.id() == *selectedScopeId) return scope;
    }
    return std::nullopt;
}

bool DataCenterController::isAggregateScope() const
{
    const std::optional<DataCenterScope> scope = selectedScope();
    return scope && scope->allScope();
}

QString DataCenterController::scopeName() const
{
    const std::optional<DataCenterScope> scope = selectedScope();
    return scope ? scope->name() : QStringLiteral("请选择车间 / 区域");
}

QList<SessionDataArea> DataCenterController::sites() const
{
    return m_session ? m_session->dataAreas() : QList<SessionDataArea>{};
}

QString DataCenterController::domainLabel() const
{
    for (const auto &[code, label] : availableDomains()) {
        if (code == domain) return label;
    }
    return domain;
}

QString DataCenterController::siteName() const
{
    for (const SessionDataArea &area : sites()) {
        if (area.siteId == siteId) return area.siteName;
    }
    return QStringLiteral("当前厂区");
}

QString DataCenterController::scopesPath() const
{
    return QStringLiteral("/api/v1/reports/production-scopes?siteId=") + QString::number(siteId)
           + QStringLiteral("&domain=") + domain;
}

QString DataCenterController::workspacePath() const
{
    return QStringLiteral("/api/v1/data-center/workspace?siteId=") + QString::number(siteId) + QStringLiteral("&domain=")
           + domain + QStringLiteral("&productionScopeId=")
           + (selectedScopeId ? QString::number(*selectedScopeId) : QStringLiteral("null"))
           + QStringLiteral("&businessDate=") + dateText() + QStringLiteral("&shift=") + shift
           + QStringLiteral("&period=TREE");
}

QString DataCenterController::annualTargetPlansPath() const
{
    return QStringLiteral("/api/v1/data-center/target-tasks/plans?siteId=") + QString::number(siteId)
           + QStringLiteral("&productionScopeId=")
           + (selectedScopeId ? QString::number(*selectedScopeId) : QStringLiteral("null"))
           + QStringLiteral("&year=") + QString::number(date.date().year());
}

QString DataCenterController::marketSeriesPath() const
{
    return QStringLiteral("/api/v1/market/lithium-carbonate/monthly?month=") + dateText().left(7);
}

// ---- loading ----------------------------------------------------------------------------------

QCoro::Task<> DataCenterController::initialize()
{
    if (m_initialized) co_return;
    m_initialized = true;
    // Both run at once; neither throws.
    QCoro::Task<> scopesAndWorkspace = loadScopesAndWorkspace(false);
    QCoro::Task<> market = loadLithiumTrend();
    co_await std::move(scopesAndWorkspace);
    co_await std::move(market);
}

QCoro::Task<> DataCenterController::refresh()
{
    QCoro::Task<> scopesAndWorkspace = loadScopesAndWorkspace(true);
    QCoro::Task<> market = loadLithiumTrend();
    co_await std::move(scopesAndWorkspace);
    co_await std::move(market);
}

std::optional<DataCenterScope> DataCenterController::defaultScope() const
{
    for (const DataCenterScope &scope : scopes) {
        if (!scope.allScope()) return scope;
    }
    if (!scopes.isEmpty()) return scopes.first();
    return std::nullopt;
}

qint64 DataCenterController::beginLoad()
{
    const qint64 serial = ++m_requestSerial;
    loading = true;
    error.reset();
    Q_EMIT changed();
    return serial;
}

void DataCenterController::finishLoad(const std::exception_ptr &failure)
{
    if (failure) error = failureText(failure);
    loading = false;
    Q_EMIT changed();
    // A refused edit retried or discarded while the sheet was read is not seen by the watch
    // (it waits while loading): the sheet is read once more.
    if (m_api && !m_refusedRows.isEmpty() && m_refusedRows.left(*m_api)) {
        m_keepOpenRows = true;
        startDetached(loadWorkspace());
    }
}

QCoro::Task<> DataCenterController::loadScopesAndWorkspace(bool preserveScope)
{
    const PageGuard<DataCenterController> guard(this);
    const qint64 serial = beginLoad();

    std::exception_ptr failure;
    try {
        if (!m_api) throw ApiException(0, ApiException::fallbackMessage());
        const Json reply = co_await m_api->getJson(scopesPath());
        if (!guard || serial != m_requestSerial) co_return;
        if (!reply.is_null() && !reply.is_array())
            throw JsonParseError(JsonParseError::Kind::Type, QStringLiteral("scopes"),
                                 QStringLiteral("车间列表格式不正确"));
        QList<DataCenterScope> parsed;
        if (reply.is_array()) {
            for (const Json &item : reply) {
                if (item.is_object()) parsed.push_back(DataCenterScope::fromJson(item));
            }
        }
        scopes = parsed;
        const bool keep = preserveScope && selectedScope().has_value();
        if (!keep) {
            const std::optional<DataCenterScope> scope = defaultScope();
            selectedScopeId = scope ? std::optional<qint64>(scope->id()) : std::nullopt;
        }
        if (!selectedScopeId) {
            releaseOnPool(std::exchange(workspace, std::nullopt));
            error = noScopeMessage();
        } else {
            try {
                co_await loadWorkspaceFor(serial);
            } catch (...) {
                if (guard && serial == m_requestSerial) error = failureText(std::current_exception());
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || serial != m_requestSerial) co_return;
    finishLoad(failure);
}

QCoro::Task<> DataCenterController::loadWorkspaceFor(qint64 serial)
{
    if (!selectedScopeId) co_return;
    if (!m_api) throw ApiException(0, ApiException::fallbackMessage());
    const PageGuard<DataCenterController> guard(this);
    const bool keepOpenRows = std::exchange(m_keepOpenRows, false);
    Json reply;
    std::exception_ptr missing;
    try {
        reply = co_await m_api->getJson(workspacePath());
    } catch (...) {
        missing = std::current_exception();
    }
    if (!guard || serial != m_requestSerial) co_return;
    if (missing) {
        // The sheet of this date and shift or none: another date's copy would take edits meant
        // for this one.
        bool noCopy = false;
        if (m_api->isOffline()) {
            const std::optional<Json> cached = co_await m_api->cachedJson(workspacePath());
            if (!guard || serial != m_requestSerial) co_return;
            noCopy = !cached;
        }
        if (noCopy) throw ApiException(0, offlineSheetMissingText());
        std::rethrow_exception(missing);
    }
    // Laid over the reply (cached or not): the edits the backend took lately, for a reply older
    // than they are (a cached one), then those still waiting in the queue.
    QList<SyncQueueEntry> edits;
    try {
        edits = co_await m_api->keptSentWrites();
    } catch (...) {
        // Without them the reply shows as it came.
    }
    if (!guard || serial != m_requestSerial) co_return;
    QList<SyncQueueEntry> queued;
    try {
        queued = co_await m_api->queueEntries();
        // A refused cell edit is not laid over: the sheet shows the stored value, and the
        // refused one is marked beside it.
        for (const SyncQueueEntry &entry : std::as_const(queued))
            if (entry.status != QLatin1String("FAILED") || !entry.path.endsWith(QLatin1String("/cells")))
                edits.append(entry);
    } catch (...) {
    }
    if (!guard || serial != m_requestSerial) co_return;
    // Parsed on the pool: a year's workspace takes seconds. The reply is freed there too. The
    // task is made before it is awaited: GCC 12 destroys a capturing lambda that is built inside
    // a co_await expression twice.
    QCoro::Task<OverlaidWorkspace> parsing = runOnPool(
        [reply = std::move(reply), edits = std::move(edits), context = newRowContextOf(*this)]() mutable {
            DataCenterWorkspace out = DataCenterWorkspace::fromJson(reply.is_object() ? reply : Json::object());
            reply = Json();
            return withQueuedEdits(std::move(out), edits, context);
        });
    OverlaidWorkspace parsed = co_await std::move(parsing);
    if (!guard || serial != m_requestSerial) co_return;
    releaseOnPool(std::exchange(workspace, std::nullopt));
    workspace = std::move(parsed.workspace);
    // Nobody waits for it; it reports nothing.
    startDetached(prepareLocalRecompute());
    if (!keepOpenRows) expandedKeys.clear();
    if (workspace->periodTable() && !keepOpenRows) {
        for (const QString &key : workspace->periodTable()->defaultExpandedKeys()) {
            if (!expandedKeys.contains(key)) expandedKeys.push_back(key);
        }
    }
    for (const QString &key : std::as_const(parsed.opened)) {
        if (!expandedKeys.contains(key)) expandedKeys.push_back(key);
    }
    co_await takeRefusedCells(std::move(queued));
    if (!guard || serial != m_requestSerial) co_return;
    co_await loadAnnualTargetPlans(serial);
    if (!guard || serial != m_requestSerial) co_return;
    error.reset();
}

QString DataCenterController::refusedEditText()
{
    return QStringLiteral("单元格的离线修改未能保存，表格中已标出您的值；可在该单元格或离线同步中心选择覆盖或放弃");
}

const DataCenterController::RefusedCell *DataCenterController::refusedCellOf(const DataCenterRow &row, qint64 fieldId) const
{
    for (const RefusedCell &cell : refusedCells) {
        if (cell.fieldId != fieldId) continue;
        if (!cell.rowKey.isEmpty() ? cell.rowKey == row.key() : cell.rowId == row.id()) return &cell;
    }
    return nullptr;
}

QCoro::Task<> DataCenterController::takeRefusedCells(QList<SyncQueueEntry> rows)
{
    refusedCells.clear();
    m_refusedRows.clear();
    m_queuedCells.clear();
    if (!workspace || !workspace->table() || !workspace->masterSheet() || !m_api) co_return;
    const QString path = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/cells")
                             .arg(workspace->table()->id())
                             .arg(workspace->masterSheet()->id());
    // The head of each refused chain: the refused edit, and the body it holds now.
    QList<Json> heads;
    bool fresh = false;
    for (const SyncQueueEntry &entry : std::as_const(rows)) {
        if (entry.path != path || !entry.body || !entry.body->is_object()) continue;
        const Json &body = *entry.body;
        const Json *field = jsonread::member(body, "fieldId");
        if (!field || !field->is_number_integer()) continue;
        const QString rowKey = textOf(body, "rowKey");
        const Json *idMember = jsonread::member(body, "rowId");
        const qint64 rowId = idMember && idMember->is_number_integer() ? idMember->get<qint64>() : 0;
        if (entry.status != QLatin1String("FAILED")) {
            // Laid over the sheet: a later edit of the cell builds on it.
            m_queuedCells.insert(cellKeyOf(rowKey, rowId, field->get<qint64>()));
            continue;
        }
        const QString value = textOf(body, "value");
        // A write held behind a refused edit of the same cell joins it: the user decides once,
        // and an overwrite sends the newest value.
        if (OfflineStore::isHeldWriteError(entry.lastError) && !refusedCells.isEmpty()) {
            RefusedCell &last = refusedCells.last();
            if (last.fieldId == field->get<qint64>() && (!last.rowKey.isEmpty() ? last.rowKey == rowKey : last.rowId == rowId)) {
                last.chainRowIds.append(entry.id);
                last.value = value;
                m_refusedRows.add(entry);
                continue;
            }
        }
        RefusedCell refused;
        refused.queueRowId = entry.id;
        refused.chainRowIds = {entry.id};
        refused.fieldId = field->get<qint64>();
        refused.rowKey = rowKey;
        refused.rowId = rowId;
        refused.value = value;
        refused.error = entry.lastError.value_or(QString());
        const DataCenterCell *stored = nullptr;
        for (const DataCenterRow &r : workspace->masterSheet()->rows()) {
            if (!refused.rowKey.isEmpty() ? r.key() == refused.rowKey : r.id() == refused.rowId) stored = r.cellFor(refused.fieldId);
        }
        refused.storedValue = stored ? stored->value() : QString();
        refused.storedVersion = stored ? stored->version() : 0;
        if (!m_reportedRefusals.contains(entry.id)) fresh = true;
        m_reportedRefusals.insert(entry.id);
        m_refusedRows.add(entry);
        refusedCells.append(std::move(refused));
        heads.append(body);
    }
    // The write itself stays as it was refused (its base version too): a retry meets the same
    // refusal. What the sheet holds now, and the chain's newest value, are noted beside it for
    // the sync centre.
    QList<std::pair<qint64, Json>> noted;
    for (qsizetype i = 0; i < refusedCells.size(); ++i) {
        const RefusedCell &refused = refusedCells[i];
        const Json &body = heads[i];
        const Json newest = refused.chainRowIds.size() > 1 ? Json(toStd(refused.value)) : Json();
        const Json *shownVersion = jsonread::member(body, "_storedVersion");
        const Json *shown = jsonread::member(body, "_storedValue");
        const Json *shownNewest = jsonread::member(body, "_newestValue");
        if (!shownVersion || *shownVersion != Json(refused.storedVersion) || !shown ||
            *shown != Json(toStd(refused.storedValue)) || (shownNewest ? *shownNewest : Json()) != newest) {
            Json next = body;
            next["_storedValue"] = toStd(refused.storedValue);
            next["_storedVersion"] = refused.storedVersion;
            // Null, not left out: the write-back keeps a member the new body leaves out.
            next["_newestValue"] = newest;
            noted.append(std::make_pair(refused.queueRowId, std::move(next)));
        }
    }
    // Never "saved" for an edit the backend refused.
    if (fresh) message = refusedEditText();
    const PageGuard<DataCenterController> guard(this);
    const QPointer<ApiClient> api = m_api;
    for (auto &[id, body] : noted) {
        try {
            co_await api->updateFailedJsonEntry(id, std::move(body));
        } catch (...) {
            // Sent or discarded meanwhile, or the store failed: the next load tries again.
        }
        if (!guard || !api) co_return;
    }
}

QList<qint64> DataCenterController::heldBehind(const QList<SyncQueueEntry> &rows, qint64 refusedRowId)
{
    QList<qint64> out;
    QString chain;
    for (const SyncQueueEntry &row : rows) {
        if (row.id == refusedRowId) {
            chain = row.body && row.body->is_object() ? textOf(*row.body, "_chain") : QString();
            continue;
        }
        if (chain.isEmpty() || row.id < refusedRowId || !row.body || !row.body->is_object()) continue;
        if (textOf(*row.body, "_chain") != chain) continue;
        if (row.status != QLatin1String("FAILED") || !OfflineStore::isHeldWriteError(row.lastError)) break;
        out.append(row.id);
    }
    return out;
}

Json DataCenterController::overwriteBody(Json refused, qint64 storedVersion, qint64 userId, qint64 micros)
{
    if (!refused.is_object()) refused = Json::object();
    refused["baseVersion"] = storedVersion;
    refused["clientRequestId"] =
        toStd(QStringLiteral("CELL-") + QString::number(userId) + QLatin1Char('-') + QString::number(micros));
    refused.erase("_storedValue");
    refused.erase("_storedVersion");
    // Against the stored version: no longer built on an earlier queued edit of the cell (kept
    // empty, so that the earlier body's list is not copied back).
    Json after = Json::array();
    const QString own = QString::fromStdString(refused.value("_chain", std::string()));
    if (const auto it = refused.find("_after"); it != refused.end() && it->is_array())
        for (const Json &name : *it)
            if (name.is_string() && QString::fromStdString(name.get<std::string>()) != own) after.push_back(name);
    refused["_after"] = std::move(after);
    if (const auto newest = refused.find("_newestValue"); newest != refused.end()) {
        if (newest->is_string()) refused["value"] = *newest;
        // Null, not left out: the resend keeps a member the new body leaves out.
        refused["_newestValue"] = nullptr;
    }
    return refused;
}

QCoro::Task<bool> DataCenterController::overwriteRefusedCell(RefusedCell cell)
{
    const PageGuard<DataCenterController> guard(this);
    const QPointer<ApiClient> api = m_api;
    if (!api) co_return false;
    std::optional<SyncQueueEntry> refused;
    std::optional<QString> failure;
    try {
        const QList<SyncQueueEntry> rows = co_await api->queueEntries();
        for (const SyncQueueEntry &row : rows)
            if (row.id == cell.queueRowId && row.status == QLatin1String("FAILED") && row.body) refused = row;
        if (!guard || !api) co_return false;
        if (!refused) throw ApiException(404, QStringLiteral("这张离线工单已同步或不存在"));
        Json body = overwriteBody(*refused->body, cell.storedVersion, userId(), nowMicros());
        // One write for the chain: the newest value; the edits held behind it leave the queue.
        body["value"] = toStd(cell.value);
        QList<qint64> held = cell.chainRowIds.mid(1);
        for (const qint64 id : heldBehind(rows, refused->id))
            if (!held.contains(id)) held.append(id);
        if (!held.isEmpty()) co_await api->discardFailedRows(held);
        if (!guard || !api) co_return false;
        co_await api->resendFailedAsNew(refused->id, std::move(body));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!guard) co_return !failure;
    bool taken = false;
    if (failure) {
        message = *failure;
    } else if (!api || api->failedRowIds().contains(cell.queueRowId)) {
        message = refusedEditText();
    } else if (api->queuedRowIds().contains(cell.queueRowId)) {
        message = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，本地内容已保留");
        taken = true;
    } else {
        message = QStringLiteral("单元格已保存");
        taken = true;
    }
    // The sheet is read again once the row has left or changed status.
    Q_EMIT changed();
    co_return taken;
}

QCoro::Task<> DataCenterController::discardRefusedCell(RefusedCell cell)
{
    const PageGuard<DataCenterController> guard(this);
    const QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    try {
        co_await api->discardFailedRows(cell.chainRowIds.isEmpty() ? QList<qint64>{cell.queueRowId} : cell.chainRowIds);
    } catch (...) {
        if (guard) {
            message = failureText(std::current_exception());
            Q_EMIT changed();
        }
    }
}

QCoro::Task<> DataCenterController::loadWorkspace()
{
    const PageGuard<DataCenterController> guard(this);
    const qint64 serial = beginLoad();
    std::exception_ptr failure;
    try {
        co_await loadWorkspaceFor(serial);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || serial != m_requestSerial) co_return;
    finishLoad(failure);
}

QCoro::Task<> DataCenterController::loadAnnualTargetPlans(qint64 serial)
{
    const bool allowed = m_session && m_session->user()
                         && (m_session->user()->superAdmin || m_session->hasPermission(QStringLiteral("plant.target.view")));
    if (domain != QLatin1String("PLANT") || !selectedScopeId || !allowed || !m_api) {
        annualTargets.reset();
        co_return;
    }
    const PageGuard<DataCenterController> guard(this);
    try {
        const Json reply = co_await m_api->getJson(annualTargetPlansPath());
        if (!guard || serial != m_requestSerial) co_return;
        annualTargets = DataCenterAnnualTargetPlanList::fromJson(reply.is_object() ? reply : Json::object());
    } catch (...) {
        if (guard) annualTargets.reset(); // not reported
    }
}

QCoro::Task<> DataCenterController::loadLithiumTrend()
{
    if (!m_api) co_return;
    const PageGuard<DataCenterController> guard(this);
    try {
        const Json reply = co_await m_api->getJson(marketSeriesPath());
        if (!guard) co_return;
        marketSeries = reply.is_object() ? std::optional<Json>(reply) : std::nullopt;
        Q_EMIT changed();
    } catch (...) {
        // The series keeps its last value; the failure is not reported.
    }
}

// ---- selection --------------------------------------------------------------------------------

QCoro::Task<> DataCenterController::setDomain(QString code)
{
    if (code == domain) co_return;
    domain = code;
    siteId = preferredSiteFor(code);
    co_await reloadScopes();
}

QCoro::Task<> DataCenterController::setSite(qint64 id)
{
    if (id == siteId) co_return;
    siteId = id;
    co_await reloadScopes();
}

QCoro::Task<> DataCenterController::reloadScopes()
{
    scopes.clear();
    selectedScopeId.reset();
    releaseOnPool(std::exchange(workspace, std::nullopt));
    Q_EMIT changed();
    co_await loadScopesAndWorkspace(false);
}

QCoro::Task<> DataCenterController::setScope(qint64 id)
{
    if (selectedScopeId == id) co_return;
    selectedScopeId = id;
    releaseOnPool(std::exchange(workspace, std::nullopt));
    Q_EMIT changed();
    co_await loadWorkspace();
}

QCoro::Task<> DataCenterController::setDate(QDateTime value)
{
    // The first instant of the day: midnight, or later where the zone skips it.
    const QDateTime midnight = value.date().startOfDay();
    if (midnight == date) co_return;
    date = midnight;
    co_await loadWorkspace();
}

void DataCenterController::setMode(DataCenterDisplayMode value)
{
    if (value == mode) return;
    mode = value;
    Q_EMIT changed();
}

// ---- period tree ------------------------------------------------------------------------------

void DataCenterController::togglePeriodRow(const DataCenterPeriodRow &row)
{
    if (!row.expandable()) return;
    if (!expandedKeys.removeOne(row.key())) expandedKeys.push_back(row.key());
    Q_EMIT changed();
}

QCoro::Task<> DataCenterController::drillTo(DataCenterPeriodRow row)
{
    togglePeriodRow(row);
    co_return;
}

void DataCenterController::collapseAllRows()
{
    expandedKeys.clear();
    if (workspace && workspace->periodTable() && !workspace->periodTable()->rows().isEmpty())
        expandedKeys.push_back(workspace->periodTable()->rows().first().key());
    Q_EMIT changed();
}

void DataCenterController::expandSelectedDatePath()
{
    expandedKeys.clear();
    if (workspace && workspace->periodTable()) {
        for (const QString &key : workspace->periodTable()->defaultExpandedKeys()) {
            if (!expandedKeys.contains(key)) expandedKeys.push_back(key);
        }
    }
    Q_EMIT changed();
}

QList<DataCenterPeriodRow> DataCenterController::visiblePeriodRows() const
{
    QList<DataCenterPeriodRow> out;
    if (!workspace || !workspace->periodTable()) return out;
    const QList<DataCenterPeriodRow> &rows = workspace->periodTable()->rows();
    QHash<QString, qsizetype> byKey;
    byKey.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) byKey.insert(rows[i].key(), i);
    const QSet<QString> open(expandedKeys.cbegin(), expandedKeys.cend());
    // Per row: shown when its parent is open and shown. Each row is decided once; the rows on one
    // walk share its outcome. A key met twice ends the walk, as a key that names no row does.
    enum : signed char { rowUnknown, rowHidden, rowShown, rowWalking };
    std::vector<signed char> state(size_t(rows.size()), rowUnknown);
    std::vector<qsizetype> chain;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        chain.clear();
        signed char result = rowShown;
        for (qsizetype at = i;;) {
            const signed char known = state[size_t(at)];
            if (known == rowHidden || known == rowShown) {
                result = known;
                break;
            }
            if (known == rowWalking) break; // a cycle: every key on it was open
            state[size_t(at)] = rowWalking;
            chain.push_back(at);
            const QString &key = rows[at].parentKey();
            if (key.isEmpty()) break;
            if (!open.contains(key)) {
                result = rowHidden;
                break;
            }
            const auto it = byKey.constFind(key);
            if (it == byKey.constEnd()) break;
            at = *it;
        }
        for (qsizetype at : chain) state[size_t(at)] = result;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const DataCenterPeriodRow &row = rows[i];
        const bool shown = state[size_t(i)] == rowShown;
        if (shown) out.push_back(row);
    }
    return out;
}

// ---- writes -----------------------------------------------------------------------------------

bool DataCenterController::requireSheet()
{
    if (workspace && workspace->table() && workspace->masterSheet()) return true;
    message = missingWorkspaceMessage();
    Q_EMIT changed();
    return false;
}

bool DataCenterController::requireTable()
{
    if (workspace && workspace->table()) return true;
    message = missingWorkspaceMessage();
    Q_EMIT changed();
    return false;
}

QCoro::Task<bool> DataCenterController::mutate(QString path, Json body)
{
    const PageGuard<DataCenterController> guard(this);
    const WriteOutcome outcome = co_await send(m_api, std::move(path), namedForTable(std::move(body), workspace), false);
    if (!guard) co_return outcome.result != WriteResult::failed;
    switch (outcome.result) {
    case WriteResult::sent:
        message = kSavedText;
        co_await refresh();
        co_return true;
    case WriteResult::queued:
        message = kQueuedText;
        Q_EMIT changed();
        co_return true;
    case WriteResult::failed:
        break;
    }
    message = outcome.failure;
    Q_EMIT changed();
    co_return false;
}

QCoro::Task<std::optional<bool>> DataCenterController::writeAndReload(QString path, Json body, QString sentText)
{
    const PageGuard<DataCenterController> guard(this);
    const QString sentPath = path;
    const WriteOutcome outcome = co_await send(m_api, std::move(path), namedForTable(std::move(body), workspace), false);
    if (!guard) co_return outcome.result != WriteResult::failed;
    if (outcome.result == WriteResult::sent) {
        message = sentText;
        co_await loadWorkspace();
        co_return true;
    }
    if (outcome.result == WriteResult::failed) {
        message = outcome.failure;
        Q_EMIT changed();
        co_return false;
    }
    awaitReplayOf(sentPath);
    co_return std::nullopt;
}

void DataCenterController::awaitReplayOf(const QString &path)
{
    // "/api/v1/smart-tables/<table>/sheets/<sheet>/": every write of the sheet.
    m_replayPrefix = path.left(path.lastIndexOf(u'/') + 1);
    m_replayWorkspacePath = workspacePath();
}

QCoro::Task<> DataCenterController::reloadWhenReplayed()
{
    if (m_checkingReplay) {
        m_recheckReplay = true; // the queue changed while it was being read
        co_return;
    }
    if (m_replayPrefix.isEmpty() || !m_api || m_api->isOffline()) co_return;
    m_checkingReplay = true;
    const PageGuard<DataCenterController> guard(this);
    QList<SyncQueueEntry> entries;
    bool read = false;
    do {
        m_recheckReplay = false;
        read = false;
        try {
            entries = co_await m_api->queueEntries();
            read = true;
        } catch (...) {
            // Read again at the next change of the client.
        }
        if (!guard) co_return;
    } while (m_recheckReplay);
    m_checkingReplay = false;
    if (!read || m_replayPrefix.isEmpty() || !m_api || m_api->isOffline()) co_return;
    const QString prefix = m_replayPrefix;
    const bool waiting = std::any_of(entries.cbegin(), entries.cend(), [&prefix](const SyncQueueEntry &e) {
        return e.status == QLatin1String("PENDING") && e.path.startsWith(prefix);
    });
    if (waiting) co_return;
    m_replayPrefix.clear();
    // Another selection reads its own workspace; the patched one is replaced when it is shown again.
    if (m_replayWorkspacePath != workspacePath() || !workspace) co_return;
    m_keepOpenRows = true;
    co_await loadWorkspace();
}

QCoro::Task<bool> DataCenterController::saveCell(DataCenterRow row, DataCenterField field, QString value)
{
    if (!requireSheet()) co_return false;
    const qint64 tableId = workspace->table()->id();
    const qint64 sheetId = workspace->masterSheet()->id();
    const QString sheetPath = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/").arg(tableId).arg(sheetId);
    const QString path = sheetPath + QStringLiteral("cells");
    // The row as the sheet holds it now: the caller's copy may be older than earlier edits.
    if (const std::optional<DataCenterRow> current = currentRowOf(workspace, row)) row = *current;
    const DataCenterCell *cell = row.cellFor(field.id());
    // An earlier edit of the cell that is still being sent or queued raises the version too.
    const QString inFlightKey = cellKeyOf(row.key(), row.id(), field.id());
    qint64 baseVersion = cell ? cell->version() : 0;
    // The base comes from an earlier queued edit of the cell when one is in flight or laid over
    // the sheet; the row's ids from its queued creation when it was made offline. Such an edit
    // is not sent while that write is refused (the queue holds it for the user's decision).
    const QString chain = cellChainName(sheetPath, inFlightKey);
    bool chained = m_queuedCells.contains(inFlightKey);
    if (const auto it = m_cellVersionsInFlight.constFind(inFlightKey); it != m_cellVersionsInFlight.constEnd()) {
        baseVersion = std::max(baseVersion, *it);
        chained = true;
    }
    Json after = Json::array();
    if (chained) after.push_back(toStd(chain));
    if (row.id() < 1 && row.key().startsWith(QLatin1String("ROW-"))) after.push_back(toStd(rowChainName(sheetPath, row.key())));
    const qint64 version = baseVersion + 1;
    m_cellVersionsInFlight.insert(inFlightKey, version);
    const auto endFlight = [this, inFlightKey, version] {
        if (m_cellVersionsInFlight.value(inFlightKey) == version) m_cellVersionsInFlight.remove(inFlightKey);
    };
    Json body = Json::object();
    body["rowId"] = row.id() < 1 ? Json(nullptr) : Json(row.id());
    body["rowKey"] = toStd(row.key());
    body["fieldId"] = field.id();
    body["value"] = toStd(value);
    body["baseVersion"] = baseVersion;
    // One time for the request id and a new cell's local id, so a reload shows the same cell.
    const qint64 micros = nowMicros();
    body["clientRequestId"] =
        toStd(QStringLiteral("CELL-") + QString::number(userId()) + QLatin1Char('-') + QString::number(micros));
    // Once the backend took it, it is kept for a while (the client's own member, never sent): a
    // reply older than the edit, read from the cache even after a restart, still shows it.
    body["_keepAfterSend"] = toStd(sheetPath + inFlightKey);
    body["_chain"] = toStd(chain);
    if (!after.empty()) body["_after"] = std::move(after);
    body = namedForTable(std::move(body), workspace, field.name());

    const PageGuard<DataCenterController> guard(this);
    const qint64 newCellId = -micros;
    const std::optional<DataCenterCell> previousCell = cell ? std::optional<DataCenterCell>(*cell) : std::nullopt;
    const DataCenterCell patchedCell(cell ? cell->id() : newCellId, field.id(), value, version);
    // Cell writes are stored, shown and sent in the order they were made: each is shown after the
    // one before, and sent once that one has its outcome, so "baseVersion"s chain.
    const std::shared_ptr<WriteTurn> previous = m_lastWriteTurn;
    const auto turn = std::make_shared<WriteTurn>();
    m_lastWriteTurn = turn;
    const WriteTurn::End end{turn};

    // Stored before it is shown, whatever earlier writes still wait for; the queue sends it in
    // its order unless it is sent ahead below.
    std::optional<qint64> stored;
    std::optional<QString> unstored;
    try {
        if (!m_api) throw ApiException(0, ApiException::fallbackMessage());
        stored = co_await m_api->queueJson(path, body);
    } catch (const ApiException &e) {
        // An offline permission that ran out stores nothing; online the edit is sent as before.
        if (e.statusCode() != 403 || !m_api || m_api->isOffline()) unstored = e.message();
    } catch (...) {
        unstored = failureText(std::current_exception());
    }
    if (!guard) co_return !unstored;
    if (unstored) {
        endFlight();
        message = *unstored;
        Q_EMIT changed();
        co_return false;
    }
    // Shown now, also while its send waits for earlier writes; a refused one is taken back.
    if (previous && !previous->shown) co_await qCoro(&previous->shownNotifier, &detail::FlightNotifier::finished);
    if (!guard) co_return true;
    const auto sameSheet = [this, tableId, sheetId] {
        return workspace && workspace->table() && workspace->masterSheet() && workspace->table()->id() == tableId
               && workspace->masterSheet()->id() == sheetId;
    };
    if (sameSheet())
        co_await replaceLocalRows(datacenteredits::withCell(workspace->masterSheet()->rows(), row.key(), row.id(),
                                                            field.id(), value, version, newCellId));
    turn->markShown();
    if (previous && !previous->done) co_await qCoro(&previous->doneNotifier, &detail::FlightNotifier::finished);
    if (!guard) co_return true;
    WriteOutcome outcome;
    if (stored) outcome = co_await sendStored(m_api, *stored, sheetPath);
    else outcome = co_await send(m_api, path, std::move(body), false);
    if (!guard) co_return outcome.result != WriteResult::failed;
    turn->markDone();
    if (m_lastWriteTurn == turn) m_lastWriteTurn.reset();
    if (outcome.result == WriteResult::sent) {
        message = QStringLiteral("单元格已保存");
        // The reload may come from the cache, read before the edit: the kept edit is laid over it.
        co_await loadWorkspace();
        if (guard) endFlight();
        co_return true;
    }
    if (outcome.result == WriteResult::failed) {
        endFlight();
        message = outcome.failure;
        if (sameSheet())
            co_await replaceLocalRows(datacenteredits::withCellRestored(workspace->masterSheet()->rows(), row.key(),
                                                                        row.id(), patchedCell, previousCell));
        else
            Q_EMIT changed();
        co_return false;
    }
    // Queued: the row waits for the replay, and the patch shows it meanwhile (and after a restart,
    // laid over the cached reply). A reload meanwhile may have shown the sheet without it.
    message = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，本地内容已保留");
    m_queuedCells.insert(inFlightKey);
    awaitReplayOf(path);
    const std::optional<DataCenterRow> shown = currentRowOf(workspace, row);
    const DataCenterCell *shownCell = shown ? shown->cellFor(field.id()) : nullptr;
    if (sameSheet() && !(shownCell && shownCell->version() >= version))
        co_await replaceLocalRows(datacenteredits::withCell(workspace->masterSheet()->rows(), row.key(), row.id(),
                                                            field.id(), value, version, newCellId));
    else
        Q_EMIT changed();
    if (guard) endFlight();
    co_return true;
}

QCoro::Task<> DataCenterController::patchCellLocally(const DataCenterRow &row, const DataCenterField &field,
                                                     const QString &value)
{
    if (!workspace || !workspace->masterSheet()) co_return;
    const std::optional<DataCenterRow> current = currentRowOf(workspace, row);
    const DataCenterCell *cell = (current ? *current : row).cellFor(field.id());
    co_await replaceLocalRows(datacenteredits::withCell(workspace->masterSheet()->rows(), row.key(), row.id(),
                                                        field.id(), value, cell ? cell->version() + 1 : 1,
                                                        cell ? cell->id() : -nowMicros()));
}

QCoro::Task<> DataCenterController::prepareLocalRecompute()
{
    const qint64 generation = ++m_recomputeGeneration;
    // The old index and prepared table are freed on a pool thread (large sheets take a while).
    auto replaced = std::make_shared<std::tuple<std::shared_ptr<PeriodTableRecompute>, std::optional<DataCenterPeriodTable>,
                                                std::optional<DataCenterPeriodTable>>>(
        std::move(m_recompute), std::move(m_preparedFrom), std::move(m_preparedTable));
    startOnPool([replaced] { *replaced = {}; });
    m_recompute = std::make_shared<PeriodTableRecompute>();
    m_preparedFrom.reset();
    m_preparedTable.reset();
    if (!workspace || !workspace->periodTable() || !workspace->masterSheet()) co_return;
    auto prepared = std::make_shared<PeriodTableRecompute>();
    const std::optional<DataCenterPeriodTable> from = workspace->periodTable();
    // The records are immutable and share their data read-only, so the pool thread may read them.
    QCoro::Task<std::optional<DataCenterPeriodTable>> refreshing =
        runOnPool([prepared, from, sheet = *workspace->masterSheet()]() -> std::optional<DataCenterPeriodTable> {
            try {
                return prepared->refresh(from, sheet);
            } catch (...) {
                return std::nullopt; // the UI thread builds it on the first edit instead
            }
        });
    const PageGuard<DataCenterController> guard(this);
    std::optional<DataCenterPeriodTable> output = co_await std::move(refreshing);
    if (!guard || generation != m_recomputeGeneration || !output) co_return;
    m_recompute = std::move(prepared);
    m_preparedFrom = from;
    m_preparedTable = std::move(output);
}

namespace {

// The table with a "RAW" row for a raw row made on the device, under the period row that holds
// its date and shift (the shift's team row without a unit, else the shift row, else the day row),
// after that row's last descendant, or at the end without one. The rows above it are opened.
DataCenterPeriodTable withLocalRawRow(const DataCenterPeriodTable &table, const DataCenterRow &raw, QStringList &open)
{
    QList<DataCenterPeriodRow> rows = table.rows();
    const auto find = [&rows](const std::function<bool(const DataCenterPeriodRow &)> &match) -> qsizetype {
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (match(rows[i])) return i;
        return -1;
    };
    qsizetype parent = find([&raw](const DataCenterPeriodRow &r) {
        return r.rowType() == QLatin1String("SHIFT") && r.targetDate() == raw.businessDate() && r.targetShift() == raw.shift();
    });
    if (parent >= 0) {
        const QString shiftKey = rows[parent].key();
        const qsizetype team = find([&shiftKey](const DataCenterPeriodRow &r) {
            return r.rowType() == QLatin1String("TEAM") && r.parentKey() == shiftKey && !r.targetOrgUnitId();
        });
        if (team >= 0) parent = team;
    } else {
        parent = find([&raw](const DataCenterPeriodRow &r) {
            return r.rowType() == QLatin1String("DAY") && r.targetDate() == raw.businessDate();
        });
    }
    qsizetype at = rows.size();
    QString parentKey;
    qint64 depth = 0;
    if (parent >= 0) {
        parentKey = rows[parent].key();
        depth = rows[parent].depth() + 1;
        at = parent + 1;
        while (at < rows.size() && rows[at].depth() > rows[parent].depth()) ++at;
    }
    Json j = Json::object();
    const QString id = QString::number(raw.id());
    j["key"] = toStd(parentKey.isEmpty() ? QStringLiteral("RAW:") + id : parentKey + QStringLiteral(":RAW:") + id);
    j["label"] = toStd(raw.createdByName().isEmpty() ? raw.key() : raw.createdByName());
    j["rowType"] = "RAW";
    j["targetPeriod"] = "RAW";
    j["targetDate"] = toStd(raw.businessDate());
    j["targetShift"] = toStd(raw.shift());
    j["targetOrgUnitId"] = nullptr;
    j["cells"] = Json::array();
    j["parentKey"] = parentKey.isEmpty() ? Json(nullptr) : Json(toStd(parentKey));
    j["depth"] = depth;
    j["expandable"] = false;
    rows.insert(at, DataCenterPeriodRow::fromJson(j));

    // Open the chain above it (a key met twice ends the walk).
    QSet<QString> seen;
    for (QString key = parentKey; !key.isEmpty() && !seen.contains(key);) {
        seen.insert(key);
        if (!open.contains(key)) open.push_back(key);
        const qsizetype i = find([&key](const DataCenterPeriodRow &r) { return r.key() == key; });
        key = i >= 0 ? rows[i].parentKey() : QString();
    }
    return table.copyWith(std::move(rows));
}

} // namespace

QCoro::Task<bool> DataCenterController::createRow()
{
    if (!requireSheet()) co_return false;
    const QString path = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/rows")
                             .arg(workspace->table()->id())
                             .arg(workspace->masterSheet()->id());
    const qint64 micros = nowMicros();
    const QString rowKey = QStringLiteral("ROW-") + QString::number(micros);
    Json body = Json::object();
    body["rowKey"] = toStd(rowKey);
    body["businessDate"] = toStd(dateText());
    body["shift"] = toStd(shift);
    body["period"] = "SHIFT";
    body["clientRequestId"] = toStd(requestId(QStringLiteral("ROW")));
    // Kept once the backend took it, as a cell edit is: a reply older than the row still shows it.
    body["_keepAfterSend"] = toStd(path + QLatin1Char('#') + rowKey);
    // The row's later cell edits build on it (its key and local id).
    body["_chain"] = toStd(rowChainName(path.left(path.lastIndexOf(u'/') + 1), rowKey));

    const PageGuard<DataCenterController> guard(this);
    const std::optional<bool> settled = co_await writeAndReload(path, std::move(body), QStringLiteral("已新增记录"));
    if (settled || !guard) co_return settled.value_or(true);
    message = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，可继续填写这一行");
    if (!workspace || !workspace->masterSheet()) co_return true;
    QList<DataCenterRow> rows = workspace->masterSheet()->rows();
    rows.push_back(datacenteredits::newRow(rowKey, micros, qint64(rows.size()) + 1, newRowContextOf(*this)));
    // The period tree shows raw rows only through its own rows: the new one gets one at once.
    if (workspace->periodTable())
        workspace = workspace->copyWith(std::nullopt, withLocalRawRow(*workspace->periodTable(), rows.last(), expandedKeys));
    co_await replaceLocalRows(std::move(rows));
    co_return true;
}

QCoro::Task<> DataCenterController::replaceLocalRows(QList<DataCenterRow> rows)
{
    if (!workspace || !workspace->masterSheet()) co_return;
    const DataCenterSheet sheet = workspace->masterSheet()->copyWith(std::move(rows));
    ++m_recomputeGeneration; // a prepared index arriving later is for an older sheet
    std::optional<DataCenterPeriodTable> input = workspace->periodTable();
    // The prepared figures are those of a full recompute of the loaded sheet: continuing from
    // them gives the same table while only the changed period rows are computed again.
    if (input && m_preparedFrom && m_preparedTable && input->rows().constData() == m_preparedFrom->rows().constData()
        && input->rows().size() == m_preparedFrom->rows().size())
        input = m_preparedTable;
    const std::optional<DataCenterPeriodTable> table = m_recompute->refresh(input, sheet);
    // The replaced copies may be the last holders of a whole loaded table: freed on a pool thread.
    auto replaced = std::make_shared<std::tuple<std::optional<DataCenterWorkspace>, std::optional<DataCenterPeriodTable>,
                                                std::optional<DataCenterPeriodTable>, std::optional<DataCenterPeriodTable>>>(
        workspace, std::move(input), std::move(m_preparedFrom), std::move(m_preparedTable));
    m_preparedFrom.reset();
    m_preparedTable.reset();
    workspace = workspace->copyWith(sheet, table);
    startOnPool([replaced] { *replaced = {}; });
    // Nothing is copied to the offline cache: the queued write is what persists the change, and
    // a later read lays it over the cached reply.
    Q_EMIT changed();
    co_return;
}

QCoro::Task<bool> DataCenterController::saveField(DataCenterFieldDraft draft)
{
    if (!requireSheet()) co_return false;
    const QString path = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/fields")
                             .arg(workspace->table()->id())
                             .arg(workspace->masterSheet()->id());
    // A changed field keeps the scale and width it has; the dialog edits neither.
    qint64 decimalScale = 2;
    qint64 width = 160;
    if (draft.id) {
        for (const DataCenterField &f : workspace->masterSheet()->fields()) {
            if (f.id() == *draft.id) {
                decimalScale = f.decimalScale();
                width = f.width();
                break;
            }
        }
    }
    const bool formula = draft.type == QLatin1String("FORMULA");
    Json body = Json::object();
    body["id"] = nullableId(draft.id);
    body["key"] = toStd(draft.key.isEmpty() ? fieldKey(draft.name) : draft.key);
    body["name"] = toStd(draft.name);
    body["type"] = toStd(draft.type);
    body["unit"] = draft.unit.isEmpty() ? Json(nullptr) : Json(toStd(draft.unit));
    body["options"] = textList(draft.options);
    body["formula"] = formula ? Json(toStd(draft.formula)) : Json(nullptr);
    body["aggregationType"] = formula ? std::string("FORMULA") : toStd(draft.aggregationType);
    body["decimalScale"] = decimalScale;
    body["width"] = width;
    body["required"] = draft.required;
    body["formVisible"] = !formula;
    body["visualVisible"] = draft.visible;
    body["dashboardVisible"] = draft.visible;
    body["progressVisible"] = draft.progressVisible;
    body["targetTaskRequired"] = draft.targetTaskRequired;
    body["targetMode"] = toStd(draft.targetMode);
    body["aggregationWeightFieldId"] = nullableId(draft.aggregationWeightFieldId);
    body["formAssignments"] = draft.formAssignments.is_array() ? draft.formAssignments : Json::array();
    body["clientRequestId"] = toStd(requestId(QStringLiteral("FIELD")));
    co_return co_await mutate(path, std::move(body));
}

QCoro::Task<bool> DataCenterController::archiveField(DataCenterField field)
{
    if (!requireSheet()) co_return false;
    const QString path = QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/fields/%3/archive")
                             .arg(workspace->table()->id())
                             .arg(workspace->masterSheet()->id())
                             .arg(field.id());
    Json body = Json::object();
    co_return co_await mutate(path, std::move(body));
}

QCoro::Task<bool> DataCenterController::saveMyLayout(QList<DataCenterVisualPreference> preferences)
{
    if (!requireTable()) co_return false;
    const QString path = QStringLiteral("/api/v1/data-center/workspaces/%1/my-layout").arg(workspace->table()->id());
    co_return co_await mutate(path, layoutBody(preferences));
}

QCoro::Task<bool> DataCenterController::saveAdministratorLayout(QList<DataCenterVisualPreference> preferences)
{
    if (!requireTable()) co_return false;
    const QString path =
        QStringLiteral("/api/v1/data-center/workspaces/%1/administrator-layout").arg(workspace->table()->id());
    co_return co_await mutate(path, layoutBody(preferences));
}

QCoro::Task<bool> DataCenterController::saveExcelZoom(int percent)
{
    if (!requireTable()) co_return false;
    const int clamped = std::clamp(percent, 60, 150);
    const QString path = QStringLiteral("/api/v1/data-center/workspaces/%1/excel-zoom").arg(workspace->table()->id());
    const PageGuard<DataCenterController> guard(this);
    Json body = Json::object();
    body["percent"] = clamped;
    const WriteOutcome outcome = co_await send(m_api, path, namedForTable(std::move(body), workspace), false);
    if (!guard) co_return outcome.result != WriteResult::failed;
    if (outcome.result == WriteResult::failed) {
        message = outcome.failure;
        Q_EMIT changed();
        co_return false;
    }
    if (outcome.result == WriteResult::queued) message = kQueuedText;
    if (workspace) workspace = workspace->copyWith(std::nullopt, std::nullopt, qint64(clamped));
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<bool> DataCenterController::createCollectionForm(QString description, QString fieldLabel,
                                                             QString fieldType, QString frequency, QString name,
                                                             QString unit)
{
    const bool number = fieldType == QLatin1String("NUMBER");
    Json field = Json::object();
    field["key"] = toStd(fieldKey(fieldLabel));
    field["label"] = toStd(fieldLabel);
    field["type"] = toStd(fieldType);
    field["required"] = true;
    field["options"] = Json::array();
    field["workerDashboardVisible"] = true;
    field["leaderCenterVisible"] = true;
    field["statisticEnabled"] = number;
    field["keyMetric"] = false;
    field["anomalyEnabled"] = false;
    field["metricCode"] = toStd(fieldKey(fieldLabel));
    field["unit"] = toStd(unit);
    field["aggregation"] = number ? "SUM" : "LATEST";
    Json body = Json::object();
    body["siteId"] = siteId;
    body["domain"] = toStd(domain);
    body["name"] = toStd(name);
    body["description"] = toStd(description);
    body["defaultScopeId"] = nullableId(selectedScopeId);
    body["scheduleFrequency"] = toStd(frequency);
    body["fields"] = Json::array({std::move(field)});
    co_return co_await mutate(QStringLiteral("/api/v1/field-operations/forms"), std::move(body));
}

QCoro::Task<bool> DataCenterController::saveAnnualTargetPlan(DataCenterAnnualTargetPlan plan, QString targetValue,
                                                             QString note, QString allocationMethod, bool submit)
{
    const QString clientRequestId = requestId(QStringLiteral("ANNUAL-TARGET"));
    const QString path = QStringLiteral("/api/v1/data-center/target-tasks/plans/%1/%2")
                             .arg(plan.id())
                             .arg(submit ? QStringLiteral("submit") : QStringLiteral("draft"));
    Json body = Json::object();
    body["annualTargetValue"] = groupedNumberOrNull(targetValue);
    body["allocationMethod"] = toStd(allocationMethod);
    body["note"] = toStd(note);
    body["baseVersion"] = plan.version();
    body["clientRequestId"] = toStd(clientRequestId);
    body["offlineSource"] = m_api && m_api->isOffline();
    body = namedForQueue(std::move(body), plan.title());

    const PageGuard<DataCenterController> guard(this);
    const std::optional<bool> settled = co_await writeAndReload(
        path, std::move(body),
        submit ? QStringLiteral("年度目标和全部分配已提交审核") : QStringLiteral("年度目标草稿已保存并自动分配"));
    if (settled || !guard) co_return settled.value_or(true);
    message = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，联网后自动按版本顺序提交");
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<bool> DataCenterController::reviewAnnualTargetPlan(DataCenterAnnualTargetPlan plan, bool approved,
                                                               QString comment)
{
    const QString path = QStringLiteral("/api/v1/data-center/target-tasks/plans/%1/review").arg(plan.id());
    Json body = Json::object();
    body["approved"] = approved;
    body["comment"] = toStd(comment);
    body["baseVersion"] = plan.version();
    body["clientRequestId"] = toStd(requestId(QStringLiteral("ANNUAL-TARGET-REVIEW")));

    const PageGuard<DataCenterController> guard(this);
    const WriteOutcome outcome = co_await send(m_api, path, std::move(body), true);
    if (!guard) co_return outcome.result == WriteResult::sent;
    if (outcome.result == WriteResult::sent) {
        message = approved ? QStringLiteral("年度目标和全部日任务已审核通过") : QStringLiteral("年度目标已退回");
        co_await loadWorkspace();
        co_return true;
    }
    message = outcome.failure;
    Q_EMIT changed();
    co_return false;
}

QCoro::Task<bool> DataCenterController::adjustTargetPeriod(DataCenterAnnualTargetPlan plan,
                                                           DataCenterTargetPeriod period, QString targetValue,
                                                           QString note, QString transferMode)
{
    const QString path = QStringLiteral("/api/v1/data-center/target-tasks/plans/%1/periods/%2/adjust")
                             .arg(plan.id())
                             .arg(period.id());
    Json body = Json::object();
    body["targetValue"] = groupedNumberOrNull(targetValue);
    body["transferMode"] = toStd(transferMode);
    body["transferPeriodStart"] = nullptr;
    body["note"] = toStd(note);
    body["baseVersion"] = period.version();
    body["clientRequestId"] = toStd(requestId(QStringLiteral("TARGET-PERIOD")));
    body["offlineSource"] = m_api && m_api->isOffline();
    body = namedForQueue(std::move(body), plan.title());

    const PageGuard<DataCenterController> guard(this);
    const std::optional<bool> settled = co_await writeAndReload(
        path, std::move(body), QStringLiteral("周期目标已调整；下级任务已重新分配，历史锁定项未被覆盖"));
    if (settled || !guard) co_return settled.value_or(true);
    message = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，联网后自动按版本顺序调整");
    Q_EMIT changed();
    co_return true;
}

} // namespace tavik
