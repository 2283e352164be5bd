#include "core/api/api_client.h"

#include "core/api/queue_bookkeeping.h"

#include "core/api/api_path.h"
#include "core/api/pending_work.h"
#include "core/api/reply_body.h"
#include "core/api/single_send_body.h"
#include "core/async/pool_task.h"
#include "core/session/permission_snapshot_wait.h"
#include "core/session/session_controller.h"
#include "core/time/iso_time.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tavik {

namespace {

// The method of an exchange, for naming it while it is under way.
QString verbOf(const QNetworkReply *reply)
{
    switch (reply->operation()) {
    case QNetworkAccessManager::GetOperation: return QStringLiteral("GET");
    case QNetworkAccessManager::HeadOperation: return QStringLiteral("HEAD");
    case QNetworkAccessManager::PostOperation: return QStringLiteral("POST");
    case QNetworkAccessManager::PutOperation: return QStringLiteral("PUT");
    case QNetworkAccessManager::DeleteOperation: return QStringLiteral("DELETE");
    default: return QString::fromLatin1(reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray());
    }
}

const QString kDeviceIdKey = QStringLiteral("orvanta.auth.device-id.v1");
const QString kBuiltInOrigin = QStringLiteral("https://ops.tavik-mining.com");
const QString kRefreshPath = QStringLiteral("/api/v1/auth/refresh");
const QString kPermissionsPath = QStringLiteral("/api/v1/users/me/permissions");
const QString kHealthPath = QStringLiteral("/actuator/health");
const QString kLoginPath = QStringLiteral("/api/v1/auth/login");
const QString kDeviceCodePath = QStringLiteral("/api/v1/auth/device-code");
const QString kLogoutPath = QStringLiteral("/api/v1/auth/logout");
const QString kChangePasswordPath = QStringLiteral("/api/v1/users/change-password");
const QString kLastRefreshPrefix = QStringLiteral("offline-last-refresh::");
// Reply bodies from this size on are decoded off the UI thread.
constexpr qsizetype kDecodeOnPoolBytes = 256 * 1024;
// The most of a reply body held unread at a time: the reading of a large body is spread over
// many short turns of the event loop.
constexpr qint64 kReplyPieceBytes = 512 * 1024;

// An http or https origin without path, query or user info; empty when `text` is not one.
QString normalizedOrigin(const QString &text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        return {};
    QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    if (url.port() != -1) origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// The text of a member of an error reply, when the reply is an object holding it (not null).
std::optional<QString> memberText(const Json &reply, const char *key)
{
    if (!reply.is_object()) return std::nullopt;
    const auto it = reply.find(key);
    if (it == reply.end() || it->is_null()) return std::nullopt;
    return jsonTextForm(*it);
}

// What users read when the connection fails or drops, in place of the toolkit's English
// error text.
QString connectionFailedMessage()
{
    return QStringLiteral("网络连接失败，请检查网络后重试");
}

struct ReplyWatch {
    bool timedOut = false;
    bool redirectRefused = false;
    bool opened = false;
    bool sent = false; // the whole request, body included, has gone out
    bool headSeen = false;
};

struct DeleteLater {
    void operator()(QNetworkReply *reply) const
    {
        if (reply) reply->deleteLater();
    }
};

} // namespace

// ---- options --------------------------------------------------------------------------------

QString ApiClientOptions::builtInOrigin()
{
    return kBuiltInOrigin;
}

QString ApiClientOptions::defaultOrigin()
{
    const QString fromEnvironment = normalizedOrigin(qEnvironmentVariable("TAVIK_BACKEND_ORIGIN"));
    return fromEnvironment.isEmpty() ? kBuiltInOrigin : fromEnvironment;
}

// ---- construction and life --------------------------------------------------------------------

QString ApiClient::deviceIdStorageKey()
{
    return kDeviceIdKey;
}

QString ApiClient::makeDeviceId()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words)));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

ApiClient::ApiClient(SessionController *session, ApiClientOptions options, QObject *parent)
    : QObject(parent), m_session(session), m_options(std::move(options))
{
    if (!m_options.clock) m_options.clock = Clock::system();
    m_baseUrl = normalizedOrigin(m_options.backendOrigin);
    if (m_baseUrl.isEmpty()) m_baseUrl = kBuiltInOrigin;
    m_origin = QUrl(m_baseUrl);

    m_network = new QNetworkAccessManager(this);
    m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    m_network->setTransferTimeout(m_options.transferTimeoutMs);
    m_store = std::make_unique<OfflineStore>(m_options.databaseFactory, m_options.applicationSupportDirectory,
                                             m_options.clock);

    startDetached(runInitialisation());

    m_timer = new QTimer(this);
    m_timer->setInterval(m_options.tickIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &ApiClient::tick);
    m_timer->start();
}

ApiClient::~ApiClient()
{
    dispose();
}

void ApiClient::dispose()
{
    if (m_closing) return;
    m_closing = true;
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    // Aborting finishes each reply at once; its request fails with the closing error.
    const QSet<QNetworkReply *> inFlight = m_inFlight;
    for (QNetworkReply *reply : inFlight)
        if (m_inFlight.contains(reply)) reply->abort();
    startDetached(m_store->close());
}

QCoro::Task<> ApiClient::ready()
{
    if (!m_readyDone) co_await qCoro(&m_readyNotifier, &detail::FlightNotifier::finished);
    if (m_readyError) std::rethrow_exception(m_readyError);
}

QCoro::Task<> ApiClient::runInitialisation()
{
    const std::weak_ptr<bool> alive = m_alive;
    std::exception_ptr error;
    try {
        co_await initialise();
    } catch (...) {
        error = std::current_exception();
    }
    if (alive.expired()) co_return;
    m_readyError = error;
    m_readyDone = true;
    Q_EMIT m_readyNotifier.finished();
}

QCoro::Task<> ApiClient::initialise()
{
    const std::weak_ptr<bool> alive = m_alive;
    co_await m_session->ready();
    if (alive.expired() || m_closing) co_return;
    co_await loadDeviceId();
    if (alive.expired()) co_return;
    // The store's failures leave the counts at zero; sign-in and online calls still work.
    try {
        co_await refreshQueueState();
    } catch (...) {
    }
    if (alive.expired() || m_closing || !isSignedIn()) co_return;
    const qint64 userId = m_session->userId();
    try {
        const std::optional<Json> stored = co_await m_store->readMetadata(kLastRefreshPrefix + QString::number(userId));
        if (alive.expired()) co_return;
        if (stored && stored->is_string()) {
            if (const std::optional<QDateTime> time = parseIsoDateTime(toQString(stored->get<std::string>())))
                m_lastOfflineRefresh = time->toLocalTime();
        }
        co_await m_store->retryAuthenticationFailures(userId);
        if (alive.expired()) co_return;
        co_await refreshQueueState();
    } catch (...) {
    }
    if (alive.expired() || m_closing) co_return;
    startDetached(refreshPermissionSnapshot());
    startDetached(syncPending(false));
    startAutomaticPreload(false);
}

QCoro::Task<> ApiClient::loadDeviceId()
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<SecureStorage> storage = m_options.secureStorage;
    std::optional<QString> stored;
    if (storage) {
        try {
            stored = co_await storage->read(kDeviceIdKey);
        } catch (...) {
            stored.reset();
        }
    }
    if (alive.expired()) co_return;
    if (stored && stored->size() >= 32) {
        m_deviceId = *stored;
        co_return;
    }
    const QString id = makeDeviceId();
    m_deviceId = id;
    if (!storage) co_return;
    try {
        co_await storage->write(kDeviceIdKey, id);
    } catch (...) {
        // Kept for this run; the next start makes another one.
    }
}

void ApiClient::tick()
{
    if (m_closing) return;
    startDetached(syncPending(false));
    if (!isSignedIn()) return;
    const qint64 now = m_options.clock->nowMicros();
    if (!m_lastPermissionRefreshMicros || now - *m_lastPermissionRefreshMicros >= m_options.permissionRefreshIntervalMicros) {
        m_lastPermissionRefreshMicros = now;
        startDetached(refreshPermissionSnapshot());
    }
    if (!m_lastPreloadStartMicros || now - *m_lastPreloadStartMicros >= m_options.preloadCheckIntervalMicros)
        startAutomaticPreload(false);
}

// ---- state ------------------------------------------------------------------------------------

QHash<QString, QString> ApiClient::authHeaders() const
{
    QHash<QString, QString> headers;
    if (const std::optional<QString> &token = m_session->accessToken())
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    return headers;
}

QHash<QString, QString> ApiClient::authHeadersFor(const QUrl &url) const
{
    return isBackendOrigin(url) ? authHeaders() : QHash<QString, QString>();
}

bool ApiClient::isBackendOrigin(const QUrl &url) const
{
    return url.isValid() && url.scheme().compare(m_origin.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(m_origin.host(), Qt::CaseInsensitive) == 0 && effectivePort(url) == effectivePort(m_origin);
}

QString ApiClient::deviceName() const
{
    const QString name = (m_options.hostName ? m_options.hostName() : QSysInfo::machineHostName()).trimmed();
    return name.isEmpty() ? QStringLiteral("windows 设备") : name;
}

bool ApiClient::isSignedIn() const
{
    return m_session->user().has_value() && m_session->refreshToken().has_value();
}

qint64 ApiClient::requireUserId() const
{
    if (!isSignedIn()) throw ApiException(401, QStringLiteral("请先登录"));
    return m_session->user()->id;
}

void ApiClient::requireMatchingUser(qint64 userId) const
{
    if (!isSignedIn() || m_session->user()->id != userId)
        throw ApiException(401, QStringLiteral("当前工号与离线数据不一致，请重新登录"));
}

void ApiClient::markOffline(bool notify)
{
    if (m_isOffline) return;
    m_isOffline = true;
    if (notify) notifySafely();
}

void ApiClient::markOnline(bool notify)
{
    if (!m_isOffline) return;
    m_isOffline = false;
    if (notify) notifySafely();
}

void ApiClient::notifySafely()
{
    if (!m_closing) Q_EMIT changed();
}

QCoro::Task<> ApiClient::refreshQueueState()
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_closing) co_return;
    if (!isSignedIn()) {
        m_failedRowIds.clear();
        m_queuedRowIds.clear();
        notifySafely();
        co_return;
    }
    const qint64 userId = m_session->user()->id;
    const QList<qint64> ids = co_await m_store->unsentRowIds(userId);
    if (alive.expired()) co_return;
    m_queuedRowIds = QSet<qint64>(ids.cbegin(), ids.cend());
    if (m_closing) co_return;
    const QList<qint64> failed = co_await m_store->failedRowIds(userId);
    if (alive.expired()) co_return;
    m_failedRowIds = QSet<qint64>(failed.cbegin(), failed.cend());
    notifySafely();
}

// ---- one exchange -----------------------------------------------------------------------------

int ApiClient::ExchangeLimits::longest() const
{
    return std::max({connectMs + openMs, sendingMs, headMs, bodyMs}) + 1'000;
}

void ApiClient::prepareRequest(QNetworkRequest &request, const ExchangeLimits &limits) const
{
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The limits are timed by the reply's HTTP/1.1 signals (request sent, upload progress,
    // head), which an HTTP/2 stream does not give in the same way.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Every step of a body's progress, its last one included, restarts or ends the sending limit.
    request.setAttribute(QNetworkRequest::EmitAllUploadProgressSignalsAttribute, true);
    // Qt's own no-progress limit never cuts one of the exchange's own limits short.
    request.setTransferTimeout(std::max(m_options.transferTimeoutMs, limits.longest()));
}

QUrl ApiClient::requestUrl(const QString &path) const
{
    if (!apipath::isSafeRequestPath(path))
        throw std::invalid_argument("request path refused: " + path.toStdString());
    const QUrl url(m_baseUrl + path, QUrl::StrictMode);
    if (!url.isValid() || !isBackendOrigin(url))
        throw std::invalid_argument("request path refused: " + path.toStdString());
    return url;
}

QCoro::Task<int> ApiClient::awaitExchange(QNetworkReply *raw, ExchangeLimits limits, QString timeoutMessage,
                                          std::shared_ptr<const qint64> taken)
{
    const PendingWork::Scope pending(
        [raw] { return QStringLiteral("backend exchange %1 %2").arg(verbOf(raw), raw->url().path()); });
    const std::weak_ptr<bool> alive = m_alive;
    m_inFlight.insert(raw);

    // Each time limit runs on its own timer; the first that runs out aborts the exchange.
    auto watch = std::make_shared<ReplyWatch>();
    auto makeTimer = [raw, watch](int ms, const char *name) {
        auto *timer = new QTimer(raw);
        timer->setObjectName(QLatin1String(name));
        timer->setSingleShot(true);
        timer->setInterval(ms);
        QObject::connect(timer, &QTimer::timeout, raw, [raw, watch] {
            watch->timedOut = true;
            raw->abort();
        });
        return timer;
    };
    // Phases: the connection and the opening of the request (until the request starts going
    // out), the sending of its body (each piece sent restarts that limit), the wait for the
    // reply head once the body is out, then the reply body.
    // Named, so that a test can run one out without waiting for it.
    QTimer *connectTimer = makeTimer(limits.connectMs, "connectLimit");
    QTimer *openTimer = makeTimer(limits.openMs, "openLimit");
    QTimer *sendingTimer = makeTimer(limits.sendingMs, "sendingLimit");
    QTimer *headTimer = makeTimer(limits.headMs, "headLimit");
    QTimer *bodyTimer = makeTimer(limits.bodyMs, "bodyLimit");
    auto opened = [connectTimer, openTimer, sendingTimer, watch] {
        if (watch->opened) return;
        watch->opened = true;
        connectTimer->stop();
        openTimer->stop();
        if (!watch->sent && !watch->headSeen) sendingTimer->start();
    };
    auto sent = [opened, sendingTimer, headTimer, watch] {
        opened();
        if (watch->sent) return;
        watch->sent = true;
        sendingTimer->stop();
        if (!watch->headSeen) headTimer->start();
    };
    // The body's length as declared; Qt's own total of a streamed body grows with what it sent.
    const qint64 bodyLength = raw->request().header(QNetworkRequest::ContentLengthHeader).toLongLong();
    connect(raw, &QNetworkReply::uploadProgress, raw, [opened, sent, sendingTimer, watch, bodyLength](qint64 done, qint64) {
        if (done <= 0) return;
        opened();
        if (bodyLength > 0 && done >= bodyLength) {
            sent();
        } else if (!watch->sent && !watch->headSeen) {
            sendingTimer->start();
        }
    });
    // Qt tells of the request head going out; a body's end shows in the progress above.
    connect(raw, &QNetworkReply::requestSent, raw, [opened, sent, bodyLength] {
        if (bodyLength > 0)
            opened();
        else
            sent();
    });
    // The body's limit is one on silence: every piece that arrives starts it again, so a slow
    // reply that keeps coming completes.
    connect(raw, &QNetworkReply::downloadProgress, raw, [bodyTimer, watch](qint64 received, qint64) {
        if (watch->headSeen && received > 0) bodyTimer->start();
    });
    connect(raw, &QNetworkReply::metaDataChanged, raw, [opened, sendingTimer, headTimer, bodyTimer, watch] {
        opened();
        sendingTimer->stop();
        headTimer->stop();
        if (!watch->headSeen) {
            watch->headSeen = true;
            bodyTimer->start();
        }
    });
    connect(raw, &QNetworkReply::redirected, raw,
            [this, raw, watch, connectTimer, openTimer, sendingTimer, headTimer, bodyTimer](const QUrl &target) {
                // Redirects are followed only within the backend origin.
                if (!isBackendOrigin(target)) {
                    watch->redirectRefused = true;
                    raw->abort();
                    return;
                }
                bodyTimer->stop();
                headTimer->stop();
                sendingTimer->stop();
                watch->headSeen = false;
                watch->opened = false;
                watch->sent = false;
                connectTimer->start();
                openTimer->start();
                Q_EMIT raw->redirectAllowed();
            });
    connectTimer->start();
    openTimer->start();

    if (!raw->isFinished()) co_await qCoro(raw, &QNetworkReply::finished);
    if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
    m_inFlight.remove(raw);

    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (watch->redirectRefused)
        throw ApiException(status >= 300 && status < 400 ? status : 302, ApiException::fallbackMessage());
    const QNetworkReply::NetworkError error = raw->error();
    // Whether any of the request may have gone out: a write cut off after that may have been
    // applied. A request without a body shows no progress of its own, so only a connection that
    // was never made tells that it did not leave.
    const bool neverConnected = error == QNetworkReply::ConnectionRefusedError ||
                                error == QNetworkReply::HostNotFoundError ||
                                error == QNetworkReply::NetworkSessionFailedError ||
                                error == QNetworkReply::ProxyConnectionRefusedError ||
                                error == QNetworkReply::ProxyNotFoundError;
    const bool left = watch->opened || watch->sent || watch->headSeen ||
                      (raw->request().header(QNetworkRequest::ContentLengthHeader).toLongLong() == 0 &&
                       raw->operation() != QNetworkAccessManager::GetOperation && !neverConnected);
    if (watch->timedOut) throw NetworkFailure(timeoutMessage, left);

    // The connection closed before the answer and the request was not sent again: the answer
    // is lost like in any broken connection.
    if (error == QNetworkReply::ContentReSendError)
        throw NetworkFailure(connectionFailedMessage(), left);
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // Aborted by closing, or by the transfer time-out of the request.
        if (m_closing) throw NetworkFailure(QStringLiteral("客户端已关闭"), left);
        throw NetworkFailure(timeoutMessage, left);
    }
    // An error code that Qt derives from the HTTP status still carries a complete answer; the
    // connection's and the protocol's failures do not, even when a head had arrived before them.
    const bool transportError = (error >= QNetworkReply::ConnectionRefusedError &&
                                 error <= QNetworkReply::UnknownNetworkError) ||
                                (error >= QNetworkReply::ProxyConnectionRefusedError &&
                                 error <= QNetworkReply::UnknownProxyError &&
                                 !(error == QNetworkReply::ProxyAuthenticationRequiredError && status == 407)) ||
                                error == QNetworkReply::ProtocolUnknownError ||
                                error == QNetworkReply::ProtocolFailure;
    // Users read a sentence of ours, never the toolkit's English error text.
    if (status <= 0 || transportError) throw NetworkFailure(connectionFailedMessage(), left);
    // What the caller took as it arrived, and the rest, still unread.
    if (replybody::isCutShort(*raw, status, raw->bytesAvailable() + (taken ? *taken : 0)))
        throw NetworkFailure(connectionFailedMessage(), left);
    co_return status;

}

QCoro::Task<Json> ApiClient::performJsonRequest(QByteArray method, QString path, std::optional<Json> body,
                                                std::optional<QString> accessToken, HeaderList extraHeaders)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_closing) throw NetworkFailure(QStringLiteral("客户端已关闭"));

    const ExchangeLimits limits{m_options.connectTimeoutMs, m_options.openTimeoutMs, m_options.headTimeoutMs,
                                m_options.bodyTimeoutMs, m_options.headTimeoutMs};
    QNetworkRequest request(requestUrl(path));
    prepareRequest(request, limits);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setRawHeader("accept", "application/json");
    if (accessToken) request.setRawHeader("authorization", "Bearer " + accessToken->toUtf8());
    for (const auto &header : extraHeaders) request.setRawHeader(header.first, header.second);
    QByteArray payload;
    if (body) {
        request.setRawHeader("content-type", "application/json; charset=utf-8");
        payload = dumpJsonBytes(*body);
    }

    QNetworkReply *sentReply = nullptr;
    if (method == "GET" || method == "HEAD") {
        // Reads: Qt may repeat them on a fresh connection when a kept-alive one closes; a read
        // changes nothing on the backend.
        sentReply = body ? m_network->sendCustomRequest(request, method, payload)
                         : m_network->sendCustomRequest(request, method);
    } else {
        // Everything else goes out at most once per call (see SingleSendBody).
        auto *device = new SingleSendBody;
        device->appendBytes(payload);
        device->openForSending();
        request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        sentReply = m_network->sendCustomRequest(request, method, device);
        device->setParent(sentReply);
    }
    std::unique_ptr<QNetworkReply, DeleteLater> reply(sentReply);
    QNetworkReply *raw = reply.get();
    // The body is taken piece by piece as it arrives: reading it whole at the end would join a
    // large reply on this thread.
    // The reply holds at most this much unread, so no piece takes long to take over.
    raw->setReadBufferSize(kReplyPieceBytes);
    auto pieces = std::make_shared<QList<QByteArray>>();
    auto taken = std::make_shared<qint64>(0);
    connect(raw, &QNetworkReply::readyRead, raw, [raw, pieces, taken] {
        QByteArray piece = raw->readAll();
        *taken += piece.size();
        pieces->append(std::move(piece));
    });
    connect(raw, &QNetworkReply::redirected, raw, [pieces, taken] {
        pieces->clear();
        *taken = 0;
    });
    const int status = co_await awaitExchange(raw, limits, NetworkFailure::timeoutMessage(), taken);

    if (raw->bytesAvailable() > 0) {
        *taken += raw->bytesAvailable();
        pieces->append(raw->readAll());
    }
    reply.reset();
    // A large body is joined and decoded on the pool: the UI thread keeps drawing meanwhile.
    std::optional<Json> decoded;
    if (*taken < kDecodeOnPoolBytes) {
        decoded = replybody::decodeJson(pieces->size() == 1 ? pieces->first() : pieces->join());
    } else {
        // The task is made before it is awaited: GCC 12 destroys a capturing lambda that is
        // built inside a co_await expression twice.
        QCoro::Task<std::optional<Json>> decoding = runOnPool([pieces = std::move(pieces), size = *taken]() mutable {
            QByteArray bytes;
            bytes.reserve(size);
            for (QByteArray &piece : *pieces) {
                bytes.append(piece);
                piece = QByteArray();
            }
            pieces->clear();
            std::optional<Json> out = replybody::decodeJson(bytes);
            bytes = QByteArray();
            return out;
        });
        decoded = co_await std::move(decoding);
        if (alive.expired()) throw NetworkFailure(QStringLiteral("客户端已关闭"));
    }
    if (status >= 200 && status <= 299) {
        if (!decoded) throw UndecodableReplyException(status);
        co_return std::move(*decoded);
    }
    // A reply that is not JSON (a proxy's HTML page) still fails by its status.
    if (!decoded) throw ApiException(status, ApiException::fallbackMessage());
    throw ApiException(status, memberText(*decoded, "message").value_or(ApiException::fallbackMessage()),
                       memberText(*decoded, "code"));
}

// ---- signed and unsigned sends ----------------------------------------------------------------

ApiClient::HeaderList ApiClient::replayHeaders(const std::optional<SyncQueueEntry> &entry)
{
    HeaderList headers;
    if (!entry) return headers;
    if (entry->permissionVersion && entry->permissionSnapshotHash) {
        headers.append(qMakePair(QByteArray("X-Offline-Queued"), QByteArray("true")));
        headers.append(qMakePair(QByteArray("X-Offline-Created-At"), formatIsoUtc(entry->createdAt).toUtf8()));
        headers.append(qMakePair(QByteArray("X-Permission-Version"), QByteArray::number(*entry->permissionVersion)));
        headers.append(qMakePair(QByteArray("X-Permission-Snapshot"), entry->permissionSnapshotHash->toUtf8()));
    }
    // Every attempt of a write goes out under one key, so the backend applies it once.
    headers.append(qMakePair(QByteArray("Idempotency-Key"), queueIdempotencyKey(*entry).toUtf8()));
    return headers;
}

QCoro::Task<Json> ApiClient::sendNetwork(QByteArray method, QString path, qint64 userId, std::optional<Json> body,
                                         bool allowRefresh, std::optional<SyncQueueEntry> offlineEntry)
{
    try {
        requireMatchingUser(userId);
        co_return co_await performJsonRequest(method, path, body, m_session->accessToken(),
                                              replayHeaders(offlineEntry));
    } catch (const ApiException &e) {
        if (e.statusCode() != 401 || !allowRefresh) throw;
    }
    co_await refreshSession();
    co_return co_await sendNetwork(method, path, userId, body, false, offlineEntry);
}

QCoro::Task<Json> ApiClient::sendPublicNetwork(QByteArray method, QString path, std::optional<Json> body)
{
    return performJsonRequest(std::move(method), std::move(path), std::move(body), std::nullopt, {});
}

// ---- token renewal and permission snapshot ---------------------------------------------------

QCoro::Task<> ApiClient::refreshSession()
{
    return m_renewal.run([this] { return doRefreshSession(); });
}

QCoro::Task<> ApiClient::doRefreshSession()
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> refreshToken = m_session->refreshToken();
    if (!refreshToken) throw ApiException(401, QStringLiteral("登录状态已失效，请重新登录"));
    Json body = Json::object();
    body["refreshToken"] = toStd(*refreshToken);
    body["deviceId"] = m_deviceId ? Json(toStd(*m_deviceId)) : Json();

    std::exception_ptr refused;
    try {
        const Json reply = co_await sendPublicNetwork("POST", kRefreshPath, body);
        if (alive.expired()) co_return;
        co_await m_session->establishFromJson(reply);
    } catch (const ApiException &e) {
        if (e.statusCode() != 401) throw;
        refused = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (refused) {
        // The backend refused the refresh token: the user is signed out.
        m_signOutReason = QStringLiteral("登录状态已失效，请重新登录");
        co_await m_session->clear();
        if (alive.expired()) co_return;
        co_await refreshQueueState();
        std::rethrow_exception(refused);
    }
    co_await refreshPermissionSnapshot(false);
}

QCoro::Task<> ApiClient::refreshPermissionSnapshot(bool allowRefresh)
{
    const std::weak_ptr<bool> alive = m_alive;
    m_lastPermissionRefreshMicros = m_options.clock->nowMicros();
    if (!isSignedIn()) co_return;
    try {
        const Json reply =
            co_await sendNetwork("GET", kPermissionsPath, m_session->user()->id, std::nullopt, allowRefresh);
        if (alive.expired()) co_return;
        if (reply.is_object()) co_await m_session->updatePermissionSnapshot(reply);
    } catch (...) {
        // The session keeps its previous snapshot; the next tick tries again.
    }
    // Without a snapshot now, screens waiting for one go on with the role rules.
    if (!alive.expired()) endPermissionSnapshotWait(*m_session);
}

QCoro::Task<> ApiClient::probeConnectivity()
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    try {
        co_await sendPublicNetwork("GET", kHealthPath);
    } catch (const ApiException &) {
        // Any answer means the backend is reachable.
    } catch (const NetworkFailure &) {
        co_return;
    }
    if (alive.expired()) co_return;
    markOnline(true);
}

// ---- online-only and unsigned operations -----------------------------------------------------

QCoro::Task<Json> ApiClient::sendOnline(QByteArray method, QString path, std::optional<Json> body)
{
    co_await ready();
    const qint64 userId = requireUserId();
    Json reply = co_await sendNetwork(method, path, userId, std::move(body));
    markOnline();
    if (method != "GET" && !m_closing) Q_EMIT written(path);
    co_return std::move(reply);
}

QCoro::Task<Json> ApiClient::getOnlineJson(QString path)
{
    return sendOnline("GET", std::move(path), std::nullopt);
}

QCoro::Task<Json> ApiClient::postOnlineJson(QString path, Json body)
{
    return sendOnline("POST", std::move(path), std::move(body));
}

QCoro::Task<Json> ApiClient::deleteOnlineJson(QString path)
{
    return sendOnline("DELETE", std::move(path), std::nullopt);
}

QCoro::Task<Json> ApiClient::postJsonOnlineOnly(QString path, Json body)
{
    co_await ready();
    const qint64 userId = requireUserId();
    Json reply;
    try {
        reply = co_await sendNetwork("POST", path, userId, body);
    } catch (const NetworkFailure &) {
        markOffline();
        throw ApiException(503, QStringLiteral("当前无网络，审核必须联网后再操作"));
    }
    markOnline();
    startAutomaticPreload(true);
    if (!m_closing) Q_EMIT written(path);
    co_return std::move(reply);
}

QCoro::Task<Json> ApiClient::getPublicJson(QString path)
{
    co_await ready();
    Json reply;
    try {
        reply = co_await sendPublicNetwork("GET", path);
    } catch (const NetworkFailure &) {
        markOffline();
        throw;
    }
    markOnline();
    co_return std::move(reply);
}

QCoro::Task<Json> ApiClient::postPublicJson(QString path, Json body)
{
    co_await ready();
    co_return co_await sendPublicNetwork("POST", path, body);
}

// ---- sign-in operations -----------------------------------------------------------------------

QCoro::Task<> ApiClient::login(QString employeeNo, QString password, QString locale,
                               std::optional<QString> emailCode)
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    Json body = Json::object();
    body["employeeNo"] = toStd(employeeNo.trimmed());
    body["password"] = toStd(password);
    body["deviceId"] = m_deviceId ? Json(toStd(*m_deviceId)) : Json();
    body["deviceName"] = toStd(deviceName());
    body["platform"] = "windows";
    if (const QString l = locale.trimmed(); !l.isEmpty()) body["locale"] = toStd(l);
    if (emailCode) {
        if (const QString code = emailCode->trimmed(); !code.isEmpty()) body["emailCode"] = toStd(code);
    }

    const Json reply = co_await sendPublicNetwork("POST", kLoginPath, body);
    if (alive.expired()) co_return;
    try {
        co_await m_session->establishFromJson(reply);
    } catch (...) {
        // Signed in but not stored: no snapshot is fetched now, so nobody waits for one.
        if (!alive.expired()) endPermissionSnapshotWait(*m_session);
        throw;
    }
    if (alive.expired()) co_return;
    markOnline(true);
    co_await refreshPermissionSnapshot();
    if (alive.expired()) co_return;
    co_await refreshQueueState();
    if (alive.expired() || !isSignedIn()) co_return;
    co_await m_store->retryFailed(m_session->user()->id);
    if (alive.expired()) co_return;
    co_await refreshQueueState();
    if (alive.expired()) co_return;
    startAutomaticPreload(false);
    startDetached(syncPending(true));
}

QCoro::Task<Json> ApiClient::requestLoginDeviceCode(QString employeeNo, QString password, QString locale)
{
    co_await ready();
    Json body = Json::object();
    body["employeeNo"] = toStd(employeeNo.trimmed());
    body["password"] = toStd(password);
    body["deviceId"] = m_deviceId ? Json(toStd(*m_deviceId)) : Json();
    body["deviceName"] = toStd(deviceName());
    body["platform"] = "windows";
    if (const QString l = locale.trimmed(); !l.isEmpty()) body["locale"] = toStd(l);
    Json reply = co_await sendPublicNetwork("POST", kDeviceCodePath, body);
    if (!reply.is_object()) throw UndecodableReplyException(200);
    co_return std::move(reply);
}

QCoro::Task<> ApiClient::logout()
{
    co_await ready();
    const std::weak_ptr<bool> alive = m_alive;
    if (const std::optional<QString> refreshToken = m_session->refreshToken()) {
        Json body = Json::object();
        body["refreshToken"] = toStd(*refreshToken);
        body["deviceId"] = m_deviceId ? Json(toStd(*m_deviceId)) : Json();
        try {
            co_await sendPublicNetwork("POST", kLogoutPath, body);
        } catch (...) {
            // The local sign-out happens whatever the backend says.
        }
        if (alive.expired()) co_return;
    }
    co_await m_session->clear();
    if (alive.expired()) co_return;
    markOnline(false);
    co_await refreshQueueState();
}

QCoro::Task<> ApiClient::changePassword(QString currentPassword, QString newPassword)
{
    Json body = Json::object();
    body["currentPassword"] = toStd(currentPassword);
    body["newPassword"] = toStd(newPassword);
    const std::weak_ptr<bool> alive = m_alive;
    co_await postOnlineJson(kChangePasswordPath, body);
    if (alive.expired()) co_return;
    co_await m_session->clear();
    if (alive.expired()) co_return;
    co_await refreshQueueState();
}

QCoro::Task<> ApiClient::refreshOrganizationIdentity()
{
    co_await ready();
    co_await refreshPermissionSnapshot();
}

} // namespace tavik
