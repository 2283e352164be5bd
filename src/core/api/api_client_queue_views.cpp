// Views into the sync queue, edits of queued rows, the producers of file-carrying writes and
// the download of equipment manuals.
#include "core/api/api_client.h"
#include "core/api/withdrawal_check.h"

#include "core/api/queue_bookkeeping.h"
#include "core/media/file_download.h"
#include "core/session/session_controller.h"
#include "core/time/iso_time.h"
#include "l10n/template_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <cmath>

namespace tavik {

namespace {

// A row's method holds either the plain verb POST, whose body is JSON to send to row.path, or one
// of the kinds below, whose body also carries staged files in _localFiles and their results in
// _uploadedUrls. The views and edits here tell rows apart by comparing method and path as exact
// text.
const QString kPending = QStringLiteral("PENDING");
const QString kPost = QStringLiteral("POST");
const QString kMaintenanceCreate = QStringLiteral("MAINTENANCE_CREATE");
const QString kMaintenanceUpdate = QStringLiteral("MAINTENANCE_UPDATE");
const QString kBugReportCreate = QStringLiteral("BUG_REPORT_CREATE");
const QString kEquipmentManualAdd = QStringLiteral("EQUIPMENT_MANUAL_ADD");
const QString kArchiveImageAdd = QStringLiteral("ARCHIVE_IMAGE_ADD");
const QString kEquipmentImageAdd = QStringLiteral("EQUIPMENT_IMAGE_ADD");
const QString kMessagesPath = QStringLiteral("/api/v1/communication/messages");
// Matched as whole strings by pendingDriverOperations, so a path with an id or a query appended
// would not count as a driver operation.
const QStringList kDriverPaths = {
    QStringLiteral("/api/v1/field-operations/driver-work-sessions"),
    QStringLiteral("/api/v1/field-operations/driver-work-sessions/end"),
    QStringLiteral("/api/v1/field-operations/driver-load-events"),
    QStringLiteral("/api/v1/field-operations/driver-haul-events"),
    QStringLiteral("/api/v1/field-operations/driver-haul-events/verify"),
};

// Checked against the size the caller states, before anything is staged or queued. Exactly
// 15'728'640 bytes still passes; one byte more is refused.
constexpr qint64 kManualUploadLimitBytes = 15'728'640;   // 15 MiB
// Handed to FileDownload as maxBytes; going over it comes back as the TooLarge outcome.
constexpr qint64 kManualDownloadLimitBytes = 20'971'520; // 20 MiB

QString goneMessage()
{
    return QStringLiteral("这张离线工单已同步或不存在");
}

// The text form of a member that is present and not null.
std::optional<QString> memberText(const std::optional<Json> &body, const char *key)
{
    // The result is text whatever the JSON type, so callers compare ids as strings, as
    // pendingChatMessages does with receiverId.
    if (!body) return std::nullopt;
    const Json *value = jsonread::member(*body, key);
    if (!value) return std::nullopt;
    return jsonTextForm(*value);
}

// A missing body, a missing member and a member that is not an array all give an empty list, so
// callers can loop without checks. No element is skipped, which keeps positions intact: index i in
// _localFiles belongs to index i in _uploadedUrls.
QStringList textList(const std::optional<Json> &body, const char *key)
{
    QStringList out;
    if (!body) return out;
    const Json *list = jsonread::member(*body, key);
    if (!list || !list->is_array()) return out;
    for (const Json &element : *list) out.append(jsonTextForm(element));
    return out;
}

Json jsonList(const QStringList &texts)
{
    // Starting from an explicit array makes an empty list serialize as [] and not as null, which
    // textList would otherwise still read as empty but other readers may not.
    Json list = Json::array();
    for (const QString &text : texts) list.push_back(toStd(text));
    return list;
}

// The whole decimal number between `prefix` and a final "/delete" of a path.
std::optional<qint64> deletionId(const QString &path, const QString &prefix)
{
    static const QString suffix = QStringLiteral("/delete");
    // The length test stops prefix and suffix from sharing a slash. With the 27-character prefix
    // /api/v1/equipment/7/images/ the path /api/v1/equipment/7/images/delete has 33 characters,
    // less than 27 + 7, and is refused although both ends match. For
    // /api/v1/equipment/7/images/42/delete the middle part is 36 - 27 - 7 = 2 characters, "42".
    if (!path.startsWith(prefix) || !path.endsWith(suffix) || path.size() < prefix.size() + suffix.size())
        return std::nullopt;
    const QString text = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (text.isEmpty()) return std::nullopt;
    // Checked by hand because toLongLong would also take a sign or surrounding spaces. It also
    // turns away a longer path such as 42/extra/delete.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    // Digits alone can still exceed the 64-bit range; ok is false then and the path counts as no
    // deletion.
    const qint64 id = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

// ---- the edit hold ---------------------------------------------------------------------------

QueueEntryEditHold ApiClient::holdQueueEntry(qint64 id)
{
    return QueueEntryEditHold(this, id);
}

void ApiClient::startForcedReplayWhenOnline()
{
    // Runs detached, so the edit that called it finishes without waiting for the send. When
    // offline or closing nothing starts and the row simply stays queued.
    if (!m_isOffline && !m_closing) startDetached(syncPending(true));
}

// ---- views -----------------------------------------------------------------------------------

QCoro::Task<QList<SyncQueueEntry>> ApiClient::signedInEntries()
{
    // The shared source of the views. Signed out gives an empty list and no exception, unlike the
    // edits, which call requireUserId. The user is dereferenced only after that check, and rows
    // are read for that one user, whatever their status.
    co_await ready();
    if (!isSignedIn()) co_return QList<SyncQueueEntry>();
    co_return co_await m_store->allEntries(m_session->user()->id);
}

QCoro::Task<QList<SyncQueueEntry>> ApiClient::queueEntries()
{
    return signedInEntries();
}

// Shapes queued sends to one receiver as chat messages, so they can be listed beside delivered
// ones. Failed rows are included and marked as such.
QCoro::Task<QList<Json>> ApiClient::pendingChatMessages(qint64 receiverId)
{
    const QList<SyncQueueEntry> rows = co_await signedInEntries();
    QList<Json> messages;
    const QString receiver = QString::number(receiverId);
    for (const SyncQueueEntry &row : rows) {
        // memberText yields an optional here: a row without receiverId compares unequal to the
        // wanted text and is skipped.
        if (row.method != kPost || row.path != kMessagesPath || memberText(row.body, "receiverId") != receiver) continue;
        Json message = Json::object();
        // The negated row id keeps a queued message apart from messages with positive ids: row 12
        // appears as -12, and the row can be found again by negating once more.
        message["id"] = -row.id;
        message["senderId"] = row.userId;
        message["receiverId"] = receiverId;
        message["content"] = toStd(memberText(row.body, "content").value_or(QString()));
        // The fallback is built from the row id, for example queued-12, so repeated calls give the
        // same message the same key.
        message["clientMessageId"] = toStd(
            memberText(row.body, "clientMessageId").value_or(QStringLiteral("queued-") + QString::number(row.id)));
        // The client's own send time wins; without it the time the row was created stands in,
        // written as UTC.
        message["sentAt"] = toStd(memberText(row.body, "clientSentAt").value_or(formatIsoUtc(row.createdAt)));
        // Two separate flags, because a row whose status is neither PENDING nor FAILED has both of
        // them false.
        message["_pending"] = row.status == kPending;
        message["_failed"] = row.status == QLatin1String("FAILED");
        messages.append(message);
    }
    co_return messages;
}

// Rows of every status are returned, so a caller that wants just the waiting ones has to look at
// the status member.
QCoro::Task<QList<Json>> ApiClient::pendingDriverOperations()
{
    const QList<SyncQueueEntry> rows = co_await signedInEntries();
    QList<Json> operations;
    for (const SyncQueueEntry &row : rows) {
        if (row.method != kPost || !kDriverPaths.contains(row.path)) continue;
        Json operation = Json::object();
        operation["queueId"] = row.id;
        operation["path"] = toStd(row.path);
        // A copy is stripped of the queue's own members, so the caller sees what the form wrote
        // while the stored row keeps its bookkeeping. The object check is needed because erasing
        // by key throws on any other JSON type. A row without a body shows as an empty object.
        Json body = row.body.value_or(Json::object());
        if (body.is_object())
            for (const QString &member : queueBookkeepingMembers()) body.erase(member.toStdString());
        operation["body"] = std::move(body);
        // Local time with milliseconds and no zone suffix, unlike the UTC text in
        // pendingChatMessages. The two must not be compared as strings.
        operation["createdAt"] = toStd(row.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        operation["status"] = toStd(row.status);
        operations.append(operation);
    }
    co_return operations;
}

// Gives one entry per staged file, not per row; entries from the same row share its id and image
// kind. The path must equal the stored one exactly, since it is what separates equipment images
// from material images.
QCoro::Task<QList<PendingArchiveImage>> ApiClient::pendingArchiveImages(QString path)
{
    const QList<SyncQueueEntry> rows = co_await signedInEntries();
    QList<PendingArchiveImage> images;
    for (const SyncQueueEntry &row : rows) {
        // Both kinds are accepted, although postEquipmentImages and postMaterialImages below store
        // kArchiveImageAdd for either owner.
        if ((row.method != kArchiveImageAdd && row.method != kEquipmentImageAdd) || row.path != path) continue;
        const QString kind = memberText(row.body, "imageKind").value_or(QStringLiteral("GENERAL"));
        const QStringList uploaded = textList(row.body, "_uploadedUrls");
        const QStringList files = textList(row.body, "_localFiles");
        // value(i) gives an empty string past the end of the list. A row with three files and one
        // uploaded URL yields three entries, the first with its URL and the other two with none.
        for (qsizetype i = 0; i < files.size(); ++i)
            images.append(PendingArchiveImage{files[i], kind, uploaded.value(i), row.id});
    }
    co_return images;
}

QCoro::Task<QList<PendingArchiveImage>> ApiClient::pendingEquipmentImages(qint64 equipmentId)
{
    return pendingArchiveImages(QStringLiteral("/api/v1/equipment/%1/images").arg(equipmentId));
}

QCoro::Task<QList<PendingArchiveImage>> ApiClient::pendingMaterialImages(qint64 materialId)
{
    return pendingArchiveImages(QStringLiteral("/api/v1/warehouse/materials/%1/images").arg(materialId));
}

QCoro::Task<QList<PendingEquipmentManual>> ApiClient::pendingEquipmentManuals(qint64 equipmentId)
{
    // Must be built the same way as in postEquipmentManual, or the queued manuals would not be
    // found.
    const QString path = QStringLiteral("/api/v1/equipment/%1/manuals").arg(equipmentId);
    const QList<SyncQueueEntry> rows = co_await signedInEntries();
    QList<PendingEquipmentManual> manuals;
    for (const SyncQueueEntry &row : rows) {
        if (row.method != kEquipmentManualAdd || row.path != path) continue;
        PendingEquipmentManual manual;
        manual.fileName = memberText(row.body, "fileName").value_or(QStringLiteral("维修手册"));
        // Any JSON number is accepted and cut toward zero, so 1024.9 becomes 1024. A value that is
        // not finite becomes 0, since converting it to an integer is undefined; a missing or
        // non-numeric size leaves the field as constructed.
        if (const Json *size = row.body ? jsonread::member(*row.body, "fileSizeBytes") : nullptr;
            size && size->is_number()) {
            const double value = size->get<double>();
            manual.fileSizeBytes = std::isfinite(value) ? qint64(std::trunc(value)) : 0;
        }
        manual.status = row.status;
        manual.lastError = row.lastError;
        // As with images, the row is repeated once per staged file, and a row without files yields
        // nothing.
        for (qsizetype i = 0, n = textList(row.body, "_localFiles").size(); i < n; ++i) manuals.append(manual);
    }
    co_return manuals;
}

// Collects the ids that queued delete requests will remove. The prefix has to end with a slash:
// without it the text before /delete would start with one and fail the digit check. A set is used,
// so two queued deletes of the same id count once.
QCoro::Task<QSet<qint64>> ApiClient::pendingArchiveImageDeletionIds(QString prefix)
{
    const QList<SyncQueueEntry> rows = co_await signedInEntries();
    QSet<qint64> ids;
    for (const SyncQueueEntry &row : rows) {
        // A delete that FAILED is left out, so its image or manual is not reported as about to go.
        if (row.method != kPost || row.status != kPending) continue;
        if (const std::optional<qint64> id = deletionId(row.path, prefix)) ids.insert(*id);
    }
    co_return ids;
}

QCoro::Task<QSet<qint64>> ApiClient::pendingEquipmentImageDeletionIds(qint64 equipmentId)
{
    return pendingArchiveImageDeletionIds(QStringLiteral("/api/v1/equipment/%1/images/").arg(equipmentId));
}

QCoro::Task<QSet<qint64>> ApiClient::pendingMaterialImageDeletionIds(qint64 materialId)
{
    return pendingArchiveImageDeletionIds(QStringLiteral("/api/v1/warehouse/materials/%1/images/").arg(materialId));
}

QCoro::Task<QSet<qint64>> ApiClient::pendingEquipmentManualDeletionIds(qint64 equipmentId)
{
    // The lookup depends on the path alone, so the image helper serves manuals too.
    return pendingArchiveImageDeletionIds(QStringLiteral("/api/v1/equipment/%1/manuals/").arg(equipmentId));
}

// ---- queue actions ---------------------------------------------------------------------------

QCoro::Task<> ApiClient::retryFailed()
{
    co_await ready();
    if (!isSignedIn()) co_return;
    // This client may be destroyed while any co_await is suspended. The weak pointer lives in the
    // coroutine frame and outlasts it, so it has to be tested after each wait and before the next
    // use of a member. The other coroutines here follow the same rule.
    const std::weak_ptr<bool> alive = m_alive;
    co_await m_store->retryFailed(m_session->user()->id);
    if (alive.expired()) co_return;
    // The queue state is refreshed between the store change and the replay, so the reset rows show
    // up before the send, which may take long, has finished.
    co_await refreshQueueState();
    if (alive.expired()) co_return;
    co_await syncPending(true);
}

QCoro::Task<> ApiClient::discardFailed()
{
    co_await ready();
    if (!isSignedIn()) co_return;
    const std::weak_ptr<bool> alive = m_alive;
    co_await m_store->discardFailed(m_session->user()->id);
    if (alive.expired()) co_return;
    // No replay follows, because discarding rows leaves nothing new to send.
    co_await refreshQueueState();
}

QCoro::Task<> ApiClient::retryFailedRows(QList<qint64> ids)
{
    co_await ready();
    // An empty list means no rows, not all rows: it returns without a refresh or a replay.
    if (!isSignedIn() || ids.isEmpty()) co_return;
    const std::weak_ptr<bool> alive = m_alive;
    co_await m_store->retryFailedRows(m_session->user()->id, std::move(ids));
    if (alive.expired()) co_return;
    co_await refreshQueueState();
    if (alive.expired()) co_return;
    co_await syncPending(true);
}

QCoro::Task<> ApiClient::discardFailedRows(QList<qint64> ids)
{
    co_await ready();
    if (!isSignedIn() || ids.isEmpty()) co_return;
    const std::weak_ptr<bool> alive = m_alive;
    co_await m_store->discardFailedRows(m_session->user()->id, std::move(ids));
    if (alive.expired()) co_return;
    co_await refreshQueueState();
}

QCoro::Task<SyncQueueEntry> ApiClient::findOwnEntry(qint64 userId, qint64 rowId)
{
    // Searches only the given user's rows, so another account's row id gives the same 404 as a row
    // already synced. It does not wait for a running send and returns a copy, which can be
    // outdated after the next co_await.
    const QList<SyncQueueEntry> rows = co_await m_store->allEntries(userId);
    for (const SyncQueueEntry &row : rows)
        if (row.id == rowId) co_return row;
    throw ApiException(404, goneMessage());
}

// Marks or follows the queued row instead of deleting it, so the backend still learns of the order
// and of its withdrawal. How this is done depends on the row: an edit gets a second request behind
// it, a creation carries the withdrawal in its own body.
QCoro::Task<> ApiClient::withdrawPendingOrder(qint64 rowId, QString reason)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    // Read once and used for every store call below, so the steps stay with one account even if
    // the session changes during a wait.
    const qint64 userId = requireUserId();
    // Waits until no send holds the row; changing the body of a row on its way out would leave the
    // backend with the old content.
    const SyncQueueEntry row = co_await findIdleOwnEntry(userId, rowId);
    if (alive.expired()) co_return;
    Json body = row.body.value_or(Json::object());

    if (row.path.endsWith(QLatin1String("/edit"))) {
        // The change goes first without the marks, the withdrawal right behind it.
        body["_withdrawQueued"] = true;
        body["_withdrawalReason"] = toStd(reason);
        co_await m_store->replaceUnsyncedEntryBody(body, row.id, row.method, userId);
        if (alive.expired()) co_return;
        // Drops the five characters of /edit: a path ending in /orders/9/edit becomes /orders/9,
        // and the new request goes to /orders/9/withdraw.
        const QString record = row.path.chopped(5);
        Json withdrawal = Json::object();
        withdrawal["reason"] = toStd(reason);
        // The check is built from the reason before attachTo receives the moved object. Moving the
        // object in an earlier statement would leave no reason to read.
        withdrawal = tavik::withdrawalCheck(record, withdrawal["reason"], userId).attachTo(std::move(withdrawal));
        withdrawal = namedForQueue(std::move(withdrawal), queueRecordName(row));
        withdrawal["_mayHaveReached"] = false;
        // The withdrawal goes out under the permission state its edit was queued with. Version and
        // hash fall back to the current values independently, each only where the row has none.
        const std::optional<qint64> version =
            row.permissionVersion ? row.permissionVersion : queuedPermissionVersion();
        const std::optional<QString> hash =
            row.permissionSnapshotHash ? row.permissionSnapshotHash : queuedPermissionHash();
        co_await m_store->enqueue(userId, kPost, record + QStringLiteral("/withdraw"), withdrawal, version, hash);
    } else if (row.method == kMaintenanceCreate) {
        Json payload = Json::object();
        // Maintenance creations keep the form under _payload, so the marks go in there. A missing
        // or malformed payload is replaced by an object that holds just the marks.
        if (const auto it = body.find("_payload"); it != body.end() && it->is_object()) payload = *it;
        payload["withdrawn"] = true;
        payload["withdrawalReason"] = toStd(reason);
        body["_payload"] = payload;
        co_await m_store->replaceUnsyncedEntryBody(body, row.id, row.method, userId);
    } else if (row.method == kPost && (row.path == QLatin1String("/api/v1/warehouse/orders") ||
                                       row.path == QLatin1String("/api/v1/procurement/draft/submit"))) {
        // These rows send their body as it is, so the marks sit at the top level.
        body["withdrawn"] = true;
        body["withdrawalReason"] = toStd(reason);
        co_await m_store->replaceUnsyncedEntryBody(body, row.id, row.method, userId);
    } else {
        // Reached before any store call, so a row of another kind is left untouched.
        throw ApiException(400, QStringLiteral("这条离线业务记录不能撤回"));
    }
    if (alive.expired()) co_return;
    co_await refreshQueueState();
    if (alive.expired()) co_return;
    startForcedReplayWhenOnline();
}

QCoro::Task<> ApiClient::updatePendingJsonEntry(Json body, qint64 rowId, QString path)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 userId = requireUserId();
    const SyncQueueEntry row = co_await findIdleOwnEntry(userId, rowId);
    if (alive.expired()) co_return;
    // The caller names the path its form was made for; a row of another type is refused before its
    // body can be overwritten with foreign keys.
    if (row.method != kPost || row.path != path)
        throw ApiException(400, QStringLiteral("离线工单类型不匹配，不能修改"));
    // A form writes back only its own keys. The row's request id stays, so that a write whose
    // first send reached the backend is replayed under the same id and not taken twice.
    if (row.body && body.is_object() && !body.contains("clientRequestId")) {
        if (const Json *id = jsonread::member(*row.body, "clientRequestId"); id && !id->is_null())
            body["clientRequestId"] = *id;
    }
    // So are the key of its first send and its record check.
    if (row.body && row.body->is_object() && body.is_object()) {
        for (const QString &member : queueBookkeepingMembers()) {
            const std::string key = member.toStdString();
            // What the form supplies wins, even an explicit null, because only keys absent from
            // the new body are copied over.
            if (const auto it = row.body->find(key); it != row.body->end() && !body.contains(key)) body[key] = *it;
        }
    }
    co_await m_store->replaceUnsyncedEntryBody(body, row.id, kPost, userId);
    if (alive.expired()) co_return;
    co_await refreshQueueState();
    if (alive.expired()) co_return;
    startForcedReplayWhenOnline();
}

QCoro::Task<> ApiClient::updateFailedJsonEntry(qint64 rowId, Json body)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 userId = requireUserId();
    // No wait for an idle row is needed, as only FAILED rows pass the next check.
    const SyncQueueEntry row = co_await findOwnEntry(userId, rowId);
    if (alive.expired()) co_return;
    // A row that is no longer FAILED and a body that is not an object give the same 404 and change
    // nothing.
    if (row.status != QLatin1String("FAILED") || !body.is_object())
        throw ApiException(404, goneMessage());
    if (row.body && row.body->is_object()) {
        for (const QString &member : queueBookkeepingMembers()) {
            const std::string key = member.toStdString();
            if (const auto it = row.body->find(key); it != row.body->end() && !body.contains(key)) body[key] = *it;
        }
    }
    // Only saves the body: no refresh and no replay follow, so sending the row again takes a
    // separate call such as retryFailedRows.
    co_await m_store->replaceFailedEntryBody(std::move(body), row.id, userId);
}

// Returns how many rows were really removed, which can be fewer than the number queued for the
// path.
QCoro::Task<int> ApiClient::discardPendingPosts(QString path)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 userId = requireUserId();
    const QList<SyncQueueEntry> rows = co_await m_store->pendingEntries(userId);
    if (alive.expired()) co_return 0;
    int removed = 0;
    for (const SyncQueueEntry &row : rows) {
        // A row on its way out or open in a form is left alone.
        if (row.method != kPost || row.path != path || isRowBeingSent(row.id) || m_editingRows.contains(row.id))
            continue;
        co_await m_store->remove(row.id);
        // The removals already made stand, so their count is returned even though the queue state
        // can no longer be refreshed.
        if (alive.expired()) co_return removed;
        ++removed;
    }
    if (removed > 0) co_await refreshQueueState();
    co_return removed;
}

// Replaces the form and the whole file set of a queued maintenance creation. New files are staged
// first, the row is rewritten next and the old copies go last, so at each point the stored row
// refers to files that still exist. An empty file list therefore drops all earlier attachments.
QCoro::Task<> ApiClient::updatePendingMaintenanceOrder(Json payload, qint64 rowId, QStringList files)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    ensureOfflinePermissionAvailable();
    const qint64 userId = requireUserId();
    // An early look without waiting, so that a wrong row is refused before any file is copied.
    SyncQueueEntry row = co_await findOwnEntry(userId, rowId);
    if (alive.expired()) co_return;
    if (row.method != kMaintenanceCreate)
        throw ApiException(400, QStringLiteral("这条数据不是可编辑的离线维修工单"));
    const QStringList staged = co_await m_store->stageFiles(files);
    if (alive.expired()) co_return;
    // The row as it is once no send holds it (it may have been sent meanwhile: 404).
    std::exception_ptr gone;
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and the clean-up has to be awaited.
    try {
        row = co_await findIdleOwnEntry(userId, rowId);
    } catch (...) {
        gone = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (gone) {
        // A failed clean-up is swallowed so that the caller gets the original error and not this
        // one.
        try {
            co_await m_store->deleteStagedFiles(staged);
        } catch (...) {
        }
        std::rethrow_exception(gone);
    }
    // Taken from the row as read the second time, since that is the version about to be replaced.
    const QStringList oldFiles = textList(row.body, "_localFiles");

    Json body = Json::object();
    body["_payload"] = payload;
    body["_localFiles"] = jsonList(staged);
    // Uploaded URLs pair with _localFiles by position. The files are new, so keeping old URLs
    // would attach them to the wrong ones.
    body["_uploadedUrls"] = Json::array();
    // Images that were already on the server when the order was written are not part of the new
    // file list, so they are carried over from the row.
    const Json *existing = row.body ? jsonread::member(*row.body, "_existingUrls") : nullptr;
    body["_existingUrls"] = existing ? *existing : Json::array();
    std::exception_ptr failure;
    try {
        co_await m_store->replaceUnsyncedEntryBody(body, row.id, kMaintenanceCreate, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The row stays as it was; the new copies go.
        try {
            co_await m_store->deleteStagedFiles(staged);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    if (alive.expired()) co_return;
    try {
        // Done only after the row is saved: deleting earlier would leave the old row without its
        // files if the save failed.
        co_await m_store->deleteStagedFiles(oldFiles);
    } catch (...) {
        // A copy that cannot be deleted stays as a stray file; the row is already saved.
    }
    if (alive.expired()) co_return;
    co_await refreshQueueState();
    if (alive.expired()) co_return;
    startForcedReplayWhenOnline();
}

// ---- producers -------------------------------------------------------------------------------

QCoro::Task<QueuedWriteOutcome> ApiClient::storeCompoundRow(QString kind, QString path, Json body, QStringList files)
{
    // The common path of the file-carrying writes: stage the files, store the row, try to send it,
    // then report what became of it. Callers have already awaited ready() and checked the offline
    // permission. An exception means nothing was queued up to the point of storing.
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 userId = requireUserId();
    const QStringList staged = co_await m_store->stageFiles(files);
    if (alive.expired()) co_return QueuedWriteOutcome{QueuedWriteOutcome::State::Waiting, {}};
    // Replaces the empty list the producers put in; the row must name the staged copies, as the
    // caller's own files may be gone by the time it is sent.
    body["_localFiles"] = jsonList(staged);
    std::exception_ptr failure;
    qint64 rowId = 0;
    try {
        rowId = co_await m_store->enqueue(userId, kind, path, body, queuedPermissionVersion(), queuedPermissionHash());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing is stored, and no staged copy stays behind.
        try {
            co_await m_store->deleteStagedFiles(staged);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    // Returned whenever the client closes from here on: the row is stored and will wait for a
    // later replay.
    const QueuedWriteOutcome stored{QueuedWriteOutcome::State::Waiting, {}};
    if (alive.expired()) co_return stored;
    co_await refreshQueueState();
    if (alive.expired()) co_return stored;
    // Awaited, unlike startForcedReplayWhenOnline, because the outcome below depends on the
    // attempt being over.
    co_await syncPending(true);
    if (alive.expired()) co_return stored;

    // The row's own fate, not the client's offline flag or count: a refused row is no success.
    const QList<SyncQueueEntry> rows = co_await m_store->allEntries(userId);
    for (const SyncQueueEntry &row : rows) {
        if (row.id != rowId) continue;
        if (row.status == QLatin1String("FAILED"))
            co_return QueuedWriteOutcome{QueuedWriteOutcome::State::Failed, row.lastError};
        // Still queued without being refused, for example when offline. Any last error is passed
        // along as information.
        co_return QueuedWriteOutcome{QueuedWriteOutcome::State::Waiting, row.lastError};
    }
    // A row no longer in the queue has been dealt with, so the default outcome is returned.
    co_return QueuedWriteOutcome{};
}

QCoro::Task<QueuedWriteOutcome> ApiClient::postMaintenanceOrder(Json payload, QStringList files, QStringList existingImageUrls,
                                              QString path)
{
    co_await ready();
    ensureOfflinePermissionAvailable();
    Json body = Json::object();
    // The form is nested so that its keys cannot clash with the queue's file members;
    // withdrawPendingOrder and updatePendingMaintenanceOrder rely on this layout.
    body["_payload"] = payload;
    body["_localFiles"] = Json::array(); // filled with the staged copies
    body["_uploadedUrls"] = Json::array();
    body["_existingUrls"] = jsonList(existingImageUrls);
    co_return co_await storeCompoundRow(kMaintenanceCreate, path, body, files);
}

QCoro::Task<QueuedWriteOutcome> ApiClient::postMaintenanceUpdate(QString content, QStringList files, qint64 orderId,
                                                                 QString recordName)
{
    co_await ready();
    ensureOfflinePermissionAvailable();
    Json body = Json::object();
    // Unlike the order itself, an update has its text at the top level and no _payload.
    body["content"] = toStd(content);
    body["_localFiles"] = Json::array();
    body["_uploadedUrls"] = Json::array();
    body = namedForQueue(std::move(body), recordName);
    co_return co_await storeCompoundRow(kMaintenanceUpdate, QStringLiteral("/api/v1/maintenance-orders/%1/updates").arg(orderId),
                              body, files);
}

QCoro::Task<> ApiClient::postBugReport(Json payload, QStringList files)
{
    co_await ready();
    ensureOfflinePermissionAvailable();
    Json body = Json::object();
    body["_payload"] = payload;
    body["_localFiles"] = Json::array();
    body["_uploadedUrls"] = Json::array();
    // The outcome is not handed on, so a caller learns of a failure to store the report through an
    // exception but not of a later refusal.
    co_await storeCompoundRow(kBugReportCreate, QStringLiteral("/api/v1/support/bug-reports"), body, files);
}

QCoro::Task<QueuedWriteOutcome> ApiClient::postEquipmentManual(qint64 equipmentId, QString fileName, QString filePath,
                                                               qint64 sizeBytes, QString recordName)
{
    co_await ready();
    ensureOfflinePermissionAvailable();
    if (sizeBytes > kManualUploadLimitBytes) throw ApiException(400, QStringLiteral("单份维修手册不能超过 15MB"));
    const qint64 userId = requireUserId();
    Json body = Json::object();
    body["_localFiles"] = Json::array();
    body["_uploadedUrls"] = Json::array();
    body["fileName"] = toStd(fileName);
    body["fileSizeBytes"] = sizeBytes;
    body["contentType"] = toStd(contentTypeFor(fileName));
    body["description"] = nullptr;
    // Built once and stored with the row, so each replay carries the same id. User 3 and equipment
    // 7 give manual-3-7- followed by the clock's microseconds, which tells apart two uploads for
    // the same equipment.
    body["clientRequestId"] = toStd(QStringLiteral("manual-%1-%2-%3")
                                        .arg(userId)
                                        .arg(equipmentId)
                                        .arg(m_options.clock->nowMicros()));
    body = namedForQueue(std::move(body), recordName);
    QStringList files;
    files.append(filePath);
    co_return co_await storeCompoundRow(kEquipmentManualAdd, QStringLiteral("/api/v1/equipment/%1/manuals").arg(equipmentId),
                              body, files);
}

QCoro::Task<QueuedWriteOutcome> ApiClient::postEquipmentImages(qint64 equipmentId, QString imageKind, QStringList files,
                                                               QString recordName)
{
    co_await ready();
    // With no files there is nothing to queue, so the call ends before the permission check and
    // cannot fail on it.
    if (files.isEmpty()) co_return QueuedWriteOutcome{};
    ensureOfflinePermissionAvailable();
    Json body = Json::object();
    body["_localFiles"] = Json::array();
    body["_uploadedUrls"] = Json::array();
    body["_committedCount"] = 0;
    body["imageKind"] = toStd(imageKind);
    body = namedForQueue(std::move(body), recordName);
    // The same kind as for material images; pendingEquipmentImages recognizes the row by this
    // path.
    co_return co_await storeCompoundRow(kArchiveImageAdd, QStringLiteral("/api/v1/equipment/%1/images").arg(equipmentId), body,
                              files);
}

QCoro::Task<QueuedWriteOutcome> ApiClient::postMaterialImages(QString imageKind, QStringList files, qint64 materialId,
                                                              QString recordName)
{
    co_await ready();
    if (files.isEmpty()) co_return QueuedWriteOutcome{};
    ensureOfflinePermissionAvailable();
    Json body = Json::object();
    body["_localFiles"] = Json::array();
    body["_uploadedUrls"] = Json::array();
    body["_committedCount"] = 0;
    body["imageKind"] = toStd(imageKind);
    body = namedForQueue(std::move(body), recordName);
    co_return co_await storeCompoundRow(kArchiveImageAdd,
                              QStringLiteral("/api/v1/warehouse/materials/%1/images").arg(materialId), body, files);
}

// ---- manual download -------------------------------------------------------------------------

QCoro::Task<QString> ApiClient::downloadEquipmentManual(qint64 manualId, QString fileUrl, QString fileName)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    const qint64 userId = requireUserId();
    // The name is derived from manual id, file name and user, so a later call for the same manual
    // finds the earlier download.
    const QString localPath = co_await m_store->downloadedAttachmentFile(
        QStringLiteral("equipment-manual-") + QString::number(manualId), fileName, userId);
    if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));

    const QFileInfo local(localPath);
    // An empty file does not count as downloaded and is fetched again. A usable copy is returned
    // before any network access, so it opens offline too.
    if (local.exists() && local.size() > 0) {
        // Renewed, so the download folder's age limit counts from the last use.
        QFile file(localPath);
        // setFileTime needs an open file, and ReadWrite keeps the content. If opening fails, the
        // copy is still returned, merely with its old time.
        if (file.open(QIODevice::ReadWrite)) file.setFileTime(m_options.clock->now(), QFileDevice::FileModificationTime);
        co_return localPath;
    }

    // A URL without a scheme is taken as a path on the backend and appended to the base address as
    // plain text; a full URL is used unchanged.
    const QUrl url(QUrl(fileUrl).scheme().isEmpty() ? m_baseUrl + fileUrl : fileUrl);
    QNetworkRequest request(url);
    request.setRawHeader("accept", "*/*");
    // The token goes only to the backend origin.
    const bool signedRequest = isBackendOrigin(url) && m_session->accessToken().has_value();
    if (signedRequest) request.setRawHeader("authorization", "Bearer " + m_session->accessToken()->toUtf8());
    // Two rules for each redirect target: https may not drop to another scheme, and a request
    // carrying the token may not leave the backend origin. A request without the token may go to
    // another host.
    const auto allowRedirect = [this, url, signedRequest](const QUrl &target) {
        if (url.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")) return false;
        return !signedRequest || isBackendOrigin(target);
    };
    const auto track = [this](QNetworkReply *reply, bool started) {
        if (started)
            m_inFlight.insert(reply);
        else
            m_inFlight.remove(reply);
    };

    FileDownload::Limits limits;
    limits.openMs = m_options.manualOpenTimeoutMs;
    limits.headMs = m_options.manualHeadTimeoutMs;
    limits.bodyMs = m_options.manualBodyTimeoutMs;
    limits.maxBytes = kManualDownloadLimitBytes;
    // The body goes to a neighbouring name first, so an interrupted download can't be mistaken for
    // a finished copy by the check above.
    const QString partPath = localPath + QStringLiteral(".part");
    QCoro::Task<FileDownload::Outcome> running =
        FileDownload::run(m_network, request, partPath, limits, allowRedirect, track);
    const FileDownload::Outcome outcome = co_await std::move(running);
    if (alive.expired()) {
        // Uses only locals, since the client is gone by now.
        QFile::remove(partPath);
        throw NetworkFailure(QStringLiteral("客户端已关闭"));
    }

    using Kind = FileDownload::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::Completed:
        break;
    case Kind::HttpError:
    case Kind::RedirectRefused:
        // A real status such as 404 is passed on; when none was recorded, 302 stands in.
        throw ApiException(outcome.status > 0 ? outcome.status : 302, QStringLiteral("维修手册下载失败"));
    case Kind::TooLarge:
        throw ApiException(400, QStringLiteral("维修手册文件过大，无法下载"));
    case Kind::TimedOut:
        // Only time-outs and network errors mark the client offline. An HTTP error or an oversized
        // file shows that a server answered, and a file error is local.
        markOffline(true);
        throw ApiException(503, QStringLiteral("维修手册下载超时，请联网后重试"));
    case Kind::NetworkError:
        markOffline(true);
        throw ApiException(503, TemplateText::fill(QStringLiteral("当前网络不可用，且这份手册尚未下载到本机：%1"), outcome.errorMessage));
    case Kind::FileError:
        throw OfflineFileSystemError(outcome.errorMessage, partPath);
    }

    // QFile::rename does not overwrite, so the empty file that may still be there has to go first.
    QFile::remove(localPath);
    if (!QFile::rename(partPath, localPath)) {
        QFile::remove(partPath);
        throw OfflineFileSystemError(QStringLiteral("维修手册保存失败"), localPath);
    }
    // Reached only after a real download; the early return of a local copy says nothing about the
    // connection.
    markOnline(true);
    co_return localPath;
}

} // namespace tavik
