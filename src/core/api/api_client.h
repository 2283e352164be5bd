#pragma once

#include "core/api/api_exception.h"
#include "core/api/pending_archive_image.h"
#include "core/api/pending_equipment_manual.h"
#include "core/api/queue_entry_edit_hold.h"
#include "core/api/queued_write_outcome.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "core/json/json.h"
#include "core/offline/offline_store.h"
#include "core/offline/sync_queue_entry.h"
#include "core/storage/secure_storage.h"
#include "core/time/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace tavik {

class SessionController;

namespace detail {
// What the offline preload's expansion of a module reads of one reply. It is taken on the pool
// beside the reply's dump, and the reply is freed there: no large reply is walked or freed on the
// UI thread.
struct PreloadDigest {
    Json kept;                   // the reply reduced to the members the expansion reads
    QMap<QString, Json> entries; // an offline package split into per-item cache entries
};
using PreloadDigester = std::function<PreloadDigest(const Json &reply)>;
} // namespace detail

// Construction settings of the backend client. Every time limit and timer length is a field
// so that tests can shorten it.
struct ApiClientOptions {
    // The built-in backend origin, and the one in effect: TAVIK_BACKEND_ORIGIN when it holds an
    // http or https origin, else the built-in one.
    static QString builtInOrigin();
    static QString defaultOrigin();

    QString backendOrigin = defaultOrigin();
    std::shared_ptr<SecureStorage> secureStorage;          // device identifier
    std::function<QString()> applicationSupportDirectory;  // offline database and attachments
    std::shared_ptr<Clock> clock = Clock::system();
    OfflineDatabaseFactory databaseFactory;                // empty: the plain SQLite opening
    std::function<QString()> hostName;                     // empty: the machine's host name

    // Time limits of one exchange (milliseconds).
    int connectTimeoutMs = 6'000;  // until the connection carries the request
    int openTimeoutMs = 8'000;     // until the request is sent
    int headTimeoutMs = 12'000;    // until the reply head arrives
    int bodyTimeoutMs = 12'000;    // silence while the reply body arrives (every piece starts it again)
    int transferTimeoutMs = 12'000; // no data moving at all (set on every request, never below its own limits)
    // Time limits of an attachment upload (milliseconds).
    int uploadOpenTimeoutMs = 8'000;
    int uploadHeadTimeoutMs = 45'000;
    int uploadBodyTimeoutMs = 20'000;
    int uploadStallTimeoutMs = 20'000; // no byte of the file leaving while it is being sent

    // Periodic work.
    int tickIntervalMs = 15'000;
    qint64 permissionRefreshIntervalMicros = 60'000'000;
    qint64 preloadCheckIntervalMicros = 60'000'000;
    qint64 preloadGuardMicros = 45'000'000; // an unforced preload within this of the last start does nothing
    // The preloads the client starts by itself (start-up, tick, sign-in, after writes and
    // replays). Tests of other traffic turn them off; an explicit refresh still runs.
    bool automaticPreload = true;
    // How long a write kept after sending stays (see ApiClient::keptSentWrites()); past it, until
    // the next offline preload removes it with the workspaces cached before it.
    qint64 sentWriteKeepMillis = 259'200'000; // 72 h
    // Equipment-manual download (milliseconds).
    int manualOpenTimeoutMs = 8'000;
    int manualHeadTimeoutMs = 20'000;
    int manualBodyTimeoutMs = 300'000;
};

// The one backend client: signed and unsigned JSON requests with token renewal, the offline
// flag and queue counts, sign-in and sign-out. Every operation first waits for the client's
// initialisation. Observable through `changed()`.
class ApiClient : public QObject {
    Q_OBJECT
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    static QString deviceIdStorageKey(); // "orvanta.auth.device-id.v1"
    // 32 random bytes from the system's secure source, base64url without padding (43 characters).
    static QString makeDeviceId();

    ApiClient(SessionController *session, ApiClientOptions options, QObject *parent = nullptr);
    ~ApiClient() override;
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    // Stops the timer, aborts requests in flight and closes the offline store; afterwards
    // nothing is notified. Called by the destructor too.
    void dispose();
    bool isClosing() const { return m_closing; }

    // Completes when the initialisation has ended.
    QCoro::Task<> ready();

    // Observable state.
    bool isOffline() const { return m_isOffline; }
    qint64 pendingCount() const { return m_queuedRowIds.size(); }
    // The ids of the signed-in user's rows in "PENDING" or "FAILED", as of the last count; a row
    // that leaves it was sent or discarded.
    const QSet<qint64> &queuedRowIds() const { return m_queuedRowIds; }
    qint64 failedCount() const { return m_failedRowIds.size(); }
    // Those of them in "FAILED".
    const QSet<qint64> &failedRowIds() const { return m_failedRowIds; }
    bool isSyncing() const { return m_isSyncing; }
    const std::optional<QDateTime> &lastOfflineRefresh() const { return m_lastOfflineRefresh; }

    QString baseUrl() const { return m_baseUrl; }
    // {"Authorization": "Bearer <token>"} while the session holds an access token, else empty.
    QHash<QString, QString> authHeaders() const;
    // authHeaders() for an address of the backend origin; empty for any other address.
    QHash<QString, QString> authHeadersFor(const QUrl &url) const;
    // Same scheme, host and port as the backend.
    bool isBackendOrigin(const QUrl &url) const;

    // Online only: signed, no cache, no queue.
    QCoro::Task<Json> getOnlineJson(QString path);
    QCoro::Task<Json> postOnlineJson(QString path, Json body);
    QCoro::Task<Json> deleteOnlineJson(QString path);
    // A review that must not wait: a missing network is ApiException 503.
    QCoro::Task<Json> postJsonOnlineOnly(QString path, Json body);

    // Unsigned: no bearer token and no user check.
    QCoro::Task<Json> getPublicJson(QString path);
    QCoro::Task<Json> postPublicJson(QString path, Json body);

    // Cached read: the backend's reply, stored per user; the cached copy when the backend cannot
    // be reached or answers 500 or more.
    QCoro::Task<Json> getJson(QString path);
    // The signed-in user's cached copy of the path, without a network attempt; none without one.
    QCoro::Task<std::optional<Json>> cachedJson(QString path);
    // Stores a locally changed value under the signed-in user's key for the path.
    QCoro::Task<> cacheLocalJson(QString path, Json value);
    // The same with the value built off the UI thread; calls are stored in the order they were made.
    QCoro::Task<> cacheLocalJson(QString path, std::function<Json()> build);
    // Sent-or-queued write: the reply when sent; OfflineQueuedException when stored for replay.
    // A null body sends none.
    QCoro::Task<Json> postJson(QString path, Json body = Json());
    // The same write stored for replay at once, without a network attempt; answers the row's id
    // once it is stored.
    QCoro::Task<qint64> queueJson(QString path, Json body = Json());
    // Sends a row that queueJson() stored, now and ahead of the replay: its body under its key, as a
    // write of the moment (no replay headers); the replay leaves it meanwhile. Completes when the
    // backend took it (the row goes; see keptSentWrites()). OfflineQueuedException when it stays for
    // the replay: the client knows it is offline, the network failed, the backend answered 500 or
    // more or 401 after renewal (no attempt is counted, as for a write stored after its first
    // send), or an older row whose path begins with `after` still waits and must not be
    // overtaken. The ApiException of a refusal (the row goes). A row the replay sent or refused
    // meanwhile answers as the replay left it.
    QCoro::Task<> sendQueuedJson(qint64 rowId, QString after = {});
    // Writes kept a while after the backend took them, as queue rows of status "SENT" in the order
    // they were kept: a POST whose body names itself under "_keepAfterSend" is kept under that
    // name (a later one of the same name replaces it) for sentWriteKeepMillis, so a feature can lay
    // what the backend took over a cached reply older than it.
    QCoro::Task<QList<SyncQueueEntry>> keptSentWrites();
    // "sent-writes::<userId>", the store's metadata key of those writes.
    static QString keptWritesKey(qint64 userId);
    // The cache keys of the replies those writes are laid over: the user's data-center workspaces.
    // A write kept longer than sentWriteKeepMillis is still laid over while one of them cached
    // before it is there, and the offline preload removes both.
    static QString keptWritesCopies(qint64 userId);
    // Replays the signed-in user's queue in order; a second caller joins the running replay.
    QCoro::Task<> syncPending(bool force = false);
    // Rows held open by an edit page are never sent; replay stops in front of the first.
    // Ending an edit while online starts a forced replay.
    void beginQueueEntryEdit(qint64 id);
    void endQueueEntryEdit(qint64 id);
    QCoro::Task<> preloadOfflineData(bool forceCheck = false);

    // Sign-in operations.
    QCoro::Task<> login(QString employeeNo, QString password, QString locale,
                        std::optional<QString> emailCode = std::nullopt);
    QCoro::Task<Json> requestLoginDeviceCode(QString employeeNo, QString password, QString locale);
    QCoro::Task<> logout();
    QCoro::Task<> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<> refreshOrganizationIdentity();

    // The health probe: any answer marks the client online; a network failure changes nothing.
    QCoro::Task<> probeConnectivity();

    // Offline preload and storage maintenance.
    // Reloads the permission snapshot, then waits for a forced preload check.
    QCoro::Task<> refreshOfflineDataNow();
    QCoro::Task<OfflineStorageStats> offlineStorageStats();
    // Non-CORE cache rows, downloaded attachments and the image cache; the store's count.
    QCoro::Task<qint64> clearDownloadedCache();
    // The store's age and size limits, then the image cache is emptied; the store's count.
    QCoro::Task<qint64> optimizeOfflineStorage();
    // The modules of the preload in visiting order, and the data domains of the reports.
    static QStringList offlineModuleCodes();
    QStringList availableOfflineModules() const;
    QStringList offlineDataDomains() const;
    // The paths a module's preload fetches (before its expansion), for the signed-in user.
    QStringList offlineModulePaths(const QString &module) const;
    // Today in local time as year-month-day.
    QString todayText() const;

    // Queue views (the signed-in user's rows, ascending id; empty while signed out).
    QCoro::Task<QList<SyncQueueEntry>> queueEntries();
    QCoro::Task<QList<Json>> pendingChatMessages(qint64 receiverId);
    QCoro::Task<QList<Json>> pendingDriverOperations();
    QCoro::Task<QList<PendingArchiveImage>> pendingEquipmentImages(qint64 equipmentId);
    QCoro::Task<QList<PendingArchiveImage>> pendingMaterialImages(qint64 materialId);
    QCoro::Task<QList<PendingEquipmentManual>> pendingEquipmentManuals(qint64 equipmentId);
    QCoro::Task<QSet<qint64>> pendingEquipmentImageDeletionIds(qint64 equipmentId);
    QCoro::Task<QSet<qint64>> pendingMaterialImageDeletionIds(qint64 materialId);
    QCoro::Task<QSet<qint64>> pendingEquipmentManualDeletionIds(qint64 equipmentId);

    // Queue actions. A retry sends each failed row as it was refused (its body and key), so a
    // refusal for the record's state meets the same refusal again.
    QCoro::Task<> retryFailed();
    QCoro::Task<> discardFailed();
    // The same for the signed-in user's failed rows among `ids` only (one record's rows).
    QCoro::Task<> retryFailedRows(QList<qint64> ids);
    QCoro::Task<> discardFailedRows(QList<qint64> ids);
    // Sends a failed POST row again as a new write the user chose (an overwrite): `body` replaces
    // the row's, which goes out under a new Idempotency-Key, as a write never sent before; the
    // row's names and its record check stay. 404 when the row is not failed any more.
    QCoro::Task<> resendFailedAsNew(qint64 rowId, Json body);
    QCoro::Task<> withdrawPendingOrder(qint64 rowId, QString reason);
    // Holding a row keeps replay in front of it; release it when the edit page closes.
    // Prefer holdQueueEntry(), whose guard releases the row however the page ends.
    bool isQueueEntryHeld(qint64 id) const { return m_editingRows.contains(id); }
    [[nodiscard]] QueueEntryEditHold holdQueueEntry(qint64 id);
    // Rewrites a queued POST in place; a body without "clientRequestId" keeps the row's.
    QCoro::Task<> updatePendingJsonEntry(Json body, qint64 rowId, QString path);
    // Removes the signed-in user's pending POST rows of `path` that are neither being sent nor
    // held by a form; answers how many went.
    QCoro::Task<int> discardPendingPosts(QString path);
    // Rewrites a failed row's body; the row stays failed until the user retries or discards it.
    // The row's bookkeeping (its key, its record check) is kept.
    QCoro::Task<> updateFailedJsonEntry(qint64 rowId, Json body);
    QCoro::Task<> updatePendingMaintenanceOrder(Json payload, qint64 rowId, QStringList files);

    // Producers of file-carrying writes: each stores one row, waits for a forced replay and
    // answers what became of its own row (sent, still waiting, or refused with its error).
    QCoro::Task<QueuedWriteOutcome> postMaintenanceOrder(Json payload, QStringList files,
                                                         QStringList existingImageUrls = {},
                                                         QString path = QStringLiteral("/api/v1/maintenance-orders"));
    // `recordName`: the record the row acts on, as the sync centre names it.
    QCoro::Task<QueuedWriteOutcome> postMaintenanceUpdate(QString content, QStringList files, qint64 orderId,
                                                          QString recordName = {});
    QCoro::Task<> postBugReport(Json payload, QStringList files);
    QCoro::Task<QueuedWriteOutcome> postEquipmentManual(qint64 equipmentId, QString fileName, QString filePath,
                                                        qint64 sizeBytes, QString recordName = {});
    // An empty list stores nothing and answers Sent.
    QCoro::Task<QueuedWriteOutcome> postEquipmentImages(qint64 equipmentId, QString imageKind, QStringList files,
                                                        QString recordName = {});
    QCoro::Task<QueuedWriteOutcome> postMaterialImages(QString imageKind, QStringList files, qint64 materialId,
                                                       QString recordName = {});

    // The local file of an equipment manual (its id, file URL and file name), downloaded when
    // it is not on disk yet.
    QCoro::Task<QString> downloadEquipmentManual(qint64 manualId, QString fileUrl, QString fileName);

    // This installation's identifier (set by the initialisation) and the machine's name.
    const std::optional<QString> &deviceId() const { return m_deviceId; }
    QString deviceName() const;

    SessionController *session() const { return m_session; }
    // Why the client signed the user out by itself (the backend refused the session), once:
    // the sign-in page shows it. Empty after a sign-out the user asked for.
    QString takeSignOutReason() { return std::exchange(m_signOutReason, QString()); }
    OfflineStore &offlineStore() { return *m_store; }
    const ApiClientOptions &options() const { return m_options; }

    // Cache key and life class of a read path.
    static QString cacheKey(qint64 userId, const QString &path);
    static OfflineCacheClass cacheClassForPath(const QString &path);
    // Content type of an uploaded file, by the ending of its name.
    static QString contentTypeFor(const QString &fileName);
    // The client request id that replay adds to a row that carries none.
    static QString replayClientRequestId(const SyncQueueEntry &entry);
    // Paths whose POST body carries a "clientRequestId".
    static bool carriesClientRequestId(const QString &path);

Q_SIGNALS:
    void changed();
    // A write the backend accepted, sent at once, as a stored row sent ahead of the replay, or by
    // the queue's replay (not one stored for later): screens that count work (a hub's pending
    // approvals) read their counts again.
    void written(const QString &path);

private:
    struct ExchangeLimits {
        int connectMs;
        int openMs;
        int headMs;    // from the end of the request body until the reply head
        int bodyMs;
        int sendingMs; // while the request body is being sent: no progress at all
        // A transfer time-out that none of the limits above reaches before it runs out.
        int longest() const;
    };

    QCoro::Task<> initialise();
    QCoro::Task<> runInitialisation();
    QCoro::Task<> loadDeviceId();
    void tick();

    // One HTTP exchange: decoded reply, ApiException, UndecodableReplyException or NetworkFailure.
    QCoro::Task<Json> performJsonRequest(QByteArray method, QString path, std::optional<Json> body,
                                         std::optional<QString> accessToken, HeaderList extraHeaders);
    // A signed request of the online-only calls: no cache, no queue; marks online on success.
    QCoro::Task<Json> sendOnline(QByteArray method, QString path, std::optional<Json> body);
    // Signed send with the replay headers of a queue row; one renewal and retry on 401.
    QCoro::Task<Json> sendNetwork(QByteArray method, QString path, qint64 userId,
                                  std::optional<Json> body = std::nullopt, bool allowRefresh = true,
                                  std::optional<SyncQueueEntry> offlineEntry = std::nullopt);
    QCoro::Task<Json> sendPublicNetwork(QByteArray method, QString path, std::optional<Json> body = std::nullopt);
    static HeaderList replayHeaders(const std::optional<SyncQueueEntry> &entry);

    QCoro::Task<> refreshSession();
    QCoro::Task<> doRefreshSession();
    // Never fails. Inside a renewal (`allowRefresh` false) a 401 is not renewed.
    QCoro::Task<> refreshPermissionSnapshot(bool allowRefresh = true);

    void markOffline(bool notify = true);
    void markOnline(bool notify = true);
    void notifySafely();
    QCoro::Task<> refreshQueueState();
    // Starts an offline preload nobody waits for, unless automatic preloads are off.
    void startAutomaticPreload(bool forceCheck);
    qint64 requireUserId() const;
    void requireMatchingUser(qint64 userId) const;
    bool isSignedIn() const;

    QUrl requestUrl(const QString &path) const;
    // Settings shared by every exchange: no cookies, HTTP/1.1, a transfer time-out behind `limits`.
    void prepareRequest(QNetworkRequest &request, const ExchangeLimits &limits) const;
    // Waits for a reply under the limits (each on its own timer) and follows redirects only
    // within the origin. Returns the HTTP status of a complete answer; throws NetworkFailure
    // (`timeoutMessage` for a time-out) or, for a redirect elsewhere, ApiException.
    // `taken`: body bytes the caller already read from the reply as they arrived.
    QCoro::Task<int> awaitExchange(QNetworkReply *reply, ExchangeLimits limits, QString timeoutMessage,
                                   std::shared_ptr<const qint64> taken = nullptr);

    // Offline preload.
    using PreloadDigest = detail::PreloadDigest;
    using PreloadDigester = detail::PreloadDigester;
    QCoro::Task<> refreshChangedOfflineData(qint64 userId);
    QCoro::Task<bool> preloadModule(qint64 userId, QString module);
    // The digest of the cached reply; none when the path failed or its reply is null.
    // `module`: the module whose preload the row belongs to (its share of the preload budget).
    QCoro::Task<std::optional<PreloadDigest>> tryPreloadPath(qint64 userId, QString path, OfflineCacheClass cacheClass,
                                                             PreloadDigester digester = {}, QString module = {});
    QCoro::Task<> expandModule(qint64 userId, QString module, QHash<QString, PreloadDigest> results);
    QCoro::Task<> expandProcurementCache(qint64 userId, QHash<QString, PreloadDigest> results);
    QCoro::Task<> expandReports(qint64 userId, QHash<QString, PreloadDigest> results);

    // Queue views and producers.
    QCoro::Task<QList<SyncQueueEntry>> signedInEntries();
    QCoro::Task<QList<PendingArchiveImage>> pendingArchiveImages(QString path);
    QCoro::Task<QSet<qint64>> pendingArchiveImageDeletionIds(QString prefix);
    QCoro::Task<SyncQueueEntry> findOwnEntry(qint64 userId, qint64 rowId);
    // findOwnEntry() once the row is not being sent (an edit's last step before it writes).
    QCoro::Task<SyncQueueEntry> findIdleOwnEntry(qint64 userId, qint64 rowId);
    // The replay is done with the row it was sending; edits waiting for it go on.
    void endRowSend();
    QCoro::Task<QueuedWriteOutcome> storeCompoundRow(QString kind, QString path, Json body, QStringList files);
    void startForcedReplayWhenOnline();

    // Cached reads.
    // Stores a reply in the cache and hands it back: dumped on the pool, written by the store.
    // `onPool` runs there after the dump and may take the reply; what it leaves comes back.
    // `preloadModule`: see OfflineStore::cacheText().
    QCoro::Task<Json> cacheReply(QString key, Json reply, OfflineCacheClass cacheClass,
                                 std::function<void(Json &)> onPool = {}, QString preloadModule = {});
    QCoro::Task<Json> readCachedOrThrow(QString cacheKey, bool markOfflineFirst = true);
    QCoro::Task<Json> readCachedOrSearchEquipment(qint64 userId, QString path, QString cacheKey,
                                                  bool markOfflineFirst = true);
    QCoro::Task<Json> searchCachedEquipment(qint64 userId, QString path, bool markOfflineFirst);

    // Sync queue.
    // A POST's body split into what is sent and the client's own members kept with a queued row.
    struct PreparedPost {
        std::optional<Json> sent;
        Json bookkeeping;
    };
    PreparedPost preparePost(const QString &path, Json body, qint64 userId) const;
    // The stored body: the write, its bookkeeping, the key of its first send and whether that
    // send may have reached the backend.
    static Json queuedPostBody(PreparedPost post, const QString &key, bool mayHaveReached);
    // One request of a replayed row. With a check of the state the write leaves its record in, a
    // 409 is followed by a read of the record: the write counts as sent when the record shows
    // it, else the refusal says that the record changed meanwhile.
    QCoro::Task<Json> sendChecked(QByteArray method, QString path, qint64 userId, std::optional<Json> body,
                                  SyncQueueEntry row, std::optional<RecordCheck> check);
    // The withdrawal request after a creation withdrawn while it waited, when the reply shows a
    // record that is not withdrawn yet; checked against the record after an attempt that may
    // have reached the backend.
    QCoro::Task<> withdrawAfterCreation(SyncQueueEntry row, Json request, Json reply, bool mayHaveReached);
    // Keeps with a plain row that an attempt of it may have reached the backend (`reached`, or
    // an earlier one did); stored before the attempt is counted.
    QCoro::Task<> noteAttemptReach(SyncQueueEntry row, bool reached);
    // Stores a POST; answers the row's id.
    QCoro::Task<qint64> queuePost(qint64 userId, QString path, std::optional<Json> body, bool markOfflineFirst = true);
    // Stores a POST as a queue row (refused under an offline permission that ran out); its id. With
    // `sendAhead`, the insert also reads the row back for sendQueuedJson() (m_lastStored).
    QCoro::Task<qint64> storePost(qint64 userId, QString path, std::optional<Json> body, bool sendAhead = false);
    // Removes a sent row, keeping a copy when its body names one (see keptSentWrites()).
    QCoro::Task<> removeSentRow(SyncQueueEntry row);
    // The replay's row or one sendQueuedJson() sends.
    bool isRowBeingSent(qint64 id) const { return m_sendingRowId == id || m_sendingAhead.contains(id); }
    void ensureOfflinePermissionAvailable() const;
    std::optional<qint64> queuedPermissionVersion() const;
    std::optional<QString> queuedPermissionHash() const;
    QCoro::Task<> runSyncPending(bool force, qint64 userId);
    // Sends one row; returns the staged files to delete once the row is gone.
    QCoro::Task<QStringList> sendQueuedEntry(SyncQueueEntry entry);
    QCoro::Task<QString> uploadAttachment(QString filePath, qint64 userId, bool allowRefresh = true);
    QCoro::Task<QString> uploadAttachmentOnce(QString filePath, qint64 userId);

    SessionController *m_session;
    ApiClientOptions m_options;
    QString m_baseUrl;
    QUrl m_origin;
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<OfflineStore> m_store;
    QTimer *m_timer = nullptr;

    bool m_readyDone = false;
    std::exception_ptr m_readyError;
    detail::FlightNotifier m_readyNotifier;

    SingleFlight<> m_renewal;
    SingleFlight<> m_replay;
    bool m_replayForced = false;            // the running (or last) replay run was forced
    std::optional<qint64> m_sendingRowId;   // the row the replay is sending
    QSet<qint64> m_sendingAhead;            // rows sendQueuedJson() sends; the replay stops in front
    // The row queueJson() stored last, as its insert read it, for the send ahead that follows.
    std::optional<OfflineStore::EnqueuedRow> m_lastStored;
    detail::FlightNotifier m_rowSendEnded;  // either send of a row ended
    bool m_isOffline = false;
    bool m_isSyncing = false;
    QSet<qint64> m_queuedRowIds; // "PENDING" and "FAILED"
    QSet<qint64> m_failedRowIds;
    QSet<qint64> m_editingRows;
    SingleFlight<> m_preload;
    std::optional<QDateTime> m_lastOfflineRefresh;
    std::optional<qint64> m_lastPreloadStartMicros;
    std::optional<qint64> m_lastPermissionRefreshMicros;
    std::optional<QString> m_deviceId;
    bool m_closing = false;
    QSet<QNetworkReply *> m_inFlight;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_signOutReason;
};

} // namespace tavik
