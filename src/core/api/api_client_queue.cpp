// Sent-or-queued writes, the replay of the sync queue and attachment uploads.
#include "core/api/api_client.h"
#include "core/api/failure_text.h"
#include "core/api/withdrawal_check.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/api/reply_body.h"
#include "core/api/single_send_body.h"
#include "core/api/urgent_write.h"
#include "core/session/session_controller.h"
#include "l10n/template_text.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tavik {

namespace {

const QString kDraftSavePath = QStringLiteral("/api/v1/procurement/draft/save");
const QString kAttachmentsPath = QStringLiteral("/api/v1/attachments");
const QString kClientRequestId = QStringLiteral("clientRequestId");

const QString kMaintenanceCreate = QStringLiteral("MAINTENANCE_CREATE");
const QString kBugReportCreate = QStringLiteral("BUG_REPORT_CREATE");
const QString kMaintenanceUpdate = QStringLiteral("MAINTENANCE_UPDATE");
const QString kEquipmentManualAdd = QStringLiteral("EQUIPMENT_MANUAL_ADD");
const QString kArchiveImageAdd = QStringLiteral("ARCHIVE_IMAGE_ADD");
const QString kEquipmentImageAdd = QStringLiteral("EQUIPMENT_IMAGE_ADD");

QString uploadTimeoutMessage()
{
    return QStringLiteral("附件上传超时");
}

QString uploadFailedMessage()
{
    return QStringLiteral("附件上传失败");
}

// A 2xx upload reply that names no URL: the file has to be uploaded again, after the row's
// back-off like a server error, not at every tick.
class UnusableUploadReply : public std::runtime_error {
public:
    UnusableUploadReply() : std::runtime_error("upload reply without url") {}
    static QString message() { return QStringLiteral("附件上传返回的数据无法识别"); }
};

bool isCompoundKind(const QString &method)
{
    return method == kMaintenanceCreate || method == kBugReportCreate || method == kMaintenanceUpdate ||
           method == kEquipmentManualAdd || method == kArchiveImageAdd || method == kEquipmentImageAdd;
}

// A plain row whose record check is a toggle: marked as possibly reached before its first attempt.
bool isToggleRow(const SyncQueueEntry &row)
{
    if (isCompoundKind(row.method) || !row.body || !row.body->is_object()) return false;
    const auto it = row.body->find("_recordCheck");
    if (it == row.body->end()) return false;
    const std::optional<RecordCheck> check = RecordCheck::fromJson(*it);
    return check && check->kind == RecordCheck::Kind::Toggle;
}

bool lacksMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

// A member read as a list of texts: missing or not a list is empty; elements in text form.
QStringList textList(const Json &object, const char *key)
{
    QStringList out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const Json &element : *it)
        out.append(jsonTextForm(element));
    return out;
}

Json jsonList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(toStd(text));
    return list;
}

Json memberOrNull(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

// Made before the first send of a write that carries one, so a resend after a time-out or a
// server error is the same write to the backend.
QString newClientRequestId(qint64 userId, qint64 nowMicros)
{
    return QStringLiteral("mobile-%1-%2-%3")
        .arg(userId)
        .arg(nowMicros)
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

// After a creation withdrawn while it waited was sent: the record's withdrawal request, unless
// the backend filed it as withdrawn. A backend that ignores "withdrawn" and "withdrawalReason"
// has published it.
struct WithdrawalAfter {
    QString path;
    Json body;
    RecordCheck check; // the record withdrawn with this reason
};

std::optional<WithdrawalAfter> withdrawalAfter(const QString &path, const Json &request, const Json &reply, qint64 userId)
{
    if (!request.is_object() || memberOrNull(request, "withdrawn") != Json(true)) return std::nullopt;
    QString records;
    if (path == QLatin1String("/api/v1/warehouse/orders") || path == QLatin1String("/api/v1/maintenance-orders"))
        records = path;
    else if (path == QLatin1String("/api/v1/procurement/draft/submit"))
        records = QStringLiteral("/api/v1/procurement/requests");
    else
        return std::nullopt;
    if (!reply.is_object()) return std::nullopt;
    const Json &id = memberOrNull(reply, "id");
    if (!id.is_number_integer()) return std::nullopt;
    if (memberOrNull(reply, "status") == Json("CANCELLED")) return std::nullopt;
    const QString record = records + QStringLiteral("/%1").arg(id.get<qint64>());
    WithdrawalAfter out;
    out.path = record + QStringLiteral("/withdraw");
    out.body = Json::object();
    out.body["reason"] = memberOrNull(request, "withdrawalReason");
    out.check = withdrawalCheck(record, out.body["reason"], userId);
    return out;
}

// The row as the replay headers see it, sent under `key`.
SyncQueueEntry underKey(SyncQueueEntry row, const QString &key)
{
    Json body = row.body && row.body->is_object() ? *row.body : Json::object();
    body["_idempotencyKey"] = key.toStdString();
    row.body = std::move(body);
    return row;
}

// Whether a row's back-off has run out; an urgent row waits one step at most.
bool retryDue(const SyncQueueEntry &row, qint64 nowMillis)
{
    if (row.retryAllowedAt(nowMillis)) return true;
    if (!isUrgentWrite(row.method, row.path) || !row.lastAttemptAt) return false;
    return nowMillis > row.lastAttemptAt->toMSecsSinceEpoch() + SyncQueueEntry::retryBaseMillis;
}

// The name a sent write is kept under (see ApiClient::keptSentWrites()), or none.
std::optional<QString> keepNameOf(const Json &body)
{
    const Json *name = jsonread::member(body, "_keepAfterSend");
    if (!name || !name->is_string() || name->get<std::string>().empty()) return std::nullopt;
    return toQString(name->get<std::string>());
}

// A kept write: its path, its body as it was sent, and the time it was made.
Json keptEntry(const QString &path, Json body, qint64 createdAtMillis)
{
    if (body.is_object())
        for (const QString &member : queueBookkeepingMembers()) body.erase(member.toStdString());
    return Json{{"path", toStd(path)}, {"body", std::move(body)}, {"createdAt", createdAtMillis}};
}

// The file name of an upload: the last part of the path, without double quotes.
QString uploadFileName(const QString &filePath)
{
    const qsizetype slash = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    QString name = filePath.mid(slash + 1);
    name.remove(QLatin1Char('"'));
    return name;
}

} // namespace

bool isUrgentWrite(const QString &method, const QString &path)
{
    static const QString alarms = QStringLiteral("/api/v1/security/alarms");
    return method == QLatin1String("POST") &&
           (path == alarms || (path.startsWith(alarms) && path.at(alarms.size()) == QLatin1Char('/')));
}

// ---- names ----------------------------------------------------------------------------------

RecordCheck withdrawalCheck(const QString &recordPath, const Json &reason, qint64 userId)
{
    static const QString warehouseOrders = QStringLiteral("/api/v1/warehouse/orders");
    // Warehouse orders are read in their list; the other records one by one.
    RecordCheck check;
    if (recordPath.startsWith(warehouseOrders + QLatin1Char('/'))) {
        const qint64 id = recordPath.mid(warehouseOrders.size() + 1).toLongLong();
        check = RecordCheck::state(warehouseOrders, QStringLiteral("/status"), Json("CANCELLED")).inList(QString(), id);
    } else {
        check = RecordCheck::state(recordPath, QStringLiteral("/status"), Json("CANCELLED"));
    }
    check.where(QStringLiteral("/withdrawnBy"), Json(userId)).where(QStringLiteral("/withdrawalReason"), reason);
    return check;
}

bool ApiClient::carriesClientRequestId(const QString &path)
{
    return path == QLatin1String("/api/v1/warehouse/orders") ||
           path == QLatin1String("/api/v1/procurement/draft/submit") ||
           path == QLatin1String("/api/v1/reports/generate");
}

QString ApiClient::replayClientRequestId(const SyncQueueEntry &entry)
{
    return QStringLiteral("mobile-%1-%2-%3")
        .arg(entry.userId)
        .arg(entry.createdAt.toMSecsSinceEpoch() * 1000)
        .arg(entry.id);
}

QString ApiClient::contentTypeFor(const QString &fileName)
{
    static const std::pair<const char *, const char *> table[] = {
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".heic", "image/heic"},
        {".pdf", "application/pdf"},
        {".doc", "application/msword"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xls", "application/vnd.ms-excel"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".ppt", "application/vnd.ms-powerpoint"},
        {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {".txt", "text/plain"},
    };
    const QString lower = fileName.toLower();
    for (const auto &[ending, type] : table)
        if (lower.endsWith(QLatin1String(ending))) return QString::fromLatin1(type);
    return QStringLiteral("image/jpeg");
}

void ApiClient::beginQueueEntryEdit(qint64 id)
{
    m_editingRows.insert(id);
}

void ApiClient::endQueueEntryEdit(qint64 id)
{
    if (m_editingRows.remove(id) && !m_isOffline && !m_closing) startDetached(syncPending(true));
}

// ---- writes ---------------------------------------------------------------------------------

ApiClient::PreparedPost ApiClient::preparePost(const QString &path, Json body, qint64 userId) const
{
    // A queued body is read back as an object; anything else would spoil every later reading
    // of the queue, so it is refused before it is sent or stored.
    if (!body.is_null() && !body.is_object())
        throw std::invalid_argument("postJson body must be a JSON object: " + path.toStdString());
    // The client's own members (a record check) are stored with a queued write, never sent.
    PreparedPost out;
    out.bookkeeping = Json::object();
    if (body.is_object()) {
        for (const QString &member : queueBookkeepingMembers()) {
            const std::string key = member.toStdString();
            if (const auto it = body.find(key); it != body.end()) {
                out.bookkeeping[key] = *it;
                body.erase(key);
            }
        }
        if (body.empty() && out.bookkeeping.value("_noBody", Json()) == Json(true)) body = Json();
    }
    if (!body.is_null()) out.sent = std::move(body);
    if (out.sent && out.sent->is_object() && carriesClientRequestId(path) && lacksMember(*out.sent, "clientRequestId"))
        (*out.sent)["clientRequestId"] = toStd(newClientRequestId(userId, m_options.clock->nowMicros()));
    return out;
}

Json ApiClient::queuedPostBody(PreparedPost post, const QString &key, bool mayHaveReached)
{
    // Every attempt goes out under the key of the first.
    Json stored = post.sent ? std::move(*post.sent) : Json::object();
    for (auto it = post.bookkeeping.begin(); it != post.bookkeeping.end(); ++it) stored[it.key()] = it.value();
    stored["_idempotencyKey"] = toStd(key);
    // Only a write whose first send left the client is ever looked for on the backend.
    stored["_mayHaveReached"] = mayHaveReached;
    if (!post.sent) stored["_noBody"] = true;
    return stored;
}

QCoro::Task<Json> ApiClient::postJson(QString path, Json body)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 userId = requireUserId();
    PreparedPost post = preparePost(path, std::move(body), userId);
    const QString key = newClientRequestId(userId, m_options.clock->nowMicros());

    bool serverError = false;
    bool mayHaveReached = false;
    try {
        SyncQueueEntry first;
        first.userId = userId;
        Json reply = co_await sendNetwork("POST", path, userId, post.sent, true, underKey(first, key));
        if (alive.expired()) co_return std::move(reply);
        if (const std::optional<QString> name = keepNameOf(post.bookkeeping)) {
            co_await m_store->keepSentWrite(std::nullopt, keptWritesKey(userId), *name,
                                            keptEntry(path, post.sent.value_or(Json::object()),
                                                      m_options.clock->nowMillis()),
                                            m_options.clock->nowMillis() - m_options.sentWriteKeepMillis,
                                            keptWritesCopies(userId));
            if (alive.expired()) co_return std::move(reply);
        }
        markOnline(true);
        startDetached(syncPending(false));
        startAutomaticPreload(true);
        Q_EMIT written(path);
        co_return std::move(reply);
    } catch (const NetworkFailure &e) {
        mayHaveReached = e.requestLeft();
    } catch (const ApiException &e) {
        if (e.statusCode() < 500) throw;
        serverError = true;
        mayHaveReached = true;
    }
    if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
    if (serverError) markOnline(true);
    // The send may have reached the backend: every later attempt goes out under its key.
    const qint64 rowId =
        co_await queuePost(userId, path, queuedPostBody(std::move(post), key, mayHaveReached), !serverError);
    throw OfflineQueuedException(rowId);
}

QCoro::Task<qint64> ApiClient::queueJson(QString path, Json body)
{
    co_await ready();
    const qint64 userId = requireUserId();
    PreparedPost post = preparePost(path, std::move(body), userId);
    const QString key = newClientRequestId(userId, m_options.clock->nowMicros());
    const std::weak_ptr<bool> alive = m_alive;
    // Online, the caller sends the row ahead next.
    const qint64 id = co_await storePost(userId, path, queuedPostBody(std::move(post), key, false), !m_isOffline);
    // The caller goes on once the row is stored; the counts follow. A failed reading of them
    // leaves the last ones shown until the next.
    if (!alive.expired()) startDetached(refreshQueueState());
    co_return id;
}

QCoro::Task<qint64> ApiClient::queuePost(qint64 userId, QString path, std::optional<Json> body, bool markOfflineFirst)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (markOfflineFirst) markOffline(true);
    const qint64 id = co_await storePost(userId, std::move(path), std::move(body));
    if (alive.expired()) co_return id;
    co_await refreshQueueState();
    co_return id;
}

QCoro::Task<qint64> ApiClient::storePost(qint64 userId, QString path, std::optional<Json> body, bool sendAhead)
{
    ensureOfflinePermissionAvailable();
    const bool draftSave = path == kDraftSavePath;
    if (!sendAhead)
        co_return co_await m_store->enqueue(userId, QStringLiteral("POST"), std::move(path), std::move(body),
                                            queuedPermissionVersion(), queuedPermissionHash(), draftSave);
    const std::weak_ptr<bool> alive = m_alive;
    OfflineStore::EnqueuedRow stored =
        co_await m_store->enqueueRead(userId, QStringLiteral("POST"), std::move(path), std::move(body),
                                      queuedPermissionVersion(), queuedPermissionHash(), draftSave);
    const qint64 id = stored.entry.id;
    // The send ahead takes the row from here while the queue has not changed since.
    if (!alive.expired()) m_lastStored = std::move(stored);
    co_return id;
}

QCoro::Task<> ApiClient::sendQueuedJson(qint64 rowId, QString after)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 userId = requireUserId();
    if (m_isOffline || m_closing || m_editingRows.contains(rowId)) throw OfflineQueuedException(rowId); // the replay sends it
    // The row as it is once the replay is not sending it: as its insert read it while no queue
    // write was posted since, else read again.
    std::optional<OfflineStore::EnqueuedRow> inserted;
    if (m_lastStored && m_lastStored->entry.id == rowId) inserted = std::exchange(m_lastStored, std::nullopt);
    const auto olderWaits = [&after](const QString &path) { return !after.isEmpty() && path.startsWith(after); };
    SyncQueueEntry row;
    bool behindOlder = false;
    if (inserted && inserted->entry.userId == userId && inserted->queueWrites == m_store->queueWrites()
        && inserted->entry.status == QLatin1String("PENDING") && !isRowBeingSent(rowId)) {
        row = std::move(inserted->entry);
        behindOlder = std::any_of(inserted->olderPendingPaths.cbegin(), inserted->olderPendingPaths.cend(), olderWaits);
    } else {
        QList<SyncQueueEntry> pending;
        for (;;) {
            pending = co_await m_store->pendingEntries(userId);
            if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
            if (!isRowBeingSent(rowId)) break;
            co_await qCoro(&m_rowSendEnded, &detail::FlightNotifier::finished);
            if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
        }
        const auto own =
            std::find_if(pending.cbegin(), pending.cend(), [rowId](const SyncQueueEntry &e) { return e.id == rowId; });
        if (own == pending.cend()) {
            // Sent by the replay (the row is gone), or refused by it.
            const QList<SyncQueueEntry> rows = co_await m_store->allEntries(userId);
            if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
            for (const SyncQueueEntry &r : rows)
                if (r.id == rowId) throw ApiException(400, r.lastError.value_or(ApiException::fallbackMessage()));
            co_return;
        }
        row = *own;
        behindOlder = std::any_of(pending.cbegin(), own, [&olderWaits](const SyncQueueEntry &e) { return olderWaits(e.path); });
    }
    if (behindOlder || m_isOffline || m_closing || m_editingRows.contains(rowId)) {
        // The replay sends it in its turn.
        if (!m_isOffline && !m_closing) startDetached(syncPending(false));
        throw OfflineQueuedException(rowId);
    }

    enum class Outcome { sent, offline, retryOnline, refused, other };
    Outcome outcome = Outcome::sent;
    std::exception_ptr failure;
    bool reached = false; // this attempt may have reached the backend
    {
        // Until its outcome is stored the replay leaves the row, and edits of it wait.
        const auto release = qScopeGuard([this, alive, rowId] {
            if (alive.expired()) return;
            m_sendingAhead.remove(rowId);
            Q_EMIT m_rowSendEnded.finished();
        });
        m_sendingAhead.insert(rowId);
        // Sent now as a write of the moment: under the row's key, without the replay headers.
        SyncQueueEntry now = row;
        now.permissionVersion.reset();
        now.permissionSnapshotHash.reset();
        try {
            co_await sendQueuedEntry(std::move(now));
        } catch (const NetworkFailure &e) {
            outcome = Outcome::offline;
            reached = e.requestLeft();
        } catch (const UndecodableReplyException &) {
            outcome = Outcome::retryOnline; // it may have been taken: replayed under its key
            reached = true;
        } catch (const ApiException &e) {
            // As in the replay: a 401 after renewal keeps the row for the next sign-in.
            outcome = e.statusCode() == 401 || e.statusCode() >= 500 ? Outcome::retryOnline : Outcome::refused;
            reached = e.statusCode() >= 500;
            failure = std::current_exception();
        } catch (...) {
            outcome = Outcome::other;
            failure = std::current_exception();
        }
        if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
        if (outcome == Outcome::sent) co_await removeSentRow(row);
        else if (outcome == Outcome::refused) {
            // The caller shows the refusal; the writes that build on this one stay failed for the
            // user (marked with it before it leaves), never sent on a base nobody stored.
            co_await m_store->markFailed(row.id, failureText(failure));
            if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
            co_await m_store->remove(row.id);
        }
        else if (outcome != Outcome::other) co_await noteAttemptReach(row, reached); // kept for the replay's check
        if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
    }
    switch (outcome) {
    case Outcome::sent:
        markOnline(true);
        Q_EMIT written(row.path);
        co_await refreshQueueState();
        if (alive.expired()) co_return;
        startDetached(syncPending(false));
        startAutomaticPreload(true);
        co_return;
    case Outcome::offline:
        markOffline(true);
        throw OfflineQueuedException(rowId);
    case Outcome::retryOnline:
        markOnline(true);
        throw OfflineQueuedException(rowId);
    case Outcome::refused:
        co_await refreshQueueState();
        break;
    case Outcome::other:
        break;
    }
    std::rethrow_exception(failure);
}

QString ApiClient::keptWritesKey(qint64 userId)
{
    return QStringLiteral("sent-writes::") + QString::number(userId);
}

QCoro::Task<> ApiClient::removeSentRow(SyncQueueEntry row)
{
    const std::optional<QString> name = row.body ? keepNameOf(*row.body) : std::nullopt;
    if (!name) co_return co_await m_store->remove(row.id);
    const qint64 now = m_options.clock->nowMillis();
    co_await m_store->keepSentWrite(row.id, keptWritesKey(row.userId), *name,
                                    keptEntry(row.path, row.body.value_or(Json::object()),
                                              row.createdAt.toMSecsSinceEpoch()),
                                    now - m_options.sentWriteKeepMillis, keptWritesCopies(row.userId));
}

QCoro::Task<QList<SyncQueueEntry>> ApiClient::keptSentWrites()
{
    co_await ready();
    QList<SyncQueueEntry> out;
    if (!isSignedIn()) co_return out;
    const qint64 userId = m_session->user()->id;
    const Json kept = co_await m_store->keptSentWrites(
        keptWritesKey(userId), m_options.clock->nowMillis() - m_options.sentWriteKeepMillis, keptWritesCopies(userId));
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        const Json &entry = it.value();
        const Json *at = jsonread::member(entry, "keptAt");
        const Json *path = jsonread::member(entry, "path");
        const Json *body = jsonread::member(entry, "body");
        const Json *created = jsonread::member(entry, "createdAt");
        if (!at || !at->is_number_integer() || !path || !path->is_string() || !body || !body->is_object())
            continue;
        SyncQueueEntry write;
        write.id = -(out.size() + 1);
        write.userId = userId;
        write.method = QStringLiteral("POST");
        write.path = toQString(path->get<std::string>());
        write.body = *body;
        write.createdAt = QDateTime::fromMSecsSinceEpoch(
            created && created->is_number_integer() ? created->get<qint64>() : at->get<qint64>());
        write.status = QStringLiteral("SENT");
        out.push_back(std::move(write));
    }
    co_return out;
}

void ApiClient::ensureOfflinePermissionAvailable() const
{
    const std::optional<SessionPermissionSnapshot> &snapshot = m_session->permissionSnapshot();
    if (snapshot && !snapshot->isValid(m_options.clock->nowUtc()))
        throw ApiException(403, QStringLiteral("离线权限已超过有效期，请联网确认账号权限后继续操作"));
}

std::optional<qint64> ApiClient::queuedPermissionVersion() const
{
    if (const auto &snapshot = m_session->permissionSnapshot()) return snapshot->permissionVersion;
    if (const auto &user = m_session->user()) return user->permissionVersion;
    return std::nullopt;
}

std::optional<QString> ApiClient::queuedPermissionHash() const
{
    if (const auto &snapshot = m_session->permissionSnapshot()) return snapshot->snapshotHash;
    return std::nullopt;
}

// ---- replay ---------------------------------------------------------------------------------

QCoro::Task<> ApiClient::syncPending(bool force)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    while (true) {
        if (alive.expired() || !isSignedIn() || m_closing) co_return;
        const qint64 userId = m_session->user()->id;
        const bool joined = m_replay.isRunning();
        const bool joinedForced = joined && m_replayForced;
        // Built outside the co_await: a joined run ignores this caller's `force`.
        auto factory = [this, force, userId] {
            m_replayForced = force;
            return runSyncPending(force, userId);
        };
        QCoro::Task<> running = m_replay.run(factory);
        co_await std::move(running);
        // An unforced run stops at a row that waits out its back-off; a forced caller that
        // joined one gets a forced run of its own once it has ended.
        if (!joined || !force || joinedForced) co_return;
    }
}

QCoro::Task<SyncQueueEntry> ApiClient::findIdleOwnEntry(qint64 userId, qint64 rowId)
{
    const std::weak_ptr<bool> alive = m_alive;
    SyncQueueEntry row = co_await findOwnEntry(userId, rowId);
    // A row being sent cannot change: wait for the send to end, then take the row as it is.
    while (!alive.expired() && isRowBeingSent(rowId)) {
        co_await qCoro(&m_rowSendEnded, &detail::FlightNotifier::finished);
        if (alive.expired()) break;
        row = co_await findOwnEntry(userId, rowId);
    }
    co_return row;
}

void ApiClient::endRowSend()
{
    if (!m_sendingRowId) return;
    m_sendingRowId.reset();
    Q_EMIT m_rowSendEnded.finished();
}

QCoro::Task<> ApiClient::runSyncPending(bool force, qint64 userId)
{
    const std::weak_ptr<bool> alive = m_alive;
    QList<SyncQueueEntry> rows = co_await m_store->pendingEntries(userId);
    if (alive.expired()) co_return;
    // Urgent rows go first, each group in the order it was queued; no other row holds them.
    std::stable_partition(rows.begin(), rows.end(),
                          [](const SyncQueueEntry &row) { return isUrgentWrite(row.method, row.path); });
    if (rows.isEmpty()) {
        co_await refreshQueueState();
        if (alive.expired()) co_return;
        if (m_isOffline) co_await probeConnectivity();
        co_return;
    }

    m_isSyncing = true;
    notifySafely();
    bool sentAny = false;
    std::exception_ptr unexpected;
    try {
        for (const SyncQueueEntry &listed : rows) {
            if (m_closing || m_editingRows.contains(listed.id) || m_sendingAhead.contains(listed.id)) break;
            if (!force && !retryDue(listed, m_options.clock->nowMillis())) break;
            // From here until its outcome is stored the row cannot be edited, withdrawn or
            // discarded; the copy sent is the row as it is now, with the changes made since the
            // list was read.
            m_sendingRowId = listed.id;
            const std::optional<SyncQueueEntry> current = co_await m_store->pendingEntry(listed.id);
            if (alive.expired()) co_return;
            if (!current) {
                endRowSend();
                continue;
            }
            const SyncQueueEntry &row = *current;

            enum class Outcome { sent, offline, retryOnline, refused };
            Outcome outcome = Outcome::sent;
            QString message;
            QStringList stagedFiles;
            bool reached = false; // this attempt may have reached the backend
            try {
                stagedFiles = co_await sendQueuedEntry(row);
            } catch (const NetworkFailure &e) {
                outcome = Outcome::offline;
                message = e.message();
                reached = e.requestLeft();
            } catch (const UndecodableReplyException &e) {
                // Not known to have reached the backend: counted like a server error.
                outcome = Outcome::retryOnline;
                message = e.message();
                reached = true;
            } catch (const ApiException &e) {
                outcome = e.statusCode() == 401 || e.statusCode() >= 500 ? Outcome::retryOnline : Outcome::refused;
                message = e.message();
                reached = e.statusCode() >= 500;
            } catch (const UnusableUploadReply &) {
                outcome = Outcome::retryOnline;
                message = UnusableUploadReply::message();
            } catch (const OfflineFileSystemError &e) {
                outcome = Outcome::refused;
                message = TemplateText::fill(QStringLiteral("本地附件丢失：%1"), e.path());
            }
            if (alive.expired()) co_return;

            switch (outcome) {
            case Outcome::sent:
                // The row goes first; a staged file that cannot be deleted stays as a stray file.
                co_await removeSentRow(row);
                if (alive.expired()) co_return;
                sentAny = true;
                markOnline(false);
                Q_EMIT written(row.path);
                if (!stagedFiles.isEmpty()) {
                    try {
                        co_await m_store->deleteStagedFiles(stagedFiles);
                    } catch (const OfflineFileSystemError &) {
                    }
                    if (alive.expired()) co_return;
                }
                endRowSend();
                continue;
            case Outcome::offline:
                co_await noteAttemptReach(row, reached);
                if (alive.expired()) co_return;
                co_await m_store->recordTemporaryFailure(row.id, message);
                if (alive.expired()) co_return;
                markOffline(false);
                break;
            case Outcome::retryOnline:
                co_await noteAttemptReach(row, reached);
                if (alive.expired()) co_return;
                co_await m_store->recordTemporaryFailure(row.id, message);
                if (alive.expired()) co_return;
                markOnline(false);
                break;
            case Outcome::refused:
                co_await m_store->markFailed(row.id, message);
                if (alive.expired()) co_return;
                break;
            }
            break;
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (alive.expired()) co_return;
    endRowSend();
    // Cleared before the counts notify, so listeners see the run as ended.
    m_isSyncing = false;
    try {
        co_await refreshQueueState();
    } catch (...) {
        if (!unexpected) unexpected = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (sentAny) startAutomaticPreload(true);
    if (unexpected) std::rethrow_exception(unexpected);
}

QCoro::Task<> ApiClient::noteAttemptReach(SyncQueueEntry row, bool reached)
{
    // Compound rows keep their progress in their bodies and are never looked up on the backend.
    if (isCompoundKind(row.method)) co_return;
    // A toggle's row was marked before its attempt went out (the copy here is the older one).
    reached = reached || queueRowMayHaveReached(row) || isToggleRow(row);
    Json body = row.body && row.body->is_object() ? *row.body : Json::object();
    if (body.value("_mayHaveReached", Json()) == Json(reached)) co_return;
    if (!row.body) body["_noBody"] = true;
    body["_mayHaveReached"] = reached;
    co_await m_store->updateBody(row.id, std::move(body));
}

QCoro::Task<> ApiClient::resendFailedAsNew(qint64 rowId, Json body)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 userId = requireUserId();
    const SyncQueueEntry row = co_await findOwnEntry(userId, rowId);
    if (alive.expired()) co_return;
    if (row.status != QLatin1String("FAILED") || row.method != QLatin1String("POST") || !body.is_object())
        throw ApiException(404, QStringLiteral("这张离线工单已同步或不存在"));
    if (row.body && row.body->is_object()) {
        for (const QString &member : queueBookkeepingMembers()) {
            const std::string key = member.toStdString();
            if (const auto it = row.body->find(key); it != row.body->end() && !body.contains(key)) body[key] = *it;
        }
    }
    // What the refusal found on the record belongs to the refused write.
    body.erase("_storedValue");
    body.erase("_storedVersion");
    // A new write: its own key, and nothing of it has reached the backend yet.
    body["_idempotencyKey"] = toStd(newClientRequestId(userId, m_options.clock->nowMicros()));
    body["_mayHaveReached"] = false;
    co_await m_store->replaceUnsyncedEntryBody(std::move(body), row.id, QStringLiteral("POST"), userId);
    if (alive.expired()) co_return;
    co_await refreshQueueState();
    if (alive.expired()) co_return;
    co_await syncPending(true);
}

QCoro::Task<QStringList> ApiClient::sendQueuedEntry(SyncQueueEntry row)
{
    const std::weak_ptr<bool> alive = m_alive;
    // Throughout: a 2xx reply with a body that cannot be decoded (a captive portal's page, a
    // gateway's) passes on as UndecodableReplyException; the run keeps the row.
    const QString key = queueIdempotencyKey(row);
    // Only a row an attempt of which may have reached the backend is looked for there; any other
    // refusal is the backend's answer to this write and stays one.
    const bool mayHaveReached = queueRowMayHaveReached(row);
    if (!isCompoundKind(row.method)) {
        std::optional<Json> body = row.body;
        std::optional<RecordCheck> check;
        if (body && body->is_object()) {
            if (const auto it = body->find("_recordCheck"); it != body->end()) check = RecordCheck::fromJson(*it);
            const bool noBody = memberOrNull(*body, "_noBody") == Json(true);
            body->erase("_withdrawQueued");
            body->erase("_withdrawalReason");
            for (const QString &member : queueBookkeepingMembers())
                body->erase(member.toStdString());
            if (noBody && body->empty()) body.reset();
            if (body && row.method == QLatin1String("POST") && carriesClientRequestId(row.path) &&
                lacksMember(*body, "clientRequestId"))
                (*body)["clientRequestId"] = toStd(replayClientRequestId(row));
        }
        // A toggle switches again on every arrival: it goes out only while the record is not
        // yet where the user put it. Its first attempt goes unchecked, once the row says that
        // it may have reached, so that a replay after a kill mid-request checks.
        if (!mayHaveReached) {
            if (check && check->kind == RecordCheck::Kind::Toggle) {
                co_await noteAttemptReach(row, true);
                if (alive.expired()) co_return QStringList();
            }
            check.reset();
        }
        if (check && check->kind == RecordCheck::Kind::Toggle) {
            const Json record = co_await sendNetwork("GET", check->readPath, row.userId);
            if (alive.expired() || check->isReachedBy(record)) co_return QStringList();
        }
        const std::optional<RecordCheck> stateCheck =
            check && check->kind != RecordCheck::Kind::Toggle ? check : std::nullopt;
        const Json reply = co_await sendChecked(row.method.toUtf8(), row.path, row.userId, body, row, stateCheck);
        if (alive.expired()) co_return QStringList();
        if (row.method == QLatin1String("POST") && body) co_await withdrawAfterCreation(row, *body, reply, mayHaveReached);
        co_return QStringList();
    }

    Json body = row.body && row.body->is_object() ? *row.body : Json::object();
    const QStringList localFiles = textList(body, "_localFiles");
    QStringList uploaded = textList(body, "_uploadedUrls");
    const QStringList existing = textList(body, "_existingUrls");

    // Each URL is written back at once, so an interrupted run resumes with the next file.
    for (qsizetype i = uploaded.size(); i < localFiles.size(); ++i) {
        const QString url = co_await uploadAttachment(localFiles[i], row.userId);
        if (alive.expired()) co_return QStringList();
        uploaded.append(url);
        body["_uploadedUrls"] = jsonList(uploaded);
        co_await m_store->updateBody(row.id, body);
        if (alive.expired()) co_return QStringList();
    }

    if (row.method == kArchiveImageAdd || row.method == kEquipmentImageAdd) {
        const Json &committedValue = memberOrNull(body, "_committedCount");
        qsizetype committed = committedValue.is_number_integer() ? qsizetype(committedValue.get<qint64>()) : 0;
        committed = std::clamp<qsizetype>(committed, 0, uploaded.size());
        Json imageKind = memberOrNull(body, "imageKind");
        if (imageKind.is_null()) imageKind = "GENERAL";
        for (qsizetype i = committed; i < uploaded.size(); ++i) {
            Json photo = Json::object();
            photo["imageUrl"] = toStd(uploaded[i]);
            photo["imageKind"] = imageKind;
            co_await sendNetwork("POST", row.path, row.userId, photo, true,
                                 underKey(row, key + QStringLiteral("-") + QString::number(i + 1)));
            if (alive.expired()) co_return QStringList();
            body["_committedCount"] = i + 1;
            co_await m_store->updateBody(row.id, body);
            if (alive.expired()) co_return QStringList();
        }
        co_return localFiles;
    }

    if (row.method == kEquipmentManualAdd) {
        if (uploaded.isEmpty()) throw ApiException(400, QStringLiteral("维修手册附件尚未上传"));
        Json manual = Json::object();
        manual["fileUrl"] = toStd(uploaded.first());
        for (const char *member : {"fileName", "fileSizeBytes", "contentType", "description", "clientRequestId"})
            manual[member] = memberOrNull(body, member);
        co_await sendNetwork("POST", row.path, row.userId, manual, true, row);
        co_return localFiles;
    }

    Json request;
    const char *urlMember = nullptr;
    if (row.method == kMaintenanceUpdate) {
        request = Json::object();
        request["content"] = memberOrNull(body, "content");
        urlMember = "imageUrls";
    } else {
        const Json &payload = memberOrNull(body, "_payload");
        request = payload.is_object() ? payload : Json::object();
        urlMember = row.method == kMaintenanceCreate ? "issueImageUrls" : "attachmentUrls";
        if (row.method == kMaintenanceCreate && !row.path.endsWith(QLatin1String("/edit")) &&
            lacksMember(request, "clientRequestId"))
            request["clientRequestId"] = toStd(replayClientRequestId(row));
    }
    request[urlMember] = jsonList(existing + uploaded);
    const Json reply = co_await sendNetwork("POST", row.path, row.userId, request, true, row);
    if (alive.expired()) co_return QStringList();
    co_await withdrawAfterCreation(row, request, reply, mayHaveReached);
    co_return localFiles;
}

QCoro::Task<Json> ApiClient::sendChecked(QByteArray method, QString path, qint64 userId, std::optional<Json> body,
                                         SyncQueueEntry row, std::optional<RecordCheck> check)
{
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<ApiException> conflict;
    try {
        co_return co_await sendNetwork(method, path, userId, body, true, row);
    } catch (const ApiException &e) {
        if (!check || e.statusCode() != 409) throw;
        conflict = e;
    }
    if (alive.expired()) co_return Json();
    // Refused for the state of the record after an attempt that may have been applied: sent only
    // when the record shows what this write sets, and the user decides where it cannot show it.
    // Where the record cannot show whose decision it holds, nobody can tell: the user decides.
    if (check->kind == RecordCheck::Kind::Unshown)
        throw ApiException(conflict->statusCode(), RecordCheck::outcomeUnconfirmed(conflict->message()), conflict->code());
    Json record;
    try {
        record = co_await sendNetwork("GET", check->readPath, userId);
    } catch (const ApiException &e) {
        // A passing failure of the read is tried again; a refused read leaves the refusal.
        if (e.statusCode() == 401 || e.statusCode() >= 500) throw;
        throw ApiException(conflict->statusCode(), RecordCheck::outcomeUnconfirmed(conflict->message()), conflict->code());
    }
    if (alive.expired()) co_return Json();
    switch (check->outcomeFor(record)) {
    case RecordCheck::Outcome::Reached:
        co_return Json();
    case RecordCheck::Outcome::Unconfirmed:
        // A decision like this one by this user that may be an earlier one: no clock tells
        // which, so the user sees what the record holds now and decides.
        throw ApiException(conflict->statusCode(), RecordCheck::outcomeUntold(check->describe(record), conflict->message()),
                           conflict->code());
    case RecordCheck::Outcome::NotReached:
        break;
    }
    throw ApiException(conflict->statusCode(), RecordCheck::changedMeanwhile(conflict->message()), conflict->code());
}

QCoro::Task<> ApiClient::withdrawAfterCreation(SyncQueueEntry row, Json request, Json reply, bool mayHaveReached)
{
    const std::optional<WithdrawalAfter> withdrawal = withdrawalAfter(row.path, request, reply, row.userId);
    if (!withdrawal) co_return;
    // A withdrawal an earlier attempt may have made: done when the record is withdrawn with
    // this reason.
    std::optional<RecordCheck> check;
    if (mayHaveReached) check = withdrawal->check;
    co_await sendChecked("POST", withdrawal->path, row.userId, withdrawal->body,
                         underKey(row, queueIdempotencyKey(row) + QStringLiteral("-withdraw")), check);
}

// ---- uploads --------------------------------------------------------------------------------

QCoro::Task<QString> ApiClient::uploadAttachment(QString filePath, qint64 userId, bool allowRefresh)
{
    try {
        co_return co_await uploadAttachmentOnce(filePath, userId);
    } catch (const ApiException &e) {
        if (e.statusCode() != 401 || !allowRefresh) throw;
    }
    co_await refreshSession();
    co_return co_await uploadAttachment(filePath, userId, false);
}

QCoro::Task<QString> ApiClient::uploadAttachmentOnce(QString filePath, qint64 userId)
{
    if (m_closing) throw NetworkFailure(QStringLiteral("客户端已关闭"));
    requireMatchingUser(userId);
    if (!QFile::exists(filePath)) throw OfflineFileSystemError(OfflineFileSystemError::missingFileMessage(), filePath);

    const QByteArray boundary = "----tavik" + QByteArray::number(m_options.clock->nowMicros());
    const QString name = uploadFileName(filePath);
    // The multipart body, with the file read from disk while the request is written; it goes
    // out once (see SingleSendBody).
    auto body = std::make_unique<SingleSendBody>();
    body->appendBytes("--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name.toUtf8() +
                      "\"\r\nContent-Type: " + contentTypeFor(name).toUtf8() + "\r\n\r\n");
    if (!body->appendFile(filePath)) throw OfflineFileSystemError(body->errorString(), filePath);
    body->appendBytes("\r\n--" + boundary + "--\r\n");
    body->openForSending();

    // Open: until the first bytes of the request leave; sending: no progress while the file
    // goes out; head: from the last byte sent until the reply head; body: until the reply is
    // complete.
    const ExchangeLimits limits{m_options.connectTimeoutMs, m_options.uploadOpenTimeoutMs,
                                m_options.uploadHeadTimeoutMs, m_options.uploadBodyTimeoutMs,
                                m_options.uploadStallTimeoutMs};
    QNetworkRequest request(requestUrl(kAttachmentsPath));
    prepareRequest(request, limits);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    request.setRawHeader("accept", "application/json");
    if (const std::optional<QString> &token = m_session->accessToken())
        request.setRawHeader("authorization", "Bearer " + token->toUtf8());
    request.setRawHeader("content-type", "multipart/form-data; boundary=" + boundary);

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network->post(request, body.get()),
                                                                     [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    body.release()->setParent(raw);

    const int status = co_await awaitExchange(raw, limits, uploadTimeoutMessage());

    const std::optional<Json> decoded = replybody::decodeJson(raw->readAll());
    if (status >= 200 && status <= 299) {
        if (!decoded || !decoded->is_object()) throw UnusableUploadReply();
        const auto url = decoded->find("url");
        if (url == decoded->end() || !url->is_string()) throw UnusableUploadReply();
        co_return toQString(url->get<std::string>());
    }
    QString message = uploadFailedMessage();
    if (decoded && decoded->is_object()) {
        const auto it = decoded->find("message");
        if (it != decoded->end() && !it->is_null()) message = jsonTextForm(*it);
    }
    throw ApiException(status, message);
}

} // namespace tavik
